// Ring centroids defined as pseudo-atoms from picked atoms.
#include "shell/centroids_command.h"

void defineCentroids(ProgramState&, Ui&) {}
