// Packing the unit cell with symmetry images of atoms or of whole molecules.
#include "geometry/packing.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/parallel_parts.h"
#include "geometry/adp.h"
#include "geometry/growing.h"
#include "geometry/symmetry_equivalents.h"
#include "model/connectivity.h"
#include "base/text_format.h"

namespace {

using Vec = std::array<double, 3>;
using IntMatrix = std::array<std::array<int, 3>, 3>;

// x -> r x + t on fractional coordinates, composed exactly in the rotation part.
struct Op {
    // The identity is the default because moleculeFrom places its first atom with a plain Op{}.
    // The rotation stays in whole numbers through any chain of compose calls, so rounding gathers
    // in t alone.
    IntMatrix r{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    Vec t{};
};

Op fromSymOp(const SymOp& s) {
    Op op;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) op.r[i][j] = s.r[i][j];
        op.t[i] = s.t[i];
    }
    return op;
}

Vec applyOp(const Op& op, const Vec& x) {
    Vec y{};
    for (int i = 0; i < 3; ++i)
        y[i] = op.t[i] + op.r[i][0] * x[0] + op.r[i][1] * x[1] + op.r[i][2] * x[2];
    return y;
}

// a after b
Op compose(const Op& a, const Op& b) {
    Op c;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            c.r[i][j] = a.r[i][0] * b.r[0][j] + a.r[i][1] * b.r[1][j] + a.r[i][2] * b.r[2][j];
    // a(b(x)) = a.r·b.r·x + a.r·b.t + a.t, so the new translation is a applied to b's translation.
    // The order matters: with a = -x and b = x + 1/2, a after b is -x - 1/2, while b after a is -x
    // + 1/2.
    c.t = applyOp(a, b.t);
    return c;
}

Vec fractional(const Atom& atom) {
    return {atom.x, atom.y, atom.z};
}

// Cartesian from fractional (a along X, b in the XY plane) and the reach of one Å along
// each fractional axis.
struct Frame {
    double m[3][3]{};
    Vec reach{};
    explicit Frame(const UnitCell& c) {
        const double rows[3][3] = {{c.cellA, c.cellB * c.cosGamma, c.cellC * c.cosBeta},
                                   {0, c.cellB * c.sinGamma, c.cellC * c.yFromZ},
                                   {0, 0, c.cellC * c.zFromZ}};
        std::copy(&rows[0][0], &rows[0][0] + 9, &m[0][0]);
        // the inverse of an upper triangular matrix, row norms
        const double a = m[0][0], b = m[0][1], cc = m[0][2], d = m[1][1], e = m[1][2], f = m[2][2];
        const double inv[3][3] = {{1 / a, -b / (a * d), (b * e - cc * d) / (a * d * f)},
                                  {0, 1 / d, -e / (d * f)},
                                  {0, 0, 1 / f}};
        // Row i of the inverse is the gradient of fractional coordinate i, so its length is the
        // most that coordinate can change over 1 Å in any direction. An axis of 10 Å at right
        // angles to the others gives 0.1.
        for (int i = 0; i < 3; ++i)
            reach[i] =
                std::sqrt(inv[i][0] * inv[i][0] + inv[i][1] * inv[i][1] + inv[i][2] * inv[i][2]);
    }
    Vec cartesian(const Vec& x) const {
        return {m[0][0] * x[0] + m[0][1] * x[1] + m[0][2] * x[2], m[1][1] * x[1] + m[1][2] * x[2],
                m[2][2] * x[2]};
    }
};

