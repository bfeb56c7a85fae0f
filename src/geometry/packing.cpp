// Packing the unit cell with symmetry images of atoms or of whole molecules.
#include "geometry/packing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <unordered_map>
#include <vector>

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
    explicit PointGrid(double size) : size_(size > 0 && std::isfinite(size) ? size : 1) {}
    void insert(const Vec& p, Value v) { cells_[key(p, 0, 0, 0)].push_back({p, v}); }
    template <class Visit>
    void near(const Vec& p, Visit&& visit) const {
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                for (int k = -1; k <= 1; ++k) {
                    auto found = cells_.find(key(p, i, j, k));
                    if (found == cells_.end()) continue;
                    for (const auto& [q, v] : found->second) visit(q, v);
                }
    }

private:
    double size_;
    std::unordered_map<uint64_t, std::vector<std::pair<Vec, Value>>> cells_;
    uint64_t key(const Vec& p, int i, int j, int k) const {
        auto part = [&](double v, int d) {
            const double c = std::isfinite(v) ? std::clamp(std::floor(v / size_), -1e6, 1e6) : 0;
            return static_cast<uint64_t>(static_cast<int64_t>(c) + d + (1 << 20)) & 0x1fffff;
        };
        return part(p[0], i) << 42 | part(p[1], j) << 21 | part(p[2], k);
    }
};

struct Source {
    AtomList::iterator atom;
    AtomList::iterator after;  // where its next image goes
    Vec x;
};

// Adds images as grown atoms unless the place is taken.
struct Packer {
    Structure& ps;
    std::vector<Source> sources;
    OccupancyIndex index;
    size_t added = 0;
    bool full = false;

    void add(Source& source, const IntMatrix& rotation, const Vec& x) {
        if (ps.atoms.size() >= kGrowAtomLimit) {
            full = true;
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
        if (!occupancyIndexCurrent(ps, index)) buildOccupancyIndex(ps, index);
        if (sameAtomAt(ps, index, image)) return;
        source.after = ps.atoms.insert(std::next(source.after), std::move(image));
        ++ps.atomCount;
        occupancyIndexInsert(index, *source.after);
        ++added;
    }
};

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
                        if (packer.full) return;
                    }
        }
    }
}

// A contact of a source: the image op(source b) + shift lies within the bond limit.
struct ContactImage {
    uint32_t b;
    Op op;
};

double packLimit(const Structure& ps, const Atom& a, const Atom& b) {
    return bondLimit(a, b, ps.bondTolerance);
}

bool isIdentity(const Op& op) {
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(op.t[i]) > 1e-6) return false;
        for (int j = 0; j < 3; ++j)
            if (op.r[i][j] != (i == j ? 1 : 0)) return false;
    }
    return true;
}

