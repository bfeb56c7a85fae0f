// The refinement-parameter screen: the kept instruction texts, ACTA and sorting the atom list.
#pragma once

#include "model/structure.h"
#include "ui/ui.h"

void parameterScreen(ProgramState& ps, Ui& ui);
