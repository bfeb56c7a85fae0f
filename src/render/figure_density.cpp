// Mesh lines joined into polylines; see figure_density.h.
#include "render/figure_density.h"

#include <cmath>
#include <map>
#include <tuple>

namespace {

// A line end's place to 1e-4 Å: the two squares that share a grid edge compute its crossing
// from opposite corners, equal to rounding only.
using PointKey = std::tuple<int64_t, int64_t, int64_t>;

PointKey keyOf(const Vec3& p) {
    return {std::llround(p[0] * 1e4), std::llround(p[1] * 1e4), std::llround(p[2] * 1e4)};
}

// One plane family and sign: the lines' ends by place, and the lines taken so far.
struct Group {
    std::vector<const MeshLine*> lines;
    std::multimap<PointKey, size_t> ends;
    std::vector<bool> taken;

    // An untaken line with an end at `at`, turned so that it starts there; false when none.
    bool next(const Vec3& at, Vec3& far) {
        const auto [first, last] = ends.equal_range(keyOf(at));
        for (auto it = first; it != last; ++it) {
            if (taken[it->second]) continue;
            taken[it->second] = true;
            const MeshLine& line = *lines[it->second];
            far = keyOf(line.from) == it->first ? line.to : line.from;
            return true;
        }
        return false;
    }
};

}  // namespace

std::vector<MeshPolyline> meshPolylines(const std::vector<MeshLine>& lines) {
    std::map<std::pair<int, bool>, Group> groups;
    for (const MeshLine& line : lines) {
        Group& g = groups[{line.normal, line.colour == kMeshPositiveColour}];
        g.ends.emplace(keyOf(line.from), g.lines.size());
        g.ends.emplace(keyOf(line.to), g.lines.size());
        g.lines.push_back(&line);
    }
    std::vector<MeshPolyline> out;
    for (auto& [which, g] : groups) {
        g.taken.assign(g.lines.size(), false);
        for (size_t n = 0; n < g.lines.size(); ++n) {
            if (g.taken[n]) continue;
            g.taken[n] = true;
            MeshPolyline poly;
            poly.positive = which.second;
            std::vector<Vec3> back{g.lines[n]->from};
            poly.points = {g.lines[n]->from, g.lines[n]->to};
            Vec3 far{};
            while (g.next(poly.points.back(), far)) poly.points.push_back(far);
            if (keyOf(poly.points.back()) == keyOf(poly.points.front()) &&
                poly.points.size() > 2) {
                poly.points.pop_back();
                poly.closed = true;
            } else {
                // an open line (cut by the radius): the part before the first line too
                while (g.next(back.back(), far)) back.push_back(far);
                poly.points.insert(poly.points.begin(), back.rbegin(), back.rend() - 1);
            }
            out.push_back(std::move(poly));
        }
    }
    return out;
}
