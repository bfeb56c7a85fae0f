// Atom names with residue suffixes where labels repeat, and the lookup of such a name.
#include "model/atom_naming.h"

#include <cctype>
#include <charconv>
#include <unordered_map>

namespace {

std::string upper(std::string_view text) {
    std::string out(text);
    // The cast keeps a char with a negative value from reaching toupper, where it would be
    // undefined behaviour.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

AtomNaming::AtomNaming(const Structure& ps) {
    std::unordered_map<std::string, int> residueOf;  // the first residue seen per label
    for (const Atom& atom : ps.atoms) {
        // try_emplace keeps the first residue seen, so O7 in residues 1 and 2 marks "O7" as
        // repeated, while two O7 both in residue 1 do not.
        auto [it, added] = residueOf.try_emplace(upper(atom.label), atom.residue);
        if (!added && it->second != atom.residue) repeated_.insert(it->first);
    }
}

std::string AtomNaming::name(const Atom& atom) const {
    if (atom.residue == 0 || repeated_.empty() || !repeated_.count(upper(atom.label)))
        return atom.label;
    return atom.label + "_" + std::to_string(atom.residue);
}

const Atom* findAtomNamed(const Structure& ps, std::string_view name) {
    for (const Atom& atom : ps.atoms)
        if (atom.label == name) return &atom;
    const std::string wanted = upper(name);
    std::string label = wanted;
    int residue = -1;
    const size_t underscore = wanted.rfind('_');
    if (underscore != std::string::npos && underscore + 1 < wanted.size()) {
        const char* first = wanted.data() + underscore + 1;
        const char* last = wanted.data() + wanted.size();
        int number = 0;
        auto [end, error] = std::from_chars(first, last, number);
        // The suffix must be digits to its very end: "O7_2" splits into O7 and 2, but "O7_2A" or a
        // number too large for int leaves residue at -1.
        if (error == std::errc() && end == last && number >= 0) {
            label = wanted.substr(0, underscore);
            residue = number;
        }
    }
    // The whole name is tried before the split one, so an atom labelled "C_1" wins over atom C of
    // residue 1.
    for (const Atom& atom : ps.atoms)
        if (upper(atom.label) == wanted) return &atom;
    if (residue < 0) return nullptr;
    // The residue is compared whether or not the label repeats, so "O7_2" also finds an atom that
    // name() calls plain "O7".
    for (const Atom& atom : ps.atoms)
        if (atom.residue == residue && upper(atom.label) == label) return &atom;
    return nullptr;
}
