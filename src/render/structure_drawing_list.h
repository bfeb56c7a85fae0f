// What the structure drawing reads of each atom, copied out of the atom list into contiguous
// arrays kept in the picture: the list's nodes are large and scattered, and a picture of a
// million atoms reads them for the projection, for every bond's partner and for the labels.
// The copy is made again from the list at every drawing (one walk), except for the redraw
// that directly follows a drawing of the same structure (the view keys' erase and redraw).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/structure.h"
#include "render/projected_atoms.h"
#include "render/projection.h"

// One atom as the drawing sees it.
struct DrawnAtom {
    enum Flag : uint16_t {
        kPeak = 1,
        kHydrogen = 2,
        kDeleted = 4,
        kGrown = 8,
        kCentroidChosen = 16,   // centroidMark 'C'
        kLabelAsRead = 32,      // label == labelAsRead
        kHfix = 64,             // hfixCode != 0
        kAnisoTarget = 128,     // targetKind == 2
        kBondListEmpty = 256,   // no bond stored on the atom itself
        kBonded = 512,          // bonded != 0
        kNoNonPeakBonds = 1024  // nonPeakBonds == 0
    };
    float x = 0, y = 0, z = 0;  // orthX, orthY, orthZ
    float covalentRadius = 0;
    int16_t part = 0;
    uint16_t flags = 0;
    uint8_t colour = 0;  // the element's, from the element table
    bool has(Flag f) const { return (flags & f) != 0; }
};

struct StructureDrawList {
    std::vector<const Atom*> nodes;  // the list's atoms in order
    std::vector<DrawnAtom> atoms;
    // the bonds stored on atom i: the places of their partners in
    // partners[bondStart[i] .. bondStart[i + 1])
    std::vector<uint32_t> bondStart;
    std::vector<uint32_t> partners;
    std::vector<AtomRun> runs;  // the list cut for the threads at the last refresh
    bool usable = false;        // false: the plain path draws (a partner outside the list)
};

// The list made again from the structure, cut into `parts` runs (as atomRuns cuts it). The
// bond places are worked out again only where the list's atoms or a bond list changed.
void refreshDrawList(const Structure& s, StructureDrawList& list, unsigned parts);
