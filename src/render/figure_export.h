// Publication figures: one scene built from the model and the view's orientation (not from the
// screen), framed to hold every shown atom, with ORTEP-style ellipsoids drawn back to front and
// labels set beside their atoms; written as SVG by our own writer (so every element carries its
// class and data attributes) and as PDF and PNG through cairo, all three from the same scene.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/ellipsoid_outline.h"
#include "model/structure.h"
#include "platform/framebuffer.h"
#include "render/figure_labels.h"
#include "render/view_state.h"

constexpr double kDefaultFigureWidthMm = 160;
constexpr int kMinFigureDpi = 72, kMaxFigureDpi = 600;
constexpr int kMinFigureFontPt = 4, kMaxFigureFontPt = 24;
constexpr const char* kFigureFontFamily = "DejaVu Sans";

struct FigureOptions {
    double widthMm = kDefaultFigureWidthMm;
    bool labels = false, hydrogenLabels = false, ellipsoids = false, cell = false;
    bool black = false;  // all in black rather than in the element colours
    double fontPt = 8;
    int dpi = 300;
};
// The options the view's toggles and the EDIT menu's figure rows set.
FigureOptions figureOptions(const ViewState& view);

enum class FigureShape : uint8_t {
    Ellipsoid,  // the projected displacement ellipsoid (a circle for an isotropic atom)
    Hydrogen,   // a hydrogen atom: a small circle of fixed size
    Sphere,     // an atom drawn without ellipsoids, a peak, or a tensor that is not positive
};

struct FigureAtom {
    std::string label;
    FigurePoint centre;
    double depth = 0;  // towards the viewer, Å
    FigureShape shape = FigureShape::Sphere;
    bool anisotropic = false;                // drawn as a path with its octant and principal arcs
    PlaneEllipse outline;                    // figure coordinates (points, y downwards)
    std::vector<FigurePoint> outlinePoints;  // the anisotropic outline, closed
    std::array<std::vector<FigurePoint>, 3> octant;  // the cut-away front octant's faces
    std::vector<std::vector<FigurePoint>> arcs;      // principal ellipses, the front parts
    Rgb colour{0, 0, 0};
};

struct FigureBond {
    size_t from = 0, to = 0;         // atoms of the scene
    FigurePoint start, middle, end;  // from outline to outline; colours change at middle
    bool toHydrogen = false;         // drawn thinner
    double depth = 0;
};

struct FigureStroke {
    FigurePoint from, to;
    double depth = 0;
    bool hydrogenBond = true;  // a hydrogen bond, else a short contact
};

struct FigureLabel {
    size_t atom = 0;
    std::string text;
    LabelPlace place;
};

// One contour of the density mesh: a polyline within one grid plane of the map.
struct FigureDensityLine {
    std::vector<FigurePoint> points;
    bool positive = true;  // at +level·σ, else -level·σ
    bool closed = false;
    double depth = 0;
};

struct FigureItem {
    enum Kind : uint8_t { Atom, Bond, Contact, Density } kind = Atom;
    size_t index = 0;
};

struct FigureScene {
    double width = 0, height = 0;  // points
    double fontPt = 8, ascent = 0, descent = 0;
    bool black = false;
    std::vector<FigureAtom> atoms;
    std::vector<FigureBond> bonds;
    std::vector<FigureStroke> contacts;  // hydrogen bonds and short contacts, dashed
    std::vector<std::array<FigurePoint, 2>> cellEdges;
    std::vector<FigureLabel> labels;  // placed ones only
    std::vector<FigureDensityLine> density;  // the map's mesh while it is shown
    std::string densityMap;                  // "fo-fc", "2fo-fc", "fo"
    double densityLevel = 0, densitySigma = 0;  // the contour's level in σ, σ in e/Å³
    double scale = 1;                 // points per Å
    std::vector<FigureItem> order;    // atoms, bonds, contacts and density back to front
    int leadLines = 0, leftOut = 0;   // labels set off with a line, labels with no free place
};

// The figure of the shown atoms under the view's orientation (its pan, zoom and stereo play no
// part), widthMm wide.
FigureScene buildFigureScene(const Structure& s, const ViewState& view,
                             const FigureOptions& options);

// " (2 labels on lead lines, 1 label left out)", or "" when every label has its place.
std::string labelNote(const FigureScene& scene);

// The colour a screen colour prints in on white: yellow and the light colours darkened,
// white as black.
Rgb printColour(int colour);

// The SVG: each atom a <g class="atom" data-label data-cx data-cy> holding its outline
// (class "ellipsoid", "hydrogen" or "sphere"), each bond a <g class="bond" data-from data-to>
// of two lines, each label a <text class="label" data-label> starting its baseline at x, y,
// lead lines class "lead", hydrogen bonds "hbond", contacts "contact", cell edges "cell", the
// density mesh's contours <path class="density" data-sign="+" or "-" data-level (σ)
// data-density (e/Å³) data-map>.
std::string figureSvg(const FigureScene& scene);
// PDF or PNG bytes, drawn with cairo; false with the reason when cairo fails. The PNG is the
// figure alone at `dpi` (the scene's width in inches times dpi pixels wide), antialiased.
bool figurePdf(const FigureScene& scene, std::string& bytes, std::string& reason);
bool figurePng(const FigureScene& scene, int dpi, std::string& bytes, std::string& reason);
