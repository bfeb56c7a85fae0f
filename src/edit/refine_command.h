// The Refine command: NAME.ins written, the engine run beside the live picture (Esc stops it),
// and the refined model taken over as one undo step; the REFINE menu that runs it and chooses
// the engine.
#pragma once

#include "edit/program_state.h"
#include "ui/ui.h"

// The status lines the command uses for its progress, summary or failure: 1..8.
constexpr int kRefineLines = 8;

void refineCommand(ProgramState& ps, Ui& ui);
void refineMenu(ProgramState& ps, Ui& ui);
