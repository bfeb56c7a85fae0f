// Fitting the picture to the view square: the scale and offsets that show every shown atom
// with a margin, in the current orientation.
#pragma once

#include <cstdint>

#include "model/structure.h"
#include "render/view_state.h"

constexpr uint8_t kMinScale = 2;
constexpr uint8_t kMaxScale = 60;
constexpr int32_t kOffsetLimit = 800;

struct ViewFit {
    uint8_t scale = 28;
    int32_t offsetX = 0, offsetY = 0;
};

// The largest scale (within the scale limits) at which the shown atoms lie inside the view
// square with a 5 % margin on every side, centred; the current view when no atom is shown.
ViewFit fitView(const Structure& s, const ViewState& view);
// Whether every shown atom lies inside the view square at the current scale and offsets.
bool shownAtomsInView(const Structure& s, const ViewState& view);
// Scale and offsets set to fitView.
void fitViewToAtoms(const Structure& s, ViewState& view);
