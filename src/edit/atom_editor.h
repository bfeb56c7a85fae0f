// The rules behind the atom editor: label suffixes, renaming, retyping, turning peaks into
// carbon atoms, and which atoms take a change of displacement kind.
#pragma once

#include <string>
#include <string_view>

#include "edit/program_state.h"

// The label without its first character, and without the second as well when that one is a
// capital letter: C12 -> 12, CL3 -> 3, C1A -> 1A, HA -> "".
std::string labelSuffix(std::string_view label);
// The element symbol without its trailing blank: "C " -> "C", "CL" -> "CL".
std::string symbolStem(std::string_view element);
// The longest new suffix an atom of this element may get, so that a label stays within 4
// characters: 3 for one-letter symbols, 2 for two-letter ones.
int suffixCapacity(std::string_view element);
// A new suffix must be empty (keep the label) or start with a digit.
bool suffixAcceptable(std::string_view entry);
// The symbol stem followed by the upper-cased entry; an empty entry keeps the label.
void renameAtom(Atom& atom, std::string_view entry);
// The new element, and a label of its stem and the old suffix, cut to 4 characters
// (C12A retyped to CL becomes CL12, HA retyped to carbon becomes C).
void retypeAtom(Atom& atom, std::string_view symbol);
inline constexpr const char* kPeakTypeRefused = "No retype to a peak";

// The label a rename with this entry gives: the symbol stem and the upper-cased entry.
std::string renamedLabel(const Atom& atom, std::string_view entry);
// "" when the rename may be made, else why not: the new label SHELXL could not read back, or
// the label of another atom of the same residue.
std::string renameProblem(const Structure& ps, const Atom& atom, std::string_view entry);
// "" when the atom may be retyped to `symbol`, else why not: a peak type, or a new label
// another atom of the residue has.
std::string retypeProblem(const Structure& ps, const Atom& atom, std::string_view symbol);
// Every peak becomes a carbon atom labelled C and its suffix (Q12 -> C12).
void peaksToCarbon(AtomList& atoms);
// Peaks, hydrogen atoms, centroids and grown atoms keep their displacement kind.
bool takesKindChange(const Atom& atom);
// Anisotropic for the next refinement when it was isotropic, else isotropic.
void toggleTargetKind(Atom& atom);
