// The delete menu: atoms and fragments picked for deletion, all peaks, hydrogens or grown atoms.
#include "edit/delete_menu.h"

void deleteMenu(ProgramState&, Ui&) {}
