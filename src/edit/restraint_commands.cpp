// Restraints added by picking, and the file's own listed and removed.
#include "edit/restraint_commands.h"

#include <algorithm>
#include <cstdlib>

#include "base/text_format.h"
#include "files/atom_names.h"
#include "geometry/restraint_names.h"
#include "model/connectivity.h"

namespace {

// Starts from the bonds held in atom.bondList, then tests each other atom of ps.atoms with
// areBonded, so a bond missing from that list still counts. The search through `found` keeps an
// atom known both ways from being entered twice; restraintProblem compares the size of this list
// with the bonds a rule asks for, and a double entry would let a CHIV through with too few.
std::vector<const Atom*> neighbours(const Structure& ps, const Atom& atom) {
    std::vector<const Atom*> found(atom.bondList.begin(), atom.bondList.end());
    for (const Atom& other : ps.atoms)
        if (&other != &atom && areBonded(other, atom) &&
            std::find(found.begin(), found.end(), &other) == found.end())
            found.push_back(&other);
    return found;
}

std::string needs(size_t count, const char* what) {
    return "Needs " + std::to_string(count) + " " + what;
}

}  // namespace

// The table is built at the first call and lives as long as the program, so pointers into it
// (restraintRule, the menu's button actions) stay good. Its order is also the order of the menu's
// buttons, which count up from kFirstKind.
const std::vector<RestraintRule>& restraintRules() {
    // fewest, most, pairs, images, anisotropic, sameKind, bonds, values, measured
    static const std::vector<RestraintRule> rules{
        {"DFIX", 2, 2, false, true, false, false, 0, {"d", "s.u."}, true},
        {"DANG", 2, 2, false, true, false, false, 0, {"d", "s.u."}, true},
        {"SADI", 4, 0, true, true, false, false, 0, {"s.u."}, false},
        {"FLAT", 4, 0, false, true, false, false, 0, {"s.u."}, false},
        {"CHIV", 1, 0, false, false, false, false, 3, {"V", "s.u."}, false},
        {"DELU", 2, 0, false, false, true, false, 0, {"s1", "s2"}, false},
        {"SIMU", 2, 0, false, false, false, false, 0, {"s", "st"}, false},
        {"RIGU", 2, 0, false, false, true, false, 0, {"s1", "s2"}, false},
        {"ISOR", 1, 0, false, false, true, false, 0, {"s", "st"}, false},
        {"EADP", 2, 0, false, false, false, true, 0, {}, false},
        {"EXYZ", 2, 0, false, false, false, false, 0, {}, false},
    };
    return rules;
}

// The kind must match exactly, capitals included. Null for a kind outside the table, such as SAME,
// which has sameProblem and addSame instead of a rule.
const RestraintRule* restraintRule(const std::string& kind) {
    for (const RestraintRule& rule : restraintRules())
        if (kind == rule.kind) return &rule;
    return nullptr;
}

// The first reason met is returned, so the order of the tests decides the message: what the atoms
// are, how many, isotropic or anisotropic, and last their bonds. addRestraint repeats none of
// these tests, so its callers need an empty answer from here first.
std::string restraintProblem(const Structure& ps, const RestraintRule& rule,
                             const std::vector<const Atom*>& atoms) {
    for (const Atom* atom : atoms) {
        if (isPeak(*atom) || isCentroid(*atom))
            return atom->label + (isPeak(*atom) ? " is a peak" : " is a centroid");
        if (atom->grownMark == 'S' && !rule.images) return atom->label + " is an image";
        if (atom->grownMark == 'S' && !imageOf(ps, *atom)) return atom->label + " image of none";
    }
    // The odd count is tested before the minimum: three atoms picked for SADI give "Pairs: one
    // atom over", two give "Needs 2 pairs". `fewest` counts atoms (4 for SADI), hence the halving
    // in the message.
    if (rule.pairs && atoms.size() % 2 != 0) return "Pairs: one atom over";
    if (atoms.size() < rule.fewest)
        return rule.pairs ? needs(rule.fewest / 2, "pairs") : needs(rule.fewest, "atoms");
    if (rule.most != 0 && atoms.size() > rule.most) return needs(rule.most, "atoms");
    // kind 2 is taken as anisotropic. One such atom is enough for DELU, RIGU and ISOR, whereas
    // EADP below compares the kind of each atom with that of the first.
    if (rule.anisotropic &&
        std::none_of(atoms.begin(), atoms.end(), [](const Atom* a) { return a->kind == 2; }))
        return "No anisotropic atom";
    if (rule.sameKind && std::any_of(atoms.begin(), atoms.end(),
                                     [&](const Atom* a) { return a->kind != atoms.front()->kind; }))
        return "Iso and aniso mixed";
    for (const Atom* atom : atoms)
        if (rule.bonds > 0 && static_cast<int>(neighbours(ps, *atom).size()) < rule.bonds)
            return atom->label + ": " + std::to_string(rule.bonds) + " bonds?";
    return "";
}

