// xxx.dat, the fragment listing the shell keeps in the start directory for other programs:
// written again after every rebuild of the connectivity; and the errors a read or a rebuild
// leaves for the user.
#pragma once

#include "edit/program_state.h"
#include "ui/ui.h"

// Writes xxx.dat when the structure was rebuilt since the last write and a path is set. A
// failure is kept in ps.fragmentListingError (for showListingError) and not tried again.
void writeFragmentListing(ProgramState& ps);
// Every error of the last read, in order, on the console; a CIF block's notices apart.
void showReaderErrors(Ui& ui, const ProgramState& ps);
// The first notice of the CIF block read (symmetry taken from a fallback, sites left out,
// elements not known) on status lines 1 to 4, once the main screen is drawn.
void showReadNotices(Ui& ui, const ProgramState& ps);
// After a rebuild: xxx.dat written for it (writeFragmentListing), then an atom over the bond
// limit and the listing's write error, each said once.
void showListingError(Ui& ui, ProgramState& ps);
