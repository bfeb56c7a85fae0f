// Writing the next SHELXL instruction file from the structure in memory. The file that was
// read is reproduced line by line; only what the model changed is written anew.
#pragma once

#include <string>
#include <vector>

#include "model/structure.h"

inline constexpr const char* kAtomOrderKept = "Atom order kept: AFIX/PART groups";

// Ueq of an anisotropic atom: a third of the trace of U in Cartesian axes; Uiso (u11) of an
// isotropic one.
float equivalentU(const UnitCell& cell, const Atom& atom);

// The instruction file for the next refinement. Messages for the screen ("Duplicate label X",
// kAtomOrderKept, ...) are appended to `warnings`.
std::string insText(const Structure& ps, std::vector<std::string>& warnings);

// Writes NAME.ins beside the structure file (backup, temporary name, rename). Returns the
// written file's name ("abc.ins"), empty on failure; `message` is "Written: abc.ins" or the
// error.
std::string writeInsFile(const Structure& ps, std::string& message,
                         std::vector<std::string>& warnings);
