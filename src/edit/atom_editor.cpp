// The rules behind the atom editor: label suffixes, renaming, retyping, turning peaks into
// carbon atoms, and which atoms take a change of displacement kind.
#include "edit/atom_editor.h"

#include "files/atom_names.h"
#include "base/text_format.h"

namespace {}  // namespace

std::string labelSuffix(std::string_view label) {
    size_t start = 1;
    if (label.size() > 1 && isCapital(label[1])) start = 2;
    return start < label.size() ? std::string(label.substr(start)) : std::string();
}

std::string symbolStem(std::string_view element) {
    while (!element.empty() && element.back() == ' ') element.remove_suffix(1);
    return std::string(element);
}

int suffixCapacity(std::string_view element) {
    return element.size() < 2 || element[1] == ' ' ? 3 : 2;
}

bool suffixAcceptable(std::string_view entry) {
    return entry.empty() || (entry[0] >= '0' && entry[0] <= '9');
}

void renameAtom(Atom& atom, std::string_view entry) {
    if (entry.empty()) return;
    atom.label = cutText(symbolStem(atom.element) + upperCased(entry), kLabelCapacity);
}

std::string renamedLabel(const Atom& atom, std::string_view entry) {
    return symbolStem(atom.element) + upperCased(entry);
}

std::string renameProblem(const Structure& ps, const Atom& atom, std::string_view entry) {
    if (entry.empty()) return "";
    const std::string label = renamedLabel(atom, entry);
    std::string problem = labelProblem(label);
    return problem.empty() ? labelClash(ps, atom, label) : problem;
}

namespace {

std::string retypedLabel(const Atom& atom, std::string_view symbol) {
    return cutText(symbolStem(cutText(symbol, kSymbolCapacity)) + labelSuffix(atom.label),
                   kLabelCapacity);
}

}  // namespace

std::string retypeProblem(const Structure& ps, const Atom& atom, std::string_view symbol) {
    if (symbol == "Q " || symbol == "Q") return kPeakTypeRefused;
    const std::string label = retypedLabel(atom, symbol);
    std::string problem = labelProblem(label);
    return problem.empty() ? labelClash(ps, atom, label) : problem;
}

void retypeAtom(Atom& atom, std::string_view symbol) {
    const std::string label = retypedLabel(atom, symbol);
    atom.element = cutText(symbol, kSymbolCapacity);
    atom.label = label;
}

void peaksToCarbon(AtomList& atoms) {
    for (Atom& atom : atoms) {
        if (!isPeak(atom)) continue;
        atom.element = "C ";
        atom.label = cutText("C" + labelSuffix(atom.label), kLabelCapacity);
    }
}

bool takesKindChange(const Atom& atom) {
    return !isPeak(atom) && !isHydrogenAtom(atom) && !isCentroid(atom) && atom.grownMark != 'S';
}

void toggleTargetKind(Atom& atom) {
    atom.targetKind = atom.targetKind == 1 ? 2 : 1;
}
