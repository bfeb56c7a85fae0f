// Restraints added by picking atoms and the file's own ones listed and removed: the kernels
// under the Restraints menu, free of the screen.
#pragma once

#include <string>
#include <vector>

#include "edit/program_state.h"
#include "files/restraint_lines.h"
#include "render/restraint_drawing.h"

// What each restraint asks of the atoms picked for it (SHELXL manual, "Restraints").
struct RestraintRule {
    const char* kind;  // "DFIX"
    size_t fewest;     // atoms
    size_t most;       // 0: no limit
    bool pairs;        // picked two by two (SADI)
    bool images;       // symmetry images may be named (through EQIV)
    bool anisotropic;  // acts on anisotropic atoms: at least one must be
    bool sameKind;     // all isotropic or all anisotropic (EADP)
    int bonds;         // bonds each atom needs (CHIV: three)
    // the numbers typed before the names, the first one's default from the geometry when
    // `measured` (DFIX: the distance, DANG: too)
    std::vector<const char*> values;
    bool measured;
};
const std::vector<RestraintRule>& restraintRules();
const RestraintRule* restraintRule(const std::string& kind);

// Why SHELXL would refuse these atoms for the restraint, "" when it takes them.
std::string restraintProblem(const Structure& ps, const RestraintRule& rule,
                             const std::vector<const Atom*>& atoms);
// A question to put before writing it, "" when there is none: a DFIX on atoms not bonded, a
// DANG on atoms bonded to no common atom.
std::string restraintDoubt(const Structure& ps, const RestraintRule& rule,
                           const std::vector<const Atom*>& atoms);
// The value offered for the first number: the distance of a DFIX or DANG pair (Å, 3 places).
std::string measuredValue(const RestraintRule& rule, const std::vector<const Atom*>& atoms);

// The lines of the restraint with the atoms named as restraintName names them (EQIV lines
// queued for images), added to ps.addedRestraints; `values` end at the first empty one.
std::vector<std::string> addRestraint(Structure& ps, const RestraintRule& rule,
                                      const std::vector<std::string>& values,
                                      const std::vector<const Atom*>& atoms);

// SAME for a fragment: `first` the first atom of the fragment that is to be like the
// reference atoms (named in order), the SAME going just before its line. Why not, or "": at
// least 2 reference atoms, none an image; `first` an atom of the file with as many non-H
// atoms from it on in file order, none of them in the reference.
std::string sameProblem(const Structure& ps, const std::vector<const Atom*>& reference,
                        const Atom& first);
// The SAME lines (s1 s2 from `values`), the names as the residue at first's line reads them.
std::vector<std::string> addSame(Structure& ps, const std::vector<std::string>& values,
                                 const std::vector<const Atom*>& reference, const Atom& first);

// A restraint the next .ins holds: one of the file's own (line set) or one added.
struct ListedRestraint {
    RestraintLine restraint;  // line is 1-based for the file's, 0 for added ones
    bool added = false;
    size_t addedIndex = 0;    // into ps.addedRestraints, or ps.restraintsBeforeAtoms
    bool beforeAtom = false;  // an added SAME
};
// The file's restraints that stay, then the added ones.
std::vector<ListedRestraint> listedRestraints(const Structure& ps);
// Those naming every one of `atoms` (an image counts as its stored atom); all for none.
std::vector<ListedRestraint> restraintsOfAtoms(const Structure& ps,
                                               const std::vector<const Atom*>& atoms);
// Takes the restraint out of the next .ins: exactly its own lines.
void removeRestraint(Structure& ps, const ListedRestraint& listed);

// What the picture shows of them: each pair of a DFIX, DANG or SADI a line (the target beside
// a DFIX's or DANG's), each atom of the others a box; names that are images or name no atom
// of the list are left out, and so are restraints without names (they hold for all).
std::vector<RestraintMark> restraintMarks(const Structure& ps,
                                          const std::vector<ListedRestraint>& restraints);
