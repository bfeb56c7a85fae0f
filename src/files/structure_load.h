// One structure load as the File command, the command line and the report do it: the read,
// the bonds and fragments, the centring; nothing loaded when the memory runs out.
#pragma once

#include <functional>
#include <string>

#include "files/ins_reader.h"

// Reads the file into ps, rebuilds the connectivity and centres the structure. On a failure
// (the file cannot be read, not enough memory) ps holds no structure and the outcome's
// message says why.
ReadOutcome loadStructureFile(Structure& ps, const std::string& path,
                              const std::string& displayTmpPath);
// Runs `load` and turns a std::bad_alloc from it into "not enough memory to load PATH", with
// whatever it had built released.
ReadOutcome loadWithinMemory(Structure& ps, const std::string& path,
                             const std::function<ReadOutcome()>& load);
