// The refinement-parameter screen: the kept instruction texts, ACTA and sorting the atom list.
#pragma once

#include <string>

#include "edit/program_state.h"
#include "ui/ui.h"

void parameterScreen(ProgramState& ps, Ui& ui);

// The least-squares text the screen shows and edits: lsText unless it is "-", else cglsText
// unless that is "-"; nullptr when the file had neither.
std::string* leastSquaresText(ParameterTexts& texts);
// "L.S.", "CGLS", or "" when there is no least-squares button.
std::string leastSquaresCaption(const ParameterTexts& texts);

// Writes the next instruction file beside the structure file and shows what happened.
void writeInsCommand(Structure& ps, Ui& ui);