double distance(const Vec& a, const Vec& b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Points hashed in Cartesian cubes of a given size; a lookup visits the 27 cubes around.
template <class Value>
class PointGrid {
public:
    // The size must be at least the distance a caller searches, since a point further off than one
    // cube width may lie outside the 27 cubes visited. A zero, negative or non-finite size cannot
    // divide space and becomes 1.
    explicit PointGrid(double size) : size_(size > 0 && std::isfinite(size) ? size : 1) {}
    void insert(const Vec& p, Value v) { cells_[key(p, 0, 0, 0)].push_back({p, v}); }
    template <class Visit>
    void near(const Vec& p, Visit&& visit) const {
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                for (int k = -1; k <= 1; ++k) {
                    auto found = cells_.find(key(p, i, j, k));
                    if (found == cells_.end()) continue;
                    // These are candidates, possibly almost two cube widths away along an axis, so
                    // callers test the distance themselves.
                    for (const auto& [q, v] : found->second) visit(q, v);
                }
    }

private:
    double size_;
    std::unordered_map<uint64_t, std::vector<std::pair<Vec, Value>>> cells_;
    uint64_t key(const Vec& p, int i, int j, int k) const {
        auto part = [&](double v, int d) {
            // Cube numbers are held to ±1000000. With d and the offset 2^20 they run from 48575 to
            // 2048577, inside the 21 bits kept, so the three parts of the key cannot overlap.
            // Points further out share the outermost cubes.
            const double c = std::isfinite(v) ? std::clamp(std::floor(v / size_), -1e6, 1e6) : 0;
            return static_cast<uint64_t>(static_cast<int64_t>(c) + d + (1 << 20)) & 0x1fffff;
        };
        return part(p[0], i) << 42 | part(p[1], j) << 21 | part(p[2], k);
    }
};

// Points inside a box held in an array of cubes at least `size` wide, each cube's points
// together in the order inserted (a counting sort), so a lookup of the 27 cubes around a
// point is arithmetic on indices, not hashing. The cubes are those PointGrid takes (the same
// floor(v / size) boundaries) unless that would be more than a few cubes per point; then they
// are widened, which a lookup within `size` does not notice.
template <class Value>
class DenseGrid {
public:
    DenseGrid(double size, const std::vector<std::pair<Vec, Value>>& points) {
        size_ = size > 0 && std::isfinite(size) ? size : 1;
        Vec lo{}, hi{};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::numeric_limits<double>::infinity();
            hi[a] = -lo[a];
        }
        for (const auto& [p, v] : points)
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], p[a]);
                hi[a] = std::max(hi[a], p[a]);
            }
        const double most = 4.0 * static_cast<double>(points.size()) + 4096;
        for (int widen = 0; widen < 64; ++widen) {
            double cells = 1;
            for (int a = 0; a < 3; ++a) {
                origin_[a] = points.empty() ? 0 : std::floor(lo[a] / size_);
                const double span = points.empty() ? 1 : std::floor(hi[a] / size_) - origin_[a] + 1;
                cells *= span;
                count_[a] = static_cast<int64_t>(std::min(span, 1e9));
            }
            if (cells <= most) break;
            size_ *= 1.25;
        }
        begin_.assign(static_cast<size_t>(count_[0] * count_[1] * count_[2]) + 1, 0);
        std::vector<uint32_t> cellOf(points.size());
        for (size_t n = 0; n < points.size(); ++n) {
            cellOf[n] = static_cast<uint32_t>(index(cube(points[n].first, 0), cube(points[n].first, 1),
                                                    cube(points[n].first, 2)));
            ++begin_[cellOf[n] + 1];
        }
        for (size_t c = 1; c < begin_.size(); ++c) begin_[c] += begin_[c - 1];
        std::vector<uint32_t> next(begin_.begin(), begin_.end() - 1);
        points_.resize(points.size());
        for (size_t n = 0; n < points.size(); ++n) points_[next[cellOf[n]]++] = points[n];
    }
    // Every point in the 27 cubes around p, cube by cube in (i, j, k) order.
    template <class Visit>
    void near(const Vec& p, Visit&& visit) const {
        int64_t c[3];
        for (int a = 0; a < 3; ++a) {
            if (!std::isfinite(p[a])) return;
            const double v = std::floor(p[a] / size_) - origin_[a];
            if (v < -2 || v > static_cast<double>(count_[a]) + 1) return;
            c[a] = static_cast<int64_t>(v);
        }
        for (int64_t i = c[0] - 1; i <= c[0] + 1; ++i) {
            if (i < 0 || i >= count_[0]) continue;
            for (int64_t j = c[1] - 1; j <= c[1] + 1; ++j) {
                if (j < 0 || j >= count_[1]) continue;
                for (int64_t k = c[2] - 1; k <= c[2] + 1; ++k) {
                    if (k < 0 || k >= count_[2]) continue;
                    const size_t cell = index(i, j, k);
                    for (uint32_t n = begin_[cell]; n < begin_[cell + 1]; ++n)
                        visit(points_[n].first, points_[n].second);
                }
            }
        }
    }

