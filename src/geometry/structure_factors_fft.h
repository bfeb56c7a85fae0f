// Structure factors of a large model through its electron density: every image of every site
// put on a grid as a sum of Gaussians (gemmi's formfact.hpp, as its dencalc.hpp does it, with
// the blur), then one FFT
// (gemmi's fourier.hpp) gives Fc at every reflection at once. The cost grows with the atoms
// plus the grid, not with atoms × reflections as the direct sum's does.
#pragma once

#include <string>

#include "geometry/structure_factors.h"

// The grid and the blur the FFT path chose, for the benchmark and the tests.
struct FftGridFigures {
    int nu = 0, nv = 0, nw = 0;
    double blur = 0;  // Å², added to every B and divided out in reciprocal space
};

// Fc (with f'') and fcReal (without) of every reflection, EXTI applied, as
// computeStructureFactors gives them by the direct sum; "" or why not.
std::string computeStructureFactorsByFft(const ScatteringModel& model, MergedData& data,
                                         FftGridFigures* figures = nullptr);
