// Solvent-accessible voids of the unit cell, as PLATON's SOLV finds them (Spek, Acta Cryst.
// D65 (2009) 148; Acta Cryst. C71 (2015) 9): a probe sphere of 1.2 Å rolled over the van der
// Waals surface of every atom in the cell; the void is where the probe can be.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "model/structure.h"

constexpr double kVoidProbeRadius = 1.2;  // Å, SOLV's default
constexpr double kVoidGridStep = 0.2;     // Å, SOLV's default grid
// A larger cell gets a coarser grid, so that two grids of this many bytes are the most held.
constexpr double kMostVoidGridPoints = 16e6;

struct VoidSummary {
    int count = 0;       // separate voids (connected through the cell's faces)
    double largest = 0;  // Å³
    double total = 0;    // Å³
    double percentOfCell = 0;
    std::vector<double> volumes;  // Å³, largest first
    std::array<int, 3> grid{};    // points along a, b, c
    double step = 0;              // Å asked for: kVoidGridStep, or more for a large cell
};

// The radius SOLV gives an element (Bondi, J. Phys. Chem. 68 (1964) 441, H 1.20 Å); elements
// without a tabulated radius take carbon's 1.70 Å.
double voidRadius(std::string_view element);

// Every atom that is neither peak, centroid, grown nor marked for deletion, under every
// operator of ps.symOps, excludes the points within its radius + probe; the void is the
// points within the probe radius of a point left. Every void is counted, however small.
VoidSummary solventVoids(const Structure& ps, double probe = kVoidProbeRadius,
                         double step = kVoidGridStep);