private:
    int64_t cube(const Vec& p, int a) const {
        const double v = std::floor(p[a] / size_) - origin_[a];
        return std::clamp(static_cast<int64_t>(v), int64_t{0}, count_[a] - 1);
    }
    size_t index(int64_t i, int64_t j, int64_t k) const {
        return static_cast<size_t>((i * count_[1] + j) * count_[2] + k);
    }

    double size_ = 1;
    double origin_[3] = {};
    int64_t count_[3] = {1, 1, 1};
    std::vector<uint32_t> begin_;
    std::vector<std::pair<Vec, Value>> points_;
};

struct Source {
    AtomList::iterator atom;
    AtomList::iterator after;  // where its next image goes
    Vec x;
    uint32_t id = 0;  // the number SameAtomIndex gives its label and element
};

// The atoms of the list by place (orthogonal cubes of 0.5 Å) and by label and element, so
// that the test for an image of the same atom looks only at the images of that atom nearby:
// a pile of coincident atoms of other labels costs nothing per test. Open addressing on the
// cube and the name's number, each slot the head of a chain of the atoms there.
class SameAtomIndex {
public:
    explicit SameAtomIndex(const Structure& ps) {
        size_t slots = 64;
        while (slots < 2 * ps.atoms.size()) slots *= 2;
        keys_.assign(slots, kEmpty);
        heads_.assign(slots, -1);
        entries_.reserve(ps.atoms.size());
        for (const Atom& atom : ps.atoms) insert(atom, idOf(atom));
    }
    // The number of an atom's label and element; an image has its source's.
    uint32_t idOf(const Atom& atom) {
        std::string name = atom.label;
        name += '\n';
        name += atom.element;
        return ids_.try_emplace(std::move(name), static_cast<uint32_t>(ids_.size())).first->second;
    }
    // An image of the same atom closer than 0.1 Å (as sameAtomAt).
    bool taken(const Atom& atom, uint32_t id) const {
        const double q[3] = {atom.orthX, atom.orthY, atom.orthZ};
        for (double p : q)
            if (!(std::fabs(p) <= kLimit - 1)) return takenFar(atom);
        int64_t lo[3], hi[3];
        for (int a = 0; a < 3; ++a) {
            lo[a] = cube(q[a] - kReach);
            hi[a] = cube(q[a] + kReach);
        }
        for (int64_t i = lo[0]; i <= hi[0]; ++i)
            for (int64_t j = lo[1]; j <= hi[1]; ++j)
                for (int64_t k = lo[2]; k <= hi[2]; ++k) {
                    const uint64_t key = keyOf(i, j, k, id);
                    const size_t slot = slotOf(key);
                    if (keys_[slot] != key) continue;
                    for (int32_t e = heads_[slot]; e >= 0; e = entries_[e].next) {
                        const Atom& other = *entries_[e].atom;
                        if (sameAtom(other, atom) && atomDistance(other, atom) < kSame)
                            return true;
                    }
                }
        return false;
    }
    void insert(const Atom& atom, uint32_t id) {
        for (float p : {atom.orthX, atom.orthY, atom.orthZ})
            if (!(std::fabs(p) <= kLimit)) {
                far_.push_back(&atom);
                return;
            }
        if (2 * (used_ + 1) > keys_.size()) grow();
        const uint64_t key = keyOf(cube(atom.orthX), cube(atom.orthY), cube(atom.orthZ), id);
        const size_t slot = slotOf(key);
        if (keys_[slot] == kEmpty) {
            keys_[slot] = key;
            ++used_;
        }
        entries_.push_back({&atom, heads_[slot]});
        heads_[slot] = static_cast<int32_t>(entries_.size() - 1);
    }

private:
    static constexpr double kSame = 0.1;                  // Å, as the occupancy index
    static constexpr double kReach = kSame * (1 + 1e-6);  // rounding slack
    static constexpr double kCube = 0.5;                  // Å
    static constexpr double kLimit = 4e5;                 // Å; beyond, a plain list
    static constexpr uint64_t kEmpty = ~uint64_t{0};
    struct Entry {
        const Atom* atom;
        int32_t next;  // -1 ends the chain
    };
    static bool sameAtom(const Atom& a, const Atom& b) {
        return a.label == b.label && a.element == b.element;
    }
    static int64_t cube(double p) { return static_cast<int64_t>(std::floor(p / kCube)); }
    // the cube in 21 bits an axis, mixed with the name's number; never kEmpty
    static uint64_t keyOf(int64_t i, int64_t j, int64_t k, uint32_t id) {
        constexpr int64_t offset = int64_t{1} << 20;
        const uint64_t place = static_cast<uint64_t>(i + offset) << 42 |
                               static_cast<uint64_t>(j + offset) << 21 |
                               static_cast<uint64_t>(k + offset);
        return (place ^ (static_cast<uint64_t>(id) * 0x9E3779B97F4A7C15ull)) & (kEmpty >> 1);
    }
    size_t slotOf(uint64_t key) const {
        const size_t mask = keys_.size() - 1;
        size_t slot = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
        while (keys_[slot] != kEmpty && keys_[slot] != key) slot = (slot + 1) & mask;
        return slot;
    }
    void grow() {
        std::vector<uint64_t> keys = std::move(keys_);
        std::vector<int32_t> heads = std::move(heads_);
        keys_.assign(2 * keys.size(), kEmpty);
        heads_.assign(2 * keys.size(), -1);
        for (size_t n = 0; n < keys.size(); ++n) {
            if (keys[n] == kEmpty) continue;
            const size_t slot = slotOf(keys[n]);
            keys_[slot] = keys[n];
            heads_[slot] = heads[n];
        }
    }
    bool takenFar(const Atom& atom) const {
        for (const Atom* other : far_)
            if (sameAtom(*other, atom) && atomDistance(*other, atom) < kSame) return true;
        for (const Entry& entry : entries_)
            if (sameAtom(*entry.atom, atom) && atomDistance(*entry.atom, atom) < kSame)
                return true;
        return false;
    }

