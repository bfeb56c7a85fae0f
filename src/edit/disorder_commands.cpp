// Splitting atoms over two PARTs on a free variable, joining them, setting free variables.
#include "edit/disorder_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/text_format.h"
#include "files/atom_names.h"
#include "geometry/split_sites.h"
#include "geometry/symmetry_equivalents.h"
#include "model/free_variables.h"

namespace {

// Kept as text, because FVAR is handled word by word and existing words go back as they were read.
constexpr const char* kNewValue = "0.5";
// This text in fvarText means that there is no last line; it must not be taken for a word.
constexpr const char* kAbsentText = "-";

// The words of every FVAR line, the earlier lines' first.
std::vector<std::string> fvarWords(const Structure& ps) {
    std::vector<std::string> words;
    for (std::string_view word : wordsOf(ps.texts.fvarLeadText)) words.emplace_back(word);
    if (ps.texts.fvarText == kAbsentText) return words;
    for (std::string_view word : wordsOf(ps.texts.fvarText)) words.emplace_back(word);
    return words;
}

// The earlier lines keep as many words as they had; the rest is the last line.
void setFvarWords(Structure& ps, const std::vector<std::string>& words) {
    // Counted before the texts are overwritten below. With 7 words in the earlier lines and 1 in
    // the last, the first 7 go back to the earlier text and anything from the eighth on to the
    // last.
    size_t lead = wordsOf(ps.texts.fvarLeadText).size();
    if (words.size() <= lead) lead = 0;  // too few left for a last line: all in one
    std::string leadText, text;
    for (size_t i = 0; i < words.size(); ++i) {
        std::string& into = i < lead ? leadText : text;
        into += (into.empty() ? "" : " ") + words[i];
    }
    ps.texts.fvarLeadText = leadText;
    ps.texts.fvarText = text;
}

// The free variables FVAR gives and the atoms use: the next one is one past both.
int nextFreeVariable(const Structure& ps) {
    // Never below 1, since number 1 is the overall scale; the first variable handed out is
    // therefore 2.
    int highest = std::max<int>(1, static_cast<int>(freeVariablesOf(ps.texts).size()));
    // The sign is dropped because the second half of a pair carries the negative number.
    for (const Atom& atom : ps.atoms)
        highest = std::max(highest, std::abs(freeVariableOf(atom.sof)));
    return highest + 1;
}

std::string withSuffix(const std::string& label, char suffix) {
    return label + suffix;
}

}  // namespace

std::string splitProblem(const Structure& ps, const Atom& atom) {
    if (isPeak(atom) || isCentroid(atom)) return atom.label + " is no atom";
    if (atom.grownMark == 'S') return atom.label + " is an image";
    if (atom.part != 0) return atom.label + " in PART " + std::to_string(atom.part);
    if (freeVariableOf(atom.sof) != 0) return atom.label + " on a free var.";
    // The suffix takes one character more, for both halves.
    if (atom.label.size() + 1 > kLabelCapacity) return atom.label + ": label too long";
    // Both labels are tried before anything changes, as the split needs the two together.
    for (char suffix : {'A', 'B'})
        if (!labelClash(ps, atom, withSuffix(atom.label, suffix)).empty())
            return withSuffix(atom.label, suffix) + " is taken";
    return "";
}

int splitAtom(Structure& ps, Atom& atom, const Atom* peak, int freeVariable) {
    // With a variable passed in, FVAR already reaches n and the filling loop adds nothing;
    // otherwise "1.00000" alone becomes "1.00000 0.5" for n = 2.
    const int n = freeVariable > 1 ? freeVariable : nextFreeVariable(ps);
    std::vector<std::string> words = fvarWords(ps);
    if (words.empty()) words.push_back("1.00000");  // the overall scale
    while (static_cast<int>(words.size()) < n) words.push_back(kNewValue);
    setFvarWords(ps, words);
    // splitProblem has ruled out an atom on a free variable, so this is its plain occupancy. An
    // atom with sof 11 has p = 1; with n = 2 the halves get 21 and -21.
    const double p = occupancyOf(atom.sof, freeVariablesOf(ps.texts));
    const float sof = static_cast<float>(10.0 * n + p);

    Atom copy = atom;
    // The copy starts without what belongs to the original alone: its bonds, its line in the file
    // and its hydrogen requests.
    copy.bondList.clear();
    copy.sourceLine = -1;
    copy.hfixCode = 0;
    copy.ridingAfix = 0;
    const std::string label = atom.label;
    atom.label = withSuffix(label, 'A');
    copy.label = copy.labelAsRead = withSuffix(label, 'B');
    atom.part = 1;
    copy.part = 2;
    atom.sof = sof;
    copy.sof = -sof;
    if (peak) {
        copy.x = peak->x;
        copy.y = peak->y;
        copy.z = peak->z;
    } else {
        // Both sites are worked out before either atom moves, since they are derived from the
        // original position.
        const SplitSites sites = splitSites(ps.cell, atom);
        atom.x = static_cast<float>(sites.first[0]);
        atom.y = static_cast<float>(sites.first[1]);
        atom.z = static_cast<float>(sites.first[2]);
        copy.x = static_cast<float>(sites.second[0]);
        copy.y = static_cast<float>(sites.second[1]);
        copy.z = static_cast<float>(sites.second[2]);
    }
    // The view coordinates are derived from x, y and z and must be made again for both halves.
    toViewFrame(ps, atom);
    toViewFrame(ps, copy);
    // The caller gives a reference, but insert needs an iterator, so the atom is found by its
    // address, not by its label, which has just changed.
    auto at =
        std::find_if(ps.atoms.begin(), ps.atoms.end(), [&](const Atom& a) { return &a == &atom; });
    ps.atoms.insert(std::next(at), std::move(copy));
    // The peak goes last, after its position was copied; the caller's pointer to it is dead from
    // here on.
    if (peak) ps.atoms.remove_if([peak](const Atom& a) { return &a == peak; });
    return n;
}

