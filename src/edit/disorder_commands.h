// Disorder by hand: an atom split over PART 1 and PART 2 on a new free variable, two parts
// joined again, free variables shown and set. The kernels under the Restraints menu's rows.
#pragma once

#include <string>
#include <vector>

#include "edit/program_state.h"

// Why the atom cannot be split, "" when it can: a peak, an image, an atom already in a PART
// or on a free variable, a label with no room for the A and B (or whose A or B is taken).
std::string splitProblem(const Structure& ps, const Atom& atom);
// The atom becomes LABEL"A" in PART 1 with sof 10n + p and a copy LABEL"B" in PART 2 with
// -(10n + p), put after it: n the new free variable, which FVAR gains at 0.5, p the
// occupancy the atom had. The two stand either side of the site (splitSites), or the atom
// stays and the copy takes the peak's place, the peak going. Returns n.
// `freeVariable` > 1 ties the halves to that one instead (the atoms of one group).
int splitAtom(Structure& ps, Atom& atom, const Atom* peak = nullptr, int freeVariable = 0);
// Every atom of the group split on one new free variable, the B half of the n-th at the n-th
// peak while there are peaks; the problem of the first atom that cannot be split, or "".
std::string splitGroup(Structure& ps, const std::vector<Atom*>& atoms,
                       const std::vector<const Atom*>& peaks, int* freeVariable = nullptr);

// Why the two cannot be joined, "" when they can: they must be the two halves of one free
// variable (sof +-(10n + p), one each side) in different PARTs.
std::string joinProblem(const Atom& keep, const Atom& drop);
// `keep` back in PART 0 with the two occupancies summed (fixed: 10 + p), at the middle of the
// two sites, its "A" dropped when that label is free; `drop` goes.
void joinParts(Structure& ps, Atom& keep, const Atom& drop);

// FVAR's values, number 1 the overall scale first, and how many atoms use each.
struct FreeVariableUse {
    int number = 0;
    double value = 0;
    int atoms = 0;       // sof 10n + p
    int complement = 0;  // sof -(10n + p)
};
std::vector<FreeVariableUse> freeVariableUses(const Structure& ps);
// FVAR's word `number` replaced by `value` (a number), words added at 0.5 up to it; the
// problem when refused.
std::string setFreeVariable(Structure& ps, int number, const std::string& value);
