// The density map's wire mesh; see density_mesh.h.
#include "render/density_mesh.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_set>

#include "base/text_format.h"
#include "platform/gfx.h"
#include "render/projection.h"
#include "render/structure_drawing.h"
#include "ui/graphics_layer.h"

namespace {

constexpr int kLeftColour = 3;  // the stereo pair's, as the atoms have them
constexpr int kRightColour = 4;

struct Grid {
    const DensityMap& map;
    const UnitCell& cell;
    const std::array<double, 3>& centre;
    // Cartesian point (about the centre) of a place on the grid, in grid steps; orthogonalise's
    // sums, without an atom record to put them in
    std::array<double, 3> point(double u, double v, double w) const {
        const long double x = static_cast<float>(u / map.nu), y = static_cast<float>(v / map.nv),
                          z = static_cast<float>(w / map.nw);
        const float ox = toSingle(cell.cellA * x + cell.cellB * cell.cosGamma * y +
                                  cell.cellC * cell.cosBeta * z);
        const float oy = toSingle(cell.cellB * cell.sinGamma * y + cell.cellC * cell.yFromZ * z);
        const float oz = toSingle(cell.cellC * cell.zFromZ * z);
        return {ox - centre[0], oy - centre[1], oz - centre[2]};
    }
};

// The map at the corners of a grid cell, by (du, dv, dw) from its lower corner, each looked
// up once for the three faces and both levels.
struct CellValues {
    float at[2][2][2];
};
CellValues cellValues(const DensityMap& map, const std::array<int, 3>& c) {
    CellValues v;
    for (int dw = 0; dw < 2; ++dw)
        for (int dv = 0; dv < 2; ++dv)
            for (int du = 0; du < 2; ++du)
                v.at[du][dv][dw] = (du + dv + dw == 3) ? 0.0f  // no face reaches the far corner
                                                       : map.at(c[0] + du, c[1] + dv, c[2] + dw);
    return v;
}

// Marching squares on one grid square whose corners go (0,0) (1,0) (1,1) (0,1) along the axes
// a and b from `origin`; appends the contour lines at `level`.
void square(const Grid& g, const std::array<int, 3>& origin, const CellValues& values, int a,
            int b, double level, int colour, std::vector<MeshLine>& out) {
    std::array<int, 3> corner[4] = {origin, origin, origin, origin};
    corner[1][a] += 1;
    corner[2][a] += 1;
    corner[2][b] += 1;
    corner[3][b] += 1;
    double value[4];
    for (int n = 0; n < 4; ++n)
        value[n] = values.at[corner[n][0] - origin[0]][corner[n][1] - origin[1]]
                            [corner[n][2] - origin[2]] -
                   level;
    const bool above[4] = {value[0] >= 0, value[1] >= 0, value[2] >= 0, value[3] >= 0};
    if (above[0] == above[1] && above[1] == above[2] && above[2] == above[3]) return;
    // where each edge n (corner n to n + 1) crosses the level
    std::array<double, 3> cross[4];
    bool crossed[4];
    for (int n = 0; n < 4; ++n) {
        const int m = (n + 1) % 4;
        crossed[n] = above[n] != above[m];
        if (!crossed[n]) continue;
        const double t = value[n] / (value[n] - value[m]);
        std::array<double, 3> p{};
        for (int i = 0; i < 3; ++i) p[i] = corner[n][i] + t * (corner[m][i] - corner[n][i]);
        cross[n] = g.point(p[0], p[1], p[2]);
    }
    const auto normal = static_cast<uint8_t>(3 - a - b);
    auto add = [&](int e1, int e2) { out.push_back({cross[e1], cross[e2], colour, normal}); };
    if (crossed[0] && crossed[1] && crossed[2] && crossed[3]) {
        // a saddle: the centre decides which corners the contour joins
        const bool centreAbove = (value[0] + value[1] + value[2] + value[3]) / 4 >= 0;
        if (centreAbove == above[0]) {
            add(0, 1);
            add(2, 3);
        } else {
            add(3, 0);
            add(1, 2);
        }
        return;
    }
    int ends[2], found = 0;
    for (int n = 0; n < 4 && found < 2; ++n)
        if (crossed[n]) ends[found++] = n;
    if (found == 2) add(ends[0], ends[1]);
}

// The atoms the mesh is drawn around: those shown, not peaks or centroids.
bool meshAround(const ViewState& view, const Atom& atom) {
    return !isPeak(atom) && !isCentroid(atom) && PictureRules::atomShown(view, atom);
}

int64_t cellKey(int u, int v, int w) {
    return (static_cast<int64_t>(u + 4096) << 42) | (static_cast<int64_t>(v + 4096) << 21) |
           static_cast<int64_t>(w + 4096);
}

// The grid cells whose centres lie within the radius of a shown atom, each once, in the order
// the atoms first reach them. A sphere of radius r reaches r·|a*| along a in fractions (|a*| =
// sin α / (a V/abc), Giacovazzo et al., Fundamentals of Crystallography, ch. 2), so each atom
// looks only at that box; the cells taken are marked in a bit box over all the atoms' boxes, or
// in a hash set when that box would be too large.
std::vector<std::array<int, 3>> cellsAroundAtoms(const Structure& s, const ViewState& view,
                                                 const Grid& g, double radius) {
    const DensityMap& map = g.map;
    const UnitCell& c = s.cell;
    const double vf = c.volumeFactor;
    const double reach[3] = {
        radius * std::sqrt(1 - c.cosAlpha * c.cosAlpha) / (c.cellA * vf) * map.nu,
        radius * std::sqrt(1 - c.cosBeta * c.cosBeta) / (c.cellB * vf) * map.nv,
        radius * std::sqrt(1 - c.cosGamma * c.cosGamma) / (c.cellC * vf) * map.nw};
    struct Box {
        std::array<double, 3> at;
        int low[3], high[3];
    };
    std::vector<Box> boxes;
    int low[3] = {INT32_MAX, INT32_MAX, INT32_MAX}, high[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
    for (const Atom& atom : s.atoms) {
        if (!meshAround(view, atom)) continue;
        Box b{{atom.x * map.nu, atom.y * map.nv, atom.z * map.nw}, {}, {}};
        bool inside = true;
        for (int i = 0; i < 3; ++i) {
            const double from = std::floor(b.at[i] - reach[i]), to = std::ceil(b.at[i] + reach[i]);
            inside = inside && std::fabs(from) < 4000 && std::fabs(to) < 4000;
            b.low[i] = static_cast<int>(from);
            b.high[i] = static_cast<int>(to);
        }
        if (!inside) continue;  // beyond the keys' reach: no map of such a place is drawn
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], b.low[i]);
            high[i] = std::max(high[i], b.high[i]);
        }
        boxes.push_back(b);
    }
    std::vector<std::array<int, 3>> cells;
    if (boxes.empty()) return cells;
    const size_t span[3] = {static_cast<size_t>(high[0] - low[0] + 1),
                            static_cast<size_t>(high[1] - low[1] + 1),
                            static_cast<size_t>(high[2] - low[2] + 1)};
    constexpr size_t kMostBits = size_t{1} << 30;
    const bool dense = span[0] * span[1] * span[2] <= kMostBits;
    std::vector<bool> marked(dense ? span[0] * span[1] * span[2] : 0);
    std::unordered_set<int64_t> taken;
    const auto take = [&](int u, int v, int w) {
        if (!dense) return taken.insert(cellKey(u, v, w)).second;
        const size_t at = static_cast<size_t>(u - low[0]) +
                          span[0] * (static_cast<size_t>(v - low[1]) +
                                     span[1] * static_cast<size_t>(w - low[2]));
        if (marked[at]) return false;
        marked[at] = true;
        return true;
    };
    for (const Box& b : boxes) {
        const std::array<double, 3> centre = g.point(b.at[0], b.at[1], b.at[2]);
        for (int w = b.low[2]; w <= b.high[2]; ++w)
            for (int v = b.low[1]; v <= b.high[1]; ++v)
                for (int u = b.low[0]; u <= b.high[0]; ++u) {
                    const std::array<double, 3> p = g.point(u + 0.5, v + 0.5, w + 0.5);
                    const double d2 = (p[0] - centre[0]) * (p[0] - centre[0]) +
                                      (p[1] - centre[1]) * (p[1] - centre[1]) +
                                      (p[2] - centre[2]) * (p[2] - centre[2]);
                    if (d2 > radius * radius) continue;
                    if (take(u, v, w)) cells.push_back({u, v, w});
                }
    }
    return cells;
}

}  // namespace