    std::unordered_map<std::string, uint32_t> ids_;
    std::vector<uint64_t> keys_;
    std::vector<int32_t> heads_;
    size_t used_ = 0;
    std::vector<Entry> entries_;
    std::vector<const Atom*> far_;
};

// Adds images as grown atoms unless the place is taken.
struct Packer {
    Structure& ps;
    std::vector<Source> sources;
    const std::function<void()>& between;
    SameAtomIndex index{ps};
    size_t added = 0;
    PackStop stop = PackStop::Done;
    size_t looks = 0;  // pairs of images looked at while finding molecules
    size_t mostLooks = std::max(kPackMostLooks, kPackLooksPerImage * sources.size() *
                                                    std::max<size_t>(1, ps.symOps.size()));

    bool stopped() const { return stop != PackStop::Done; }

    // Keys are read (between may set growAbort) before the next step; false once stopped.
    bool goOn() {
        if (stopped()) return false;
        if (between) {
            between();
            if (ps.growAbort) stop = PackStop::Aborted;
        }
        return !stopped();
    }

    // Counts `n` more looks; false (and stopped) once they pass mostLooks. Keys are read
    // every so many looks, so a long search can be stopped too.
    bool look(size_t n) {
        constexpr size_t kLooksBetweenKeys = size_t{1} << 16;
        const size_t before = looks;
        looks += n;
        if (looks > mostLooks) stop = PackStop::ContactLimit;
        if (looks / kLooksBetweenKeys != before / kLooksBetweenKeys) goOn();
        return !stopped();
    }

