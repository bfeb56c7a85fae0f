// The density mesh of a figure: the window's mesh lines joined into polylines, each within one
// grid plane, so that a figure writes a contour as one path and sorts it by depth as one piece.
#pragma once

#include <vector>

#include "geometry/ellipsoid_outline.h"
#include "render/density_mesh.h"

struct MeshPolyline {
    std::vector<Vec3> points;  // Cartesian Å, about the structure's centre
    bool positive = true;      // at +level·σ, else at -level·σ
    bool closed = false;       // the last point joins the first
};

// The lines joined end to end where they meet within their plane (a contour of one grid
// section never branches), each polyline of one sign.
std::vector<MeshPolyline> meshPolylines(const std::vector<MeshLine>& lines);
