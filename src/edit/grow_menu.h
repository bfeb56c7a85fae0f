// The grow menu: completing molecules from the symmetry operators.
#pragma once

#include "model/structure.h"
#include "ui/ui.h"

void growMenu(ProgramState& ps, Ui& ui);
