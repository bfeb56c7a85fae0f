// The projected outline against the shadow of the ellipsoid's surface sampled point by point,
// and the front arcs and octant against the surface normals.
#include "geometry/ellipsoid_outline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Case {
    const char* name;
    Matrix3 u;  // Cartesian, Å²
    Vec3 right, up;
    int frontEllipses;  // 2 when a principal axis points at the viewer: its ellipse is the outline
};

Vec3 normalised(Vec3 v) {
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / n, v[1] / n, v[2] / n};
}

// right and up of a view turned away from the axes, orthonormal
Vec3 tiltedRight() {
    return normalised({0.8, 0.5, -0.3});
}
Vec3 tiltedUp() {
    const Vec3 r = tiltedRight(), a{0.1, 0.4, 0.9};
    const double d = r[0] * a[0] + r[1] * a[1] + r[2] * a[2];
    return normalised({a[0] - d * r[0], a[1] - d * r[1], a[2] - d * r[2]});
}

const Case kCases[] = {
    {"sphere", {{{0.04, 0, 0}, {0, 0.04, 0}, {0, 0, 0.04}}}, {1, 0, 0}, {0, 1, 0}, 2},
    {"axes", {{{0.09, 0, 0}, {0, 0.02, 0}, {0, 0, 0.05}}}, {1, 0, 0}, {0, 1, 0}, 2},
    {"general",
     {{{0.08, 0.01, -0.02}, {0.01, 0.03, 0.005}, {-0.02, 0.005, 0.05}}},
     {1, 0, 0},
     {0, 1, 0},
     3},
    {"tilted",
     {{{0.08, 0.01, -0.02}, {0.01, 0.03, 0.005}, {-0.02, 0.005, 0.05}}},
     tiltedRight(),
     tiltedUp(),
     3},
    {"cigar",
     {{{0.2, 0.0, 0.0}, {0.0, 0.01, 0.0}, {0.0, 0.0, 0.01}}},
     tiltedRight(),
     tiltedUp(),
     3},
};

constexpr double kScale = 40;  // plane units per Å
constexpr double kProbabilityScale = 1.5382;

AtomAdp adpOf(const Matrix3& u) {
    const SymmetricEigen e = symmetricEigen(u);
    AtomAdp adp;
    for (int k = 0; k < 3; ++k) {
        adp.radii[k] = kProbabilityScale * std::sqrt(e.values[k]);
        adp.axes[k] = e.vectors[k];
    }
    return adp;
}

double dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// x^T M^-1 x of the plane ellipse
double form(const PlaneEllipse& e, double x, double y) {
    const double det = e.xx * e.yy - e.xy * e.xy;
    return (x * x * e.yy - 2 * x * y * e.xy + y * y * e.xx) / det;
}

}  // namespace

TEST(EllipsoidOutline, IsTheShadowOfTheSampledSurface) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const AtomAdp adp = adpOf(c.u);
        const PlaneEllipse e = projectedOutline(adp, c.right, c.up, kScale);
        // the surface r = c U^(1/2) n over a grid of unit vectors n, projected
        double maxX = 0, maxY = 0, worst = 0;
        for (int i = 0; i <= 90; ++i)
            for (int j = 0; j < 180; ++j) {
                const double theta = M_PI * i / 90, phi = 2 * M_PI * j / 180;
                const double n[3] = {std::sin(theta) * std::cos(phi),
                                     std::sin(theta) * std::sin(phi), std::cos(theta)};
                Vec3 p{};
                for (int k = 0; k < 3; ++k)
                    for (int m = 0; m < 3; ++m) p[m] += adp.radii[k] * n[k] * adp.axes[k][m];
                const double x = kScale * dot(p, c.right), y = kScale * dot(p, c.up);
                maxX = std::max(maxX, x);
                maxY = std::max(maxY, y);
                worst = std::max(worst, form(e, x, y));
            }
        const PlanePoint half = outlineHalfExtents(e);
        EXPECT_NEAR(maxX, half.x, 2e-3 * half.x);
        EXPECT_NEAR(maxY, half.y, 2e-3 * half.y);
        EXPECT_LE(worst, 1 + 1e-9);  // nothing of the surface outside the outline
        // the outline's points lie on it, and the reach along a direction ends on it
        for (const PlanePoint& p : outlinePoints(e, 36)) EXPECT_NEAR(form(e, p.x, p.y), 1, 1e-9);
        for (double angle : {0.0, 0.7, 2.0, 4.4}) {
            const double r = outlineReach(e, std::cos(angle), std::sin(angle));
            EXPECT_NEAR(form(e, r * std::cos(angle), r * std::sin(angle)), 1, 1e-9);
        }
    }
}

TEST(EllipsoidOutline, FrontArcsAndOctantFaceTheViewer) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const AtomAdp adp = adpOf(c.u);
        const PlaneEllipse e = projectedOutline(adp, c.right, c.up, kScale);
        const Vec3 toward{c.right[1] * c.up[2] - c.right[2] * c.up[1],
                          c.right[2] * c.up[0] - c.right[0] * c.up[2],
                          c.right[0] * c.up[1] - c.right[1] * c.up[0]};
        // each principal ellipse shows half of itself: the arcs hold about half the points
        size_t points = 0;
        for (const auto& arc : frontPrincipalArcs(adp, c.right, c.up, kScale, 72)) {
            points += arc.size();
            for (const PlanePoint& p : arc) EXPECT_LE(form(e, p.x, p.y), 1 + 1e-9);
        }
        EXPECT_NEAR(static_cast<double>(points), c.frontEllipses * 36, 6);
        // the octant's corners are the ends of the three semi-axes that point towards the viewer
        const auto sectors = frontOctant(adp, c.right, c.up, kScale, 6);
        for (size_t s = 0; s < 3; ++s) {
            ASSERT_EQ(sectors[s].size(), 8u);
            EXPECT_EQ(sectors[s][0].x, 0);
            const int first = static_cast<int>(s), second = static_cast<int>((s + 1) % 3);
            for (const auto& [k, at] : {std::pair{first, sectors[s][1]}, {second, sectors[s][7]}}) {
                const double sign = dot(adp.axes[k], toward) >= 0 ? 1 : -1;
                EXPECT_NEAR(at.x, sign * kScale * adp.radii[k] * dot(adp.axes[k], c.right), 1e-9);
                EXPECT_NEAR(at.y, sign * kScale * adp.radii[k] * dot(adp.axes[k], c.up), 1e-9);
            }
        }
    }
    // a tensor that is not positive definite draws neither
    AtomAdp npd;
    npd.npd = true;
    EXPECT_TRUE(frontPrincipalArcs(npd, {1, 0, 0}, {0, 1, 0}, kScale, 72).empty());
    EXPECT_TRUE(frontOctant(npd, {1, 0, 0}, {0, 1, 0}, kScale, 6)[0].empty());
}