// A doubt does not refuse the restraint; it is a question the caller may answer with yes. For DANG
// a's neighbours are searched for one that is also bonded to b, so A and B in A-X-B pass through
// X.
std::string restraintDoubt(const Structure& ps, const RestraintRule& rule,
                           const std::vector<const Atom*>& atoms) {
    if (atoms.size() != 2 || !rule.measured) return "";
    const Atom& a = *atoms[0];
    const Atom& b = *atoms[1];
    if (std::string(rule.kind) == "DFIX") return areBonded(a, b) ? "" : "Not bonded";
    const std::vector<const Atom*> ofA = neighbours(ps, a);
    return std::any_of(ofA.begin(), ofA.end(), [&](const Atom* n) { return areBonded(*n, b); })
               ? ""
               : "Not 1,3";
}

// A distance of 1.5402 is offered as "1.540". Empty means that there is nothing to offer, and
// askValue then shows its prompt without a default.
std::string measuredValue(const RestraintRule& rule, const std::vector<const Atom*>& atoms) {
    if (!rule.measured || atoms.size() != 2) return "";
    return formatFixed(atomDistance(*atoms[0], *atoms[1]), 3);
}

std::vector<std::string> addRestraint(Structure& ps, const RestraintRule& rule,
                                      const std::vector<std::string>& values,
                                      const std::vector<const Atom*>& atoms) {
    std::string head = rule.kind;
    // The numbers are told apart by their position, so nothing can follow a gap: {"1.540", ""}
    // gives the head "DFIX 1.540", and a number after the empty one would be read in its place.
    for (const std::string& value : values) {
        if (value.empty()) break;
        head += " " + value;
    }
    std::vector<std::string> names;
    for (const Atom* atom : atoms) names.push_back(restraintName(ps, *atom));
    std::vector<std::string> lines = instructionLines(head, names);
    // The lines of one restraint are kept together as one entry, so that removeRestraint can take
    // out a wrapped restraint whole by its index.
    ps.addedRestraints.push_back(lines);
    return lines;
}

namespace {

// The bounds are tested before the line is looked up, and the line itself must be an atom line. A
// SAME has to stand before such a line, which is why images and atoms without a line in the file
// fail here.
bool hasFileLine(const Structure& ps, const Atom& atom) {
    return atom.grownMark != 'S' && atom.sourceLine >= 0 &&
           static_cast<size_t>(atom.sourceLine) < ps.source.lines.size() &&
           ps.source.lines[static_cast<size_t>(atom.sourceLine)].kind == SourceLineKind::Atom;
}

// The file's non-H atoms from `first` on, in file order.
std::vector<const Atom*> atomsFrom(const Structure& ps, const Atom& first) {
    std::vector<const Atom*> after;
    for (const Atom& atom : ps.atoms)
        if (hasFileLine(ps, atom) && atom.sourceLine >= first.sourceLine && atom.element != "H " &&
            !isPeak(atom))
            after.push_back(&atom);
    // SAME pairs atoms by their order in the file, so they are sorted by line here and the order
    // of ps.atoms does not matter.
    std::stable_sort(after.begin(), after.end(),
                     [](const Atom* a, const Atom* b) { return a->sourceLine < b->sourceLine; });
    return after;
}

}  // namespace

std::string sameProblem(const Structure& ps, const std::vector<const Atom*>& reference,
                        const Atom& first) {
    if (reference.size() < 2) return "Needs 2 atoms";
    for (const Atom* atom : reference)
        if (atom->grownMark == 'S') return atom->label + " is an image";
    if (!hasFileLine(ps, first)) return first.label + ": not in file";
    std::vector<const Atom*> after = atomsFrom(ps, first);
    if (after.size() < reference.size())
        return std::to_string(reference.size()) + " atoms from " + first.label + "?";
    // Cut to as many atoms as the reference has: with three reference atoms, `first` and the next
    // two non-H atoms are compared. A reference atom further down the file is therefore no
    // overlap.
    after.resize(reference.size());
    for (const Atom* atom : after)
        if (std::find(reference.begin(), reference.end(), atom) != reference.end())
            return atom->label + " in both";
    return "";
}

