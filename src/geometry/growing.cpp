// Growing the structure from its symmetry operators: the candidate scan and the three kinds
// of grow step.
#include "geometry/growing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "geometry/adp.h"
#include "geometry/symmetry_equivalents.h"
#include "model/connectivity.h"

namespace {

constexpr int kCellsPerOp = 27;  // 3 × 3 × 3 around the target's cell

// A grow step under way: where its scan stands and the scratch position it works on.
struct GrowScan {
    Atom* target = nullptr;
    std::array<int, 3> cell{};  // the cell the 27 are centred on
    AtomList::iterator source;
    size_t op = 0;
    int cellIndex = 0;  // next of the 27 cells, 0 when the operator is still to be applied
    Atom candidate;     // the source under the current operator; coordinates per cell
    std::array<float, 3> transformed{};
    // Fragment growth with an image index: the (source, operator, cell) triples that can
    // reach the target, in scan order, and the next one to test.
    bool indexed = false;
    std::vector<uint64_t> hits;
    size_t nextHit = 0;
    uint64_t imageInCandidate = UINT64_MAX;  // source × operator held in `candidate`
};

// Orthogonalisation as a matrix, and how far one Å can reach along each fractional axis.
struct Lattice {
    bool usable = false;  // finite and invertible; otherwise every cell is tried
    double m[3][3]{};
    double inverse[3][3]{};
    double reach[3]{};  // norm of each row of the inverse: cells per Å along that axis
    double norm = 0;    // largest entry of m, for the rounding slack
};

// Every source under every operator, brought into cell 0 as placeInCell does, hashed by
// orthogonal position (no centre) in cubes. A fragment growth never changes its sources
// (grown atoms are none), so one index serves all its scans; each scan looks up only the
// images near its target, and the exact test on each decides as in the plain scan.
struct ImageIndex {
    bool usable = false;
    std::vector<AtomList::iterator> sources;  // in list order
    size_t opCount = 0;
    struct Image {
        uint64_t key;    // source × opCount + operator
        double orth[3];  // orthogonal position in cell 0
    };
    std::vector<Image> images;
    std::vector<std::pair<uint64_t, uint32_t>> cubes;  // cube key, image; sorted
    double cube = 1;                                   // edge of a cube in Å
    double lo[3]{}, hi[3]{};                           // fractional box of the images
    float minRadius = 0, maxRadius = 0;
};

// What all the scans of one growth share: the cell and the occupancy index, built when first
// needed and again whenever re-centring or list changes out of sight made it stale.
struct GrowContext {
    Lattice lattice;
    OccupancyIndex index;
    Atom probe;  // only x, y, z used: an operator applied before the source is copied
    bool imagesTried = false;
    ImageIndex images;
};

Lattice latticeOf(const UnitCell& cell) {
    Lattice l;
    const double m[3][3] = {{cell.cellA, cell.cellB * cell.cosGamma, cell.cellC * cell.cosBeta},
                            {0, cell.cellB * cell.sinGamma, cell.cellC * cell.yFromZ},
                            {0, 0, cell.cellC * cell.zFromZ}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            l.m[r][c] = m[r][c];
            l.norm = std::max(l.norm, std::fabs(m[r][c]));
        }
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!std::isfinite(det) || det == 0) return l;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // cofactor of (c, r) over the determinant
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            l.inverse[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    }
    l.usable = std::isfinite(l.norm);
    for (int r = 0; r < 3; ++r) {
        double sum = 0;
        for (int c = 0; c < 3; ++c) sum += l.inverse[r][c] * l.inverse[r][c];
        l.reach[r] = std::sqrt(sum);
        l.usable = l.usable && std::isfinite(l.reach[r]);
    }
    return l;
}

