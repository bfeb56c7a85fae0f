// Hirshfeld's rigid-bond test (Acta Cryst. A32 (1976) 239): along a bond between two atoms
// that move as a rigid unit the two mean-square displacements are equal, so their difference
// ΔMSDA shows an ADP that absorbed something else (disorder, a wrong element, absorption).
#pragma once

#include <array>
#include <vector>

#include "model/structure.h"

struct RigidBondPair {
    const Atom* atom1 = nullptr;
    const Atom* atom2 = nullptr;
    double deltaMsda = 0;  // |z²(1 along 1-2) - z²(2 along 2-1)|, Å²
    double distance = 0;   // Å
};

// z² = l·U·l, the mean-square displacement along the unit vector l (Cartesian U, Å²).
double meanSquareDisplacementAlong(const Matrix3& u, const std::array<double, 3>& unit);

// ΔMSDA of two anisotropic atoms along the line between their positions.
double deltaMsda(const UnitCell& cell, const Atom& a, const Atom& b);

// Whether the test applies to an atom: anisotropic, neither hydrogen (H, D) nor peak,
// centroid or atom marked for deletion.
bool takesRigidBondTest(const Atom& atom);

// Every bond of the list between two atoms the test applies to, in list order of the atom
// holding the bond; a bond between two grown atoms repeats one of the sources and is left out.
std::vector<RigidBondPair> rigidBondPairs(const Structure& ps);
