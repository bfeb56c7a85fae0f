// The read -> write -> read check of the round-trip fuzz target, shared with the regression
// tests of its findings: the atoms of the written text must equal the atoms that were read,
// peaks aside. With `rename` every atom is renamed first, so each atom line is laid out anew
// rather than copied.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "edit/program_state.h"
#include "files/ins_reader.h"
#include "files/ins_writer.h"

namespace round_trip {

inline std::vector<const Atom*> writtenAtoms(const ProgramState& ps) {
    std::vector<const Atom*> atoms;
    for (const Atom& atom : ps.atoms)
        if (atom.element != "Q ") atoms.push_back(&atom);
    return atoms;
}

// "A" and three base-36 digits: unique, legal, never a peak label or an instruction.
inline std::string freshLabel(size_t n) {
    const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string label = "A000";
    for (int i = 3; i >= 1 && n > 0; --i, n /= 36) label[static_cast<size_t>(i)] = digits[n % 36];
    return label;
}

// A value laid out anew keeps its printed decimals (six for coordinates, five for the rest).
inline bool near(double read, double reread, bool copied) {
    if (copied) return read == reread || (std::isnan(read) && std::isnan(reread));
    return std::fabs(read - reread) <= 1e-5 + 1e-6 * std::fabs(read);
}

// "" when the atoms agree, else what differs.
inline std::string difference(const Atom& a, const Atom& b, bool copied) {
    const std::string which = "atom " + a.label + " (reread as " + b.label + "): ";
    if (a.label != b.label) return which + "label differs";
    if (a.element != b.element) return which + "element differs";
    if (a.kind != b.kind) return which + "kind differs";
    const double ax = double(a.x) + a.fixedX, bx = double(b.x) + b.fixedX;
    const double ay = double(a.y) + a.fixedY, by = double(b.y) + b.fixedY;
    const double az = double(a.z) + a.fixedZ, bz = double(b.z) + b.fixedZ;
    if (!near(ax, bx, copied) || !near(ay, by, copied) || !near(az, bz, copied))
        return which + "position differs";
    if (!near(a.sof, b.sof, copied)) return which + "sof differs";
    const float ua[] = {a.u11, a.u22, a.u33, a.u12, a.u13, a.u23};
    const float ub[] = {b.u11, b.u22, b.u33, b.u12, b.u13, b.u23};
    for (int i = 0; i < (a.kind == 2 ? 6 : 1); ++i)
        if (!near(ua[i], ub[i], copied)) return which + "U differs";
    return "";
}

// "" when `text` survives the round trip; `written` (when not null) receives the written text.
inline std::string fault(std::string_view text, bool rename, const ElementTable& elements,
                         std::string* written = nullptr) {
    ProgramState first;
    first.elements = elements;
    readStructureText(first, text, nullptr);
    if (rename) {
        size_t n = 0;
        for (Atom& atom : first.atoms)
            if (atom.element != "Q ") atom.label = freshLabel(n++);
    }
    std::vector<std::string> warnings;
    const std::string out = insText(first, warnings);
    if (written) *written = out;
    ProgramState second;
    second.elements = elements;
    readStructureText(second, out, nullptr);
    std::vector<const Atom*> before = writtenAtoms(first), after = writtenAtoms(second);
    if (before.size() != after.size())
        return std::to_string(before.size()) + " atoms read, " + std::to_string(after.size()) +
               " after the write";
    for (size_t i = 0; i < before.size(); ++i)
        if (std::string d = difference(*before[i], *after[i], !rename); !d.empty()) return d;
    return "";
}

}  // namespace round_trip
