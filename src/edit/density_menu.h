// The difference density of the open structure: its reflections read, R1 and the map again
// after every change, the Density menu (map type, level, radius, map peaks, Q peaks
// replaced).
#pragma once

#include <string>

#include "edit/program_state.h"
#include "geometry/density_state.h"
#include "ui/ui.h"

// Reads the reflections for the open structure: `path`, or when it is empty the .hkl (else the
// .fcf) beside the structure file `structurePath`; hklf 3 or 4 as the file's HKLF says. "" or
// the message; on a failure nothing changes.
std::string openReflections(DensityState& density, const Structure& ps, const std::string& path,
                            const std::string& structurePath);
