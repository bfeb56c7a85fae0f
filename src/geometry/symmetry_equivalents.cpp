// Symmetry-equivalent positions of an atom and the texts that name them.
#include "geometry/symmetry_equivalents.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "model/connectivity.h"
#include "base/text_format.h"

namespace {

// Computes where a symmetry operator puts an atom, tests whether that place is already taken, and
// writes operators as text. An image goes through applySymOp and placeInCell in fractional
// coordinates, then toViewFrame, which must come before the occupancy tests because these compare
// orthogonal positions. The tests walk the atom list or look into a hash of 0.5 Å cells, which has
// to be built first and told of each atom added or moved. One split of a translation serves both
// its fraction and its whole cells, so the two agree.
constexpr double kOccupiedDistance = 0.1;  // Å
constexpr double kFloorLimit = 1e9;

const char* const kAxisNames[3] = {"X", "Y", "Z"};

}  // namespace

// NaN is caught first, since it would slip past both comparisons into a cast that is undefined for
// it. Infinities end at the clamp, and -0.25 gives -1, not 0.
int clampedFloor(double value) {
    if (std::isnan(value)) return 0;
    double f = std::floor(value);
    if (f > kFloorLimit) return static_cast<int>(kFloorLimit);
    if (f < -kFloorLimit) return static_cast<int>(-kFloorLimit);
    return static_cast<int>(f);
}

void applySymOp(const SymOp& op, Atom& atom) {
    // All three inputs are saved because each row may read all of them; the atom is written only
    // once every row is done.
    const double in[3] = {atom.x, atom.y, atom.z};
    float out[3];
    for (int row = 0; row < 3; ++row) {
        double sum = op.t[row];
        for (int col = 0; col < 3; ++col) sum += static_cast<double>(op.r[row][col]) * in[col];
        out[row] = toSingle(sum);
    }
    atom.x = out[0];
    atom.y = out[1];
    atom.z = out[2];
}

// Takes off the floor and adds the wanted cell: x = -0.25 with i = 1 has floor -1, becomes 0.75 +
// 1 = 1.75 and reports the shift 1 - (-1) = 2.
std::array<int, 3> placeInCell(Atom& atom, int i, int j, int k) {
    float* coordinate[3] = {&atom.x, &atom.y, &atom.z};
    const int cell[3] = {i, j, k};
    std::array<int, 3> shift{};
    for (int axis = 0; axis < 3; ++axis) {
        int f = clampedFloor(*coordinate[axis]);
        *coordinate[axis] = toSingle(static_cast<double>(*coordinate[axis]) - f + cell[axis]);
        shift[axis] = cell[axis] - f;
    }
    return shift;
}

void toViewFrame(const Structure& ps, Atom& atom) {
    orthogonalise(ps.cell, atom);
    atom.orthX = toSingle(atom.orthX - ps.structureCentre[0]);
    atom.orthY = toSingle(atom.orthY - ps.structureCentre[1]);
    atom.orthZ = toSingle(atom.orthZ - ps.structureCentre[2]);
}

bool positionOccupied(const Structure& ps, const Atom& atom) {
    for (const Atom& other : ps.atoms)
        if (atomDistance(other, atom) < kOccupiedDistance) return true;
    return false;
}

