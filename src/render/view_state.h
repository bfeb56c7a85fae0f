// How the structure is looked at: orientation, scale, place and what is drawn.
#pragma once

#include <cstdint>
#include <limits>

#include "model/structure.h"

constexpr int16_t kEveryPart = std::numeric_limits<int16_t>::min();

struct ViewState {
    Matrix3 viewMatrix = kIdentityMatrix;
    double rotationStep = 5.0;
    int32_t offsetX = 0, offsetY = 0;
    uint8_t scale = 28;
    uint8_t drawColour = 7;
    bool stereo = false;
    bool showQ = true, showH = true, showLabels = false, showCell = false;
    bool showEllipsoids = false;
    double ellipsoidProbability = 50;  // per cent, for the ellipsoids and the report
    bool labelEditHighlight = false, hfixHighlight = false, anisoHighlight = false;
    double figureWidthMm = 160;  // width of the exported figures
    bool figureBlack = false;    // figures all in black rather than in the element colours
    double figureFontPt = 8;     // the figure labels' size in points
    int figureDpi = 300;         // the PNG figure's resolution
    bool figureHLabels = false;  // hydrogen atoms labelled in figures too
    bool centroidSelectMode = false;
    // One disorder component looked at alone: the atoms of PART 0 and of this PART are
    // drawn; kEveryPart draws all.
    int16_t shownPart = kEveryPart;
};

inline bool partShown(const ViewState& view, int16_t part) {
    return view.shownPart == kEveryPart || part == 0 || part == view.shownPart;
}
