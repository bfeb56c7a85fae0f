// The names of picked atoms in restraint lines, images named through EQIV.
#include "geometry/restraint_names.h"

#include <cmath>
#include <vector>

#include "geometry/interactions.h"

namespace {

// Turns a picked atom into the name a restraint line can use. A grown atom is first traced back to
// a stored atom, a symmetry operator and a whole-cell shift; that operator is then looked up among
// the EQIV lines of the file and those already added. Only when neither has it is a new line
// appended to the structure, so naming an atom can change it.
constexpr double kSamePlace = 2e-3;  // fractional; coordinates are kept as floats

bool isImage(const Atom& atom) {
    return atom.grownMark == 'S';
}

}  // namespace

std::optional<AtomImage> imageOf(const Structure& ps, const Atom& atom) {
    // A stored atom takes operator 0 untested, so restraintName gives it a bare name only if
    // symOps[0] is the identity.
    if (!isImage(atom)) return AtomImage{&atom, 0, {}};
    for (const Atom& stored : ps.atoms) {
        if (isImage(stored) || stored.label != atom.label || stored.residue != atom.residue)
            continue;
        const std::array<double, 3> x{stored.x, stored.y, stored.z};
        const std::array<double, 3> image{atom.x, atom.y, atom.z};
        for (size_t n = 0; n < ps.symOps.size(); ++n) {
            const SymOp& op = ps.symOps[n];
            AtomImage found{&stored, static_cast<int>(n), {}};
            bool fits = true;
            for (int row = 0; row < 3 && fits; ++row) {
                double at = op.t[row];
                for (int col = 0; col < 3; ++col) at += op.r[row][col] * x[col];
                const double d = image[row] - at;
                // Whole cells go into the shift and the rest must vanish: 1.2501 against 0.2500
                // gives shift 1, remainder 0.0001, a fit.
                found.shift[row] = static_cast<int>(std::lround(d));
                fits = std::fabs(d - found.shift[row]) < kSamePlace;
            }
            if (fits) return found;
        }
    }
    return std::nullopt;
}

std::string restraintName(Structure& ps, const Atom& atom) {
    const std::optional<AtomImage> image = imageOf(ps, atom);
    if (!image) return "";
    std::string name = htabName(*image->stored);
    const SymOp& base = ps.symOps[static_cast<size_t>(image->op)];
    const std::string text = eqivText(base, image->shift);
    SymOp op = base;
    for (int row = 0; row < 3; ++row)
        op.t[row] = static_cast<float>(static_cast<double>(op.t[row]) + image->shift[row]);
    constexpr std::array<std::array<int16_t, 3>, 3> kUnit{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    bool identity = op.r == kUnit;
    for (int row = 0; row < 3; ++row) identity = identity && std::fabs(op.t[row]) < 1e-6;
    if (identity) return name;
    std::vector<std::string> known = fileHtabLines(ps.source);
    known.insert(known.end(), ps.addedInstructions.begin(), ps.addedInstructions.end());
    int next = 1;
    int number = eqivNumberOf(known, op, &next);
    // Zero means no listed EQIV has this operator, and `next` then holds the number to use.
    if (number == 0) {
        number = next;
        ps.addedInstructions.push_back("EQIV $" + std::to_string(number) + " " + text);
    }
    return name + "_$" + std::to_string(number);
}
