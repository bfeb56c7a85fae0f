// The Restraints menu: DFIX, DANG, SADI, FLAT, CHIV, DELU, SIMU, RIGU, ISOR, EADP and EXYZ
// added by picking atoms, the restraints the next .ins holds listed page by page and taken
// out one by one.
#pragma once

#include <string>
#include <vector>

#include "edit/interactions_menu.h"
#include "edit/program_state.h"
#include "edit/restraint_commands.h"
#include "ui/ui.h"

// A restraint as status lines of 20 characters: "2/5 SADI_CCF3 0.02", its names, and the
// line it stands on ("line 34", "added").
std::vector<ListingItem> restraintItems(const std::vector<ListedRestraint>& restraints);

void restraintsMenu(ProgramState& ps, Ui& ui);
