// Solvent-accessible voids on gemmi's periodic grid of the cell: the points the probe's centre
// may take, grown by the probe radius, and gemmi's flood fill to part them into voids.
#include "geometry/voids.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>

#include <gemmi/floodfill.hpp>
#include <gemmi/grid.hpp>

namespace {

struct Radius {
    const char* symbol;
    double radius;
};
// Bondi (1964), Table I, as SOLV takes them (hydrogen 1.20 Å).
constexpr Radius kRadii[] = {
    {"H", 1.20},  {"D", 1.20},  {"HE", 1.40}, {"LI", 1.82}, {"C", 1.70},  {"N", 1.55},
    {"O", 1.52},  {"F", 1.47},  {"NE", 1.54}, {"NA", 2.27}, {"MG", 1.73}, {"SI", 2.10},
    {"P", 1.80},  {"S", 1.80},  {"CL", 1.75}, {"AR", 1.88}, {"K", 2.75},  {"NI", 1.63},
    {"CU", 1.40}, {"ZN", 1.39}, {"GA", 1.87}, {"AS", 1.85}, {"SE", 1.90}, {"BR", 1.85},
    {"KR", 2.02}, {"PD", 1.63}, {"AG", 1.72}, {"CD", 1.58}, {"IN", 1.93}, {"SN", 2.17},
    {"TE", 2.06}, {"I", 1.98},  {"XE", 2.16}, {"PT", 1.72}, {"AU", 1.66}, {"HG", 1.55},
    {"TL", 1.96}, {"PB", 2.02}, {"U", 1.86},
};
constexpr double kDefaultRadius = 1.70;

bool takesSpace(const Atom& atom) {
    return !isPeak(atom) && !isCentroid(atom) && atom.grownMark != 'S' && atom.deleteMark != 'D';
}

int wrap(int i, int n) {
    i %= n;
    return i < 0 ? i + n : i;
}

}  // namespace

double voidRadius(std::string_view element) {
    std::string symbol;
    for (char c : element)
        if (c != ' ') symbol += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Radius& row : kRadii)
        if (symbol == row.symbol) return row.radius;
    return kDefaultRadius;
}

VoidSummary solventVoids(const Structure& ps, double probe, double step) {
    VoidSummary summary;
    const UnitCell& c = ps.cell;
    if (c.cellA <= 0 || c.cellB <= 0 || c.cellC <= 0 || step <= 0) return summary;
    gemmi::Grid<int8_t> grid;
    grid.set_unit_cell(c.cellA, c.cellB, c.cellC, c.cellAlpha, c.cellBeta, c.cellGamma);
    if (!(grid.unit_cell.volume > 0)) return summary;
    grid.set_size_from_spacing(step, true);
    summary.grid = {grid.nu, grid.nv, grid.nw};
    // 1 where the probe's centre may be: farther than radius + probe from every atom image
    grid.fill(1);
    for (const Atom& atom : ps.atoms) {
        if (!takesSpace(atom)) continue;
        const double reach = voidRadius(atom.element) + probe;
        for (const SymOp& op : ps.symOps) {
            const double p[3] = {atom.x, atom.y, atom.z};
            gemmi::Fractional f;
            double* out[3] = {&f.x, &f.y, &f.z};
            for (int r = 0; r < 3; ++r) {
                double v = op.t[r];
                for (int k = 0; k < 3; ++k) v += op.r[r][k] * p[k];
                *out[r] = v - std::floor(v);
            }
            grid.use_points_around<true>(f, reach, [](int8_t& point, double) { point = 0; },
                                         false);
        }
    }
    // the probe's whole sphere around every centre on the edge of the centres' region
    // (Spek 2009); the offsets of the sphere are the same at every grid point
    std::vector<std::array<int, 3>> sphere;
    const int du = int(std::ceil(probe / grid.spacing[0]));
    const int dv = int(std::ceil(probe / grid.spacing[1]));
    const int dw = int(std::ceil(probe / grid.spacing[2]));
    for (int w = -dw; w <= dw; ++w)
        for (int v = -dv; v <= dv; ++v)
            for (int u = -du; u <= du; ++u) {
                const gemmi::Position d = grid.unit_cell.orthogonalize_difference(
                    gemmi::Fractional(double(u) / grid.nu, double(v) / grid.nv,
                                      double(w) / grid.nw));
                if (d.length_sq() < probe * probe) sphere.push_back({u, v, w});
            }
    gemmi::Grid<int8_t> voids = grid;
    const auto centre = [&](int u, int v, int w) {
        return grid.data[grid.index_q(wrap(u, grid.nu), wrap(v, grid.nv), wrap(w, grid.nw))] == 1;
    };
    for (int w = 0; w < grid.nw; ++w)
        for (int v = 0; v < grid.nv; ++v)
            for (int u = 0; u < grid.nu; ++u) {
                if (!centre(u, v, w)) continue;
                if (centre(u - 1, v, w) && centre(u + 1, v, w) && centre(u, v - 1, w) &&
                    centre(u, v + 1, w) && centre(u, v, w - 1) && centre(u, v, w + 1))
                    continue;
                for (const auto& o : sphere)
                    voids.data[voids.index_q(wrap(u + o[0], grid.nu), wrap(v + o[1], grid.nv),
                                             wrap(w + o[2], grid.nw))] = 1;
            }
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
