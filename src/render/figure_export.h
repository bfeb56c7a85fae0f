// Publication figures: the picture of the structure area rebuilt as lines and texts from the
// model and the current view (not traced from the pixels), written as SVG and, with cairo, as
// PDF; and the screen itself as PNG.
#pragma once

#include <string>
#include <vector>

#include "model/structure.h"
#include "platform/framebuffer.h"
#include "render/projected_atoms.h"
#include "render/view_state.h"

constexpr double kDefaultFigureWidthMm = 160;

// View pixels from the structure area's top-left corner, y downwards, as the screen has them.
struct FigurePoint {
    double x = 0, y = 0;
};
struct FigureLine {
    FigurePoint from, to;
    int colour = 7;  // a screen colour 0..15, printed through printColour
};
struct FigureText {
    FigurePoint at;  // the text is centred here
    std::string text;
    int colour = 15;
};
// Curves that other parts of the picture add (ellipsoid outlines, dashed contact lines).
struct FigureCurve {
    std::vector<FigurePoint> points;
    int colour = 7;
    bool closed = false;
    bool dashed = false;
};

struct FigureScene {
    double width = 0, height = 0;        // the structure area in pixels; outside is cut off
    std::vector<FigureLine> bonds;       // one per drawn bond half, in its atom's colour
    std::vector<FigureLine> cellEdges;   // the twelve edges while the cell is shown
    std::vector<FigureText> labels;      // atom labels while they are shown
    std::vector<FigureText> cellLabels;  // "0", "a", "b", "c"
    std::vector<FigurePoint> markers;    // the "+" of an atom without bonds
    std::vector<FigureCurve> curves;
};

// The mono picture drawStructure makes of the structure under the view (a stereo view is
// drawn as its left image) on a structure area of width × height pixels. Projects the
// structure into `picture` first, as drawing does.
FigureScene buildFigureScene(const Structure& s, const ViewState& view, ProjectedAtoms& picture,
                             double width, double height);

// The colour a screen colour prints in on white: yellow and the light colours darkened,
// white as black.
Rgb printColour(int colour);

// SVG text widthMm wide: a <line class="bond"> per bond half, a <text class="label"> per
// label, in a real font.
std::string figureSvg(const FigureScene& scene, double widthMm);
// The same figure as PDF bytes, drawn with cairo; false with the reason when cairo fails.
bool figurePdf(const FigureScene& scene, double widthMm, std::string& bytes, std::string& reason);
// PNG bytes of the screen as it shows, each pixel repeated factor × factor times.
bool screenPng(const Framebuffer& fb, int factor, std::string& bytes, std::string& reason);
