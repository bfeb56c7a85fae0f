// The projected outline, front principal arcs and front octant of a displacement ellipsoid.
#include "geometry/ellipsoid_outline.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::array<std::array<int, 2>, 3> kPlanes{{{0, 1}, {1, 2}, {2, 0}}};

double dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

bool drawable(const AtomAdp& adp) {
    return !adp.npd && adp.radii[0] > 0 && adp.radii[1] > 0 && adp.radii[2] > 0;
}

// The plane point of ca r_i e_i + cb r_j e_j.
PlanePoint onPlane(const AtomAdp& adp, int i, int j, double ca, double cb, const Vec3& right,
                   const Vec3& up, double scale) {
    Vec3 x{};
    for (int k = 0; k < 3; ++k)
        x[k] = ca * adp.radii[i] * adp.axes[i][k] + cb * adp.radii[j] * adp.axes[j][k];
    return {scale * dot(x, right), scale * dot(x, up)};
}

}  // namespace

PlaneEllipse projectedOutline(const AtomAdp& adp, const Vec3& right, const Vec3& up, double scale) {
    PlaneEllipse e;
    for (int k = 0; k < 3; ++k) {
        const double r2 = adp.radii[k] * adp.radii[k] * scale * scale;
        const double a = dot(adp.axes[k], right), b = dot(adp.axes[k], up);
        e.xx += r2 * a * a;
        e.xy += r2 * a * b;
        e.yy += r2 * b * b;
    }
    return e;
}

PlanePoint outlineHalfExtents(const PlaneEllipse& e) {
    return {std::sqrt(std::max(0.0, e.xx)), std::sqrt(std::max(0.0, e.yy))};
}

double outlineReach(const PlaneEllipse& e, double dx, double dy) {
    // d^T M^-1 d with M^-1 = [yy -xy; -xy xx] / det
    const double det = e.xx * e.yy - e.xy * e.xy;
    if (!(det > 0)) return 0;
    const double q = (dx * dx * e.yy - 2 * dx * dy * e.xy + dy * dy * e.xx) / det;
    return q > 0 ? 1 / std::sqrt(q) : 0;
}

std::vector<PlanePoint> outlinePoints(const PlaneEllipse& e, int count) {
    const double mean = (e.xx + e.yy) / 2, half = (e.xx - e.yy) / 2;
    const double root = std::sqrt(half * half + e.xy * e.xy);
    const double a = std::sqrt(std::max(0.0, mean + root)),
                 b = std::sqrt(std::max(0.0, mean - root));
    const double phi = 0.5 * std::atan2(2 * e.xy, e.xx - e.yy);
    const double c = std::cos(phi), s = std::sin(phi);
    std::vector<PlanePoint> points;
    points.reserve(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) {
        const double t = 2 * kPi * n / count;
        const double u = a * std::cos(t), v = b * std::sin(t);
        points.push_back({u * c - v * s, u * s + v * c});
    }
    return points;
}

std::vector<std::vector<PlanePoint>> frontPrincipalArcs(const AtomAdp& adp, const Vec3& right,
                                                        const Vec3& up, double scale, int count) {
    std::vector<std::vector<PlanePoint>> arcs;
    if (!drawable(adp)) return arcs;
    const Vec3 toward = cross(right, up);
    for (const auto& [i, j] : kPlanes) {
        const double vi = dot(adp.axes[i], toward) / adp.radii[i];
        const double vj = dot(adp.axes[j], toward) / adp.radii[j];
        std::vector<std::vector<PlanePoint>> runs;
        bool inRun = false, startsFront = false;
        for (int n = 0; n <= count; ++n) {
            const double t = 2 * kPi * n / count;
            // the normal at r_i cos t e_i + r_j sin t e_j is cos t / r_i e_i + sin t / r_j e_j
            const bool front = std::cos(t) * vi + std::sin(t) * vj > 0;
            if (n == 0) startsFront = front;
            if (front && !inRun) runs.emplace_back();
            if (front)
                runs.back().push_back(
                    onPlane(adp, i, j, std::cos(t), std::sin(t), right, up, scale));
            inRun = front;
        }
        // a run through t = 0 is one arc
        if (runs.size() > 1 && startsFront && inRun) {
            runs.back().insert(runs.back().end(), runs.front().begin() + 1, runs.front().end());
            runs.erase(runs.begin());
        }
        for (auto& run : runs)
            if (run.size() > 1) arcs.push_back(std::move(run));
    }
    return arcs;
}

std::array<std::vector<PlanePoint>, 3> frontOctant(const AtomAdp& adp, const Vec3& right,
                                                   const Vec3& up, double scale, int perQuarter) {
    std::array<std::vector<PlanePoint>, 3> sectors;
    if (!drawable(adp)) return sectors;
    const Vec3 toward = cross(right, up);
    std::array<double, 3> sign{};
    for (int k = 0; k < 3; ++k) sign[k] = dot(adp.axes[k], toward) >= 0 ? 1 : -1;
    for (size_t p = 0; p < kPlanes.size(); ++p) {
        const auto [i, j] = kPlanes[p];
        std::vector<PlanePoint>& sector = sectors[p];
        sector.push_back({0, 0});
        for (int n = 0; n <= perQuarter; ++n) {
            const double t = kPi / 2 * n / perQuarter;
            sector.push_back(
                onPlane(adp, i, j, sign[i] * std::cos(t), sign[j] * std::sin(t), right, up, scale));
        }
    }
    return sectors;
}