    void add(Source& source, const IntMatrix& rotation, const Vec& x) {
        if (!goOn()) return;
        if (ps.atoms.size() >= kGrowAtomLimit) {
            stop = PackStop::AtomLimit;
            return;
        }
        Atom image;
        copyAtom(*source.atom, image);
        image.bondList.clear();
        image.x = toSingle(x[0]);
        image.y = toSingle(x[1]);
        image.z = toSingle(x[2]);
        rotateAdp(ps.cell, rotation, image);
        image.grownMark = 'S';
        image.sourceLine = -1;
        toViewFrame(ps, image);
        if (index.taken(image, source.id)) return;
        source.after = ps.atoms.insert(std::next(source.after), std::move(image));
        ++ps.atomCount;
        index.insert(*source.after, source.id);
        ++added;
    }
};

// Collected before packing inserts anything, so the new images do not become sources in the same
// run.
std::vector<Source> packSources(Structure& ps) {
    std::vector<Source> sources;
    for (auto it = ps.atoms.begin(); it != ps.atoms.end(); ++it)
        if (isGrowthSource(*it) && !isCentroid(*it) && it->deleteMark == ' ')
            sources.push_back({it, it, fractional(*it)});
    return sources;
}

void packAtoms(Packer& packer) {
    const Structure& ps = packer.ps;
    for (Source& source : packer.sources) {
        for (const SymOp& symOp : ps.symOps) {
            Atom probe;
            probe.x = source.atom->x;
            probe.y = source.atom->y;
            probe.z = source.atom->z;
            applySymOp(symOp, probe);
            const Vec p = fractional(probe);
            int lo[3], hi[3];
            for (int a = 0; a < 3; ++a) {
                lo[a] = static_cast<int>(std::clamp(std::ceil(-kPackSlack - p[a]), -1e6, 1e6));
                hi[a] = static_cast<int>(std::clamp(std::floor(1 + kPackSlack - p[a]), -1e6, 1e6));
            }
            const Op op = fromSymOp(symOp);
            for (int i = lo[0]; i <= hi[0]; ++i)
                for (int j = lo[1]; j <= hi[1]; ++j)
                    for (int k = lo[2]; k <= hi[2]; ++k) {
                        packer.add(source, op.r, {p[0] + i, p[1] + j, p[2] + k});
                        if (packer.stopped()) return;
                    }
        }
    }
}

// A contact of a source: the image op(source b) + shift lies within the bond limit.
struct ContactImage {
    uint32_t b;
    Op op;
};

bool isIdentity(const Op& op) {
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(op.t[i]) > 1e-6) return false;
        for (int j = 0; j < 3; ++j)
            if (op.r[i][j] != (i == j ? 1 : 0)) return false;
    }
    return true;
}

// Every source's contacts with the images of every source, found on a grid of the images
// reduced into the cell and looked up under the few lattice shifts that can reach them: on
// each axis only the shifts that bring the source within the largest bond limit of the cell.
// Stops (the packer says why) at kPackMostContacts contacts or kPackMostLooks looks.
// Every source's contacts, one source after the other in one array (a list per source would
// be a few hundred thousand small blocks).
struct ContactTable {
    std::vector<size_t> begin;  // of each source's contacts, and one past the last
    std::vector<ContactImage> entries;
    struct Range {
        const ContactImage* first;
        const ContactImage* last;
        const ContactImage* begin() const { return first; }
        const ContactImage* end() const { return last; }
        size_t size() const { return static_cast<size_t>(last - first); }
    };
    Range operator[](size_t source) const {
        return {entries.data() + begin[source], entries.data() + begin[source + 1]};
    }
};