std::vector<MeshLine> densityMesh(const Structure& s, const ViewState& view) {
    std::vector<MeshLine> lines;
    const DensityMap* map = view.map.map();
    if (!view.map.shown || !map || map->values.empty() || !s.structureLoaded) return lines;
    const Grid g{*map, s.cell, s.structureCentre};
    // the grid cells to contour: around each shown atom, or the whole cell
    std::vector<std::array<int, 3>> cells;
    const double radius = view.map.radius;
    if (radius <= 0) {
        for (int w = 0; w < map->nw; ++w)
            for (int v = 0; v < map->nv; ++v)
                for (int u = 0; u < map->nu; ++u) cells.push_back({u, v, w});
    } else {
        cells = cellsAroundAtoms(s, view, g, radius);
    }
    const double level = view.map.level * map->sigma;
    for (const std::array<int, 3>& c : cells) {
        const CellValues values = cellValues(*map, c);
        // the three faces at the cell's lower corner: each face belongs to one cell
        for (const auto& [a, b] : {std::array<int, 2>{0, 1}, {1, 2}, {0, 2}}) {
            square(g, c, values, a, b, level, kMeshPositiveColour, lines);
            if (map->kind == MapKind::FoFc)
                square(g, c, values, a, b, -level, kMeshNegativeColour, lines);
        }
    }
    return lines;
}

