// Atom names as SHELX instructions use them: residues, names with their suffixes (C1_2,
// C1_$1, C1_*), the checks a new label must pass, and renaming inside instruction lines.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "files/label_rules.h"
#include "model/structure.h"

constexpr int kNoResidue = 0;

// The residue number in force at each source line (0 outside residues), RESI lines before
// END counted; one more entry for the place after the last line.
std::vector<int> residueAtLines(const StructureSource& source);
// The residue an atom belongs to: that of its source line, else of the end of the file.
int residueOfAtom(const std::vector<int>& residueAt, const Atom& atom);

// "" unless another atom that is written (not grown, no centroid) of the same residue has
// the label, any case; `self` is the atom being changed.
std::string labelClash(const Structure& ps, const Atom& self, std::string_view label);

// The atom lines of the riding group that follows an atom's line: an AFIX mn with m > 0
// next after it (before any other atom line), up to the next AFIX.
std::vector<int32_t> ridingGroupLines(const StructureSource& source, int32_t parentLine);


// An atom name in an instruction, split at its first "_": "C1_$2" -> {"C1", "$2"}.
struct NameWord {
    std::string_view label;
    std::string_view suffix;  // without the "_", empty when none
    bool hasSuffix = false;
};
NameWord splitName(std::string_view word);

// Whether the instruction (its first four letters, any case) names atoms after its keyword.
bool namesAtoms(std::string_view keyword);

// Residue meant by a name's suffix in a line whose own residue is `lineResidue` (a residue
// suffix on the keyword, "SADI_2", replaces it): a number, kAllResidues for "*" or a residue
// class, kUnknownResidue for "+" "-" and anything not understood.
constexpr int kAllResidues = -1;
constexpr int kUnknownResidue = -2;
int residueOfName(const NameWord& name, int lineResidue);
int residueOfKeyword(std::string_view keywordWord, int lineResidue);

// Renames keyed by residue and upper-case old label.
using RenameMap = std::map<std::pair<int, std::string>, std::string>;
// The line with every atom name the map renames replaced in place (spacing, suffixes and any
// "!" comment kept); `defaultResidue` is the residue of names without a suffix
// (kAllResidues for a residue-class keyword). `skipFirst` leaves the keyword alone.
std::string renamedInLine(std::string_view text, const RenameMap& renames, int defaultResidue,
                          bool skipFirst);
