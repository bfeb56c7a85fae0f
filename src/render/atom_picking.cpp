// Atom picking: the pointer confined to the structure area as a ring, a click or key taken
// from the selection loop, and the search for the nearest atom.
#include "render/atom_picking.h"

#include <cmath>

#include "model/text_format.h"
#include "platform/device.h"
#include "render/view_keys.h"
#include "ui/buttons.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"

namespace {

constexpr double kStartDistance = 10000.0;
constexpr double kStructureWidth = 750.0;  // world x of view pixel 479
constexpr double kViewExtent = 479.0;      // largest view pixel of the 480 × 480 square

Atom* nearestAtom(ProgramState& ps, int x, int y) {
    const int32_t px = roundToInt(x / kStructureWidth * kViewExtent);
    const int32_t py = roundToInt(kViewExtent - y / 1000.0 * kViewExtent);
    Atom* picked = nullptr;
    double best = kStartDistance;
    for (Atom& atom : ps.atoms) {
        const double dx = static_cast<double>(px) - atom.viewX;
        const double dy = static_cast<double>(py) - atom.viewY;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (d < best) {
            // The best distance moves on before the eligibility test: a nearer grown atom
            // shadows later, farther ones while names are edited, but keeps an earlier pick.
            best = d;
            if (best < kPickRadius && (!ps.labelEditHighlight || atom.grownMark != 'S'))
                picked = &atom;
        }
    }
    return picked;
}

}  // namespace

bool pickAtom(ProgramState& ps, Ui& ui, Atom*& atom) {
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
            handleViewKey(ps, ui, key);
        else
            atom = nearestAtom(ps, x, y);
    }

    confineMouse(ui, 0, 0, 1000, 1000);
    setMouseCursor(ui, ArrowCursor);
    return !cancelled;
}
