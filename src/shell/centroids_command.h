// Ring centroids defined as pseudo-atoms from picked atoms.
#pragma once

#include "model/structure.h"
#include "ui/ui.h"

void defineCentroids(ProgramState& ps, Ui& ui);
