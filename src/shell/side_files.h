// xxx.dat, the fragment listing the shell keeps in the start directory for other programs:
// written again after every rebuild of the connectivity.
#pragma once

#include "model/structure.h"

// Writes xxx.dat when the structure was rebuilt since the last write and a path is set. A
// failure is kept in ps.fragmentListingError (for showListingError) and not tried again.
void writeFragmentListing(ProgramState& ps);
