// The grow menu: completing molecules from the symmetry operators.
#pragma once

#include "edit/program_state.h"
#include "geometry/growing.h"
#include "ui/ui.h"

void growMenu(ProgramState& ps, Ui& ui);

// "Grow fragment" from `target` as the menu runs it: status line 2 says so, keys are read
// before every grow step (Escape stops), the new atoms get their bonds as they come and the
// structure is re-centred and redrawn at most every 30 ms. The caller rebuilds, re-centres
// and draws once it is over.
GrowStop growFragmentShown(ProgramState& ps, Ui& ui, Atom& target);
