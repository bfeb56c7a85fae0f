// Atomic displacement parameters: the Cartesian U tensor of an atom from the file's U values,
// its principal axes, the non-positive-definite test, Ueq, and the ellipsoid radii at a
// probability level.
#pragma once

#include <array>

#include "model/structure.h"

// Probability levels offered for ellipsoids, in per cent.
constexpr std::array<int, 4> kEllipsoidProbabilities{30, 50, 70, 90};
constexpr int kDefaultEllipsoidProbability = 50;

// c with P(|x| <= c) = probability for a trivariate unit normal: the root of the chi-square
// distribution with three degrees of freedom (1.5382 at 50 %, 2.5003 at 90 %). Probability
// in per cent, clamped to (0, 99.999].
double ellipsoidScale(double probabilityPercent);

// U in Cartesian axes (the frame of orthogonalise: a along X, b in the XY plane), Å².
// U* = N U N with N the reciprocal lengths, Ucart = A U* A^T, A the orthogonalisation
// (Grosse-Kunstleve & Adams 2002, J. Appl. Cryst. 35, 477). An isotropic atom gives uIso · 1.
Matrix3 cartesianU(const UnitCell& cell, const Atom& atom, double uIso);

// U of an anisotropic atom carried by the rotation part r of a symmetry operator (acting on
// fractional coordinates): U* -> r U* r^T, with U* = N U N as above. Isotropic atoms keep U.
void rotateAdp(const UnitCell& cell, const std::array<std::array<int, 3>, 3>& r, Atom& atom);

// Eigenvalues of a symmetric matrix, largest first, with unit eigenvectors (Jacobi).
struct SymmetricEigen {
    std::array<double, 3> values{};
    std::array<std::array<double, 3>, 3> vectors{};  // vectors[n] belongs to values[n]
};
SymmetricEigen symmetricEigen(const Matrix3& m);

struct AtomAdp {
    double ueq = 0;
    bool npd = false;               // not positive definite: some eigenvalue <= 0 (or not finite)
    std::array<double, 3> radii{};  // scale · sqrt(lambda), largest first; 0 where lambda <= 0
    std::array<std::array<double, 3>, 3> axes{};
};

// The U value an isotropic atom stands for: a negative Uiso between -0.5 and -5 means that
// multiple of the Ueq of the previous atom that is not a hydrogen (riding hydrogens).
double isotropicU(const Atom& atom, double previousUeq);
// Whether isotropicU of the atom takes the previous atom's Ueq.
bool ridesOnPreviousUeq(const Atom& atom);

// Whether the riding atoms after this one take their U from its Ueq (not a hydrogen, not a
// peak): what AdpWalk keeps from it.
bool setsRidingUeq(const Atom& atom);

// The displacement of one atom; uIso is isotropicU of it (ignored for anisotropic atoms).
AtomAdp atomAdp(const UnitCell& cell, const Atom& atom, double uIso, double scale);

// Walks the atom list in order and keeps the Ueq that a riding hydrogen refers to.
class AdpWalk {
public:
    AdpWalk(const UnitCell& cell, double scale) : cell_(cell), scale_(scale) {}
    // The next atom of the list, in list order.
    AtomAdp next(const Atom& atom);
    // Passes an atom by, keeping only what the atoms after it take from it (the cheap part
    // of next), so a walk can start part-way down the list.
    void skip(const Atom& atom);

private:
    const UnitCell& cell_;
    double scale_;
    double previousUeq_ = 0;
};