// The cells (within the 27) whose candidate can lie within `limit` of the target, for the
// transformed fractional position t; false when there is none. A cheap over-estimate in
// double arithmetic with slack for the rounding of the exact test, which still decides.
bool reachableCells(const Structure& ps, const Lattice& l, const GrowScan& scan,
                    const std::array<float, 3>& t, double limit, std::array<int, 3>& lo,
                    std::array<int, 3>& hi) {
    for (int a = 0; a < 3; ++a) {
        lo[a] = scan.cell[a] - 1;
        hi[a] = scan.cell[a] + 1;
    }
    if (!l.usable) return true;
    const Atom& target = *scan.target;
    const double placed[3] = {static_cast<double>(t[0]) - clampedFloor(t[0]),
                              static_cast<double>(t[1]) - clampedFloor(t[1]),
                              static_cast<double>(t[2]) - clampedFloor(t[2])};
    const double uncentred[3] = {target.orthX + ps.structureCentre[0],
                                 target.orthY + ps.structureCentre[1],
                                 target.orthZ + ps.structureCentre[2]};
    double magnitude = 0, cellSpan = 0;
    for (int a = 0; a < 3; ++a) {
        magnitude += std::fabs(ps.structureCentre[a]) + std::fabs(uncentred[a]);
        cellSpan = std::max({cellSpan, std::fabs(placed[a]), std::fabs(double(scan.cell[a]))});
    }
    magnitude += 3 * l.norm * (cellSpan + 2);
    const double slack = limit * (1 + 1e-6) + 1e-4 + 1e-5 * magnitude;
    if (!std::isfinite(slack)) return true;
    for (int a = 0; a < 3; ++a) {
        // the target in fractional coordinates, relative to the candidate in its cell 0
        double w = -placed[a];
        for (int c = 0; c < 3; ++c) w += l.inverse[a][c] * uncentred[c];
        const double spread = slack * l.reach[a] + 1e-6;
        const double from = std::ceil(w - spread), to = std::floor(w + spread);
        if (!std::isfinite(from) || !std::isfinite(to)) return true;
        if (from > hi[a] || to < lo[a]) return false;
        if (from > lo[a]) lo[a] = static_cast<int>(from);
        if (to < hi[a]) hi[a] = static_cast<int>(to);
        if (lo[a] > hi[a]) return false;
    }
    return true;
}

// Images beyond this many (sources × operators) are not indexed: the plain scan runs.
constexpr size_t kMostImages = 4000000;
constexpr double kSmallestCube = 0.5;    // Å
constexpr int64_t kCubeRange = 1 << 19;  // cube coordinates of an indexable image

int64_t cubeCoordinate(double v, double cube) {
    return static_cast<int64_t>(
        std::clamp(std::floor(v / cube), double(-2 * kCubeRange), double(2 * kCubeRange)));
}

uint64_t cubeKey(int64_t a, int64_t b, int64_t c) {
    auto part = [](int64_t v) { return static_cast<uint64_t>(v + 2 * kCubeRange) & 0x1fffff; };
    return part(a) << 42 | part(b) << 21 | part(c);
}

// The sources in list order and their radii; false when a radius is not finite.
bool collectSources(Structure& ps, ImageIndex& ix) {
    for (auto it = ps.atoms.begin(); it != ps.atoms.end(); ++it) {
        if (!isGrowthSource(*it)) continue;
        const float r = it->covalentRadius;
        if (!std::isfinite(r)) return false;
        ix.minRadius = ix.sources.empty() ? r : std::min(ix.minRadius, r);
        ix.maxRadius = ix.sources.empty() ? r : std::max(ix.maxRadius, r);
        ix.sources.push_back(it);
    }
    return !ix.sources.empty() && ix.sources.size() * ix.opCount <= kMostImages;
}

// Each source under each operator, placed in cell 0. An image that is not finite can never
// qualify and is left out; one that clamping keeps far from cell 0 makes the index unusable.
bool placeImages(const Structure& ps, GrowContext& ctx) {
    ImageIndex& ix = ctx.images;
    const Lattice& l = ctx.lattice;
    ix.images.reserve(ix.sources.size() * ix.opCount);
    for (int a = 0; a < 3; ++a) ix.lo[a] = 1, ix.hi[a] = 0;
    for (size_t s = 0; s < ix.sources.size(); ++s) {
        for (size_t op = 0; op < ix.opCount; ++op) {
            Atom& probe = ctx.probe;
            probe.x = ix.sources[s]->x;
            probe.y = ix.sources[s]->y;
            probe.z = ix.sources[s]->z;
            applySymOp(ps.symOps[op], probe);
            const float t[3] = {probe.x, probe.y, probe.z};
            if (!std::isfinite(t[0]) || !std::isfinite(t[1]) || !std::isfinite(t[2])) continue;
            double placed[3];
            for (int a = 0; a < 3; ++a) {
                placed[a] = static_cast<double>(t[a]) - clampedFloor(t[a]);
                if (!(placed[a] >= -1 && placed[a] <= 2)) return false;
                ix.lo[a] = std::min(ix.lo[a], placed[a]);
                ix.hi[a] = std::max(ix.hi[a], placed[a]);
            }
            ImageIndex::Image image{s * ix.opCount + op, {0, 0, 0}};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) image.orth[r] += l.m[r][c] * placed[c];
            ix.images.push_back(image);
        }
    }
    return true;
}

