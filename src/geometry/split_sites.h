// Where the two halves of an atom split over two disorder components go: either side of its
// site along the largest principal axis of its displacement.
#pragma once

#include <array>

#include "model/structure.h"

using Fractional = std::array<double, 3>;

// Fractional coordinates of a Cartesian point in the frame of orthogonalise (a along X, b in
// the XY plane): the triangular orthogonalisation solved from z up.
Fractional fractionalFromCartesian(const UnitCell& cell, const std::array<double, 3>& xyz);

struct SplitSites {
    Fractional first, second;
    double offset = 0;  // Å from the site to each of them
};
// The site ± the r.m.s. displacement along the largest principal axis of U, that displacement
// kept between 0.1 and 0.5 Å; an isotropic atom is split along a.
SplitSites splitSites(const UnitCell& cell, const Atom& atom);
