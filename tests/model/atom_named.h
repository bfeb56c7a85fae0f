// The atom of a structure with a label, for tests: the nth (0-based) in list order, or a test
// failure and the first atom when there is none.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "model/structure.h"

inline Atom& atomNamed(Structure& s, const std::string& label, int nth = 0) {
    for (Atom& atom : s.atoms)
        if (atom.label == label && nth-- == 0) return atom;
    ADD_FAILURE() << "no atom " << label;
    return s.atoms.front();
}

inline const Atom& atomNamed(const Structure& s, const std::string& label, int nth = 0) {
    return atomNamed(const_cast<Structure&>(s), label, nth);
}