void buildImageIndex(Structure& ps, GrowContext& ctx) {
    ImageIndex& ix = ctx.images;
    ix = ImageIndex{};
    ix.opCount = ps.symOps.size();
    if (!ctx.lattice.usable || ix.opCount == 0 || !collectSources(ps, ix) || !placeImages(ps, ctx))
        return;
    // wide enough for a grown target, whose radius is a source's
    const double limit = 2 * std::max(std::fabs(ix.minRadius), std::fabs(ix.maxRadius)) *
                         std::fabs(static_cast<double>(ps.bondTolerance));
    ix.cube = std::max(limit, kSmallestCube);
    if (!std::isfinite(ix.cube)) return;
    ix.cubes.reserve(ix.images.size());
    for (uint32_t n = 0; n < ix.images.size(); ++n) {
        int64_t at[3];
        for (int a = 0; a < 3; ++a) {
            at[a] = cubeCoordinate(ix.images[n].orth[a], ix.cube);
            if (std::abs(at[a]) >= kCubeRange) return;
        }
        ix.cubes.emplace_back(cubeKey(at[0], at[1], at[2]), n);
    }
    std::sort(ix.cubes.begin(), ix.cubes.end());
    ix.usable = true;
}

// The images within `reach` of q (orthogonal, cell 0), as hits of cell c.
void imagesNear(const ImageIndex& ix, const double q[3], double reach, int c,
                std::vector<uint64_t>& hits) {
    int64_t from[3], to[3];
    for (int a = 0; a < 3; ++a) {
        from[a] = std::max(cubeCoordinate(q[a] - reach, ix.cube), -kCubeRange);
        to[a] = std::min(cubeCoordinate(q[a] + reach, ix.cube), kCubeRange);
    }
    for (int64_t x = from[0]; x <= to[0]; ++x) {
        for (int64_t y = from[1]; y <= to[1]; ++y) {
            // one run of the sorted keys holds the cubes of a column
            const uint64_t last = cubeKey(x, y, to[2]);
            auto it = std::lower_bound(ix.cubes.begin(), ix.cubes.end(),
                                       std::make_pair(cubeKey(x, y, from[2]), uint32_t{0}));
            for (; it != ix.cubes.end() && it->first <= last; ++it) {
                const ImageIndex::Image& image = ix.images[it->second];
                double d2 = 0;
                for (int a = 0; a < 3; ++a) d2 += (image.orth[a] - q[a]) * (image.orth[a] - q[a]);
                if (d2 <= reach * reach) hits.push_back(image.key * kCellsPerOp + c);
            }
        }
    }
}

