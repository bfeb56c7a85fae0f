// The rules a label must pass to stand in an instruction file, for readers that must not see
// the model's headers (the CIF reader is compiled as C++17 with clang).
#pragma once

#include <string>
#include <string_view>

// "" for a label SHELXL can read back, else why not: 1 to 4 characters, a letter first, none
// of blank ! = _ $ ^ ( ) , ; *.
std::string labelProblem(std::string_view label);
// Letters to capitals, the rest unchanged.
std::string upperName(std::string_view text);
// Whether a line that starts with this label is read as an atom line (not an instruction,
// a remark or the end); what a label made for a file must pass.
bool readsAsAtomLabel(std::string_view label);
