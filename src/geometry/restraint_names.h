// The names picked atoms have in a restraint line written outside residues: the residue as a
// suffix ("C1_2") and, for an atom grown by symmetry, the EQIV operator that makes it from
// the stored atom ("C1_$1", "C1_2_$1").
#pragma once

#include <array>
#include <optional>
#include <string>

#include "model/structure.h"

// A grown atom as the image of a stored one: op applied, then the lattice shift added.
struct AtomImage {
    const Atom* stored = nullptr;
    int op = 0;  // index into symOps
    std::array<int, 3> shift{};
};

// The stored atom (same label and residue, not grown) and the operator that puts it where
// `atom` is; nullopt when no operator does (a grown atom moved since). A stored atom is its
// own image under the identity.
std::optional<AtomImage> imageOf(const Structure& ps, const Atom& atom);

// The atom's name for the line: "C1", "C1_3" (residue 3), "C1_$2" for an image, whose
// "EQIV $2 ..." is added to ps.addedInstructions unless the file or that list has its
// operator already. Empty when a grown atom is the image of no stored atom.
std::string restraintName(Structure& ps, const Atom& atom);
