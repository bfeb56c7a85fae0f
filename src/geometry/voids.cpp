// Solvent-accessible voids on gemmi's periodic grid of the cell: the points the probe's centre
// may take, grown by the probe radius, and gemmi's flood fill to part them into voids. The
// spheres are laid row by row here (gemmi's use_points_around tests every point of a box).
#include "geometry/voids.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gemmi/floodfill.hpp>
#include <gemmi/grid.hpp>

#include "base/parallel_parts.h"
#include "geometry/interactions.h"

namespace {

constexpr double kDefaultRadius = 1.70;  // carbon's
constexpr double kHydrogenRadius = 1.20;
constexpr size_t kPlanesPerPart = 16;  // planes of w a thread takes at the least

bool takesSpace(const Atom& atom) {
    return !isPeak(atom) && !isCentroid(atom) && atom.grownMark != 'S' && atom.deleteMark != 'D';
}

int wrap(int i, int n) {
    i %= n;
    return i < 0 ? i + n : i;
}

}  // namespace

double voidRadius(std::string_view element) {
    // Bondi's table as the contacts take it, but for hydrogen, which SOLV gives Bondi's 1.20 Å
    const bool hydrogen = element.size() >= 1 && (element[0] == 'H' || element[0] == 'D') &&
                          (element.size() == 1 || element[1] == ' ');
    if (hydrogen) return kHydrogenRadius;
    const double radius = vanDerWaalsRadius(element);
    return radius > 0 ? radius : kDefaultRadius;
}

namespace {

// The Cartesian frame of orthogonalise (a along x, b in the xy plane): upper triangular.
struct Frame {
    double m00, m01, m02, m11, m12, m22;
};

Frame frameOf(const UnitCell& c) {
    return {c.cellA,
            c.cellB * c.cosGamma,
            c.cellC * c.cosBeta,
            c.cellB * c.sinGamma,
            c.cellC * c.yFromZ,
            c.cellC * c.zFromZ};
}

// A sphere laid on the grid row by row: each row (v, w) is the run of u whose points lie within
// the radius, found from the quadratic in u, so that a row is one fill and not a test a point.
class SphereRows {
public:
    SphereRows(gemmi::Grid<int8_t>& grid, const Frame& frame) : grid_(grid), f_(frame) {
        for (int axis = 0; axis < 3; ++axis) {
            const int n = axis == 0 ? grid.nu : axis == 1 ? grid.nv : grid.nw;
            step_[axis] = 1.0 / n;
        }
    }
    // Sets to `value` every point within `radius` of the fractional point p (any cell), on
    // the planes w in [wFrom, wTo) only, so that threads with planes of their own never meet.
    void fill(const double p[3], double radius, int8_t value, int wFrom, int wTo) {
        const int nu = grid_.nu, nv = grid_.nv, nw = grid_.nw;
        const double r2 = radius * radius;
        const int dw = int(std::ceil(radius / (f_.m22 * step_[2]))) + 1;
        const double wc = p[2] * nw;
        for (int w = int(std::floor(wc)) - dw; w <= int(std::ceil(wc)) + dw; ++w) {
            const int plane = wrap(w, nw);
            if (plane < wFrom || plane >= wTo) continue;
            const double dz = w * step_[2] - p[2];
            const double z = f_.m22 * dz;
            const double restW = r2 - z * z;
            if (restW < 0) continue;
            // y = m11 dy + m12 dz within +-sqrt(restW)
            const double yReach = std::sqrt(restW);
            const double dyLo = (-yReach - f_.m12 * dz) / f_.m11;
            const double dyHi = (yReach - f_.m12 * dz) / f_.m11;
            const int vLo = int(std::ceil((p[1] + dyLo) * nv));
            const int vHi = int(std::floor((p[1] + dyHi) * nv));
            const size_t wIndex = size_t(plane) * nv;
            for (int v = vLo; v <= vHi; ++v) {
                const double dy = v * step_[1] - p[1];
                const double y = f_.m11 * dy + f_.m12 * dz;
                const double rest = restW - y * y;
                if (rest < 0) continue;
                const double xReach = std::sqrt(rest);
                const double shift = f_.m01 * dy + f_.m02 * dz;  // x = m00 dx + shift
                const int uLo = int(std::ceil((p[0] + (-xReach - shift) / f_.m00) * nu));
                const int uHi = int(std::floor((p[0] + (xReach - shift) / f_.m00) * nu));
                if (uHi < uLo) continue;
                int8_t* row = grid_.data.data() + (wIndex + size_t(wrap(v, nv))) * nu;
                if (uHi - uLo + 1 >= nu) {
                    std::fill(row, row + nu, value);
                    continue;
                }
                const int from = wrap(uLo, nu), length = uHi - uLo + 1;
                const int first = std::min(length, nu - from);
                std::fill(row + from, row + from + first, value);
                std::fill(row, row + (length - first), value);
            }
        }
    }

private:
    gemmi::Grid<int8_t>& grid_;
    Frame f_;
    double step_[3]{};
};

}  // namespace

