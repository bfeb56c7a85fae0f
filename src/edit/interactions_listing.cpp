// The interactions listing ("Write list"): hydrogen bonds and short contacts as a text file.
#include "edit/interactions_listing.h"

#include <cstdio>

#include "files/safe_output.h"

namespace {

constexpr const char* kLineEnd = "\r\n";

std::string line(const char* format, auto... values) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer + std::string(kLineEnd);
}

}  // namespace

std::string interactionsListText(const std::vector<HydrogenBond>& bonds,
                                 const std::vector<ShortContact>& contacts,
                                 const InteractionLimits& limits) {
    std::string text = line(
        "Interactions: van der Waals sum + %.2f A, D-H...A above %.1f deg, "
        "C-H donors %s, intramolecular contacts %s",
        limits.margin, limits.minAngle, limits.chDonors ? "on" : "off",
        limits.intramolecular ? "on" : "off");
    text += line("Hydrogen bonds: %zu", bonds.size());
    text += line("%-5s %-5s %-5s %7s %8s %8s %7s  %s", "D", "H", "A", "d(D-H)", "d(H..A)",
                 "d(D..A)", "DHA", "A at");
    for (const HydrogenBond& b : bonds)
        text += line("%-5s %-5s %-5s %7.3f %8.3f %8.3f %7.1f  %s", b.donor->label.c_str(),
                     b.hydrogen->label.c_str(), b.acceptor->label.c_str(), b.dDH, b.dHA, b.dDA,
                     b.angleDHA, b.op.c_str());
    text += line("Short contacts: %zu", contacts.size());
    text += line("%-5s %-5s %8s  %s", "Atom1", "Atom2", "d", "Atom2 at");
    for (const ShortContact& c : contacts)
        text += line("%-5s %-5s %8.3f  %s", c.atom1->label.c_str(), c.atom2->label.c_str(),
                     c.distance, c.op.c_str());
    return text;
}

std::string writeInteractionsFile(const Structure& ps, const std::string& directory,
                                  const std::vector<HydrogenBond>& bonds,
                                  const std::vector<ShortContact>& contacts,
                                  const InteractionLimits& limits, std::string& message) {
    if (!ps.structureLoaded || ps.structureFileName.empty()) {
        message = "No structure loaded";
        return {};
    }
    const std::string path =
        inDirectory(directory, structureName(ps.structureFileName) + "_interactions.txt");
    if (!writeFileSafely(path, interactionsListText(bonds, contacts, limits), message)) return {};
    return baseName(path);
}
