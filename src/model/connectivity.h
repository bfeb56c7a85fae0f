// Bonds and molecular fragments derived from covalent radii and the bond tolerance.
#pragma once

#include "model/structure.h"

// Distance in Å of the orthogonal positions.
double atomDistance(const Atom& a, const Atom& b);
// (radius a + radius b) × tolerance.
double bondLimit(const Atom& a, const Atom& b, float bondTolerance);
// More bonds than this on one atom are never real chemistry (atoms on top of each other);
// the extra pairs are not made bonds, so that no file can make bonds without end.
constexpr size_t kMaxBondsPerAtom = 24;
// Radii and colours from the element table, bonds (at most kMaxBondsPerAtom on an atom; the
// first atom with more contacts named in ps.neighbourLimitMessage), neighbour counts and
// fragments (by every contact, bonded or not); counted in ps.connectivityRebuilds so that the
// shell knows when to write xxx.dat again.
void rebuildConnectivity(Structure& ps);
// Fragment numbers 1, 2, ... in list order of each fragment's first atom.
void numberFragments(Structure& ps);
// The xxx.dat text: label, then the fragment right-aligned in 10 columns, CR LF per atom.
std::string fragmentListing(const AtomList& atoms);
