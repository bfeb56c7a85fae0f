// Changes are never given up without a word: the question asked before the structure goes
// (QUIT, a closed window, another file, a dropped file).
#pragma once

#include "edit/program_state.h"
#include "ui/ui.h"

// True when the structure may go: no unsaved changes, N, or W and a successful write of
// NAME.ins as "Write .INS file" makes it. False for Esc (or a failed write): the caller
// stays. A window closed while asking goes on without writing; the end of a scripted run
// never asks. A window close that goes on leaves the quit request standing.
bool confirmDiscard(ProgramState& ps, Ui& ui);
