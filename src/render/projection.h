// Projection of the structure to view pixels: the view's rotation, the turns the view keys
// make, and the right-eye image of the stereo pair.
#pragma once

#include <array>
#include <vector>

#include "model/structure.h"
#include "render/projected_atoms.h"
#include "render/view_state.h"

constexpr int kViewCentre = 240;  // centre of the 480 × 480 view-pixel square

// Turns the view by `degrees` about screen axis 1 (x), 2 (y) or 3 (z): the turn multiplied
// into viewMatrix from the left, so about the fixed screen axes.
void turnView(ViewState& view, int axis, double degrees);
// The right eye's two screen rows: the view turned a further 6° about the vertical.
std::array<std::array<double, 3>, 2> stereoRows(const ViewState& view);

// The picture's entries of atoms under one view and element table, the stereo rows worked out
// once. Bond partners, known by address rather than by place, are worked out again this way.
class AtomImages {
public:
    AtomImages(const Structure& s, const ViewState& view);
    // The view pixels and colour of one atom; stereoX/stereoY only while stereo is on, else
    // left as they were.
    void project(const Atom& atom, ProjectedAtom& out);
    // The same pixels for a point given by its orthogonal coordinates (an atom's orthX,
    // orthY, orthZ); the colour is left as it was.
    void projectPoint(float x, float y, float z, ProjectedAtom& out) const;
    ProjectedAtom of(const Atom& atom) {
        ProjectedAtom out;
        project(atom, out);
        return out;
    }

private:
    const ViewState* view_;
    std::array<std::array<double, 3>, 2> stereo_;
    ElementColours colours_;
};

// The view pixels of one point (an atom's orthogonal coordinates) under the view; stereoX and
// stereoY only while stereo is on, 0 otherwise.
ProjectedAtom projectPoint(const ViewState& view, const Atom& atom);

// Where a run of the list starts: its first atom and that atom's place in the list.
struct AtomRun {
    AtomList::const_iterator first;
    size_t place = 0;
};
// The list cut into `parts` runs of nearly equal length: run k is [runs[k], runs[k + 1]), the
// last entry the list's end.
std::vector<AtomRun> atomRuns(const AtomList& atoms, unsigned parts);

// The picture's pixels and colours of every atom (in list order) and of the eight cell
// corners; stereoX/stereoY only while stereo is on, the last stereo picture's kept otherwise.
void projectStructure(const Structure& s, const ViewState& view, ProjectedAtoms& picture);
// The same with the list already cut into runs (atomRuns), each projected on a thread.
void projectStructure(const Structure& s, const ViewState& view, ProjectedAtoms& picture,
                      const std::vector<AtomRun>& runs);
