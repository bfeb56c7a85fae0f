// Displacement ellipsoids in the structure picture: the three principal ellipses of every
// anisotropic atom, a circle for an isotropic one, a small cross for a tensor that is not
// positive definite. Drawn again in colour 0 they erase themselves.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "geometry/adp.h"
#include "model/structure.h"
#include "render/projected_atoms.h"
#include "render/projection.h"
#include "render/view_state.h"
#include "ui/ui.h"

constexpr int kEllipseSegments = 24;
constexpr int kNpdCrossHalf = 3;  // pixels from the centre to a tip of the NPD cross
constexpr int kNpdColour = 12;    // bright red

// Pixels right of and above an atom's view position.
struct PixelOffset {
    double x = 0, y = 0;
};
using EllipsePoints = std::array<PixelOffset, kEllipseSegments>;

// What one atom shows on one image projected by the screen rows row0 and row1 at `scale`
// pixels per Å: nothing but a cross for a tensor that is not positive definite, one circle
// for an isotropic atom, the three principal ellipses for an anisotropic one.
struct EllipsoidOutline {
    bool npd = false;
    int count = 0;  // ellipses used
    std::array<EllipsePoints, 3> ellipses{};
};
EllipsoidOutline ellipsoidOutline(const Atom& atom, const AtomAdp& adp,
                                  const std::array<double, 3>& row0,
                                  const std::array<double, 3>& row1, double scale);

// Calls visit(place, atom, adp) for every atom that gets an ellipsoid (as drawEllipsoids draws
// them, whether or not they are shown), in list order; place is the atom's in the list.
void forEachEllipsoid(const Structure& s, const ViewState& view,
                      const std::function<void(size_t place, const Atom&, const AtomAdp&)>& visit);

// Draws the ellipsoids of the visible atoms (not peaks, centroids or atoms marked for
// deletion) at view.ellipsoidProbability while showEllipsoids is on, from the view pixels of
// the picture; `drawing` false draws the same pixels in colour 0. Mono takes each atom's
// colour, stereo cyan for the left image and red for the right in the write mode the stereo
// pair is drawn in. Each run of `runs` (atomRuns of the list) is gathered on a thread of its
// own and drawn by gfxDrawCalls; the displacements are kept in the picture between drawings,
// and images wholly outside the viewport are passed over.
void drawEllipsoids(const Structure& s, const ViewState& view, ProjectedAtoms& picture, Ui& ui,
                    bool drawing, const std::vector<AtomRun>& runs);
// The same pixels drawn atom by atom, every displacement worked out afresh.
void drawEllipsoidsPlain(const Structure& s, const ViewState& view, const ProjectedAtoms& picture,
                         Ui& ui, bool drawing);
// Tests set it to make drawEllipsoids take the plain path.
bool& drawEllipsoidsOneByOne();

// "NPD: C5 C7" naming the atoms (neither peaks nor grown) whose U is not positive
// definite, or "" when there is none.
std::string npdText(const Structure& s);
// The same from the displacements the picture keeps for the view's ellipsoids (worked out and
// kept when it has none), so turning ellipsoids on works them out once.
std::string npdText(const Structure& s, const ViewState& view, ProjectedAtoms& picture);
