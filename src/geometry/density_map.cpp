// Fourier maps and their peaks; see density_map.h.
#include "geometry/density_map.h"

// pocketfft otherwise asks aligned_alloc for sizes that are not multiples of the alignment,
// which C11 leaves undefined (and the address sanitizer refuses); plain malloc instead
#define POCKETFFT_NO_VECTORS
#include <gemmi/blob.hpp>
#include <gemmi/fourier.hpp>
#include <gemmi/grid.hpp>
#include <gemmi/symmetry.hpp>
#include <gemmi/unitcell.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

const char* mapKindName(MapKind kind) {
    switch (kind) {
        case MapKind::FoFc:
            return "fo-fc";
        case MapKind::TwoFoFc:
            return "2fo-fc";
        case MapKind::Fo:
            return "fo";
    }
    return "fo-fc";
}

bool parseMapKind(const std::string& name, MapKind& kind) {
    for (MapKind k : {MapKind::FoFc, MapKind::TwoFoFc, MapKind::Fo})
        if (name == mapKindName(k)) {
            kind = k;
            return true;
        }
    return false;
}

namespace {

int fftSize(double wanted) {
    int n = std::max(2, static_cast<int>(std::ceil(wanted)));
    if (n % 2) ++n;
    while (!gemmi::has_small_factorization(n)) n += 2;
    return n;
}

gemmi::UnitCell plainCell(const std::array<double, 6>& c) {
    return gemmi::UnitCell(c[0], c[1], c[2], c[3], c[4], c[5]);
}

}  // namespace

DensityMap computeDensityMap(const ScatteringModel& model, const MergedData& data, double scale,
                             MapKind kind, bool filePhases, double spacing) {
    DensityMap map;
    map.kind = kind;
    map.cell = model.cell;
    map.filePhases = filePhases;
    int most[3] = {0, 0, 0};
    for (const MergedReflection& m : data.reflections)
        for (const SymOp& op : model.symOps) {
            const int h[3] = {m.h, m.k, m.l};
            for (int j = 0; j < 3; ++j) {
                int e = 0;
                for (int i = 0; i < 3; ++i) e += h[i] * op.r[i][j];
                most[j] = std::max(most[j], std::abs(e));
            }
        }
    gemmi::FPhiGrid<float> grid;
    grid.unit_cell = plainCell(model.cell);
    grid.spacegroup = &gemmi::get_spacegroup_p1();
    grid.axis_order = gemmi::AxisOrder::XYZ;
    grid.half_l = false;
    const int n[3] = {fftSize(std::max(2.0 * most[0] + 1, model.cell[0] / spacing)),
                      fftSize(std::max(2.0 * most[1] + 1, model.cell[1] / spacing)),
                      fftSize(std::max(2.0 * most[2] + 1, model.cell[2] / spacing))};
    grid.set_size_without_checking(n[0], n[1], n[2]);
    std::vector<uint8_t> measured(grid.data.size(), 0);
    const double inverseScale = scale > 0 ? 1 / scale : 1;
    for (const MergedReflection& m : data.reflections) {
        double fo = std::sqrt(std::max(m.f2, 0.0)) * (filePhases ? 1 : inverseScale);
        double fc = filePhases ? m.fileFc : std::abs(m.fcReal);
        const double phi = filePhases ? m.filePhase * std::numbers::pi / 180 : std::arg(m.fcReal);
        if (!filePhases && std::abs(m.fc) > 0) {
            // Fo as it would be without f'': the density comes out real (SHELXL, FMAP)
            fo *= std::abs(m.fcReal) / std::abs(m.fc);
        }
        // weak data weighted down where σ(F) is large against Fc (SHELXL, FMAP)
        const double sigmaF = m.sigma * (filePhases ? 1 : inverseScale * inverseScale) /
                              (2 * std::max(fo, 1e-3 * (fc + 1)));
        // an .fcf's own coefficients are taken as they stand
        const double weight = filePhases ? 1 : fc * fc / (fc * fc + sigmaF * sigmaF + 1e-30);
        fo *= weight;
        fc *= weight;
        double amplitude = fo - fc;
        if (kind == MapKind::TwoFoFc) amplitude = 2 * fo - fc;
        if (kind == MapKind::Fo) amplitude = fo;
        const int h[3] = {m.h, m.k, m.l};
        for (const SymOp& op : model.symOps) {
            int e[3] = {0, 0, 0};
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) e[j] += h[i] * op.r[i][j];
            const double shift =
                -2 * std::numbers::pi * (h[0] * op.t[0] + h[1] * op.t[1] + h[2] * op.t[2]);
            const size_t at = grid.index_n(e[0], e[1], e[2]);
            if (measured[at]) continue;
            grid.data[at] =
                std::polar(static_cast<float>(amplitude), static_cast<float>(phi + shift));
            measured[at] = 1;
        }
    }
    // a Friedel opposite not measured itself: F(-h) = F(h)*
    for (int w = 0; w < n[2]; ++w)
        for (int v = 0; v < n[1]; ++v)
            for (int u = 0; u < n[0]; ++u) {
                const size_t at = grid.index_q(u, v, w);
                if (!measured[at]) continue;
                const size_t mate =
                    grid.index_q((n[0] - u) % n[0], (n[1] - v) % n[1], (n[2] - w) % n[2]);
                if (!measured[mate]) {
                    grid.data[mate] = std::conj(grid.data[at]);
                    measured[mate] = 2;
                }
            }
    gemmi::Grid<float> density = gemmi::transform_f_phi_grid_to_map(std::move(grid));
    map.nu = density.nu;
    map.nv = density.nv;
    map.nw = density.nw;
    map.values = std::move(density.data);
    double sum = 0, sum2 = 0;
    map.max = -1e30;
    map.min = 1e30;
    for (float value : map.values) {
        sum += value;
        sum2 += static_cast<double>(value) * value;
        map.max = std::max(map.max, static_cast<double>(value));
        map.min = std::min(map.min, static_cast<double>(value));
    }
    const double count = static_cast<double>(std::max<size_t>(map.values.size(), 1));
    const double mean = sum / count;
    map.sigma = std::sqrt(std::max(0.0, sum2 / count - mean * mean));
    if (map.values.empty()) map.max = map.min = 0;
    return map;
}

