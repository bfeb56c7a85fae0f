// The batch `--refine`: the Refine command's cycle without a window, its summary as JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "edit/program_state.h"

struct RefineBatchOptions {
    std::string file;        // the structure (.ins or .res)
    std::string engine;      // "shelxl", "smtbx" or "" for SHELXL when found
    int cycles = 0;          // 0: the file's L.S. count (the open engine; SHELXL reads L.S.)
    std::string shelxlPath;  // --shelxl, else $RESVIEW_SHELXL
    std::string defaultElementFile;
};

// The last run as the batch prints it and the state dump shows it.
nlohmann::json refinementJson(const RefineState& record);

// Exit status 0 after a refinement, 1 when it failed (the JSON says why), 64 for a bad engine
// name.
int runRefineBatch(const RefineBatchOptions& options, std::ostream& out, std::ostream& err);

// SHELXL's path from --shelxl (when given) or $RESVIEW_SHELXL.
std::string configuredShelxl(const std::string& option);