ContactTable contactTable(Packer& packer, const Frame& frame) {
    const Structure& ps = packer.ps;
    const std::vector<Source>& sources = packer.sources;
    double radius = 0;
    for (const Source& s : sources)
        if (std::isfinite(s.atom->covalentRadius))
            radius = std::max<double>(radius, s.atom->covalentRadius);
    const double maxLimit = std::max(2 * radius * std::fabs(ps.bondTolerance), 0.01);
    struct Image {
        uint32_t b, op;
        Vec shift;  // floor taken off the image
    };
    std::vector<std::pair<Vec, Image>> images;
    images.reserve(sources.size() * ps.symOps.size());
    for (uint32_t b = 0; b < sources.size(); ++b)
        for (uint32_t o = 0; o < ps.symOps.size(); ++o) {
            const Vec r = applyOp(fromSymOp(ps.symOps[o]), sources[b].x);
            const Vec f{std::floor(r[0]), std::floor(r[1]), std::floor(r[2])};
            images.push_back({frame.cartesian({r[0] - f[0], r[1] - f[1], r[2] - f[2]}),
                              {b, o, {-f[0], -f[1], -f[2]}}});
        }
    const DenseGrid<Image> grid(maxLimit, images);
    images = {};
    double step[3];
    int reach[3];  // the most shifts either way, however small the cell
    for (int a = 0; a < 3; ++a) {
        step[a] = maxLimit * frame.reach[a];
        reach[a] = 1 + static_cast<int>(std::min(8.0, std::floor(step[a])));
    }
    // each part's sources' contacts in order, joined in part order at the end
    struct PartTable {
        std::vector<size_t> counts;
        std::vector<ContactImage> entries;
    };
    // Each source's list is its own, made on its own: the sources are cut into parts on a few
    // threads, and the lists come out the same on any number of them. Only the bounds are
    // shared; a search that meets one stops, and then which lists were filled may differ.
    const size_t mostLooks = packer.mostLooks > packer.looks ? packer.mostLooks - packer.looks : 0;
    std::atomic<size_t> contacts{0}, looks{0};
    std::atomic<bool> over{false};
    // What the pair tests need of each source, side by side rather than in the atoms
    // themselves, which lie all over the memory: bondLimit's radii, the PARTs of mayBond.
    std::vector<float> radii(sources.size());
    std::vector<int16_t> partOf(sources.size());
    for (size_t b = 0; b < sources.size(); ++b) {
        radii[b] = sources[b].atom->covalentRadius;
        partOf[b] = sources[b].atom->part;
    }
    const BondInstructions& rules = ps.bondInstructions;
    const auto limitOf = [&](uint32_t a, uint32_t b) {
        return (static_cast<double>(radii[a]) + radii[b]) * ps.bondTolerance;
    };
    const auto mayBondTo = [&](uint32_t a, uint32_t b, bool image) {
        if (!rules.atomPairs.empty())
            return mayBond(rules, *sources[a].atom, *sources[b].atom, image);
        return partsMayBond(rules, partOf[a], partOf[b], image);
    };
    // A part tells the shared counts what it found now and then, not at every contact: a
    // count all the threads write to at once would cost more than the search.
    struct Pending {
        size_t contacts = 0, looks = 0;
    };
    constexpr size_t kMostPending = 4096;
    const auto publish = [&](Pending& pending) {
        if (contacts.fetch_add(pending.contacts, std::memory_order_relaxed) + pending.contacts >
                kPackMostContacts ||
            looks.fetch_add(pending.looks, std::memory_order_relaxed) + pending.looks > mostLooks)
            over.store(true, std::memory_order_relaxed);
        pending = {};
    };
    const auto fill = [&](uint32_t a, PartTable& out, Pending& pending) {
        size_t& count = out.counts.emplace_back(0);
        const Vec& s = sources[a].x;
        const Vec g{std::floor(s[0]), std::floor(s[1]), std::floor(s[2])};
        int lo[3], hi[3];
        for (int n = 0; n < 3; ++n) {
            // the shifts m that bring s - g - m within step of [0, 1)
            const double inCell = std::isfinite(s[n] - g[n]) ? s[n] - g[n] : 0;
            const double most = std::min(step[n], 9.0);
            lo[n] = std::max(-reach[n], static_cast<int>(std::ceil(inCell - 1 - most)));
            hi[n] = std::min(reach[n], static_cast<int>(std::floor(inCell + most)));
        }
        for (int i = lo[0]; i <= hi[0]; ++i)
            for (int j = lo[1]; j <= hi[1]; ++j)
                for (int k = lo[2]; k <= hi[2]; ++k) {
                    if (pending.contacts + pending.looks >= kMostPending) publish(pending);
                    if (over.load(std::memory_order_relaxed)) return;
                    const Vec m{double(i), double(j), double(k)};
                    const Vec query = frame.cartesian(
                        {s[0] - g[0] - m[0], s[1] - g[1] - m[1], s[2] - g[2] - m[2]});
                    size_t looked = 0;
                    grid.near(query, [&](const Vec& q, const Image& image) {
                        ++looked;
                        const double d = distance(q, query);
                        // no pair's limit is beyond the largest; a distance under 0.1 Å is
                        // the atom's own site
                        if (!(d < maxLimit + 1e-6) || d < 0.1 ||
                            !(d < limitOf(a, image.b)))
                            return;
                        Op op = fromSymOp(ps.symOps[image.op]);
                        for (int n = 0; n < 3; ++n) op.t[n] += image.shift[n] + m[n] + g[n];
                        // the image is of a's own copy only under the identity
                        if (!mayBondTo(a, image.b, !isIdentity(op))) return;
                        out.entries.push_back({image.b, op});
                        ++count;
                        ++pending.contacts;
                    });
                    pending.looks += looked;
                }
    };
    constexpr size_t kSourcesPerPart = 4096;
    const unsigned parts = partCount(sources.size(), kSourcesPerPart);
    std::vector<PartTable> partTables(parts);
    runParts(parts, [&](unsigned part) {
        const size_t begin = sources.size() * part / parts;
        const size_t end = sources.size() * (part + 1) / parts;
        partTables[part].counts.reserve(end - begin);
        Pending pending;
        for (size_t a = begin; a < end && !over.load(std::memory_order_relaxed); ++a)
            fill(static_cast<uint32_t>(a), partTables[part], pending);
        publish(pending);
        partTables[part].counts.resize(end - begin, 0);  // the sources a stop left out
    });
    packer.look(looks.load());
    if (over.load()) packer.stop = PackStop::ContactLimit;
    ContactTable table;
    table.begin.reserve(sources.size() + 1);
    table.begin.push_back(0);
    table.entries.reserve(std::min(contacts.load(), kPackMostContacts));
    for (const PartTable& part : partTables) {
        for (size_t count : part.counts) table.begin.push_back(table.begin.back() + count);
        table.entries.insert(table.entries.end(), part.entries.begin(), part.entries.end());
    }
    return table;
}

