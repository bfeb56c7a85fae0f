// The sites of an engine's CIF read with gemmi; see refined_sites.h. Built as C++17 under
// clang: gemmi's document types do not compile as C++20 there.
#include "files/refined_sites.h"

#include <gemmi/cif.hpp>
#include <gemmi/numb.hpp>

#include <cmath>
#include <exception>
#include <unordered_map>

namespace cif = gemmi::cif;

namespace {

double numberOr(const std::string* value, double fallback) {
    if (!value || cif::is_null(*value)) return fallback;
    const double number = cif::as_number(*value);
    return std::isfinite(number) ? number : fallback;
}

}  // namespace

bool readRefinedSites(const std::string& cifText, std::vector<RefinedSite>& sites,
                      std::string& error) {
    sites.clear();
    try {
        cif::Document doc = cif::read_memory(cifText.data(), cifText.size(), "refined.cif");
        for (cif::Block& block : doc.blocks) {
            cif::Table table = block.find("_atom_site_", {"label", "fract_x", "fract_y", "fract_z",
                                                          "?U_iso_or_equiv", "?occupancy"});
            if (!table.ok() || table.length() == 0) continue;
            std::unordered_map<std::string, size_t> index;
            for (auto row : table) {
                RefinedSite site;
                site.label = cif::as_string(row[0]);
                for (int k = 0; k < 3; ++k)
                    site.xyz[static_cast<size_t>(k)] =
                        numberOr(&row[static_cast<size_t>(k) + 1], NAN);
                site.uIso = numberOr(row.ptr_at(4), 0);
                site.occupancy = numberOr(row.ptr_at(5), 1);
                index.emplace(site.label, sites.size());
                sites.push_back(site);
            }
            // CIF order U11 U22 U33 U12 U13 U23, SHELX order U11 U22 U33 U23 U13 U12
            static const size_t kShelxSlot[6] = {0, 1, 2, 5, 4, 3};
            cif::Table aniso = block.find(
                "_atom_site_aniso_", {"label", "U_11", "U_22", "U_33", "U_12", "U_13", "U_23"});
            for (auto row : aniso) {
                auto found = index.find(cif::as_string(row[0]));
                if (found == index.end()) continue;
                RefinedSite& site = sites[found->second];
                site.aniso = true;
                for (size_t n = 0; n < 6; ++n) site.u[kShelxSlot[n]] = numberOr(&row[n + 1], NAN);
            }
            return true;
        }
        error = "No atom sites in the engine's CIF";
        return false;
    } catch (const std::exception& e) {
        error = std::string("Cannot read the engine's CIF: ") + e.what();
        return false;
    }
}
