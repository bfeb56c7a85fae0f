// The input/output menu: the parameter screen for the next refinement, element files.
#pragma once

#include "edit/program_state.h"
#include "ui/ui.h"

void inputOutputMenu(ProgramState& ps, Ui& ui);
// Lets the user choose an element file in the program's directory and lays it over the
// table; leaving the dialog without a choice restores the built-in table.
void readElementFileCommand(ProgramState& ps, Ui& ui);
