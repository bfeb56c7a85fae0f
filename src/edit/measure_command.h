// Measuring distances, angles and torsions along a chain of picked atoms.
#pragma once

#include "model/structure.h"
#include "ui/ui.h"

void measureCommand(ProgramState& ps, Ui& ui);
