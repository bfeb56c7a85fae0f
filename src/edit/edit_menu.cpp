// The edit menu: labels, element types and records, rotation step, bond tolerance, displacement kinds, hydrogen requests, peaks to carbon.
#include "edit/edit_menu.h"

void editMenu(ProgramState&, Ui&) {}
