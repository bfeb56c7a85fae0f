// The last picture's per-atom entries and the element colours they take.
#include "render/projected_atoms.h"

#include "model/element_table.h"

uint8_t ElementColours::of(const Atom& atom) {
    for (const Entry& entry : entries_)
        if (entry.symbol == atom.element) return entry.colour;
    const uint8_t colour = elementColour(*table_, atom.element);
    constexpr size_t kMaxEntries = 32;  // more symbols than any structure has
    if (entries_.size() < kMaxEntries) entries_.push_back({atom.element, colour});
    return colour;
}

size_t atomPlace(const AtomList& atoms, const Atom& atom) {
    size_t place = 0;
    for (const Atom& a : atoms) {
        if (&a == &atom) return place;
        ++place;
    }
    return place;
}

ProjectedAtom projectedOf(const ProjectedAtoms& picture, const AtomList& atoms, const Atom& atom) {
    const size_t place = atomPlace(atoms, atom);
    return place < picture.atoms.size() ? picture.atoms[place] : ProjectedAtom{};
}