// Every source's contacts with the images of every source, found on a grid of the images
// reduced into the cell and looked up under the few lattice shifts that can reach them.
std::vector<std::vector<ContactImage>> contactTable(const Structure& ps,
                                                    const std::vector<Source>& sources,
                                                    const Frame& frame) {
    double radius = 0;
    for (const Source& s : sources)
        if (std::isfinite(s.atom->covalentRadius))
            radius = std::max<double>(radius, s.atom->covalentRadius);
    const double maxLimit = std::max(2 * radius * std::fabs(ps.bondTolerance), 0.01);
    struct Image {
        uint32_t b, op;
        Vec shift;  // floor taken off the image
    };
    PointGrid<Image> grid(maxLimit);
    for (uint32_t b = 0; b < sources.size(); ++b)
        for (uint32_t o = 0; o < ps.symOps.size(); ++o) {
            const Vec r = applyOp(fromSymOp(ps.symOps[o]), sources[b].x);
            const Vec f{std::floor(r[0]), std::floor(r[1]), std::floor(r[2])};
            grid.insert(frame.cartesian({r[0] - f[0], r[1] - f[1], r[2] - f[2]}),
                        {b, o, {-f[0], -f[1], -f[2]}});
        }
    int reach[3];
    for (int a = 0; a < 3; ++a)
        reach[a] = 1 + static_cast<int>(std::min(8.0, std::floor(maxLimit * frame.reach[a])));
    std::vector<std::vector<ContactImage>> table(sources.size());
    for (uint32_t a = 0; a < sources.size(); ++a) {
        const Vec& s = sources[a].x;
        const Vec g{std::floor(s[0]), std::floor(s[1]), std::floor(s[2])};
        for (int i = -reach[0]; i <= reach[0]; ++i)
            for (int j = -reach[1]; j <= reach[1]; ++j)
                for (int k = -reach[2]; k <= reach[2]; ++k) {
                    const Vec m{double(i), double(j), double(k)};
                    const Vec query = frame.cartesian(
                        {s[0] - g[0] - m[0], s[1] - g[1] - m[1], s[2] - g[2] - m[2]});
                    grid.near(query, [&](const Vec& q, const Image& image) {
                        const double d = distance(q, query);
                        // a distance under 0.1 Å is the atom's own site
                        if (d < 0.1 ||
                            !(d < packLimit(ps, *sources[a].atom, *sources[image.b].atom)))
                            return;
                        Op op = fromSymOp(ps.symOps[image.op]);
                        for (int n = 0; n < 3; ++n) op.t[n] += image.shift[n] + m[n] + g[n];
                        // the image is of a's own copy only under the identity
                        if (!mayBond(ps.bondInstructions, *sources[a].atom, *sources[image.b].atom,
                                     !isIdentity(op)))
                            return;
                        table[a].push_back({image.b, op});
                    });
                }
    }
    return table;
}

// The nodes of one molecule: a source and the operation that places its image.
struct Node {
    uint32_t b;
    Op op;
};

bool withinWindow(const Vec& x, const Vec& start, int range) {
    for (int a = 0; a < 3; ++a)
        if (std::fabs(std::floor(x[a]) - std::floor(start[a])) > range) return false;
    return true;
}

std::vector<Node> moleculeFrom(const Structure& ps, const std::vector<Source>& sources,
                               const std::vector<std::vector<ContactImage>>& contacts,
                               const Frame& frame, uint32_t first) {
    std::vector<Node> nodes{{first, Op{}}};
    // by source: a disorder partner on the same site is another atom of the molecule
    PointGrid<uint32_t> placed(0.1);
    placed.insert(frame.cartesian(sources[first].x), first);
    for (size_t n = 0; n < nodes.size() && nodes.size() < kGrowAtomLimit; ++n) {
        const Node node = nodes[n];
        for (const ContactImage& c : contacts[node.b]) {
            const Op op = compose(node.op, c.op);
            const Vec x = applyOp(op, sources[c.b].x);
            if (!withinWindow(x, sources[first].x, ps.growRange)) continue;
            const Vec p = frame.cartesian(x);
            bool taken = false;
            placed.near(p, [&](const Vec& q, uint32_t b) {
                taken = taken || (b == c.b && distance(p, q) < 0.1);
            });
            if (taken) continue;
            placed.insert(p, c.b);
            nodes.push_back({c.b, op});
        }
    }
    return nodes;
}

void packMolecules(Packer& packer) {
    const Structure& ps = packer.ps;
    const Frame frame(ps.cell);
    const auto contacts = contactTable(ps, packer.sources, frame);
    std::vector<char> assigned(packer.sources.size(), 0);
    for (uint32_t first = 0; first < packer.sources.size(); ++first) {
        if (assigned[first]) continue;
        const std::vector<Node> molecule = moleculeFrom(ps, packer.sources, contacts, frame, first);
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
                if (packer.full) return;
            }
        }
    }
}

}  // namespace

size_t packCell(Structure& ps, PackKind kind, bool* atLimit) {
    Packer packer{ps, packSources(ps), {}, 0, false};
    if (kind == PackKind::Atoms)
        packAtoms(packer);
    else
        packMolecules(packer);
    if (atLimit) *atLimit = packer.full;
    return packer.added;
}