std::vector<std::string> addSame(Structure& ps, const std::vector<std::string>& values,
                                 const std::vector<const Atom*>& reference, const Atom& first) {
    // The names are read in the residue that holds at the line where the SAME goes in, so that
    // residue is needed before any name is written.
    const std::vector<int> residueAt = residueAtLines(ps.source);
    const int lineResidue = residueOfAtom(residueAt, first);
    std::string head = "SAME";
    for (const std::string& value : values) {
        if (value.empty()) break;
        head += " " + value;
    }
    std::vector<std::string> names;
    // With `first` in residue 2, a reference atom C5 of residue 2 is written "C5" and a C1 of
    // residue 1 "C1_1". Without the suffix the C1 would be looked for in residue 2.
    for (const Atom* atom : reference)
        names.push_back(atom->residue == lineResidue
                            ? atom->label
                            : atom->label + "_" + std::to_string(atom->residue));
    std::vector<std::string> lines = instructionLines(head, names);
    // Kept apart from addedRestraints because a SAME depends on its place; the atom's source line
    // is stored with it to say where it goes.
    ps.restraintsBeforeAtoms.emplace_back(first.sourceLine, lines);
    return lines;
}

// [SECTION] The restraints the next .ins holds

std::vector<ListedRestraint> listedRestraints(const Structure& ps) {
    std::vector<ListedRestraint> listed;
    for (RestraintLine& r : fileRestraints(ps.source, ps.removedRestraints)) {
        // From a 0-based index to the 1-based number shown to the user; removeRestraint takes the
        // 1 off again.
        ++r.line;
        listed.push_back({std::move(r), false, 0});
    }
    for (size_t n = 0; n < ps.addedRestraints.size(); ++n) {
        std::string text;
        for (const std::string& line : ps.addedRestraints[n]) text += line + "\n";
        RestraintLine r = parseRestraint(text);
        r.line = 0;
        r.lineCount = ps.addedRestraints[n].size();
        listed.push_back({std::move(r), true, n});
    }
    for (size_t n = 0; n < ps.restraintsBeforeAtoms.size(); ++n) {
        std::string text;
        for (const std::string& line : ps.restraintsBeforeAtoms[n].second) text += line + "\n";
        RestraintLine r = parseRestraint(text);
        r.line = 0;
        r.lineCount = ps.restraintsBeforeAtoms[n].second.size();
        listed.push_back({std::move(r), true, n, true});
    }
    return listed;
}

namespace {

// Whether a name of the restraint means the stored atom.
bool names(std::string_view word, int lineResidue, const Atom& atom) {
    const NameWord name = splitName(word);
    if (upperCased(name.label) != upperCased(atom.label)) return false;
    // A name without a suffix means the residue of its line; one meant for all residues matches
    // the label in any of them.
    const int residue = residueOfName(name, lineResidue);
    return residue == atom.residue || residue == kAllResidues;
}

// The stored atoms in list order from the one `first` names to the one `last` names
// ("C1 > C4"; "<" runs the other way), each of them once.
std::vector<const Atom*> range(const Structure& ps, std::string_view first, std::string_view last,
                               int lineResidue) {
    std::vector<const Atom*> stored;
    for (const Atom& atom : ps.atoms)
        if (atom.grownMark != 'S' && !isPeak(atom)) stored.push_back(&atom);
    const auto at = [&](std::string_view word) {
        return std::find_if(stored.begin(), stored.end(),
                            [&](const Atom* a) { return names(word, lineResidue, *a); });
    };
    auto from = at(first), to = at(last);
    // One unknown end makes the whole range empty. The ends are swapped when the first lies later
    // in the list, so "C4 < C1" gives the same atoms as "C1 > C4", both ends included.
    if (from == stored.end() || to == stored.end()) return {};
    if (from > to) std::swap(from, to);
    return {from, to + 1};
}

// In "C1 > C4" the ends match by name, and the atoms between them match when the loop reaches ">"
// and expands the range from the words on either side. A range sign without a word on both sides
// is passed over.
bool namesAtom(const Structure& ps, const RestraintLine& r, int lineResidue, const Atom& atom) {
    for (size_t n = 0; n < r.atoms.size(); ++n) {
        if (names(r.atoms[n], lineResidue, atom)) return true;
        const bool isRange = r.atoms[n] == ">" || r.atoms[n] == "<";
        if (!isRange || n == 0 || n + 1 >= r.atoms.size()) continue;
        const std::vector<const Atom*> between =
            range(ps, r.atoms[n - 1], r.atoms[n + 1], lineResidue);
        if (std::find(between.begin(), between.end(), &atom) != between.end()) return true;
    }
    return false;
}

// For one of the file's restraints the residue comes from its own line, with the 1-based number
// taken back by one. A suffix on the keyword then overrides it.
int residueOfLine(const std::vector<int>& residueAt, const ListedRestraint& listed) {
    const RestraintLine& r = listed.restraint;
    int lineResidue = kNoResidue;
    if (!listed.added && r.line >= 1 && r.line - 1 < residueAt.size())
        lineResidue = residueAt[r.line - 1];
    if (!r.suffix.empty()) lineResidue = residueOfKeyword(r.kind + "_" + r.suffix, lineResidue);
    return lineResidue;
}

// The stored atom a name means (for a class or "*" the first of that label); null for an
// image or what names none.
const Atom* atomOfName(const Structure& ps, std::string_view word, int lineResidue) {
    const NameWord name = splitName(word);
    // A suffix that starts with "$" points to a symmetry operation, so the name means an image and
    // not the stored atom of that label.
    if (name.hasSuffix && !name.suffix.empty() && name.suffix[0] == '$') return nullptr;
    for (const Atom& atom : ps.atoms)
        if (atom.grownMark != 'S' && !isPeak(atom) && names(word, lineResidue, atom)) return &atom;
    return nullptr;
}

}  // namespace

