// Ring centroids defined as pseudo-atoms from picked atoms.
#pragma once

#include <array>

#include "edit/program_state.h"
#include "ui/ui.h"

// Picks groups of atoms and adds the centroid of each group of two or more; ends when a
// group is closed with fewer than two members.
void defineCentroids(ProgramState& ps, Ui& ui);

// Raises centroidCounter and puts the next centroid "CCn" at the head of the atom list, at
// the mean of `members` fractional positions whose sums are given. No rebuild, no drawing.
Atom& addCentroid(Structure& ps, const std::array<float, 3>& sums, int members);
