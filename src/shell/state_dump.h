// The scripted run's state dump: what the screen shows and what the program holds, as JSON.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "edit/program_state.h"
#include "ui/ui.h"

// Takes the tones sounded since the previous dump.
nlohmann::json stateJson(const ProgramState& ps, Ui& ui);
// Writes stateJson to path; a failure is reported on standard error and the run goes on.
void writeStateDump(const ProgramState& ps, Ui& ui, const std::string& path);
