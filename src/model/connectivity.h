// Bonds and molecular fragments derived from covalent radii and the bond tolerance.
#pragma once

#include "model/structure.h"

// Distance in Å of the orthogonal positions.
double atomDistance(const Atom& a, const Atom& b);
// Whether a bond joins the two (stored on either of them).
bool areBonded(const Atom& a, const Atom& b);
// (radius a + radius b) × tolerance.
double bondLimit(const Atom& a, const Atom& b, float bondTolerance);
// Whether two atoms within their bond limit may be bonded, by the disorder rule (SHELXL
// manual, PART): PART 0 bonds to every PART, two different non-zero PARTs never, and atoms of
// a negative PART not to the images of atoms of that PART (`image`: one atom is a symmetry
// image, through an operation other than the identity, of the copy the other belongs to).
// BIND m n allows what the rule forbids between PARTs m and n.
bool partsMayBond(const BondInstructions& rules, int16_t partA, int16_t partB, bool image);
// The same for two atoms, where BIND atom1 atom2 allows and FREE atom1 atom2 forbids the bond
// whatever the PARTs (the last of them naming the pair counts).
bool mayBond(const BondInstructions& rules, const Atom& a, const Atom& b, bool image);
// In the atom list a grown atom is an image of a stored one.
inline bool imagesInList(const Atom& a, const Atom& b) {
    return (a.grownMark == 'S') != (b.grownMark == 'S');
}
inline bool mayBondInList(const BondInstructions& rules, const Atom& a, const Atom& b) {
    return mayBond(rules, a, b, imagesInList(a, b));
}

// More bonds than this on one atom are never real chemistry (atoms on top of each other);
// the extra pairs are not made bonds, so that no file can make bonds without end.
constexpr size_t kMaxBondsPerAtom = 24;
// Radii and colours from the element table, bonds between the pairs within their limit that
// mayBondInList allows (at most kMaxBondsPerAtom on an atom; the first atom with more contacts
// named in ps.neighbourLimitMessage), neighbour counts and fragments (by every such pair,
// bonded or not); counted in ps.connectivityRebuilds so that the shell knows when to write
// xxx.dat again.
void rebuildConnectivity(Structure& ps);
// Fragment numbers 1, 2, ... in list order of each fragment's first atom.
void numberFragments(Structure& ps);
// The xxx.dat text: label, then the fragment right-aligned in 10 columns, CR LF per atom.
std::string fragmentListing(const AtomList& atoms);