namespace {

// Cells of the occupancy index: wide enough that a 0.1 Å neighbourhood touches at most two
// cells per axis, narrow enough that a cell rarely holds more than one atom.
constexpr double kIndexCell = 0.5;                              // Å
constexpr double kIndexReach = kOccupiedDistance * (1 + 1e-6);  // rounding slack
// Positions beyond this are not indexed; tests near them walk the whole list.
constexpr double kIndexLimit = 4e5;               // Å
// Indexed positions give cell numbers within ±800,000, less than 2^20 = 1,048,576, so the sum with
// this offset is positive and below 2^21.
constexpr int64_t kKeyOffset = int64_t{1} << 20;  // cell indices fit 21 bits
// Three 21-bit fields leave the top bit of a key clear, so all ones cannot be a real cell.
constexpr uint64_t kEmptyCell = ~uint64_t{0};
constexpr size_t kMinSlots = 64;

bool indexable(const Atom& atom) {
    for (float p : {atom.orthX, atom.orthY, atom.orthZ})
        if (!(std::fabs(p) <= kIndexLimit)) return false;  // NaN too
    return true;
}

int64_t cellOf(double p) {
    return static_cast<int64_t>(std::floor(p / kIndexCell));
}

uint64_t cellKey(int64_t i, int64_t j, int64_t k) {
    return (static_cast<uint64_t>(i + kKeyOffset) << 42) |
           (static_cast<uint64_t>(j + kKeyOffset) << 21) | static_cast<uint64_t>(k + kKeyOffset);
}

// Linear probing from a multiplicative hash: returns the slot that holds the key, or the free slot
// where it belongs. The mask needs a table size that is a power of two, and the loop ends for an
// absent key only because addEntry keeps at least half the slots free.
size_t slotOf(const OccupancyIndex& index, uint64_t key) {
    const size_t mask = index.keys.size() - 1;
    size_t slot = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
    while (index.keys[slot] != kEmptyCell && index.keys[slot] != key) slot = (slot + 1) & mask;
    return slot;
}

void resizeSlots(OccupancyIndex& index, size_t slots) {
    std::vector<uint64_t> oldKeys = std::move(index.keys);
    std::vector<int32_t> oldHeads = std::move(index.heads);
    index.keys.assign(slots, kEmptyCell);
    index.heads.assign(slots, -1);
    // Only the slots are rehashed. The chains stay as they are, since heads are positions in
    // entries, which does not change.
    for (size_t n = 0; n < oldKeys.size(); ++n) {
        if (oldKeys[n] == kEmptyCell) continue;
        const size_t slot = slotOf(index, oldKeys[n]);
        index.keys[slot] = oldKeys[n];
        index.heads[slot] = oldHeads[n];
    }
}

void addEntry(OccupancyIndex& index, const Atom& atom) {
    if (!indexable(atom)) return;
    // Grows before the table could be more than half full: an atom arriving with 32 of 64 slots
    // used doubles it to 128.
    if (2 * (index.usedSlots + 1) > index.keys.size())
        resizeSlots(index, std::max(kMinSlots, 2 * index.keys.size()));
    const uint64_t key = cellKey(cellOf(atom.orthX), cellOf(atom.orthY), cellOf(atom.orthZ));
    const size_t slot = slotOf(index, key);
    if (index.keys[slot] == kEmptyCell) {
        index.keys[slot] = key;
        ++index.usedSlots;
    }
    index.entries.push_back({&atom, index.heads[slot]});
    index.heads[slot] = static_cast<int32_t>(index.entries.size() - 1);
}

}  // namespace

void buildOccupancyIndex(const Structure& ps, OccupancyIndex& index) {
    index.centre = ps.structureCentre;
    index.atoms = ps.atoms.size();
    index.entries.clear();
    index.entries.reserve(index.atoms);
    index.usedSlots = 0;
    // Sized for every atom in a cell of its own, so the filling below never resizes: 100 atoms get
    // 256 slots.
    size_t slots = kMinSlots;
    while (slots < 2 * index.atoms) slots *= 2;
    index.keys.assign(slots, kEmptyCell);
    index.heads.assign(slots, -1);
    for (const Atom& atom : ps.atoms) addEntry(index, atom);
}

// Compares only centre and count. A changed position alters neither, so whoever moves an atom has
// to call occupancyIndexMove.
bool occupancyIndexCurrent(const Structure& ps, const OccupancyIndex& index) {
    return !index.keys.empty() && index.atoms == ps.atoms.size() &&
           index.centre == ps.structureCentre;
}

void occupancyIndexInsert(OccupancyIndex& index, const Atom& atom) {
    // Counted even when the position is beyond the index limit, or the index would look out of
    // date.
    ++index.atoms;
    addEntry(index, atom);
}

void occupancyIndexMove(OccupancyIndex& index, const Atom& atom) {
    // The old entry does no harm because occupiedBy measures from the atom's present coordinates,
    // not from the cell it was filed under.
    addEntry(index, atom);
}

namespace {

// Whether an atom of the index near `atom` passes `counts`.
template <class Counts>
bool occupiedBy(const Structure& ps, const OccupancyIndex& index, const Atom& atom,
                Counts&& counts) {
    const double q[3] = {atom.orthX, atom.orthY, atom.orthZ};
    // Within 1 Å of the limit a neighbour may be absent from the index, so the list is walked
    // there; NaN takes this way too.
    for (double p : q)
        if (!(std::fabs(p) <= kIndexLimit - 1)) {
            for (const Atom& other : ps.atoms)
                if (atomDistance(other, atom) < kOccupiedDistance && counts(other)) return true;
            return false;
        }
    int64_t lo[3], hi[3];
    for (int axis = 0; axis < 3; ++axis) {
        // At q = 0.03 the reach spans -0.07 to 0.13, cells -1 and 0; three axes give at most 8
        // cells.
        lo[axis] = cellOf(q[axis] - kIndexReach);
        hi[axis] = cellOf(q[axis] + kIndexReach);
    }
    for (int64_t i = lo[0]; i <= hi[0]; ++i) {
        for (int64_t j = lo[1]; j <= hi[1]; ++j) {
            for (int64_t k = lo[2]; k <= hi[2]; ++k) {
                const uint64_t key = cellKey(i, j, k);
                const size_t slot = slotOf(index, key);
                if (index.keys[slot] != key) continue;
                for (int32_t e = index.heads[slot]; e >= 0; e = index.entries[e].next) {
                    const Atom& other = *index.entries[e].atom;
                    if (atomDistance(other, atom) < kOccupiedDistance && counts(other))
                        return true;
                }
            }
        }
    }
    return false;
}

}  // namespace

