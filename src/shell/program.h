// Start-up and shutdown of the interactive program.
#pragma once

#include <string>

#include "platform/framebuffer.h"

struct ProgramOptions {
    std::string file;    // a structure to load at start, as the File command would
    std::string script;  // run headless from this script instead of a window
    Adapter adapter = Adapter::Vga;
    std::string shelxl;  // --shelxl PATH: the SHELXL the Refine command runs
};

// Runs the program until QUIT; returns the exit status (0, 1 when graphics cannot start,
// 2/3/4 for the script outcomes).
int runProgram(const ProgramOptions& options, const char* argv0);
