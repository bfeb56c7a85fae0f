// Atom picking: the pointer confined to the structure area as a ring, a click or key taken
// from the selection loop, and the search for the nearest atom.
#include "render/atom_picking.h"

#include <cmath>

#include "base/text_format.h"
#include "platform/device.h"
#include "render/view_keys.h"
#include "ui/buttons.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"

namespace {

constexpr double kStartDistance = 10000.0;
constexpr int kStructureWidth = 750;  // world x of the structure area's right edge

// The view pixel under a world point: the view square is the adapter's own pixel grid (480
// rows on VGA, 350 on EGA, 348 on the mono screen).
Atom* nearestAtom(const ShownStructure& shown, const Ui& ui, int x, int y) {
    const double extentX = worldToColumn(ui, kStructureWidth);
    const double extentY = worldToRow(ui, 0);
    const int32_t px = roundToInt(x / static_cast<double>(kStructureWidth) * extentX);
    const int32_t py = roundToInt(extentY - y / 1000.0 * extentY);
    Atom* picked = nullptr;
    double best = kStartDistance;
    const std::vector<ProjectedAtom>& places = shown.picture.atoms;
    auto at = places.begin();
    for (Atom& atom : shown.structure.atoms) {
        if (at == places.end()) break;  // made since the last picture
        const double dx = static_cast<double>(px) - at->viewX;
        const double dy = static_cast<double>(py) - at->viewY;
        ++at;
        // a disorder component not drawn is not there to be picked (and deleted unseen)
        if (!partShown(shown.view, atom.part)) continue;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < best) {
            // The best distance moves on before the eligibility test: a nearer grown atom
            // shadows later, farther ones while names are edited, but keeps an earlier pick.
            best = d;
            if (best < kPickRadius && (!shown.view.labelEditHighlight || atom.grownMark != 'S'))
                picked = &atom;
        }
    }
    return picked;
}

}  // namespace

bool pickAtom(const ShownStructure& shown, Ui& ui, Atom*& atom) {
    atom = nullptr;
    confineMouse(ui, 0, 0, 750, 1000);
    setMouseCursor(ui, PickCursor);

    uint8_t key = 0;
    int x = 0, y = 0;
    chooseButtonAt(ui, key, x, y);
    key = upperCaseKey(key);

    // A closed window ends the caller's picking mode like Esc.
    const bool cancelled = key == kEscape || quitRequested(*ui.dev);
    if (!cancelled) {
        if (isViewKey(key))
            handleViewKey(shown, ui, key);
        else
            atom = nearestAtom(shown, ui, x, y);
    }

    confineMouse(ui, 0, 0, 1000, 1000);
    setMouseCursor(ui, ArrowCursor);
    return !cancelled;
}
