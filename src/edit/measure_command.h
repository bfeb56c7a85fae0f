// Measuring distances, angles and torsions along a chain of picked atoms.
#pragma once

#include "edit/program_state.h"
#include "ui/ui.h"

void measureCommand(ProgramState& ps, Ui& ui);