std::string splitGroup(Structure& ps, const std::vector<Atom*>& atoms,
                       const std::vector<const Atom*>& peaks, int* freeVariable) {
    // The whole group is checked before the first split, so a refusal never leaves it half done.
    for (const Atom* atom : atoms)
        if (std::string problem = splitProblem(ps, *atom); !problem.empty()) return problem;
    // Zero makes the first splitAtom choose a new variable; the number it returns is passed on to
    // the others, which ties them together.
    int n = 0;
    for (size_t k = 0; k < atoms.size(); ++k)
        n = splitAtom(ps, *atoms[k], k < peaks.size() ? peaks[k] : nullptr, n);
    if (freeVariable) *freeVariable = n;
    return "";
}

std::string joinProblem(const Atom& keep, const Atom& drop) {
    const int fv = freeVariableOf(keep.sof);
    // The numbers must be opposite: 2 and -2 are a pair, 2 and 3 or 2 and 2 are not.
    if (fv == 0 || freeVariableOf(drop.sof) != -fv)
        return keep.label + " " + drop.label + ": no pair";
    if (keep.part == drop.part) return "Same PART";
    return "";
}

void joinParts(Structure& ps, Atom& keep, const Atom& drop) {
    const std::vector<double> fv = freeVariablesOf(ps.texts);
    const double p = occupancyOf(keep.sof, fv) + occupancyOf(drop.sof, fv);
    // Occupancies of 0.6 and 0.4 give 11, fixed and full; a sum above 1 is cut to 1.
    keep.sof = static_cast<float>(10.0 + std::min(1.0, p));
    keep.part = 0;
    keep.x = (keep.x + drop.x) / 2;
    keep.y = (keep.y + drop.y) / 2;
    keep.z = (keep.z + drop.z) / 2;
    toViewFrame(ps, keep);
    const std::string label = keep.label;
    // A label of the one letter A is left alone, as nothing would remain of it. C1A becomes C1
    // unless that clashes or `drop` bears the name itself.
    if (label.size() > 1 && toUpper(label.back()) == 'A') {
        const std::string base = label.substr(0, label.size() - 1);
        if (labelClash(ps, keep, base).empty() && upperCased(base) != upperCased(drop.label))
            keep.label = base;
    }
    // Last, because `drop` is read until here; the reference is dead afterwards.
    ps.atoms.remove_if([&drop](const Atom& a) { return &a == &drop; });
}

std::vector<FreeVariableUse> freeVariableUses(const Structure& ps) {
    const std::vector<double> values = freeVariablesOf(ps.texts);
    std::vector<FreeVariableUse> uses;
    for (size_t n = 0; n < values.size(); ++n)
        uses.push_back({static_cast<int>(n) + 1, values[n], 0, 0});
    for (const Atom& atom : ps.atoms) {
        // Images repeat an atom that is counted already.
        if (atom.grownMark == 'S') continue;
        const int fv = freeVariableOf(atom.sof);
        // For fv = 0 the subtraction wraps round to a huge number; the next line rejects it before
        // it is used as an index.
        const size_t index = static_cast<size_t>(std::abs(fv)) - 1;
        if (fv == 0 || index >= uses.size()) continue;
        ++(fv > 0 ? uses[index].atoms : uses[index].complement);
    }
    return uses;
}

std::string setFreeVariable(Structure& ps, int number, const std::string& value) {
    char* stop = nullptr;
    const double x = std::strtod(value.c_str(), &stop);
    // The number must fill the whole text: "0.5x" stops at the x and is refused, as are infinity
    // and NaN.
    if (value.empty() || !stop || *stop != '\0' || !std::isfinite(x)) return "Not a number";
    if (number < 1 || number > 99) return "No free variable";
    std::vector<std::string> words = fvarWords(ps);
    // what FVAR gives stops at its first word that is no number
    words.resize(freeVariablesOf(ps.texts).size());
    if (words.empty()) words.push_back("1.00000");
    while (static_cast<int>(words.size()) < number) words.push_back(kNewValue);
    // Stored as typed, not formatted again. With FVAR "1.0 0.6" and number 3, a third word is
    // added at 0.5 and then replaced here.
    words[static_cast<size_t>(number) - 1] = value;
    setFvarWords(ps, words);
    return "";
}
