// Bonds and molecular fragments derived from covalent radii and the bond tolerance, and the
// fragment listing xxx.dat.
//
// Every pair of atoms closer than their bond limit that the disorder rules allow is a contact.
// Instead of testing all pairs, the atoms are put into a uniform grid whose cells are as wide as
// the bond limits of nearly all atoms, so such a contact can only join atoms of the same or of
// neighbouring cells; the few atoms with a much larger limit (an ion among light atoms) have their
// contacts looked up once, further out. The grid only finds candidates: each is still tested with
// the very same distance and limit arithmetic, and bonds and fragment spreading take them in
// ascending list order, so the result is the one the plain all-pairs scan gives, down to the
// order of the bond lists.
#include "model/connectivity.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string_view>
#include <vector>

#include "base/parallel_parts.h"

namespace {

// Same arithmetic for the Atom functions and for the grid's packed copies.
inline double distanceBetween(float ax, float ay, float az, float bx, float by, float bz) {
    double dx = static_cast<double>(ax) - bx;
    double dy = static_cast<double>(ay) - by;
    double dz = static_cast<double>(az) - bz;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

inline double limitBetween(float radiusA, float radiusB, float tolerance) {
    return (static_cast<double>(radiusA) + radiusB) * tolerance;
}

}  // namespace

bool areBonded(const Atom& a, const Atom& b) {
    const auto has = [](const Atom& from, const Atom& to) {
        return std::find(from.bondList.begin(), from.bondList.end(), &to) != from.bondList.end();
    };
    return has(a, b) || has(b, a);
}

double atomDistance(const Atom& a, const Atom& b) {
    return distanceBetween(a.orthX, a.orthY, a.orthZ, b.orthX, b.orthY, b.orthZ);
}

double bondLimit(const Atom& a, const Atom& b, float bondTolerance) {
    return limitBetween(a.covalentRadius, b.covalentRadius, bondTolerance);
}

bool partsMayBond(const BondInstructions& rules, int16_t partA, int16_t partB, bool image) {
    if (partA == 0 || partB == 0) return true;
    if (partA == partB && (partA > 0 || !image)) return true;
    for (const std::array<int16_t, 2>& pair : rules.partPairs)
        if ((pair[0] == partA && pair[1] == partB) || (pair[0] == partB && pair[1] == partA))
            return true;
    return false;
}

namespace {

bool names(const NamedAtom& name, const Atom& atom) {
    if (name.residue != atom.residue || name.label.size() != atom.label.size()) return false;
    for (size_t n = 0; n < name.label.size(); ++n) {
        char c = atom.label[n];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != name.label[n]) return false;
    }
    return true;
}

}  // namespace

bool mayBond(const BondInstructions& rules, const Atom& a, const Atom& b, bool image) {
    for (auto rule = rules.atomPairs.rbegin(); rule != rules.atomPairs.rend(); ++rule)
        if ((names(rule->first, a) && names(rule->second, b)) ||
            (names(rule->first, b) && names(rule->second, a)))
            return rule->bind;
    return partsMayBond(rules, a.part, b.part, image);
}

namespace {

// What the contact test needs of one atom, packed for the scans.
struct Point {
    float x, y, z, radius;
};

inline bool inContact(const Point& a, const Point& b, float tolerance) {
    return distanceBetween(a.x, a.y, a.z, b.x, b.y, b.z) <
           limitBetween(a.radius, b.radius, tolerance);
}

// mayBondInList for atoms by list index; a structure without PARTs and BIND/FREE pairs, most
// of them, costs one test per contact.
struct PairTest {
    const BondInstructions* rules = nullptr;
    const std::vector<Atom*>* atoms = nullptr;
    bool active = false;
    std::vector<int16_t> part;
    std::vector<uint8_t> named;  // the label and residue of a BIND/FREE pair

