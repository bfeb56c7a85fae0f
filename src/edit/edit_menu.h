// The edit menu: labels, element types and records, rotation step, bond tolerance, displacement
// kinds, hydrogen requests, peaks to carbon.
#pragma once

#include "edit/program_state.h"
#include "ui/ui.h"

void editMenu(ProgramState& ps, Ui& ui);

// Stores an SFAC slot, all five fields, over the element-table row of its atomic number, so
// that a changed radius or colour reaches every atom of that element.
void storeSlotInElementTable(Structure& ps, int slot);
