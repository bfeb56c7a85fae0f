// The shortest contact between two atoms through symmetry, and its display.
#pragma once

#include <string>
#include <vector>

#include "geometry/status_text.h"
#include "model/structure.h"

struct Contact {
    double distance = 0;          // Å
    std::string opText;           // symOpText of the operator
    std::string translationText;  // "+(ta,tb,tc)"
};

// Shortest distance from `first` to the equivalents of `second` under every operator in the
// 27 cells around `first`'s cell. Among equal distances the last one searched wins.
Contact shortestContact(const Structure& ps, const Atom& first, const Atom& second);

// Lines 3 to 6 showing the shortest contact of a1 and a2; empty when the direct distance is
// not longer than it. Line 6 (the translation) only for a shift other than +(0,0,0).
std::vector<StatusText> contactTexts(const Structure& ps, const Atom& a1, const Atom& a2);