namespace {

// The image of a fractional point under an operator.
std::array<double, 3> imageOf(const std::array<double, 3>& p, const SymOp& op) {
    std::array<double, 3> out{};
    for (int i = 0; i < 3; ++i)
        out[i] = op.r[i][0] * p[0] + op.r[i][1] * p[1] + op.r[i][2] * p[2] + op.t[i];
    return out;
}

double cartesianLength(const gemmi::UnitCell& cell, const std::array<double, 3>& d) {
    return cell.orthogonalize_difference(gemmi::Fractional(d[0], d[1], d[2])).length();
}

// The shortest difference b - a through lattice translations (nearest whole cell per axis,
// then the 27 neighbours), with its length.
double shortestDifference(const gemmi::UnitCell& cell, const std::array<double, 3>& a,
                          const std::array<double, 3>& b, std::array<double, 3>& shift) {
    std::array<double, 3> d{};
    for (int i = 0; i < 3; ++i) d[i] = b[i] - a[i] - std::round(b[i] - a[i]);
    double best = 1e30;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k) {
                const std::array<double, 3> t{d[0] + i, d[1] + j, d[2] + k};
                const double length = cartesianLength(cell, t);
                if (length < best) {
                    best = length;
                    shift = t;
                }
            }
    return best;
}

// The maximum between grid points: a parabola through the point and its two neighbours along
// each axis. Moves p to it and returns the height there.
double refinePeak(const DensityMap& map, std::array<double, 3>& p) {
    const int n[3] = {map.nu, map.nv, map.nw};
    int g[3];
    for (int i = 0; i < 3; ++i) g[i] = static_cast<int>(std::lround(p[i] * n[i]));
    const double centre = map.at(g[0], g[1], g[2]);
    double height = centre;
    for (int i = 0; i < 3; ++i) {
        int lower[3] = {g[0], g[1], g[2]}, upper[3] = {g[0], g[1], g[2]};
        --lower[i];
        ++upper[i];
        const double a = map.at(lower[0], lower[1], lower[2]);
        const double b = map.at(upper[0], upper[1], upper[2]);
        const double curvature = a - 2 * centre + b;
        if (!(curvature < 0)) continue;
        const double offset = std::clamp(0.5 * (a - b) / curvature, -0.5, 0.5);
        p[i] = (g[i] + offset) / n[i];
        // the parabola c + (b - a) x / 2 + curvature x² / 2 at its vertex
        height += -(b - a) * (b - a) / (8 * curvature);
    }
    return height;
}

}  // namespace

