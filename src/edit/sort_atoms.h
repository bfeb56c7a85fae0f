// Sorting of the atom list into the order used for refinement.
#pragma once

#include "model/structure.h"

// Reorder the atoms by label suffix letters, then heavier SFAC element first, then suffix
// number; the records' contents are exchanged in place. Rebuilds the connectivity.
void sortAtoms(ProgramState& ps);