// The nodes of one molecule: a source and the operation that places its image.
struct Node {
    uint32_t b;
    Op op;
};

// Compares whole cells, not distances: with range 1 and a start at 0.9, x may run from -1 up to
// just below 2.
bool withinWindow(const Vec& x, const Vec& start, int range) {
    for (int a = 0; a < 3; ++a)
        if (std::fabs(std::floor(x[a]) - std::floor(start[a])) > range) return false;
    return true;
}

// The places of a molecule's nodes by source: a list while the molecule is small (most are),
// a grid of 0.1 Å cubes once it is not, with the same answer.
class Placed {
public:
    // Whether an image of source b lies closer than 0.1 Å to p.
    bool taken(const Vec& p, uint32_t b) const {
        bool found = false;
        if (grid_) {
            grid_->near(p, [&](const Vec& q, uint32_t other) {
                found = found || (other == b && distance(p, q) < 0.1);
            });
            return found;
        }
        for (const auto& [q, other] : list_)
            if (other == b && distance(p, q) < 0.1) return true;
        return false;
    }
    void insert(const Vec& p, uint32_t b) {
        if (grid_) {
            grid_->insert(p, b);
            return;
        }
        list_.emplace_back(p, b);
        if (list_.size() < kMostListed) return;
        grid_ = std::make_unique<PointGrid<uint32_t>>(0.1);
        for (const auto& [q, other] : list_) grid_->insert(q, other);
        list_.clear();
    }

private:
    static constexpr size_t kMostListed = 64;
    std::vector<std::pair<Vec, uint32_t>> list_;
    std::unique_ptr<PointGrid<uint32_t>> grid_;
};

