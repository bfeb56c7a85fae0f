// The grow menu: completing molecules from the symmetry operators.
#include "shell/grow_menu.h"

void growMenu(ProgramState&, Ui&) {}
