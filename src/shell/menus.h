// The commands the main menu hands control to.
#pragma once

#include "model/structure.h"
#include "ui/ui.h"

// The sub-menus of main-menu buttons 4 (EDIT), 5 (DELETE), 6 (SHOW / HIDE) and 7 (GROW).
void runSubMenu(ProgramState& ps, Ui& ui, int button);
void ioMenu(ProgramState& ps, Ui& ui);
void defineCentroidsCommand(ProgramState& ps, Ui& ui);
void measureCommand(ProgramState& ps, Ui& ui);
