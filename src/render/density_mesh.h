// The density map drawn as wire mesh: contour lines of the map's grid sections (marching
// squares on the three families of grid planes) at +level·σ in green and, for the difference
// map, -level·σ in red, within the chosen radius of the shown atoms or over the whole cell.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/structure.h"
#include "render/projected_atoms.h"
#include "render/view_state.h"
#include "ui/ui.h"

constexpr int kMeshPositiveColour = 10;  // light green
constexpr int kMeshNegativeColour = 12;  // light red

// One line of the mesh: Cartesian ends (Å, about the structure's centre), its colour and the
// grid axis its plane is normal to (0 u, 1 v, 2 w).
struct MeshLine {
    std::array<double, 3> from{}, to{};
    int colour = 0;
    uint8_t normal = 0;
};
// The mesh of the view's map as it stands: nothing while the map is hidden or absent.
std::vector<MeshLine> densityMesh(const Structure& s, const ViewState& view);

// Where a mesh line's end lies in view pixels (and in the right eye's while stereo is on).
ProjectedAtom projectMeshPoint(const ViewState& view, const std::array<double, 3>& point);

// The mesh as densityMesh makes it, kept in the picture while the map, its drawing, the cell
// and the shown atoms stay as they were: a view key only projects it again.
const std::vector<MeshLine>& keptDensityMesh(const Structure& s, const ViewState& view,
                                             ProjectedAtoms& picture);

// Draws (or, with drawing false, erases) the kept mesh in the structure viewport, in the
// stereo pair's colours while stereo is on.
void drawDensityMesh(const Structure& s, const ViewState& view, ProjectedAtoms& picture, Ui& ui,
                     bool drawing);