// The (source, operator, cell) triples of the scan whose candidate can pass the distance
// test, in scan order: an over-estimate with slack for rounding and for re-centring while
// the scan is under way. False when the index cannot answer; the plain scan runs then.
bool collectHits(const Structure& ps, const GrowContext& ctx, GrowScan& scan) {
    const ImageIndex& ix = ctx.images;
    const Lattice& l = ctx.lattice;
    const Atom& target = *scan.target;
    const double rt = target.covalentRadius, tol = ps.bondTolerance;
    const double limit =
        std::max(std::fabs((ix.minRadius + rt) * tol), std::fabs((ix.maxRadius + rt) * tol));
    const double u[3] = {target.orthX + ps.structureCentre[0], target.orthY + ps.structureCentre[1],
                         target.orthZ + ps.structureCentre[2]};
    double magnitude = 0, cellSpan = 0;
    for (int a = 0; a < 3; ++a) {
        magnitude += std::fabs(ps.structureCentre[a]) + std::fabs(u[a]);
        cellSpan = std::max(cellSpan, std::fabs(double(scan.cell[a])));
    }
    magnitude += 3 * l.norm * (cellSpan + 3);
    const double reach = limit * (1 + 1e-6) + 1e-4 + 1e-5 * magnitude;
    if (!std::isfinite(reach) || reach > 8 * ix.cube) return false;
    double w[3];
    for (int a = 0; a < 3; ++a) {
        w[a] = 0;
        for (int c = 0; c < 3; ++c) w[a] += l.inverse[a][c] * u[c];
    }
    scan.hits.clear();
    for (int c = 0; c < kCellsPerOp; ++c) {
        const int cell[3] = {scan.cell[0] - 1 + c / 9, scan.cell[1] - 1 + c / 3 % 3,
                             scan.cell[2] - 1 + c % 3};
        bool near = true;
        for (int a = 0; a < 3; ++a) {
            const double spread = reach * l.reach[a] + 1e-6, v = w[a] - cell[a];
            near = near && v >= ix.lo[a] - spread && v <= ix.hi[a] + spread;
        }
        if (!near) continue;
        double q[3];  // the target seen from cell 0
        for (int a = 0; a < 3; ++a) {
            q[a] = u[a];
            for (int b = 0; b < 3; ++b) q[a] -= l.m[a][b] * cell[b];
        }
        imagesNear(ix, q, reach, c, scan.hits);
    }
    std::sort(scan.hits.begin(), scan.hits.end());
    return true;
}

int16_t toCellIndex(int value) {
    return static_cast<int16_t>(std::clamp<int>(value, std::numeric_limits<int16_t>::min(),
                                                std::numeric_limits<int16_t>::max()));
}

GrowScan startScan(Structure& ps, GrowKind kind, Atom& target) {
    GrowScan scan;
    scan.target = &target;
    scan.cell = {clampedFloor(target.x), clampedFloor(target.y), clampedFloor(target.z)};
    if (kind == GrowKind::Fragment) {
        GrowOrigin& origin = ps.growOrigin;
        if (!origin.taken) {
            origin = {toCellIndex(scan.cell[0]), toCellIndex(scan.cell[1]),
                      toCellIndex(scan.cell[2]), true};
        }
        const int from[3] = {origin.i, origin.j, origin.k};
        // Pulled back to the origin itself, not to the nearest allowed cell: this is what
        // stops an endless chain or network within two cells of the start.
        for (int axis = 0; axis < 3; ++axis) {
            if (scan.cell[axis] < from[axis] - ps.growRange ||
                scan.cell[axis] > from[axis] + ps.growRange)
                scan.cell[axis] = from[axis];
        }
    }
    scan.source = ps.atoms.begin();
    return scan;
}

// The copy of the structure that the operation making `grown` from its stored atom makes
// also holds `candidate`, made from `source`: the same operation and lattice translation.
bool sameCopy(const Structure& ps, const Atom& grown, const Atom& candidate, const Atom& source) {
    const Atom* stored = nullptr;
    for (const Atom& atom : ps.atoms)
        if (atom.grownMark != 'S' && atom.label == grown.label && atom.residue == grown.residue &&
            atom.part == grown.part) {
            stored = &atom;
            break;
        }
    if (!stored) return false;
    auto offset = [](const Atom& image, const Atom& original, const SymOp& op) {
        Atom probe;
        probe.x = original.x;
        probe.y = original.y;
        probe.z = original.z;
        applySymOp(op, probe);
        return std::array<double, 3>{double(image.x) - probe.x, double(image.y) - probe.y,
                                     double(image.z) - probe.z};
    };
    constexpr double kSlack = 1e-3;
    for (const SymOp& op : ps.symOps) {
        const std::array<double, 3> shift = offset(grown, *stored, op);
        const std::array<double, 3> other = offset(candidate, source, op);
        bool same = true;
        for (int a = 0; a < 3; ++a)
            same = same && std::fabs(shift[a] - std::round(shift[a])) < kSlack &&
                   std::fabs(other[a] - shift[a]) < kSlack;
        if (same) return true;
    }
    return false;
}

// mayBond for a candidate, an image of `source`, and the target: a stored target's copy is
// the asymmetric unit, of which no candidate (an image) is part.
bool mayBondToTarget(const Structure& ps, const Atom& candidate, const Atom& source,
                     const Atom& target) {
    bool image = true;
    if (candidate.part < 0 && candidate.part == target.part && target.grownMark == 'S')
        image = !sameCopy(ps, target, candidate, source);
    return mayBond(ps.bondInstructions, candidate, target, image);
}

