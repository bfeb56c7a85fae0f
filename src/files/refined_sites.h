// The sites a refinement engine wrote as a CIF (smtbx.refine's output), as plain data: the
// reader is compiled as C++17 with gemmi, apart from the model.
#pragma once

#include <array>
#include <string>
#include <vector>

struct RefinedSite {
    std::string label;
    std::array<double, 3> xyz{};
    double uIso = 0;     // U_iso_or_equiv
    bool aniso = false;  // u holds U11 U22 U33 U23 U13 U12 (SHELX order)
    std::array<double, 6> u{};
    double occupancy = 1;
};

// The first block's atom sites and their anisotropic U; false with the reason when the text
// is no CIF or has no sites.
bool readRefinedSites(const std::string& cifText, std::vector<RefinedSite>& sites,
                      std::string& error);
