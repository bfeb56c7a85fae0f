// The atom listing ("Write all atoms") and the fragment file ("Write .FRG file").
//
// Cartesian coordinates are computed afresh from the fractional ones (a along X, b in the XY
// plane), without the structure centre the picture subtracts, so they do not depend on what
// else is in the list.
#include "files/atom_listing.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "files/ins_writer.h"
#include "files/safe_output.h"

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr int kFirstFragmentCode = 17;  // FRAG codes of the refinement program start above 16

Atom cartesian(const UnitCell& cell, const Atom& atom) {
    Atom copy;
    copy.x = atom.x;
    copy.y = atom.y;
    copy.z = atom.z;
    orthogonalise(cell, copy);
    return copy;
}

std::string symbolOf(const Atom& atom) {
    std::string symbol = atom.element;
    while (!symbol.empty() && symbol.back() == ' ') symbol.pop_back();
    return symbol;
}

int sfacSlotOf(const Structure& ps, const Atom& atom) {
    const int slots = std::clamp<int>(ps.sfacCount, 0, kSfacSlots - 1);
    for (int slot = 1; slot <= slots; ++slot)
        if (ps.sfacTable[static_cast<size_t>(slot)].symbol == atom.element) return slot;
    return 0;
}

bool belongsToFragmentFile(const Atom& atom) {
    return !isPeak(atom) && !isCentroid(atom);
}

}  // namespace

std::string atomListText(const Structure& ps) {
    char header[256];
    std::snprintf(header, sizeof header, "%-5s %-2s %10s %10s %10s %10s %10s %10s %8s %8s %5s %s",
                  "Label", "El", "x", "y", "z", "X", "Y", "Z", "sof", "Ueq", "Frag", "Marks");
    std::string text = header + std::string(kLineEnd);
    for (const Atom& atom : ps.atoms) {
        Atom c = cartesian(ps.cell, atom);
        char line[256];
        std::snprintf(line, sizeof line,
                      "%-5s %-2s %10.5f %10.5f %10.5f %10.4f %10.4f %10.4f %8.5f %8.5f %5d",
                      atom.label.c_str(), symbolOf(atom).c_str(), atom.x, atom.y, atom.z, c.orthX,
                      c.orthY, c.orthZ, atom.sof, equivalentU(ps.cell, atom),
                      static_cast<int>(atom.fragment));
        std::string marks;
        for (char mark : {atom.deleteMark, atom.grownMark, atom.centroidMark})
            if (mark != ' ') marks += mark;
        text += line + (marks.empty() ? "" : " " + marks) + kLineEnd;
    }
    return text;
}

std::string frgText(const Structure& ps) {
    std::string text = "REM Fragments of " + baseName(ps.structureFileName) + kLineEnd;
    // the atoms grouped by fragment in one pass, list order kept within each
    std::vector<const Atom*> members;
    for (const Atom& atom : ps.atoms)
        if (belongsToFragmentFile(atom)) members.push_back(&atom);
    std::stable_sort(members.begin(), members.end(),
                     [](const Atom* a, const Atom* b) { return a->fragment < b->fragment; });
    int code = kFirstFragmentCode;
    for (size_t n = 0; n < members.size(); ++n) {
        if (n == 0 || members[n]->fragment != members[n - 1]->fragment)
            text += "FRAG " + std::to_string(code++) + " 1 1 1 90 90 90" + kLineEnd;
        const Atom& atom = *members[n];
        Atom c = cartesian(ps.cell, atom);
        char line[128];
        std::snprintf(line, sizeof line, "%-4s %2d %10.5f %10.5f %10.5f", atom.label.c_str(),
                      sfacSlotOf(ps, atom), c.orthX, c.orthY, c.orthZ);
        text += line + std::string(kLineEnd);
        if (n + 1 == members.size() || members[n + 1]->fragment != atom.fragment)
            text += std::string("FEND") + kLineEnd;
    }
    return text;
}

namespace {

std::string writeListing(const Structure& ps, const std::string& path, const std::string& text,
                         std::string& message) {
    if (!ps.structureLoaded || ps.structureFileName.empty()) {
        message = "No structure loaded";
        return {};
    }
    if (!writeFileSafely(path, text, message)) return {};
    return baseName(path);
}

}  // namespace

std::string writeAtomListFile(const Structure& ps, const std::string& directory,
                              std::string& message) {
    return writeListing(ps, atomListPath(directory, ps.structureFileName), atomListText(ps),
                        message);
}

std::string writeFrgFile(const Structure& ps, const std::string& directory, std::string& message) {
    return writeListing(ps, frgPath(directory, ps.structureFileName), frgText(ps), message);
}