std::vector<RestraintMark> restraintMarks(const Structure& ps,
                                          const std::vector<ListedRestraint>& restraints) {
    const std::vector<int> residueAt = residueAtLines(ps.source);
    std::vector<RestraintMark> marks;
    for (const ListedRestraint& listed : restraints) {
        const RestraintLine& r = listed.restraint;
        const int lineResidue = residueOfLine(residueAt, listed);
        const bool distances = r.kind == "DFIX" || r.kind == "DANG" || r.kind == "SADI";
        if (distances) {
            const std::string text = r.kind == "SADI" || r.values.empty() ? "" : r.values[0];
            // Names are taken two by two; a last one without a partner is left out, and so is a
            // pair with an end that names no stored atom.
            for (size_t n = 0; n + 1 < r.atoms.size(); n += 2) {
                const Atom* a = atomOfName(ps, r.atoms[n], lineResidue);
                const Atom* b = atomOfName(ps, r.atoms[n + 1], lineResidue);
                if (a && b) marks.push_back({a, b, text});
            }
            continue;
        }
        for (size_t n = 0; n < r.atoms.size(); ++n) {
            const bool rangeNext =
                n + 2 < r.atoms.size() && (r.atoms[n + 1] == ">" || r.atoms[n + 1] == "<");
            if (rangeNext) {
                for (const Atom* atom : range(ps, r.atoms[n], r.atoms[n + 2], lineResidue))
                    marks.push_back({atom, nullptr, ""});
                // Steps to the range's last name, and the loop's own ++n goes past it: in "C1 > C4
                // C6" the next word looked at is C6, so C4 is not marked twice.
                n += 2;
            } else if (const Atom* atom = atomOfName(ps, r.atoms[n], lineResidue)) {
                marks.push_back({atom, nullptr, ""});
            }
        }
    }
    return marks;
}

std::vector<ListedRestraint> restraintsOfAtoms(const Structure& ps,
                                               const std::vector<const Atom*>& atoms) {
    std::vector<ListedRestraint> all = listedRestraints(ps);
    if (atoms.empty()) return all;
    const std::vector<int> residueAt = residueAtLines(ps.source);
    std::vector<const Atom*> stored;
    for (const Atom* atom : atoms) {
        // An image is replaced by its stored atom, because namesAtom compares labels and addresses
        // of stored atoms.
        const std::optional<AtomImage> image = imageOf(ps, *atom);
        stored.push_back(image ? image->stored : atom);
    }
    std::vector<ListedRestraint> found;
    for (ListedRestraint& listed : all) {
        const RestraintLine& r = listed.restraint;
        const int lineResidue = residueOfLine(residueAt, listed);
        // a restraint that names no atom holds for all of them (RIGU, DELU, SIMU alone)
        if (r.atoms.empty() || std::all_of(stored.begin(), stored.end(), [&](const Atom* atom) {
                return namesAtom(ps, r, lineResidue, *atom);
            }))
            found.push_back(std::move(listed));
    }
    return found;
}

// `beforeAtom` is tested first, since an added SAME has `added` set as well but its index belongs
// to the other list. Erasing moves later entries down by one, so several removals from one listing
// must run from the highest index to the lowest.
void removeRestraint(Structure& ps, const ListedRestraint& listed) {
    if (listed.beforeAtom) {
        if (listed.addedIndex < ps.restraintsBeforeAtoms.size())
            ps.restraintsBeforeAtoms.erase(ps.restraintsBeforeAtoms.begin() +
                                           static_cast<std::ptrdiff_t>(listed.addedIndex));
        return;
    }
    if (listed.added) {
        if (listed.addedIndex < ps.addedRestraints.size())
            ps.addedRestraints.erase(ps.addedRestraints.begin() +
                                     static_cast<std::ptrdiff_t>(listed.addedIndex));
        return;
    }
    // The file's own lines are not touched; the 0-based line is noted, and listedRestraints hands
    // these notes to fileRestraints. Indices of other restraints therefore do not shift.
    ps.removedRestraints.push_back(static_cast<int32_t>(listed.restraint.line - 1));
}