ProjectedAtom projectMeshPoint(const ViewState& view, const std::array<double, 3>& point) {
    Atom end;
    end.orthX = static_cast<float>(point[0]);
    end.orthY = static_cast<float>(point[1]);
    end.orthZ = static_cast<float>(point[2]);
    return projectPoint(view, end);
}

namespace {

// What the mesh is made from: the map (held, so its address stays its own), how it is drawn,
// the cell and centre, and where the atoms it is drawn around stand.
struct MeshInputs {
    std::shared_ptr<const DensityMaps> maps;
    MapKind kind = MapKind::FoFc;
    double level = 0, radius = 0;
    std::array<double, 6> cell{};
    std::array<double, 3> centre{};
    std::vector<float> sites;
    bool operator==(const MeshInputs&) const = default;
};

MeshInputs meshInputs(const Structure& s, const ViewState& view) {
    MeshInputs in;
    if (!view.map.shown || !view.map.map() || !s.structureLoaded) return in;
    in.maps = view.map.maps;
    in.kind = view.map.kind;
    in.level = view.map.level;
    in.radius = view.map.radius;
    const UnitCell& c = s.cell;
    in.cell = {c.cellA, c.cellB, c.cellC, c.cellAlpha, c.cellBeta, c.cellGamma};
    in.centre = s.structureCentre;
    if (in.radius > 0)
        for (const Atom& atom : s.atoms)
            if (meshAround(view, atom))
                in.sites.insert(in.sites.end(), {atom.x, atom.y, atom.z});
    return in;
}

}  // namespace

struct DensityMeshCache {
    MeshInputs inputs;
    std::vector<MeshLine> lines;
};

const std::vector<MeshLine>& keptDensityMesh(const Structure& s, const ViewState& view,
                                             ProjectedAtoms& picture) {
    DensityMeshCache& cache = picture.mesh.get();
    MeshInputs inputs = meshInputs(s, view);
    if (!inputs.maps) {
        cache = {};
        return cache.lines;
    }
    if (!(inputs == cache.inputs) || cache.lines.empty()) {
        cache.lines = densityMesh(s, view);
        cache.inputs = std::move(inputs);
    }
    return cache.lines;
}

void drawDensityMesh(const Structure& s, const ViewState& view, ProjectedAtoms& picture, Ui& ui,
                     bool drawing) {
    const std::vector<MeshLine>& lines = keptDensityMesh(s, view, picture);
    if (lines.empty()) return;
    int pen = -1;
    for (const MeshLine& line : lines) {
        const ProjectedAtom a = projectMeshPoint(view, line.from),
                            b = projectMeshPoint(view, line.to);
        if (!view.stereo) {
            const int colour = drawing ? line.colour : 0;
            if (colour != pen) setPenColour(ui, pen = colour);
            gfxLine(ui.gfx, a.viewX, a.viewY, b.viewX, b.viewY);
        } else {
            if (drawing) setPenColour(ui, pen = kLeftColour);
            gfxLine(ui.gfx, a.viewX, a.viewY, b.viewX, b.viewY);
            if (drawing) setPenColour(ui, pen = kRightColour);
            gfxLine(ui.gfx, a.stereoX, a.viewY, b.stereoX, b.viewY);
        }
    }
}