VoidSummary solventVoids(const Structure& ps, double probe, double step) {
    VoidSummary summary;
    const UnitCell& c = ps.cell;
    if (c.cellA <= 0 || c.cellB <= 0 || c.cellC <= 0 || step <= 0) return summary;
    const Frame frame = frameOf(c);
    if (!(frame.m00 > 0 && frame.m11 > 0 && frame.m22 > 0)) return summary;
    gemmi::Grid<int8_t> grid;
    grid.set_unit_cell(c.cellA, c.cellB, c.cellC, c.cellAlpha, c.cellBeta, c.cellGamma);
    if (!(grid.unit_cell.volume > 0)) return summary;
    step = std::max(step, std::cbrt(grid.unit_cell.volume / kMostVoidGridPoints));
    summary.step = step;
    grid.set_size_from_spacing(step, true);
    summary.grid = {grid.nu, grid.nv, grid.nw};
    // 1 where the probe's centre may be: farther than radius + probe from every atom image
    grid.fill(1);
    struct Sphere {
        double p[3];
        double reach;
    };
    std::vector<Sphere> spheres;
    for (const Atom& atom : ps.atoms) {
        if (!takesSpace(atom)) continue;
        const double reach = voidRadius(atom.element) + probe;
        const double p[3] = {atom.x, atom.y, atom.z};
        for (const SymOp& op : ps.symOps) {
            Sphere sphere{{}, reach};
            for (int r = 0; r < 3; ++r) {
                double v = op.t[r];
                for (int k = 0; k < 3; ++k) v += op.r[r][k] * p[k];
                sphere.p[r] = v - std::floor(v);
            }
            spheres.push_back(sphere);
        }
    }
    // each thread its own planes of w, every sphere laid where it reaches them
    const int nu = grid.nu, nv = grid.nv, nw = grid.nw;
    const unsigned parts = partCount(size_t(nw), kPlanesPerPart);
    const auto planes = [nw, parts](unsigned part, int& from, int& to) {
        from = int(int64_t(nw) * part / parts);
        to = int(int64_t(nw) * (part + 1) / parts);
    };
    runParts(parts, [&](unsigned part) {
        int from = 0, to = 0;
        planes(part, from, to);
        SphereRows centres(grid, frame);
        for (const Sphere& sphere : spheres) centres.fill(sphere.p, sphere.reach, 0, from, to);
    });
    // the probe's whole sphere around every centre on the edge of the centres' region
    // (Spek 2009); a centre inside it adds nothing its neighbours do not
    gemmi::Grid<int8_t> voids = grid;
    const auto centre = [&](int u, int v, int w) {
        return grid.data[grid.index_q(wrap(u, nu), wrap(v, nv), wrap(w, nw))] == 1;
    };
    // the edge points of each plane, found on the threads
    std::vector<std::vector<std::array<int, 2>>> edges(static_cast<size_t>(nw));
    runParts(parts, [&](unsigned part) {
        int from = 0, to = 0;
        planes(part, from, to);
        for (int w = from; w < to; ++w)
            for (int v = 0; v < nv; ++v)
                for (int u = 0; u < nu; ++u) {
                    if (grid.data[grid.index_q(u, v, w)] != 1) continue;
                    if (centre(u - 1, v, w) && centre(u + 1, v, w) && centre(u, v - 1, w) &&
                        centre(u, v + 1, w) && centre(u, v, w - 1) && centre(u, v, w + 1))
                        continue;
                    edges[size_t(w)].push_back({u, v});
                }
    });
    // a probe around an edge point reaches this many planes either way
    const int reachPlanes = int(std::ceil(probe / (frame.m22 / nw))) + 1;
    runParts(parts, [&](unsigned part) {
        int from = 0, to = 0;
        planes(part, from, to);
        SphereRows probes(voids, frame);
        const int first = from - reachPlanes, last = to + reachPlanes;
        // every plane once, even when the reach wraps round the whole cell
        const int count = std::min(last - first, nw);
        for (int k = 0; k < count; ++k) {
            const int w = wrap(first + k, nw);
            for (const auto& [u, v] : edges[size_t(w)]) {
                const double p[3] = {double(u) / nu, double(v) / nv, double(w) / nw};
                probes.fill(p, probe, 1, from, to);
            }
        }
    });
    const double pointVolume = grid.unit_cell.volume / double(voids.data.size());
    gemmi::FloodFill<int8_t, 1> fill{voids};
    fill.for_each_islands([&](const gemmi::FloodFill<int8_t, 1>::Result& island) {
        summary.volumes.push_back(double(island.point_count()) * pointVolume);
    });
    std::sort(summary.volumes.rbegin(), summary.volumes.rend());
    summary.count = int(summary.volumes.size());
    for (double v : summary.volumes) summary.total += v;
    summary.largest = summary.volumes.empty() ? 0 : summary.volumes.front();
    summary.percentOfCell = 100.0 * summary.total / grid.unit_cell.volume;
    return summary;
}
