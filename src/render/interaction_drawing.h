// Hydrogen bonds and short contacts in the picture: a dashed line (line style 1) from H to A,
// or between the two atoms of a contact, in colour 14, or in both stereo images in the eye
// colours. Drawn again in colour 0 the lines erase themselves.
#pragma once

#include <cstdint>
#include <vector>

#include "model/structure.h"
#include "render/view_state.h"
#include "ui/ui.h"

constexpr int kInteractionColour = 14;  // yellow

// One line in view pixels; stereoX1/stereoX2 are the right image's columns.
struct InteractionSegment {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t stereoX1 = 0, stereoX2 = 0;
};

// The shown lines under the view, leaving out those that end on a hidden hydrogen atom.
std::vector<InteractionSegment> interactionSegments(const Structure& s, const ViewState& view);

// Draws the lines in the structure viewport; `drawing` false draws the same pixels in
// colour 0. Stereo draws in the write mode the stereo pair is drawn in.
void drawInteractionLines(const Structure& s, const ViewState& view, Ui& ui, bool drawing);
