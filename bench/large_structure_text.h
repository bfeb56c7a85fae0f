// A made-up SHELX results file of any size for the benchmarks: rotated benzene-like rings
// (carbons anisotropic, riding hydrogens, now and then a chlorine) on a loose lattice in P1,
// with a sprinkling of difference-map peaks.
#pragma once

#include <memory>
#include <string>

#include "edit/program_state.h"

// The text of a .res file with about `atoms` atoms and peaks (never fewer).
std::string largeStructureText(int atoms);

// The program's state with that text read, bonded and centred, as a file opens.
std::unique_ptr<ProgramState> openedLargeStructure(int atoms);
