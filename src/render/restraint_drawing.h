// Restraints shown over the picture on request: a distance restraint as a dotted line between
// its atoms with its target beside it, an atom of a restraint on a set (RIGU, SIMU, ...) in a
// small box. Drawn over the last picture; the next picture leaves them out.
#pragma once

#include <string>
#include <vector>

#include "model/structure.h"
#include "render/projected_atoms.h"
#include "render/view_state.h"
#include "ui/ui.h"

constexpr int kRestraintColour = 13;  // light magenta

// `second` null: the atom alone, boxed.
struct RestraintMark {
    const Atom* first = nullptr;
    const Atom* second = nullptr;
    std::string text;  // beside the middle of a line: "1.54"; "" for none
};

// The marks in the structure viewport at the atoms' places in `picture` (in both stereo
// images in the eye colours).
void drawRestraintMarks(const Structure& s, const ViewState& view, const ProjectedAtoms& picture,
                        Ui& ui, const std::vector<RestraintMark>& marks);
