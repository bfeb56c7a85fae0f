// The shortest contact between two atoms through symmetry, and its display.
#include "geometry/contacts.h"

#include "geometry/symmetry_equivalents.h"
#include "model/atom_naming.h"
#include "model/connectivity.h"
#include "base/text_format.h"

namespace {

// Searches the symmetry images of one atom for the one nearest to another and turns the result
// into status lines. shortestContact starts from kNoContact, which also comes back, with empty
// texts, when there are no operators. contactTexts shows the result only if it beats the direct
// distance, and compares the translation with kNoShift, which must therefore match the format of
// translationText exactly.
constexpr double kNoContact = 1.0e7;  // Å, longer than any real distance
constexpr const char* kNoShift = "+(0,0,0)";

}  // namespace

Contact shortestContact(const Structure& ps, const Atom& first, const Atom& second) {
    Contact best{kNoContact, "", ""};
    const int ci = clampedFloor(first.x);
    const int cj = clampedFloor(first.y);
    const int ck = clampedFloor(first.z);
    // The scratch copies need no bonds; dropping them keeps the 27 copies per operator cheap.
    Atom source;
    copyAtom(second, source);
    source.bondList.clear();
    for (const SymOp& op : ps.symOps) {
        // the operator's whole cells go with the translation, so both texts read plainly
        const std::array<int, 3> whole = latticePart(op);
        Atom transformed;
        copyAtom(source, transformed);
        applySymOp(op, transformed);
        for (int i = ci - 1; i <= ci + 1; ++i) {
            for (int j = cj - 1; j <= cj + 1; ++j) {
                for (int k = ck - 1; k <= ck + 1; ++k) {
                    Atom candidate;
                    copyAtom(transformed, candidate);
                    std::array<int, 3> shift = placeInCell(candidate, i, j, k);
                    toViewFrame(ps, candidate);
                    double d = atomDistance(candidate, first);
                    if (d <= best.distance) {
                        best.distance = d;
                        best.opText = reducedOpText(op);
                        best.translationText = translationText(
                            shift[0] + whole[0], shift[1] + whole[1], shift[2] + whole[2]);
                    }
                }
            }
        }
    }
    return best;
}

std::vector<StatusText> contactTexts(const Structure& ps, const Atom& a1, const Atom& a2) {
    std::vector<StatusText> texts;
    Contact contact = shortestContact(ps, a1, a2);
    if (!(atomDistance(a1, a2) > contact.distance)) return texts;
    texts.push_back({3, 2, " Shortest = " + formatFixed(contact.distance, 3) + " " + kAngstrom});
    // a label that several residues carry is named with its residue, as SHELX names it
    texts.push_back({4, 3, " with " + AtomNaming(ps).name(a2) + " at:"});
    texts.push_back({5, 3, " " + contact.opText});
    if (contact.translationText != kNoShift) texts.push_back({6, 3, " " + contact.translationText});
    return texts;
}
