// The restraints and constraints a SHELXL file gives by atom names (DFIX, SADI, RIGU, EADP,
// ...): found in the file's own lines, so that they are listed and removed as written, and
// the lines of new ones as SHELXL reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/structure.h"

struct RestraintLine {
    size_t line = 0;       // source line of the instruction
    size_t lineCount = 1;  // with its continuation lines
    std::string kind;      // the keyword's four letters in capitals: "SADI"
    std::string suffix;    // after "_" on the keyword (residue number or class), "" when none
    std::vector<std::string> values;  // the numbers before the names, as written
    std::vector<std::string> atoms;   // the names as written, "C1 > C6" ranges kept as words
    std::string text;                 // the words of all its lines, one blank apart
    bool operator==(const RestraintLine&) const = default;
};

// Whether an instruction keyword (any case, with or without a "_" suffix) is one of the
// restraints listed here.
bool isRestraintKeyword(std::string_view word);

// One restraint instruction read from its text (continuation lines joined): keyword, numbers,
// names; a "!" comment and the "=" marks are left out. Empty kind when it is none.
RestraintLine parseRestraint(std::string_view text);

// Every restraint instruction before END, in file order, skipping the lines in `removed`.
std::vector<RestraintLine> fileRestraints(const StructureSource& source,
                                          const std::vector<int32_t>& removed = {});

// The lines of one instruction: the head ("DFIX 1.54 0.01"), then the words, continued with
// " =" on lines that start with blanks where one line would pass 77 columns.
std::vector<std::string> instructionLines(const std::string& head,
                                          const std::vector<std::string>& words);
