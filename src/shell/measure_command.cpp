// Measuring distances, angles and torsions along a chain of picked atoms.
#include "shell/measure_command.h"

void measureCommand(ProgramState&, Ui&) {}
