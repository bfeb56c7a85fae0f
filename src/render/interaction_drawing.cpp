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
Atom projected(const ProgramState& ps, const std::array<float, 3>& frac) {
    Atom point;
    point.x = frac[0];
    point.y = frac[1];
    point.z = frac[2];
    toViewFrame(ps, point);
    projectAtom(ps, point);
    return point;
}

}  // namespace

std::vector<InteractionSegment> interactionSegments(const ProgramState& ps) {
    std::vector<InteractionSegment> segments;
    for (const InteractionLine& line : ps.interactionLines) {
        if (!ps.showH && line.withHydrogen) continue;
        const Atom a = projected(ps, line.from), b = projected(ps, line.to);
        segments.push_back({a.viewX, a.viewY, b.viewX, b.viewY, a.stereoX, b.stereoX});
    }
    return segments;
}

void drawInteractionLines(const ProgramState& ps, Ui& ui, bool drawing) {
    if (ps.interactionLines.empty()) return;
    const LineSettings saved = ui.gfx.line;
    gfxSetLineStyle(ui.gfx, kInteractionStyle, saved.pattern, saved.thickness);
    if (!drawing) setPenColour(ui, 0);
    for (const InteractionSegment& s : interactionSegments(ps)) {
        if (!ps.stereo) {
            if (drawing) setPenColour(ui, kInteractionColour);
            gfxLine(ui.gfx, s.x1, s.y1, s.x2, s.y2);
            continue;
        }
        if (drawing) setPenColour(ui, kLeftColour);
        gfxLine(ui.gfx, s.x1, s.y1, s.x2, s.y2);
        if (drawing) setPenColour(ui, kRightColour);
        gfxLine(ui.gfx, s.stereoX1, s.y1, s.stereoX2, s.y2);
    }
    gfxSetLineStyle(ui.gfx, saved.style, saved.pattern, saved.thickness);
}
