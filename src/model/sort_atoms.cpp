// Sorting of the atom list into the order used for refinement.
#include "model/sort_atoms.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/connectivity.h"
#include "base/text_format.h"
namespace {

constexpr size_t kSuffixCapacity = 3;

struct SortKey {
    std::string suffixLetters;
    int suffixNumber = 0;
    int sfacAtomicNumber = 0;
};

SortKey sortKey(const Structure& ps, const Atom& atom) {
    // The suffix is what follows the element part of the label: "C1A" -> "1A", "CL1" -> "1".
    const std::string& label = atom.label;
    size_t start = 1;
    if (label.size() > 1 && isCapital(label[1])) start = 2;
    std::string suffix = start < label.size() ? label.substr(start, kSuffixCapacity) : "";

    SortKey key;
    size_t k = 0;
    while (k < suffix.size() && isDigit(suffix[k])) {
        key.suffixNumber = key.suffixNumber * 10 + (suffix[k] - '0');
        ++k;
    }
    key.suffixLetters = suffix.substr(k);

    const int slots = std::min<int>(ps.sfacCount, kSfacSlots - 1);
    for (int slot = 1; slot <= slots; ++slot)
        if (ps.sfacTable[slot].symbol == atom.element)
            key.sfacAtomicNumber = ps.sfacTable[slot].atomicNumber;
    return key;
}

bool comesBefore(const SortKey& a, const SortKey& b) {
    // std::string compares characters as unsigned codes
    if (a.suffixLetters != b.suffixLetters) return a.suffixLetters < b.suffixLetters;
    if (a.sfacAtomicNumber != b.sfacAtomicNumber) return a.sfacAtomicNumber > b.sfacAtomicNumber;
    return a.suffixNumber < b.suffixNumber;
}

}  // namespace

void sortAtoms(Structure& ps) {
    // Keys depend only on a record's contents, so they are computed once and travel with
    // the contents; the outcome is that of recomputing them at every comparison.
    std::vector<Atom*> records;
    std::vector<SortKey> keys;
    for (Atom& atom : ps.atoms) {
        records.push_back(&atom);
        keys.push_back(sortKey(ps, atom));
    }
    // The records' contents move, not the list nodes, so each record is put in place by
    // following the cycles of the permutation.
    std::vector<size_t> order = exchangeSortOrder(keys, comesBefore);
    std::vector<uint8_t> placed(records.size(), 0);
    for (size_t start = 0; start < order.size(); ++start) {
        if (placed[start]) continue;
        // position n receives the contents now at order[n]
        Atom held = std::move(*records[start]);
        size_t n = start;
        while (order[n] != start) {
            *records[n] = std::move(*records[order[n]]);
            placed[n] = 1;
            n = order[n];
        }
        *records[n] = std::move(held);
        placed[n] = 1;
    }
    rebuildConnectivity(ps);
}