bool qualifies(const Structure& ps, GrowContext& ctx, const Atom& candidate, const Atom& source,
               const Atom& target) {
    // Inclusive, unlike the bond test of the connectivity; the cheap test goes first.
    if (!(atomDistance(candidate, target) <= bondLimit(candidate, target, ps.bondTolerance)))
        return false;
    if (!mayBondToTarget(ps, candidate, source, target)) return false;
    if (!occupancyIndexCurrent(ps, ctx.index)) buildOccupancyIndex(ps, ctx.index);
    return !positionOccupied(ps, ctx.index, candidate);
}

// Moves the scan on to its next qualifying candidate, left in scan.candidate with
// scan.source at its source. The list may have grown (or a source moved) since the last
// call; the scan meets the changes where a loop over the live list would. Cells that cannot
// reach the target are passed over: they would fail the distance test, which has no effects.
bool nextIndexedCandidate(const Structure& ps, GrowContext& ctx, GrowScan& scan) {
    const ImageIndex& ix = ctx.images;
    while (scan.nextHit < scan.hits.size()) {
        const uint64_t hit = scan.hits[scan.nextHit++];
        const uint64_t image = hit / kCellsPerOp;
        const int c = static_cast<int>(hit % kCellsPerOp);
        scan.source = ix.sources[image / ix.opCount];
        scan.op = image % ix.opCount;
        if (scan.imageInCandidate != image) {
            copyAtom(*scan.source, scan.candidate);
            scan.candidate.bondList.clear();
            applySymOp(ps.symOps[scan.op], scan.candidate);
            scan.transformed = {scan.candidate.x, scan.candidate.y, scan.candidate.z};
            scan.imageInCandidate = image;
        }
        Atom& a = scan.candidate;
        a.x = scan.transformed[0];
        a.y = scan.transformed[1];
        a.z = scan.transformed[2];
        placeInCell(a, scan.cell[0] - 1 + c / 9, scan.cell[1] - 1 + c / 3 % 3,
                    scan.cell[2] - 1 + c % 3);
        toViewFrame(ps, a);
        if (qualifies(ps, ctx, a, *scan.source, *scan.target)) return true;
    }
    return false;
}

bool nextCandidate(const Structure& ps, GrowContext& ctx, GrowScan& scan) {
    if (scan.indexed) return nextIndexedCandidate(ps, ctx, scan);
    const size_t opCount = ps.symOps.size();
    std::array<int, 3> lo{}, hi{};
    while (scan.source != ps.atoms.end()) {
        const Atom& source = *scan.source;
        if (scan.op >= opCount || !isGrowthSource(source)) {
            ++scan.source;
            scan.op = 0;
            scan.cellIndex = 0;
            continue;
        }
        const double limit = bondLimit(source, *scan.target, ps.bondTolerance);
        if (scan.cellIndex == 0) {
            // Applied anew for each operator, so an attached source is taken from where the
            // previous operator left it.
            Atom& probe = ctx.probe;
            probe.x = source.x;
            probe.y = source.y;
            probe.z = source.z;
            applySymOp(ps.symOps[scan.op], probe);
            if (!reachableCells(ps, ctx.lattice, scan, {probe.x, probe.y, probe.z}, limit, lo,
                                hi)) {
                ++scan.op;
                continue;
            }
            copyAtom(source, scan.candidate);
            scan.candidate.bondList.clear();  // scratch: no bonds needed, none to copy back
            applySymOp(ps.symOps[scan.op], scan.candidate);
            scan.transformed = {scan.candidate.x, scan.candidate.y, scan.candidate.z};
        } else if (!reachableCells(ps, ctx.lattice, scan, scan.transformed, limit, lo, hi)) {
            // the target or the frame changed while this operator's cells were under way
            scan.cellIndex = kCellsPerOp;
        }
        while (scan.cellIndex < kCellsPerOp) {
            const int c = scan.cellIndex++;
            const int i = scan.cell[0] - 1 + c / 9, j = scan.cell[1] - 1 + c / 3 % 3,
                      k = scan.cell[2] - 1 + c % 3;
            if (i < lo[0] || i > hi[0] || j < lo[1] || j > hi[1] || k < lo[2] || k > hi[2])
                continue;
            Atom& a = scan.candidate;
            a.x = scan.transformed[0];
            a.y = scan.transformed[1];
            a.z = scan.transformed[2];
            placeInCell(a, i, j, k);
            toViewFrame(ps, a);
            if (qualifies(ps, ctx, a, *scan.source, *scan.target)) return true;
        }
        scan.cellIndex = 0;
        ++scan.op;
    }
    return false;
}

