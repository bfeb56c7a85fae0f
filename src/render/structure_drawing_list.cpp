// The atoms as the structure drawing reads them, copied out of the list in one walk.
#include "render/structure_drawing_list.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/parallel_parts.h"

namespace {

// a == b for the few bytes of a label or symbol, without a call
bool sameText(const std::string& a, const std::string& b) {
    const size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    for (size_t k = 0; k < n; ++k)
        if (p[k] != q[k]) return false;
    return true;
}

uint16_t flagsOf(const Atom& a) {
    uint16_t f = 0;
    if (isPeak(a)) f |= DrawnAtom::kPeak;
    if (isHydrogenAtom(a)) f |= DrawnAtom::kHydrogen;
    if (a.deleteMark == 'D') f |= DrawnAtom::kDeleted;
    if (a.grownMark == 'S') f |= DrawnAtom::kGrown;
    if (a.centroidMark == 'C') f |= DrawnAtom::kCentroidChosen;
    if (sameText(a.label, a.labelAsRead)) f |= DrawnAtom::kLabelAsRead;
    if (a.hfixCode != 0) f |= DrawnAtom::kHfix;
    if (a.targetKind == 2) f |= DrawnAtom::kAnisoTarget;
    if (a.bondList.empty()) f |= DrawnAtom::kBondListEmpty;
    if (a.bonded != 0) f |= DrawnAtom::kBonded;
    if (a.nonPeakBonds == 0) f |= DrawnAtom::kNoNonPeakBonds;
    return f;
}

// The element colours with the last symbol remembered: neighbours in the list mostly share it.
struct Colours {
    ElementColours table;
    const std::string* last = nullptr;
    uint8_t lastColour = 0;
    bool known = false;
    explicit Colours(const ElementTable& t) : table(t) {}
    uint8_t of(const Atom& atom) {
        if (!known || !sameText(atom.element, *last)) {
            lastColour = table.of(atom);
            last = &atom.element;
            known = true;
        }
        return lastColour;
    }
};

// The place of every atom by its address: an open-addressed table of the nodes.
class PlaceTable {
public:
    explicit PlaceTable(const std::vector<const Atom*>& nodes) : nodes_(nodes) {
        size_t size = 16;
        while (size < 2 * nodes.size()) size *= 2;
        mask_ = size - 1;
        slots_.assign(size, UINT32_MAX);
        for (size_t place = 0; place < nodes.size(); ++place) {
            size_t at = slotOf(nodes[place]);
            while (slots_[at] != UINT32_MAX) at = (at + 1) & mask_;
            slots_[at] = static_cast<uint32_t>(place);
        }
    }
    // UINT32_MAX when the atom is not in the list
    uint32_t placeOf(const Atom* atom) const {
        for (size_t at = slotOf(atom);; at = (at + 1) & mask_) {
            const uint32_t place = slots_[at];
            if (place == UINT32_MAX || nodes_[place] == atom) return place;
        }
    }

private:
    size_t slotOf(const Atom* atom) const {
        const auto bits = reinterpret_cast<uintptr_t>(atom);
        return static_cast<size_t>((bits >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask_;
    }
    const std::vector<const Atom*>& nodes_;
    std::vector<uint32_t> slots_;
    size_t mask_ = 0;
};

// The bonds' partners found again by address, each run on a thread of its own.
bool placeBonds(StructureDrawList& list) {
    const size_t n = list.nodes.size();
    const size_t parts = list.runs.size() - 1;
    list.bondStart.assign(n + 1, 0);
    for (size_t place = 0; place < n; ++place)
        list.bondStart[place + 1] =
            list.bondStart[place] + static_cast<uint32_t>(list.nodes[place]->bondList.size());
    list.partners.resize(list.bondStart[n]);
    const PlaceTable table(list.nodes);
    std::atomic<bool> inList{true};
    runParts(static_cast<unsigned>(parts), [&](unsigned part) {
        for (size_t place = list.runs[part].place; place < list.runs[part + 1].place; ++place) {
            uint32_t k = list.bondStart[place];
            for (const Atom* partner : list.nodes[place]->bondList) {
                const uint32_t at = table.placeOf(partner);
                if (at == UINT32_MAX) inList.store(false);
                list.partners[k++] = at;
            }
        }
    });
    return inList.load();
}

}  // namespace

void refreshDrawList(const Structure& s, StructureDrawList& list, unsigned parts) {
    const size_t n = s.atoms.size();
    parts = std::max(1u, parts);
    bool sameNodes = list.usable && list.nodes.size() == n && list.bondStart.size() == n + 1;
    list.nodes.resize(n);
    list.atoms.resize(n);
    list.runs.clear();
    list.runs.reserve(parts + 1);
    unsigned part = 0;
    size_t place = 0;
    // The nodes the last walk met, looked at ahead of the walk: each step waits for the node
    // before it, and where the list is as it was the next ones are then already at hand.
    constexpr size_t kAhead = 16;
    const size_t known = sameNodes ? n : 0;
    for (auto at = s.atoms.begin(); at != s.atoms.end(); ++at, ++place) {
        for (; part < parts && place == n * part / parts; ++part) list.runs.push_back({at, place});
        if (place + kAhead < known) __builtin_prefetch(list.nodes[place + kAhead]);
        const Atom* node = &*at;
        sameNodes = sameNodes && list.nodes[place] == node;
        list.nodes[place] = node;
    }
    for (; part <= parts; ++part) list.runs.push_back({s.atoms.end(), n});
    std::atomic<bool> sameBonds{sameNodes};
    runParts(parts, [&](unsigned p) {
        Colours colours(s.elements);
        bool same = sameNodes;
        const size_t end = list.runs[p + 1].place;
        for (size_t k = list.runs[p].place; k < end; ++k) {
            if (k + 8 < end) {  // the node's fields and its bond list
                const char* ahead = reinterpret_cast<const char*>(list.nodes[k + 8]);
                for (size_t line = 0; line < sizeof(Atom); line += 64)
                    __builtin_prefetch(ahead + line);
            }
            const Atom& a = *list.nodes[k];
            DrawnAtom& d = list.atoms[k];
            d.x = a.orthX;
            d.y = a.orthY;
            d.z = a.orthZ;
            d.covalentRadius = a.covalentRadius;
            d.part = a.part;
            d.flags = flagsOf(a);
            d.colour = colours.of(a);
            if (!same) continue;
            const uint32_t first = list.bondStart[k], count = list.bondStart[k + 1] - first;
            same = a.bondList.size() == count;
            for (uint32_t b = 0; same && b < count; ++b)
                same = list.partners[first + b] < n &&
                       list.nodes[list.partners[first + b]] == a.bondList[b];
        }
        if (!same) sameBonds.store(false);
    });
    list.usable = sameBonds.load() || placeBonds(list);
}
