// Atoms named as SHELX names them outside residues: the label, with "_N" for residue N where
// the label alone would not say which atom is meant; found again from such a name, any case.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "model/structure.h"

// The upper-case labels that atoms of more than one residue carry.
class AtomNaming {
public:
    explicit AtomNaming(const Structure& ps);
    // "O7" while the label is one atom's or one residue's, else "O7_2" (residue 0: "O7").
    std::string name(const Atom& atom) const;

private:
    std::unordered_set<std::string> repeated_;
};

// The atom a name typed by the user means: "O7_2" is O7 of residue 2, "o7" the first O7 (any
// case, as SHELX takes labels); an exact label first, so a label holding "_" still works.
const Atom* findAtomNamed(const Structure& ps, std::string_view name);
