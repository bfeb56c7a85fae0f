// Hydrogen bonds and short contacts as dashed lines in the structure picture.
#include "render/interaction_drawing.h"

#include "geometry/symmetry_equivalents.h"
#include "platform/gfx.h"
#include "render/projection.h"
#include "ui/graphics_layer.h"

namespace {

constexpr int kLeftColour = 3;
constexpr int kRightColour = 4;
// Style 1 of the graphics layer: the line the old screens drew their contacts with.
constexpr LineStyle kInteractionStyle = LineStyle::Dotted;

// The view pixels of a fractional point, as an atom there would have them.
ProjectedAtom projected(const Structure& s, const ViewState& view,
                        const std::array<float, 3>& frac) {
    Atom point;
    point.x = frac[0];
    point.y = frac[1];
    point.z = frac[2];
    toViewFrame(s, point);
    return projectPoint(view, point);
}

}  // namespace

std::vector<InteractionSegment> interactionSegments(const Structure& s, const ViewState& view) {
    std::vector<InteractionSegment> segments;
    for (const InteractionLine& line : s.interactionLines) {
        if (!view.showH && line.withHydrogen) continue;
        const ProjectedAtom a = projected(s, view, line.from), b = projected(s, view, line.to);
        segments.push_back({a.viewX, a.viewY, b.viewX, b.viewY, a.stereoX, b.stereoX});
    }
    return segments;
}

void drawInteractionLines(const Structure& s, const ViewState& view, Ui& ui, bool drawing) {
    if (s.interactionLines.empty()) return;
    const LineSettings saved = ui.gfx.line;
    gfxSetLineStyle(ui.gfx, kInteractionStyle, saved.pattern, saved.thickness);
    if (!drawing) setPenColour(ui, 0);
    for (const InteractionSegment& line : interactionSegments(s, view)) {
        if (!view.stereo) {
            if (drawing) setPenColour(ui, kInteractionColour);
            gfxLine(ui.gfx, line.x1, line.y1, line.x2, line.y2);
            continue;
        }
        if (drawing) setPenColour(ui, kLeftColour);
        gfxLine(ui.gfx, line.x1, line.y1, line.x2, line.y2);
        if (drawing) setPenColour(ui, kRightColour);
        gfxLine(ui.gfx, line.stereoX1, line.y1, line.stereoX2, line.y2);
    }
    gfxSetLineStyle(ui.gfx, saved.style, saved.pattern, saved.thickness);
}