Atom& insertGrownAtom(Structure& ps, const GrowScan& scan) {
    Atom grown;
    copyAtom(scan.candidate, grown);
    grown.bondList.clear();
    grown.grownMark = 'S';
    grown.sourceLine = -1;  // made by the program, not read from a line of the file
    // the image's ellipsoid turns with it
    std::array<std::array<int, 3>, 3> rotation{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rotation[i][j] = ps.symOps[scan.op].r[i][j];
    rotateAdp(ps.cell, rotation, grown);
    Atom& inserted = *ps.atoms.insert(std::next(scan.source), std::move(grown));
    ++ps.atomCount;
    return inserted;
}

}  // namespace

bool isGrowthSource(const Atom& atom) {
    return !isPeak(atom) && atom.grownMark != 'S';
}

namespace {

using TargetSet = std::unordered_set<const Atom*>;

// One growth with the context it shares; every atom that becomes a target goes into
// `targets` when given.
GrowStop runGrowth(Structure& ps, GrowKind kind, Atom& target, const GrowHooks& hooks,
                   GrowContext& ctx, TargetSet* targets) {
    // The step's first moves: look at the keys, give up when stopped, else start the scan.
    std::vector<GrowScan> stack;
    auto enter = [&](Atom& t) {
        if (hooks.beginStep) hooks.beginStep();
        if (ps.growAbort) return false;
        if (targets) targets->insert(&t);
        stack.push_back(startScan(ps, kind, t));
        if (kind == GrowKind::Fragment) {
            if (!ctx.imagesTried) buildImageIndex(ps, ctx);
            ctx.imagesTried = true;
            GrowScan& scan = stack.back();
            scan.indexed = ctx.images.usable && collectHits(ps, ctx, scan);
        }
        return true;
    };
    if (!enter(target)) return GrowStop::Aborted;

    while (!stack.empty()) {
        GrowScan& scan = stack.back();
        if (!nextCandidate(ps, ctx, scan)) {
            Atom& done = *scan.target;
            stack.pop_back();
            if (!stack.empty() && hooks.fragmentStepDone) hooks.fragmentStepDone(done);
            continue;
        }
        if (kind == GrowKind::Attach) {
            // Only the coordinates differ; the bonds stay those of the last rebuild.
            Atom& source = *scan.source;
            std::vector<Atom*> bonds = std::move(source.bondList);
            copyAtom(scan.candidate, source);
            source.bondList = std::move(bonds);
            occupancyIndexMove(ctx.index, source);
            if (hooks.atomPlaced) hooks.atomPlaced(source);
            continue;
        }
        if (ps.atoms.size() >= kGrowAtomLimit) return GrowStop::AtomLimit;
        Atom& grown = insertGrownAtom(ps, scan);  // `scan` may move from here on
        occupancyIndexInsert(ctx.index, grown);
        if (hooks.atomPlaced) hooks.atomPlaced(grown);
        // Depth first: the new atom's scan runs to its end before this one goes on.
        if (kind == GrowKind::Fragment && !enter(grown)) return GrowStop::Aborted;
    }
    return GrowStop::Done;
}

bool inMolecule(const Atom& atom) {
    return !isPeak(atom) && !isCentroid(atom) && atom.deleteMark == ' ';
}

int32_t cellCoordinate(double v) {
    if (!(v == v)) return 0;
    return static_cast<int32_t>(std::clamp(std::floor(v), -1.0e6, 1.0e6));
}

double largestLimit(const Structure& ps) {
    double radius = 0;
    for (const Atom& atom : ps.atoms)
        if (std::isfinite(atom.covalentRadius))
            radius = std::max<double>(radius, atom.covalentRadius);
    const double limit = 2 * radius * std::fabs(ps.bondTolerance);
    return std::isfinite(limit) && limit > 0.01 ? limit : 0.01;
}

bool inContact(const Structure& ps, const Atom& a, const Atom& b) {
    return atomDistance(a, b) < bondLimit(a, b, ps.bondTolerance) &&
           mayBondInList(ps.bondInstructions, a, b);
}

}  // namespace