    bool allows(uint32_t a, uint32_t b) const {
        if (!active) return true;
        const Atom& atomA = *(*atoms)[a];
        const Atom& atomB = *(*atoms)[b];
        if (named[a] && named[b]) return mayBondInList(*rules, atomA, atomB);
        return partsMayBond(*rules, part[a], part[b], imagesInList(atomA, atomB));
    }
};

// `anyPart`: some atom has a PART other than 0.
PairTest pairTestOf(const BondInstructions& rules, const std::vector<Atom*>& atoms, bool anyPart) {
    PairTest test{&rules, &atoms, anyPart || !rules.atomPairs.empty(), {}, {}};
    if (!test.active) return test;
    const size_t count = atoms.size();
    test.part.resize(count);
    test.named.assign(count, 0);
    for (size_t n = 0; n < count; ++n) {
        const Atom& atom = *atoms[n];
        test.part[n] = atom.part;
        for (const AtomPairRule& rule : rules.atomPairs)
            if (names(rule.first, atom) || names(rule.second, atom)) test.named[n] = 1;
    }
    return test;
}

// An atom's own limit bounds every limit it takes part in: the limit of a pair never exceeds
// the larger of the two atoms' own limits (for a negative tolerance the smaller radius gives
// the larger limit). A NaN limit admits no contact of its own.
double reachOf(const Point& p, float tolerance) {
    return limitBetween(p.radius, p.radius, tolerance);
}

bool isFinite(const Point& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Cell coordinates of the hashed grid are kept as whole-valued doubles: a far-off atom in a
// small cell gives a cell number beyond any integer type.
struct CellKey {
    double x, y, z;
    bool operator==(const CellKey&) const = default;
};

uint64_t mixBits(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

uint64_t hashOf(const CellKey& key) {
    uint64_t h = mixBits(std::bit_cast<uint64_t>(key.x));
    h = mixBits(h ^ std::bit_cast<uint64_t>(key.y));
    return mixBits(h ^ std::bit_cast<uint64_t>(key.z));
}

double sparseCell(float coordinate, double cellSize) {
    return std::floor(coordinate / cellSize) + 0.0;  // + 0.0 turns -0 into 0 for the hash
}

CellKey keyOf(const Point& p, double cellSize) {
    return {sparseCell(p.x, cellSize), sparseCell(p.y, cellSize), sparseCell(p.z, cellSize)};
}

// Cells a little wider than the limit, so that rounding in the division can never put two
// atoms closer than the limit two cells apart.
constexpr double kCellMargin = 1.0 + 1e-6;
// The cell array may have this many cells per placed atom (4 bytes each) before the grid
// is hashed instead.
constexpr double kDenseCellsPerAtom = 4;
constexpr double kDenseCellsAlways = 4096;
// How many cells out from its own an atom with a wide limit may look before it rather tests
// every atom.
constexpr int kMaxCellReach = 8;

// A uniform grid over the atoms with finite positions (an atom at an infinite or NaN position
// is in contact with nothing). When the box around the atoms holds few enough cells, the
// cells are an array over the box; otherwise only the occupied cells are kept, hashed, so
// atoms scattered over a huge volume cost no memory per empty cell.
struct Grid {
    double cellSize = 0;  // 0: no grid
    size_t placed = 0;
    // The placed atoms grouped by cell, ascending list index within a cell, with their points.
    std::vector<uint32_t> members;
    std::vector<Point> memberPoints;

    bool dense = false;
    // dense: cell (i, j, k) of the box from `origin` is number (k·ny + j)·nx + i; its members
    // run from starts[number] to starts[number + 1]
    double origin[3] = {0, 0, 0};
    int64_t nx = 0, ny = 0, nz = 0;
    std::vector<uint32_t> starts;
    // sparse: open addressing, a power of two in size
    struct Slot {
        CellKey key{};
        uint32_t begin = 0, end = 0;  // members of the cell; begin == end marks a free slot
    };
    std::vector<Slot> slots;
    uint64_t mask = 0;

    int64_t denseCell(float coordinate, int axis, int64_t cells) const {
        double at = std::floor((coordinate - origin[axis]) / cellSize);
        return at < 0 ? 0 : at >= static_cast<double>(cells) ? cells - 1 : static_cast<int64_t>(at);
    }

    const Slot* find(const CellKey& key) const {
        for (uint64_t at = hashOf(key) & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots[at];
            if (slot.begin == slot.end) return nullptr;
            if (slot.key == key) return &slot;
        }
    }
};

constexpr uint32_t kNoCell = std::numeric_limits<uint32_t>::max();

// Puts each placed atom n (cellOfAtom[n] != kNoCell) into its cell; `ends` holds each cell's
// count and has one entry more than there are cells. Afterwards ends[c] is where cell c
// begins and ends[c + 1] where it ends.
void fillCells(Grid& grid, const std::vector<Point>& points,
               const std::vector<uint32_t>& cellOfAtom, std::vector<uint32_t>& ends) {
    for (size_t c = 1; c < ends.size(); ++c) ends[c] += ends[c - 1];
    grid.members.resize(ends.back());
    grid.memberPoints.resize(ends.back());
    // from the last atom backwards, so each cell is filled in ascending list order
    for (size_t n = points.size(); n-- > 0;) {
        if (cellOfAtom[n] == kNoCell) continue;
        uint32_t at = --ends[cellOfAtom[n]];
        grid.members[at] = static_cast<uint32_t>(n);
        grid.memberPoints[at] = points[n];
    }
}

Grid buildGrid(const std::vector<Point>& points, double limit) {
    Grid grid;
    if (!(limit > 0)) return grid;
    grid.cellSize = limit * kCellMargin;
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (const Point& p : points) {
        if (!isFinite(p)) continue;
        const float at[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            if (grid.placed == 0 || at[k] < low[k]) low[k] = at[k];
            if (grid.placed == 0 || at[k] > high[k]) high[k] = at[k];
        }
        ++grid.placed;
    }
    if (grid.placed == 0) return grid;
    std::vector<uint32_t> cellOfAtom(points.size(), kNoCell);

    double span[3];
    for (int k = 0; k < 3; ++k)
        span[k] = std::floor((static_cast<double>(high[k]) - low[k]) / grid.cellSize) + 1;
    const double cells = span[0] * span[1] * span[2];
    if (cells <= kDenseCellsPerAtom * static_cast<double>(grid.placed) + kDenseCellsAlways) {
        grid.dense = true;
        for (int k = 0; k < 3; ++k) grid.origin[k] = low[k];
        grid.nx = static_cast<int64_t>(span[0]);
        grid.ny = static_cast<int64_t>(span[1]);
        grid.nz = static_cast<int64_t>(span[2]);
        grid.starts.assign(static_cast<size_t>(cells) + 1, 0);
        for (size_t n = 0; n < points.size(); ++n) {
            const Point& p = points[n];
            if (!isFinite(p)) continue;
            int64_t cell =
                (grid.denseCell(p.z, 2, grid.nz) * grid.ny + grid.denseCell(p.y, 1, grid.ny)) *
                    grid.nx +
                grid.denseCell(p.x, 0, grid.nx);
            cellOfAtom[n] = static_cast<uint32_t>(cell);
            ++grid.starts[cell];
        }
        fillCells(grid, points, cellOfAtom, grid.starts);
        return grid;
    }

    size_t capacity = 16;
    while (capacity < 2 * grid.placed) capacity *= 2;
    grid.slots.resize(capacity);
    grid.mask = capacity - 1;
    std::vector<uint32_t> ends(capacity + 1, 0);  // per slot, its count
    for (size_t n = 0; n < points.size(); ++n) {
        if (!isFinite(points[n])) continue;
        CellKey key = keyOf(points[n], grid.cellSize);
        uint64_t at = hashOf(key) & grid.mask;
        while (ends[at] != 0 && !(grid.slots[at].key == key)) at = (at + 1) & grid.mask;
        grid.slots[at].key = key;
        ++ends[at];
        cellOfAtom[n] = static_cast<uint32_t>(at);
    }
    fillCells(grid, points, cellOfAtom, ends);
    for (size_t at = 0; at < capacity; ++at) {
        grid.slots[at].begin = ends[at];
        grid.slots[at].end = ends[at + 1];
    }
    return grid;
}

// Calls visit(index, point) for every placed atom in the cells up to `reach` cells away from
// the cell of `p` along each axis (reach 1: the cell and the 26 around it). Each atom is
// visited once; the order is that of the cells.
template <typename Visit>
void forEachInCells(const Grid& grid, const Point& p, int reach, Visit&& visit) {
    if (grid.members.empty() || !isFinite(p)) return;
    auto visitCell = [&](uint32_t begin, uint32_t end) {
        for (uint32_t m = begin; m < end; ++m) visit(grid.members[m], grid.memberPoints[m]);
    };
    if (grid.dense) {
        // the cells of a row along x follow each other in the array
        int64_t i = grid.denseCell(p.x, 0, grid.nx), j = grid.denseCell(p.y, 1, grid.ny),
                k = grid.denseCell(p.z, 2, grid.nz);
        int64_t i0 = std::max<int64_t>(i - reach, 0), i1 = std::min(i + reach, grid.nx - 1);
        int64_t j0 = std::max<int64_t>(j - reach, 0), j1 = std::min(j + reach, grid.ny - 1);
        int64_t k0 = std::max<int64_t>(k - reach, 0), k1 = std::min(k + reach, grid.nz - 1);
        for (int64_t z = k0; z <= k1; ++z)
            for (int64_t y = j0; y <= j1; ++y) {
                int64_t row = (z * grid.ny + y) * grid.nx;
                visitCell(grid.starts[row + i0], grid.starts[row + i1 + 1]);
            }
        return;
    }
    // Far out, adding 1 to a cell number may change nothing: such a neighbour is a cell
    // already listed and must not be visited twice.
    auto around = [reach](double c, double* out) {
        int n = 0;
        for (int step = -reach; step <= reach; ++step) {
            double at = c + step;
            if (n == 0 || at != out[n - 1]) out[n++] = at;
        }
        return n;
    };
    CellKey centre = keyOf(p, grid.cellSize);
    double xs[2 * kMaxCellReach + 1], ys[2 * kMaxCellReach + 1], zs[2 * kMaxCellReach + 1];
    int nx = around(centre.x, xs), ny = around(centre.y, ys), nz = around(centre.z, zs);
    for (int a = 0; a < nx; ++a)
        for (int b = 0; b < ny; ++b)
            for (int c = 0; c < nz; ++c)
                if (const Grid::Slot* cell = grid.find({xs[a], ys[b], zs[c]}))
                    visitCell(cell->begin, cell->end);
}

// Calls visit(cell, begin, end) for each cell up to one cell away from the cell of `p` along
// each axis, with the cell's number (an index into the dense cells or the hashed slots) and
// the range of its members, which are in ascending list order.
template <typename Visit>
void forEachCellAround(const Grid& grid, const Point& p, Visit&& visit) {
    if (grid.members.empty() || !isFinite(p)) return;
    if (grid.dense) {
        int64_t i = grid.denseCell(p.x, 0, grid.nx), j = grid.denseCell(p.y, 1, grid.ny),
                k = grid.denseCell(p.z, 2, grid.nz);
        for (int64_t z = std::max<int64_t>(k - 1, 0); z <= std::min(k + 1, grid.nz - 1); ++z)
            for (int64_t y = std::max<int64_t>(j - 1, 0); y <= std::min(j + 1, grid.ny - 1); ++y)
                for (int64_t x = std::max<int64_t>(i - 1, 0); x <= std::min(i + 1, grid.nx - 1);
                     ++x) {
                    size_t cell = static_cast<size_t>((z * grid.ny + y) * grid.nx + x);
                    visit(cell, grid.starts[cell], grid.starts[cell + 1]);
                }
        return;
    }
    CellKey centre = keyOf(p, grid.cellSize);
    double xs[3], ys[3], zs[3];
    auto around = [](double c, double* out) {
        int n = 0;
        for (int step = -1; step <= 1; ++step)
            if (n == 0 || c + step != out[n - 1]) out[n++] = c + step;
        return n;
    };
    int nx = around(centre.x, xs), ny = around(centre.y, ys), nz = around(centre.z, zs);
    for (int a = 0; a < nx; ++a)
        for (int b = 0; b < ny; ++b)
            for (int c = 0; c < nz; ++c)
                if (const Grid::Slot* slot = grid.find({xs[a], ys[b], zs[c]}))
                    visit(static_cast<size_t>(slot - grid.slots.data()), slot->begin, slot->end);
}

size_t cellCount(const Grid& grid) {
    return grid.dense ? grid.starts.size() : grid.slots.size();
}

// Finds the contacts of any atom: through the grid for the common atoms and, for the few
// atoms whose own limit is far above the cell size, from a list of their contacts made once.
struct ContactFinder {
    const std::vector<Point>& points;
    float tolerance;
    const PairTest& pairs;
    Grid grid;
    std::vector<uint8_t> wide;  // own limit above the cell size
    // contacts that have a wide atom at one end, listed at both ends: those of atom a are
    // wideContacts[wideStart[a]] up to wideContacts[wideStart[a + 1]]; empty when none
    std::vector<uint32_t> wideStart, wideContacts;

    ContactFinder(const std::vector<Point>& atomPoints, float bondTolerance,
                  const PairTest& pairTest);

    // Within the bond limit, and the disorder rules allow the pair.
    bool touches(uint32_t a, const Point& from, uint32_t b, const Point& to) const {
        return inContact(from, to, tolerance) && pairs.allows(a, b);
    }

    // Calls visit(b) once for every atom b other than `a` that accept(b) lets through and
    // that is in contact with `a`, in no particular order.
    // Offers offer(b) the atoms b > a in contact with `a` that accept(b) lets through, in
    // ascending list order, until offer returns false. Where the cells around `a` hold few
    // atoms the contacts are gathered and sorted; in a crowd (atoms on top of each other)
    // the cells are merged in order, so that a few offers cost a few tests.
    template <typename Accept, typename Offer>
    void ascendingContacts(uint32_t a, Accept&& accept, Offer&& offer,
                           std::vector<uint32_t>& scratch) const;

    // More atoms in the cells around `a` than are gathered and sorted.
    bool crowdedAround(uint32_t a) const;

    template <typename Accept, typename Visit>
    void forEachContact(uint32_t a, Accept&& accept, Visit&& visit) const {
        const Point& from = points[a];
        if (!wide[a])
            forEachInCells(grid, from, 1, [&](uint32_t b, const Point& to) {
                if (b != a && !wide[b] && accept(b) && touches(a, from, b, to)) visit(b);
            });
        if (!wideStart.empty())
            for (uint32_t k = wideStart[a]; k < wideStart[a + 1]; ++k)
                if (accept(wideContacts[k])) visit(wideContacts[k]);
    }
};

// How many atoms may have a limit above the cell size.
size_t wideAtomsAllowed(size_t atoms) {
    return 64 + atoms / 1024;
}

ContactFinder::ContactFinder(const std::vector<Point>& atomPoints, float bondTolerance,
                             const PairTest& pairTest)
    : points(atomPoints), tolerance(bondTolerance), pairs(pairTest), wide(atomPoints.size(), 0) {
    std::vector<double> reach(points.size());
    std::vector<double> positive;
    for (size_t n = 0; n < points.size(); ++n) {
        reach[n] = reachOf(points[n], tolerance);
        if (reach[n] > 0) positive.push_back(reach[n]);
    }
    // Cells as wide as the largest own limit, leaving out a few atoms far above the rest.
    double limit = 0;
    const size_t allowed = wideAtomsAllowed(points.size());
    if (positive.size() > allowed) {
        auto at = positive.begin() + static_cast<std::ptrdiff_t>(allowed);
        std::nth_element(positive.begin(), at, positive.end(), std::greater<>());
        limit = *at;
    } else if (!positive.empty()) {
        limit = *std::max_element(positive.begin(), positive.end());
    }
    positive = {};
    grid = buildGrid(points, limit);

    std::vector<uint32_t> wideAtoms;
    for (size_t n = 0; n < points.size(); ++n)
        if (reach[n] > limit && isFinite(points[n])) {
            wide[n] = 1;
            wideAtoms.push_back(static_cast<uint32_t>(n));
        }
    if (wideAtoms.empty()) return;

    // Each contact once: a contact of two wide atoms belongs to the one with the larger
    // limit, which finds it (the contact is closer than that limit).
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t a : wideAtoms) {
        const Point& from = points[a];
        auto take = [&](uint32_t b, const Point& to) {
            if (b == a || !touches(a, from, b, to)) return;
            if (wide[b] && (reach[b] > reach[a] || (reach[b] == reach[a] && b < a))) return;
            pairs.push_back({a, b});
        };
        // a contact within the limit lies at most this many cells away along each axis
        double cells = std::ceil(reach[a] / grid.cellSize) + 1;
        if (cells <= kMaxCellReach && std::pow(2 * cells + 1, 3) < static_cast<double>(grid.placed))
            forEachInCells(grid, from, static_cast<int>(cells), take);
        else
            for (uint32_t b = 0; b < points.size(); ++b) take(b, points[b]);
    }
    wideStart.assign(points.size() + 1, 0);
    for (auto [a, b] : pairs) {
        ++wideStart[a + 1];
        ++wideStart[b + 1];
    }
    for (size_t n = 1; n < wideStart.size(); ++n) wideStart[n] += wideStart[n - 1];
    wideContacts.resize(wideStart.back());
    std::vector<uint32_t> fill(wideStart.begin(), wideStart.end() - 1);
    for (auto [a, b] : pairs) {
        wideContacts[fill[a]++] = b;
        wideContacts[fill[b]++] = a;
    }
    for (size_t n = 0; n + 1 < wideStart.size(); ++n)
        std::sort(wideContacts.begin() + wideStart[n], wideContacts.begin() + wideStart[n + 1]);
}

// Candidates a neighbourhood may hold before they are merged in order instead of gathered.
constexpr size_t kGatherLimit = 256;

bool ContactFinder::crowdedAround(uint32_t a) const {
    size_t around = 0;
    if (!wide[a])
        forEachCellAround(grid, points[a],
                          [&](size_t, uint32_t begin, uint32_t end) { around += end - begin; });
    return around > kGatherLimit;
}

template <typename Accept, typename Offer>
void ContactFinder::ascendingContacts(uint32_t a, Accept&& accept, Offer&& offer,
                                      std::vector<uint32_t>& scratch) const {
    struct Run {
        uint32_t at, end;
        bool listed;  // wideContacts (contacts already) rather than cell members
    };
    const Point& from = points[a];
    if (!crowdedAround(a)) {
        scratch.clear();
        forEachContact(
            a, [&](uint32_t b) { return b > a && accept(b); },
            [&](uint32_t b) { scratch.push_back(b); });
        std::sort(scratch.begin(), scratch.end());
        for (uint32_t b : scratch)
            if (!offer(b)) return;
        return;
    }
    Run runs[28];
    int count = 0;
    if (!wide[a])
        forEachCellAround(grid, from, [&](size_t, uint32_t begin, uint32_t end) {
            auto first =
                std::upper_bound(grid.members.begin() + begin, grid.members.begin() + end, a);
            uint32_t at = static_cast<uint32_t>(first - grid.members.begin());
            if (at < end) runs[count++] = {at, end, false};
        });
    if (!wideStart.empty() && wideStart[a] < wideStart[a + 1]) {
        auto first = std::upper_bound(wideContacts.begin() + wideStart[a],
                                      wideContacts.begin() + wideStart[a + 1], a);
        uint32_t at = static_cast<uint32_t>(first - wideContacts.begin());
        if (at < wideStart[a + 1]) runs[count++] = {at, wideStart[a + 1], true};
    }
    auto head = [&](const Run& run) {
        return run.listed ? wideContacts[run.at] : grid.members[run.at];
    };
    auto passes = [&](const Run& run) {
        if (run.listed) return accept(wideContacts[run.at]);
        uint32_t b = grid.members[run.at];
        return !wide[b] && accept(b) && touches(a, from, b, grid.memberPoints[run.at]);
    };
    while (count > 0) {
        int least = 0;
        for (int r = 1; r < count; ++r)
            if (head(runs[r]) < head(runs[least])) least = r;
        Run& run = runs[least];
        uint32_t b = head(run);
        bool take = passes(run);
        if (++run.at == run.end) run = runs[--count];
        if (take && !offer(b)) return;
    }
}

// The atoms of the list, by list index, with their packed positions and radii.
struct IndexedAtoms {
    std::vector<Atom*> atoms;
    std::vector<Point> points;
    bool anyPart = false;  // an atom of a PART other than 0
};

IndexedAtoms indexAtoms(AtomList& list) {
    IndexedAtoms indexed;
    indexed.atoms.reserve(list.size());
    indexed.points.reserve(list.size());
    for (Atom& atom : list) {
        indexed.atoms.push_back(&atom);
        indexed.points.push_back({atom.orthX, atom.orthY, atom.orthZ, atom.covalentRadius});
        indexed.anyPart = indexed.anyPart || atom.part != 0;
    }
    return indexed;
}

// The contacts b > a of every atom whose cells are not crowded, ascending, found on several
// threads at once: each atom's list depends on the positions alone, so the lists (and all
// that is made from them in list order) are those one thread finds. Crowded atoms have none
// here; the bond and fragment passes look theirs up as they go.
struct ContactLists {
    std::vector<uint32_t> start;  // atom a's contacts: contacts[start[a]] to [start[a + 1]]
    std::vector<uint32_t> contacts;
    std::vector<uint8_t> crowded;

    template <typename Visit>
    void forEach(uint32_t a, Visit&& visit) const {
        for (uint32_t k = start[a]; k < start[a + 1]; ++k) visit(contacts[k]);
    }
};

constexpr size_t kAtomsPerThread = 16384;  // fewer than this are not worth a thread
constexpr unsigned kMaxThreads = 8;

ContactLists listContacts(const ContactFinder& finder) {
    const size_t count = finder.points.size();
    const unsigned threads = partCount(count, kAtomsPerThread, kMaxThreads);
    struct Part {
        std::vector<uint32_t> counts, contacts;
    };
    std::vector<Part> parts(threads);
    ContactLists lists;
    lists.crowded.assign(count, 0);
    auto work = [&](unsigned part) {
        const size_t from = count * part / threads, to = count * (part + 1) / threads;
        Part mine;  // filled on its own: the neighbouring parts' vector ends share a cache line
        mine.counts.reserve(to - from);
        for (size_t n = from; n < to; ++n) {
            const uint32_t a = static_cast<uint32_t>(n);
            const size_t before = mine.contacts.size();
            if (finder.crowdedAround(a)) {
                lists.crowded[a] = 1;
            } else {
                finder.forEachContact(
                    a, [a](uint32_t b) { return b > a; },
                    [&](uint32_t b) { mine.contacts.push_back(b); });
                std::sort(mine.contacts.begin() + static_cast<std::ptrdiff_t>(before),
                          mine.contacts.end());
            }
            mine.counts.push_back(static_cast<uint32_t>(mine.contacts.size() - before));
        }
        parts[part] = std::move(mine);
    };
    runParts(threads, work);
    lists.start.reserve(count + 1);
    lists.start.push_back(0);
    for (const Part& part : parts) {
        for (uint32_t n : part.counts) lists.start.push_back(lists.start.back() + n);
        lists.contacts.insert(lists.contacts.end(), part.contacts.begin(), part.contacts.end());
    }
    return lists;
}

// Fragment numbers for the atoms still at 0: the groups of atoms joined by chains of contacts
// (atoms with a number already join nothing), numbered 1, 2, ... in list order of each
// group's first atom, which is what spreading from every unnumbered atom in list order gives.
// A crowded cell whose members all turned out to be in one group is passed over as a whole by
// the atoms of that group, so atoms on top of each other are not tested pair by pair.
constexpr uint32_t kCrowdedCell = 16;  // members; fewer are simply tested

void spreadFragments(const IndexedAtoms& indexed, const ContactFinder& finder,
                     const ContactLists& lists) {
    const size_t count = indexed.atoms.size();
    std::vector<int32_t> fragment(count);
    std::vector<uint32_t> parent(count);
    for (size_t n = 0; n < count; ++n) {
        fragment[n] = indexed.atoms[n]->fragment;
        parent[n] = static_cast<uint32_t>(n);
    }
    auto find = [&](uint32_t n) {
        while (parent[n] != n) n = parent[n] = parent[parent[n]];
        return n;
    };
    auto unite = [&](uint32_t a, uint32_t b) {
        a = find(a), b = find(b);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    };
    const Grid& grid = finder.grid;
    std::vector<uint32_t> settledWith(cellCount(grid), kNoCell);
    for (uint32_t a = 0; a < count; ++a) {
        if (fragment[a] != 0) continue;
        if (!lists.crowded[a]) {
            lists.forEach(a, [&](uint32_t b) {
                if (fragment[b] == 0) unite(a, b);
            });
            continue;
        }
        const Point& from = finder.points[a];
        if (!finder.wide[a])
            forEachCellAround(grid, from, [&](size_t cell, uint32_t begin, uint32_t end) {
                if (end - begin < kCrowdedCell) {
                    // each contact once, from its earlier atom
                    for (uint32_t m = begin; m < end; ++m) {
                        uint32_t b = grid.members[m];
                        if (b > a && fragment[b] == 0 && !finder.wide[b] &&
                            finder.touches(a, from, b, grid.memberPoints[m]))
                            unite(a, b);
                    }
                    return;
                }
                if (settledWith[cell] != kNoCell && find(settledWith[cell]) == find(a)) return;
                bool one = true;
                for (uint32_t m = begin; m < end; ++m) {
                    uint32_t b = grid.members[m];
                    if (fragment[b] != 0 || finder.wide[b]) {
                        one = false;
                    } else if (b != a && find(b) != find(a)) {
                        if (finder.touches(a, from, b, grid.memberPoints[m]))
                            unite(a, b);
                        else
                            one = false;
                    }
                }
                if (one) settledWith[cell] = a;
            });
        if (!finder.wideStart.empty())
            for (uint32_t k = finder.wideStart[a]; k < finder.wideStart[a + 1]; ++k)
                if (fragment[finder.wideContacts[k]] == 0) unite(a, finder.wideContacts[k]);
    }
    std::vector<int32_t> numberOf(count, 0);
    int32_t number = 0;
    for (uint32_t n = 0; n < count; ++n) {
        if (fragment[n] != 0) continue;
        int32_t& group = numberOf[find(n)];
        if (group == 0) group = ++number;
        indexed.atoms[n]->fragment = group;
    }
}

// Colour and radius of each distinct symbol, looked up once per rebuild rather than once
// per atom (the lookup scans the whole table).
struct ElementCache {
    const ElementTable& table;
    struct Entry {
        std::string symbol;
        float radius;
    };
    std::vector<Entry> entries;
    static constexpr size_t kMaxEntries = 32;

    const Entry& lookUp(const std::string& symbol) {
        for (const Entry& entry : entries)
            if (entry.symbol == symbol) return entry;
        Entry entry{symbol, elementRadius(table, symbol)};
        if (entries.size() == kMaxEntries) entries.pop_back();
        entries.push_back(std::move(entry));
        return entries.back();
    }
};

// Bonds between the bondable atoms in contact, taken atom by atom in list order and each
// atom's partners in ascending order; a pair where either atom already has
// kMaxBondsPerAtom bonds is left out, and the first atom found with more contacts than that
// is named in ps.neighbourLimitMessage. A bond is stored on the earlier atom; its list has
// the newest partner in front, that is the partners in descending list order.
void makeBonds(const std::vector<Atom*>& atoms, const ContactFinder& finder,
               const ContactLists& lists, Structure& ps) {
    std::vector<uint8_t> bondable(atoms.size()), peak(atoms.size()), bonds(atoms.size(), 0);
    for (size_t n = 0; n < atoms.size(); ++n) {
        // Marked atoms and centroids take part in no bond.
        bondable[n] = atoms[n]->deleteMark == ' ' && !isCentroid(*atoms[n]);
        peak[n] = isPeak(*atoms[n]);
    }
    ps.neighbourLimitMessage.clear();
    auto overLimit = [&](uint32_t n) {
        if (ps.neighbourLimitMessage.empty())
            ps.neighbourLimitMessage = atoms[n]->label + ": more than " +
                                       std::to_string(kMaxBondsPerAtom) +
                                       " neighbours; the rest are not drawn";
    };
    std::vector<uint32_t> partners, scratch;
    for (uint32_t p = 0; p < atoms.size(); ++p) {
        if (!bondable[p]) continue;
        partners.clear();
        auto offer = [&](uint32_t q) {
            if (bonds[p] + partners.size() >= kMaxBondsPerAtom) {
                overLimit(p);
                return false;
            }
            if (bonds[q] >= kMaxBondsPerAtom) {
                overLimit(q);
                return true;
            }
            partners.push_back(q);
            ++bonds[q];
            // once full, go on only to find whether there is one more contact to report
            return bonds[p] + partners.size() < kMaxBondsPerAtom ||
                   ps.neighbourLimitMessage.empty();
        };
        auto bondableAtom = [&](uint32_t q) { return bondable[q] != 0; };
        if (lists.crowded[p]) {
            finder.ascendingContacts(p, bondableAtom, offer, scratch);
        } else {
            for (uint32_t k = lists.start[p]; k < lists.start[p + 1]; ++k)
                if (bondableAtom(lists.contacts[k]) && !offer(lists.contacts[k])) break;
        }
        if (partners.empty()) continue;
        bonds[p] = static_cast<uint8_t>(bonds[p] + partners.size());
        Atom& atomP = *atoms[p];
        atomP.bondList.reserve(partners.size());
        for (auto q = partners.rbegin(); q != partners.rend(); ++q) {
            Atom& atomQ = *atoms[*q];
            if (!peak[*q]) ++atomP.nonPeakBonds;
            if (!peak[p]) ++atomQ.nonPeakBonds;
            atomP.bondList.push_back(&atomQ);
            atomQ.bonded = 1;
        }
        atomP.bonded = 1;
    }
}

}  // namespace

void rebuildConnectivity(Structure& ps) {
    releaseBonds(ps);
    ElementCache elements{ps.elements, {}};
    for (Atom& atom : ps.atoms) {
        const ElementCache::Entry& entry = elements.lookUp(atom.element);
        atom.covalentRadius = entry.radius;
        atom.bonded = 0;
        atom.nonPeakBonds = 0;
        atom.fragment = 0;
    }
    IndexedAtoms indexed = indexAtoms(ps.atoms);
    const PairTest pairs = pairTestOf(ps.bondInstructions, indexed.atoms, indexed.anyPart);
    const ContactFinder finder(indexed.points, ps.bondTolerance, pairs);
    const ContactLists lists = listContacts(finder);
    makeBonds(indexed.atoms, finder, lists, ps);
    spreadFragments(indexed, finder, lists);
    ++ps.connectivityRebuilds;
}

void numberFragments(Structure& ps) {
    IndexedAtoms indexed = indexAtoms(ps.atoms);
    const PairTest pairs = pairTestOf(ps.bondInstructions, indexed.atoms, indexed.anyPart);
    const ContactFinder finder(indexed.points, ps.bondTolerance, pairs);
    spreadFragments(indexed, finder, listContacts(finder));
}

std::string fragmentListing(const AtomList& atoms) {
    std::string text;
    char field[16];
    for (const Atom& atom : atoms) {
        std::snprintf(field, sizeof field, "%10d", static_cast<int>(atom.fragment));
        text += atom.label;
        text += field;
        text += "\r\n";
    }
    return text;
}
