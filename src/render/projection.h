// Projection of the structure to view pixels: the accumulated view rotation, the pending
// turn of a view key, and the right-eye image of the stereo pair.
#pragma once

#include <vector>

#include "model/structure.h"

constexpr int kViewCentre = 240;  // centre of the 480 × 480 view-pixel square

// Multiply the pending turn into viewMatrix (from the left, about the fixed screen axes),
// refresh stereoMatrix while stereo is on, and clear pendingAxis.
void applyPendingRotation(ProgramState& ps);

// The view pixels of one atom (or point) from its orthogonal coordinates, under the view as it
// stands; stereoX/stereoY only while stereo is on.
void projectAtom(const ProgramState& ps, Atom& atom);

// applyPendingRotation, then the view pixels of every atom (in list order) and of the eight
// cell corners; stereoX/stereoY only while stereo is on.
void projectStructure(ProgramState& ps);
// The same with the list already cut into runs (atomRuns), each projected on a thread.
void projectStructure(ProgramState& ps, const std::vector<AtomList::iterator>& runs);
// The list cut into `parts` runs of nearly equal length: run k is [runs[k], runs[k + 1]).
std::vector<AtomList::iterator> atomRuns(AtomList& atoms, unsigned parts);