uint64_t ContactCells::key(const Atom& a, int di, int dj, int dk) const {
    auto part = [](int32_t v) { return static_cast<uint64_t>(v + (1 << 20)) & 0x1fffff; };
    return part(cellCoordinate(a.orthX / size) + di) << 42 |
           part(cellCoordinate(a.orthY / size) + dj) << 21 |
           part(cellCoordinate(a.orthZ / size) + dk);
}

template <class Visit>
void ContactCells::forNeighbours(const Atom& a, Visit&& visit) const {
    for (int di = -1; di <= 1; ++di)
        for (int dj = -1; dj <= 1; ++dj)
            for (int dk = -1; dk <= 1; ++dk) {
                auto found = cells.find(key(a, di, dj, dk));
                if (found == cells.end()) continue;
                for (Atom* b : found->second) visit(*b);
            }
}

GrowStop growFrom(Structure& ps, GrowKind kind, Atom& target, const GrowHooks& hooks) {
    GrowContext ctx;
    ctx.lattice = latticeOf(ps.cell);
    return runGrowth(ps, kind, target, hooks, ctx, nullptr);
}

std::vector<Atom*> moleculeOf(Structure& ps, Atom& from) {
    ContactCells grid;
    grid.size = largestLimit(ps);
    for (Atom& atom : ps.atoms)
        if (inMolecule(atom)) grid.insert(atom);
    std::unordered_set<const Atom*> reached{&from};
    std::vector<Atom*> pending{&from};
    while (!pending.empty()) {
        Atom& a = *pending.back();
        pending.pop_back();
        grid.forNeighbours(a, [&](Atom& b) {
            if (&b != &a && !reached.count(&b) && inContact(ps, a, b)) {
                reached.insert(&b);
                pending.push_back(&b);
            }
        });
    }
    std::vector<Atom*> members;
    for (Atom& atom : ps.atoms)
        if (reached.count(&atom)) members.push_back(&atom);
    return members;
}

GrowStop growMolecule(Structure& ps, Atom& target, const GrowHooks& hooks) {
    GrowContext ctx;
    ctx.lattice = latticeOf(ps.cell);
    TargetSet targets;
    GrowStop stop = runGrowth(ps, GrowKind::Fragment, target, hooks, ctx, &targets);
    // What the depth-first scan leaves out: images that bond only to atoms that were there
    // before (they are never targets of it). Each round grows from the molecule's atoms that
    // have not been targets, until none is left.
    while (stop == GrowStop::Done) {
        std::vector<Atom*> untried;
        for (Atom* atom : moleculeOf(ps, target))
            if (!targets.count(atom)) untried.push_back(atom);
        if (untried.empty()) break;
        for (Atom* atom : untried) {
            if (targets.count(atom)) continue;
            stop = runGrowth(ps, GrowKind::Fragment, *atom, hooks, ctx, &targets);
            if (stop != GrowStop::Done) break;
        }
    }
    return stop;
}

GrowthBonds::GrowthBonds(Structure& ps) : ps_(ps) {
    rebuild();
}

void GrowthBonds::rebuild() {
    centre_ = ps_.structureCentre;
    grid_ = ContactCells{};
    grid_.size = largestLimit(ps_);
    for (Atom& atom : ps_.atoms)
        if (atom.deleteMark == ' ' && !isCentroid(atom)) grid_.insert(atom);
}

void GrowthBonds::add(Atom& grown) {
    const bool rebuilt = centre_ != ps_.structureCentre;
    if (rebuilt) rebuild();  // takes in `grown` too
    grown.bonded = 0;        // the copy came with its source's counts
    grown.nonPeakBonds = 0;
    grid_.forNeighbours(grown, [&](Atom& b) {
        if (&b == &grown || !inContact(ps_, grown, b)) return;
        grown.bondList.insert(grown.bondList.begin(), &b);
        grown.bonded = b.bonded = 1;
        if (!isPeak(b)) ++grown.nonPeakBonds;
        if (!isPeak(grown)) ++b.nonPeakBonds;
    });
    if (!rebuilt) grid_.insert(grown);
}
