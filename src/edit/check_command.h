// The Check command: the alerts a checkCIF run would raise, listed page by page on the status
// lines with the atoms of the alert under the pointer marked in the picture. It changes
// nothing in the model.
#pragma once

#include <string>
#include <vector>

#include "edit/program_state.h"
#include "geometry/validation.h"
#include "ui/ui.h"

// One alert as status lines: "n/N level code", then the message over lines of 20 characters.
std::vector<std::string> alertItem(const AlertRecord& alert, size_t n, size_t total);
// Line 1 after the listing: "Alerts: 1A 0B 2C 0G", or "No alerts".
std::string alertCountText(const std::vector<AlertRecord>& alerts);
// Line 2: "Voids: 2, 150 A3", or "No voids".
std::string voidText(const VoidSummary& voids);

void checkCommand(ProgramState& ps, Ui& ui);
