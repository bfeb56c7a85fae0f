// The delete menu: atoms and fragments picked for deletion, all peaks, hydrogens or grown atoms.
#pragma once

#include "model/structure.h"
#include "ui/ui.h"

void deleteMenu(ProgramState& ps, Ui& ui);
