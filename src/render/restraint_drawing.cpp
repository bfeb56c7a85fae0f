// Restraints drawn over the picture.
#include "render/restraint_drawing.h"

#include "platform/gfx.h"
#include "ui/graphics_layer.h"

namespace {

constexpr int kLeftColour = 3, kRightColour = 4;
constexpr int kBox = 4;  // half the box's side, view pixels

}  // namespace

void drawRestraintMarks(const Structure& s, const ViewState& view, const ProjectedAtoms& picture,
                        Ui& ui, const std::vector<RestraintMark>& marks) {
    if (marks.empty()) return;
    const GraphicsState saved = saveGraphicsState(ui);
    const LineSettings line = ui.gfx.line;
    setViewport(ui, 2, 2, 748, 996);
    gfxSetTextStyle(ui.gfx, 0, TextDirection::Horizontal, 1);
    gfxSetTextJustify(ui.gfx, HorizontalJustify::Left, VerticalJustify::Bottom);
    const auto draw = [&](bool right) {
        for (const RestraintMark& mark : marks) {
            const ProjectedAtom a = projectedOf(picture, s.atoms, *mark.first);
            const int ax = right ? a.stereoX : a.viewX;
            if (!mark.second) {
                gfxSetLineStyle(ui.gfx, LineStyle::Solid, line.pattern, line.thickness);
                gfxRectangle(ui.gfx, ax - kBox, a.viewY - kBox, ax + kBox, a.viewY + kBox);
                continue;
            }
            const ProjectedAtom b = projectedOf(picture, s.atoms, *mark.second);
            const int bx = right ? b.stereoX : b.viewX;
            gfxSetLineStyle(ui.gfx, LineStyle::Dotted, line.pattern, line.thickness);
            gfxLine(ui.gfx, ax, a.viewY, bx, b.viewY);
            if (!mark.text.empty() && !right)
                gfxOutTextXY(ui.gfx, (ax + bx) / 2 + 3, (a.viewY + b.viewY) / 2 - 4, mark.text);
        }
    };
    if (!view.stereo) {
        setPenColour(ui, kRestraintColour);
        draw(false);
    } else {
        setPenColour(ui, kLeftColour);
        draw(false);
        setPenColour(ui, kRightColour);
        draw(true);
    }
    gfxSetLineStyle(ui.gfx, line.style, line.pattern, line.thickness);
    restoreGraphicsState(ui, saved);
    setViewport(ui, 0, 0, 1000, 1000);
}
