// The edit menu: labels, element types and records, rotation step, bond tolerance, displacement kinds, hydrogen requests, peaks to carbon.
#pragma once

#include "model/structure.h"
#include "ui/ui.h"

void editMenu(ProgramState& ps, Ui& ui);
