// The show/hide menu: peaks, hydrogen atoms, labels and the unit cell on and off.
#pragma once

#include "edit/program_state.h"
#include "ui/ui.h"

void showHideMenu(ProgramState& ps, Ui& ui);
