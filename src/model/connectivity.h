// Bonds and molecular fragments derived from covalent radii and the bond tolerance.
#pragma once

#include "model/structure.h"

// Distance in Å of the orthogonal positions.
double atomDistance(const Atom& a, const Atom& b);
// (radius a + radius b) × tolerance.
double bondLimit(const Atom& a, const Atom& b, float bondTolerance);
// Radii and colours from the element table, bonds, neighbour counts, fragments, xxx.dat.
void rebuildConnectivity(ProgramState& ps);
// Fragment numbers 1, 2, ... in list order of each fragment's first atom.
void numberFragments(ProgramState& ps);
// The xxx.dat text: label, then the fragment right-aligned in 10 columns, CR LF per atom.
std::string fragmentListing(const AtomList& atoms);
