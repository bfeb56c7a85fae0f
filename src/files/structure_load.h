// One structure load as the window, the command line, the report and the export do it: the
// read, the bonds and fragments, the centring; nothing loaded when the memory runs out.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "files/structure_file.h"

// Gives back the open structure, reads the file into ps by its format's reader, rebuilds the
// connectivity and centres the structure. On a failure (the file cannot be read, not enough
// memory) ps holds no structure and the outcome's message says why.
ReadOutcome loadStructureFile(Structure& ps, const std::string& path,
                              const std::string& displayTmpPath,
                              std::span<const StructureFormat> formats = structureFormats());
// Runs `load` and turns a std::bad_alloc from it into "not enough memory to load PATH", with
// whatever it had built released.
ReadOutcome loadWithinMemory(Structure& ps, const std::string& path,
                             const std::function<ReadOutcome()>& load);
