// The picture of a displacement ellipsoid under an orthographic view: the true outline of the
// projected ellipsoid, the parts of its principal ellipses that face the viewer and the three
// principal sectors of the octant that faces the viewer (cut away in the classic drawing).
#pragma once

#include <array>
#include <vector>

#include "geometry/adp.h"

using Vec3 = std::array<double, 3>;

// A point of the view plane: x along `right`, y along `up`.
struct PlanePoint {
    double x = 0, y = 0;
};

// The ellipse p^T M^-1 p = 1 of the view plane, M symmetric positive semi-definite.
struct PlaneEllipse {
    double xx = 0, xy = 0, yy = 0;
};

// The outline of the ellipsoid x^T E^-1 x = 1, E = sum r_k^2 e_k e_k^T (the radii and axes of
// `adp`), projected along right x up at `scale` plane units per Angstrom: M = s^2 P E P^T, P the
// two rows (Burnett & Johnson 1996, ORTEP-III, ORNL-6895, the boundary ellipse).
PlaneEllipse projectedOutline(const AtomAdp& adp, const Vec3& right, const Vec3& up, double scale);

// How far the outline reaches along x and along y: sqrt(M_xx), sqrt(M_yy).
PlanePoint outlineHalfExtents(const PlaneEllipse& e);

// The distance from the centre to the outline along the unit direction (dx, dy):
// 1 / sqrt(d^T M^-1 d); 0 for a degenerate ellipse.
double outlineReach(const PlaneEllipse& e, double dx, double dy);

// `count` points round the outline, counter-clockwise in the plane.
std::vector<PlanePoint> outlinePoints(const PlaneEllipse& e, int count);

// The arcs of the three principal ellipses that face the viewer (the surface normal E^-1 x
// pointing towards right x up), each a run of points, at `count` points a whole ellipse.
std::vector<std::vector<PlanePoint>> frontPrincipalArcs(const AtomAdp& adp, const Vec3& right,
                                                        const Vec3& up, double scale, int count);

// The octant towards the viewer: three closed sectors (the centre, then a quarter of one
// principal ellipse), `perQuarter` + 1 arc points each.
std::array<std::vector<PlanePoint>, 3> frontOctant(const AtomAdp& adp, const Vec3& right,
                                                   const Vec3& up, double scale, int perQuarter);