std::vector<Node> moleculeFrom(Packer& packer,
                               const ContactTable& contacts,
                               const Frame& frame, uint32_t first) {
    const Structure& ps = packer.ps;
    const std::vector<Source>& sources = packer.sources;
    std::vector<Node> nodes{{first, Op{}}};
    // by source: a disorder partner on the same site is another atom of the molecule
    Placed placed;
    placed.insert(frame.cartesian(sources[first].x), first);
    for (size_t n = 0; n < nodes.size() && nodes.size() < kGrowAtomLimit; ++n) {
        const Node node = nodes[n];
        if (!packer.look(contacts[node.b].size())) break;
        for (const ContactImage& c : contacts[node.b]) {
            const Op op = compose(node.op, c.op);
            const Vec x = applyOp(op, sources[c.b].x);
            if (!withinWindow(x, sources[first].x, ps.growRange)) continue;
            const Vec p = frame.cartesian(x);
            if (placed.taken(p, c.b)) continue;
            placed.insert(p, c.b);
            nodes.push_back({c.b, op});
        }
    }
    return nodes;
}

void packMolecules(Packer& packer) {
    const Structure& ps = packer.ps;
    const Frame frame(ps.cell);
    const auto contacts = contactTable(packer, frame);
    std::vector<char> assigned(packer.sources.size(), 0);
    for (uint32_t first = 0; first < packer.sources.size() && !packer.stopped(); ++first) {
        if (assigned[first]) continue;
        const std::vector<Node> molecule = moleculeFrom(packer, contacts, frame, first);
        if (packer.stopped()) return;
        for (const Node& node : molecule) assigned[node.b] = 1;
        for (const SymOp& symOp : ps.symOps) {
            const Op outer = fromSymOp(symOp);
            std::vector<Node> image;
            Vec centroid{};
            for (const Node& node : molecule) {
                image.push_back({node.b, compose(outer, node.op)});
                const Vec x = applyOp(image.back().op, packer.sources[node.b].x);
                for (int a = 0; a < 3; ++a) centroid[a] += x[a] / molecule.size();
            }
            // A centroid on a face comes out a hair inside or outside it under different
            // operators; taken as on the face at 0 each time, the copies coincide and the
            // molecule is packed once.
            Vec shift;
            for (int a = 0; a < 3; ++a) shift[a] = -clampedFloor(centroid[a] + kPackSlack);
            for (Node& node : image) {
                Vec x = applyOp(node.op, packer.sources[node.b].x);
                for (int a = 0; a < 3; ++a) x[a] += shift[a];
                packer.add(packer.sources[node.b], node.op.r, x);
                if (packer.stopped()) return;
            }
        }
    }
}

}  // namespace

PackOutcome packCellWith(Structure& ps, PackKind kind, const std::function<void()>& between) {
    if (between) ps.growAbort = false;
    Packer packer{ps, packSources(ps), between};
    for (Source& source : packer.sources) source.id = packer.index.idOf(*source.atom);
    if (kind == PackKind::Atoms)
        packAtoms(packer);
    else
        packMolecules(packer);
    return {packer.added, packer.stop};
}

size_t packCell(Structure& ps, PackKind kind, bool* atLimit) {
    const PackOutcome outcome = packCellWith(ps, kind, {});
    if (atLimit) *atLimit = outcome.stop == PackStop::AtomLimit;
    return outcome.added;
}