std::vector<MapPeak> findMapPeaks(const DensityMap& map, const ScatteringModel& model, int count) {
    std::vector<MapPeak> peaks;
    if (map.values.empty() || count <= 0) return peaks;
    gemmi::Grid<float> grid;
    grid.unit_cell = plainCell(map.cell);
    grid.spacegroup = &gemmi::get_spacegroup_p1();
    grid.set_size_without_checking(map.nu, map.nv, map.nw);
    grid.data = map.values;
    gemmi::BlobCriteria criteria;
    criteria.cutoff = 2.5 * map.sigma;  // SHELXL's weakest listed peaks lie near 3σ
    criteria.min_volume = 0;
    criteria.min_score = 0;
    criteria.min_peak = 0;
    std::vector<gemmi::Blob> blobs = gemmi::find_blobs_by_flood_fill(grid, criteria);
    const gemmi::UnitCell& cell = grid.unit_cell;
    // each maximum between the grid points, highest first
    struct Candidate {
        std::array<double, 3> p;
        double height;
    };
    std::vector<Candidate> candidates;
    for (const gemmi::Blob& blob : blobs) {
        const gemmi::Fractional f = cell.fractionalize(blob.peak_pos);
        Candidate c{{f.x, f.y, f.z}, 0};
        c.height = refinePeak(map, c.p);
        candidates.push_back(c);
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.height > b.height; });
    for (const Candidate& candidate : candidates) {
        if (static_cast<int>(peaks.size()) >= count) break;
        const std::array<double, 3>& p = candidate.p;
        const double height = candidate.height;
        // a symmetry copy of a peak already listed is the same peak
        bool copy = false;
        for (const MapPeak& listed : peaks)
            for (const SymOp& op : model.symOps) {
                std::array<double, 3> shift;
                if (shortestDifference(cell, {listed.x, listed.y, listed.z}, imageOf(p, op),
                                       shift) < 0.3)
                    copy = true;
            }
        if (copy) continue;
        MapPeak peak;
        peak.height = height;
        peak.x = p[0], peak.y = p[1], peak.z = p[2];
        double best = 1e30;
        for (const SymOp& op : model.symOps) {
            const std::array<double, 3> image = imageOf(p, op);
            for (const ScatteringSite& site : model.sites) {
                std::array<double, 3> shift;
                const double d = shortestDifference(cell, {site.x, site.y, site.z}, image, shift);
                if (d < best) {
                    best = d;
                    peak.nearest = site.label;
                    peak.distance = d;
                    peak.x = site.x + shift[0];
                    peak.y = site.y + shift[1];
                    peak.z = site.z + shift[2];
                }
            }
        }
        peaks.push_back(peak);
    }
    return peaks;
}

std::vector<MapPeak> differenceMapPeaks(const Structure& ps, const ReflectionSet& set, int count,
                                        std::string* error) {
    StructureFactorResult result = evaluateStructureFactors(ps, set);
    if (error) *error = result.error;
    if (!result.error.empty()) return {};
    const DensityMap map =
        computeDensityMap(result.model, result.data, result.figures.scale, MapKind::FoFc, false);
    return findMapPeaks(map, result.model, count);
}
