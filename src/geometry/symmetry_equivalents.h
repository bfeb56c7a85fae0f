// Symmetry-equivalent positions of an atom and the texts that name them: the operator text
// (-X,1/2+Y,1/2-Z) and the lattice translation text (+(1,0,-1)).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/structure.h"

// x, y, z := op applied to x, y, z (double arithmetic, stored as float).
void applySymOp(const SymOp& op, Atom& atom);

// Move x, y, z into cell (i, j, k), each into [i, i + 1); returns the whole-cell shift that
// was added. Huge or NaN coordinates are clamped rather than overflowing the shift.
std::array<int, 3> placeInCell(Atom& atom, int i, int j, int k);

// Orthogonal coordinates from the fractional ones, minus structureCentre.
void toViewFrame(const Structure& ps, Atom& atom);

// Whether some atom of the list lies closer than 0.1 Å to `atom` (view frame).
bool positionOccupied(const Structure& ps, const Atom& atom);

// The atoms of the list hashed by orthogonal position in cells of 0.5 Å, so that the test
// above looks only at the few atoms near the position. It refers to atoms by address and
// holds the positions they had when indexed: after the structure is re-centred, or atoms are
// added or removed behind its back, occupancyIndexCurrent says so and it must be rebuilt.
struct OccupancyIndex {
    std::array<double, 3> centre{};  // structureCentre the positions were taken under
    size_t atoms = 0;                // list length it accounts for
    // Open addressing: cell key per slot (kEmptyCell when free) and the head of its chain.
    std::vector<uint64_t> keys;
    std::vector<int32_t> heads;
    size_t usedSlots = 0;
    struct Entry {
        const Atom* atom;
        int32_t next;  // -1 ends the chain
    };
    std::vector<Entry> entries;
};

// Indexes every atom of the list as it is now.
void buildOccupancyIndex(const Structure& ps, OccupancyIndex& index);
// True while the index still describes ps: same centre, same number of atoms.
bool occupancyIndexCurrent(const Structure& ps, const OccupancyIndex& index);
// An atom just put into the list.
void occupancyIndexInsert(OccupancyIndex& index, const Atom& atom);
// An atom of the list that took a new position (its old entry may stay; it is harmless).
void occupancyIndexMove(OccupancyIndex& index, const Atom& atom);
// The same answer as positionOccupied(ps, atom), from a current index.
bool positionOccupied(const Structure& ps, const OccupancyIndex& index, const Atom& atom);
// Whether an image of the same atom (same label and element) lies closer than 0.1 Å: the
// test of a special position, which another atom on the site (a disorder partner, the other
// species of a mixed site) does not pass.
bool sameAtomAt(const Structure& ps, const OccupancyIndex& index, const Atom& atom);

// Every field, bondList included; whoever puts the copy into the list empties its bonds.
void copyAtom(const Atom& source, Atom& destination);

// A translation component reduced into [0, 1): "" for a whole number of cells, n/24 in lowest
// terms ("1/8", "5/6", "7/12"), any other value as a decimal ("0.1"); "?" only when not finite.
std::string fractionText(double t);
// The whole cells the translation holds beyond the part fractionText writes (1 for 5/4,
// -1 for -1/2).
std::array<int, 3> latticePart(const SymOp& op);

// The operator with its translation reduced into [0, 1): "X,Y,Z", "-X,1/2+Y,1/2-Z",
// "X-Y,X,1/6+Z"; the whole cells taken off are latticePart.
std::string reducedOpText(const SymOp& op);
// reducedOpText, and the whole cells apart when there are any: "1/4+X,Y,Z +(1,0,0)".
std::string symOpText(const SymOp& op);

// "+(ta,tb,tc)".
std::string translationText(int ta, int tb, int tc);

// floor(value) as an int, clamped to +-1e9, 0 for NaN.
int clampedFloor(double value);
