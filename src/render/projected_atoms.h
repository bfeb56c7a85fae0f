// The picture the renderer last made: every atom's view pixels and drawing colour, in
// atom-list order, and the cell corners'. Picking and the state dump read it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/kept_slot.h"
#include "model/structure.h"

struct ProjectedAtom {
    int32_t viewX = 0, viewY = 0;
    int32_t stereoX = 0, stereoY = 0;  // the right image's; kept from the last stereo picture
    uint8_t colour = 0;                // the element's colour from the element table
};

struct EllipsoidCache;     // render/ellipsoid_drawing.cpp
struct StructureDrawList;  // render/structure_drawing_list.h
struct DensityMeshCache;   // render/density_mesh.cpp
struct GfxCall;
using GfxCallRuns = std::vector<std::vector<GfxCall>>;

struct ProjectedAtoms {
    std::vector<ProjectedAtom> atoms;  // one an atom, in list order
    std::array<ProjectedAtom, 8> corners{};
    KeptSlot<EllipsoidCache> ellipsoids;  // every atom's displacement while ellipsoids show
    KeptSlot<GfxCallRuns> calls;          // the drawing's call lists, kept between pictures
    KeptSlot<StructureDrawList> drawList;  // what the drawing reads of each atom
    KeptSlot<DensityMeshCache> mesh;       // the density map's mesh while it stays the same
};

// The drawing colour of an atom: its element's, looked up once per symbol. One cache a
// thread; it holds a reference to the table.
class ElementColours {
public:
    explicit ElementColours(const ElementTable& table) : table_(&table) {}
    uint8_t of(const Atom& atom);

private:
    struct Entry {
        std::string symbol;
        uint8_t colour;
    };
    const ElementTable* table_;
    std::vector<Entry> entries_;
};

// The place of an atom in the list, for its entry in the picture; atoms.size() when the atom
// is not in the list. Walks the list: for single look-ups.
size_t atomPlace(const AtomList& atoms, const Atom& atom);
// The picture's entry for one atom of the list; a zero entry while the picture has none.
ProjectedAtom projectedOf(const ProjectedAtoms& picture, const AtomList& atoms, const Atom& atom);