bool positionOccupied(const Structure& ps, const OccupancyIndex& index, const Atom& atom) {
    return occupiedBy(ps, index, atom, [](const Atom&) { return true; });
}

bool sameAtomAt(const Structure& ps, const OccupancyIndex& index, const Atom& atom) {
    return occupiedBy(ps, index, atom, [&](const Atom& other) {
        return other.label == atom.label && other.element == atom.element;
    });
}

void copyAtom(const Atom& source, Atom& destination) {
    destination = source;
}

namespace {

// A translation component as whole cells and the rest in [0, 1); the rest is counted in
// twenty-fourths when it is one (every translation of a space group is), so 0.99999 is 1.
struct SplitTranslation {
    int whole = 0;
    double rest = 0;
    int twentyFourths = -1;  // -1: not a multiple of 1/24
};

SplitTranslation split(double t) {
    SplitTranslation s;
    const double steps = t * 24;
    // For t = -0.5, n = -12 and whole = -(35 / 24) = -1, leaving 12 twenty-fourths, or 1/2. The
    // added 23 makes the division round down for negative n, where it would otherwise truncate
    // towards zero.
    const double nearest = std::round(steps);
    if (std::fabs(steps - nearest) < 1e-3 && std::fabs(nearest) < 24 * kFloorLimit) {
        const auto n = static_cast<int64_t>(nearest);
        const int64_t whole = n >= 0 ? n / 24 : -((-n + 23) / 24);
        s.whole = static_cast<int>(whole);
        s.twentyFourths = static_cast<int>(n - 24 * whole);
        s.rest = s.twentyFourths / 24.0;
        return s;
    }
    s.whole = clampedFloor(t);
    s.rest = t - s.whole;
    return s;
}

}  // namespace

std::string fractionText(double t) {
    if (!std::isfinite(t)) return "?";
    const SplitTranslation s = split(t);
    if (s.twentyFourths == 0) return "";
    if (s.twentyFourths < 0) {
        std::string text = formatFixed(s.rest, 4);
        while (text.back() == '0') text.pop_back();
        return text;
    }
    // The count is 1 to 23 here: 18 has the divisor 6 and gives 3/4.
    const int divisor = std::gcd(s.twentyFourths, 24);
    return std::to_string(s.twentyFourths / divisor) + "/" + std::to_string(24 / divisor);
}

std::array<int, 3> latticePart(const SymOp& op) {
    std::array<int, 3> whole{};
    for (int row = 0; row < 3; ++row)
        if (std::isfinite(op.t[row])) whole[static_cast<size_t>(row)] = split(op.t[row]).whole;
    return whole;
}

std::string reducedOpText(const SymOp& op) {
    std::string text;
    for (int row = 0; row < 3; ++row) {
        if (row > 0) text += ',';
        // The translation comes first, so a positive axis needs a plus only after something, and a
        // negative one brings its own sign.
        std::string component = fractionText(op.t[row]);
        for (int col = 0; col < 3; ++col) {
            if (op.r[row][col] == -1) {
                component += '-';
                component += kAxisNames[col];
            } else if (op.r[row][col] == 1) {
                if (!component.empty()) component += '+';
                component += kAxisNames[col];
            }
        }
        text += component;
    }
    return text;
}

std::string symOpText(const SymOp& op) {
    const std::array<int, 3> whole = latticePart(op);
    if (whole == std::array<int, 3>{}) return reducedOpText(op);
    return reducedOpText(op) + " " + translationText(whole[0], whole[1], whole[2]);
}

std::string translationText(int ta, int tb, int tc) {
    return "+(" + std::to_string(ta) + "," + std::to_string(tb) + "," + std::to_string(tc) + ")";
}
