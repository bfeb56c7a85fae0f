// The batch report: a structure file read as the File command reads it, printed as JSON.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "model/structure.h"

struct ReportOptions {
    std::string file;
    std::string elementFile;              // --elements: read over the table first
    std::optional<float> tolerance;       // --tolerance: bondTolerance before the rebuild
    std::string contactFirst, contactSecond;  // --contact LABEL1 LABEL2
    std::string defaultElementFile;       // DEFAULT.ELT beside the program, when it exists
};

// The model as a JSON document, keys named as the model names them.
nlohmann::json structureJson(const ProgramState& ps);

// Read, rebuild, centre, print. Returns the exit status: 0, or 1 with a one-line message on
// `err` when a file cannot be read. Writes no file.
int runReport(const ReportOptions& options, std::ostream& out, std::ostream& err);
