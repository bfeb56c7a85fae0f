// The refinement-parameter screen: the kept instruction texts, ACTA and sorting the atom list.
#include "edit/parameter_screen.h"

void parameterScreen(ProgramState&, Ui&) {}
