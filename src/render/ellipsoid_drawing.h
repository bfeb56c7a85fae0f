// Displacement ellipsoids in the structure picture: the three principal ellipses of every
// anisotropic atom, a circle for an isotropic one, a small cross for a tensor that is not
// positive definite. Drawn again in colour 0 they erase themselves.
#pragma once

#include <string>

#include "model/structure.h"
#include "ui/ui.h"

// Draws the ellipsoids of the visible atoms (not peaks, centroids or atoms marked for
// deletion) at ps.ellipsoidProbability while showEllipsoids is on, from the view pixels of
// the last projection; `drawing` false draws the same pixels in colour 0. Mono takes each
// atom's colour, stereo cyan for the left image and red for the right in the write mode
// the stereo pair is drawn in.
void drawEllipsoids(const ProgramState& ps, Ui& ui, bool drawing);

// "NPD: C5 C7" naming the atoms (neither peaks nor grown) whose U is not positive
// definite, or "" when there is none.
std::string npdText(const ProgramState& ps);
