// The grow menu: completing molecules from the symmetry operators.
#include "shell/grow_menu.h"

#include <string>

#include "geometry/growing.h"
#include "model/connectivity.h"
#include "platform/device.h"
#include "render/atom_picking.h"
#include "render/structure_drawing.h"
#include "render/view_keys.h"
#include "shell/status_line.h"
#include "ui/buttons.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"

namespace {

struct GrowButton {
    int number;
    const char* caption;
    int y1, y2;
    int textColour;
};

constexpr GrowButton kGrowButtons[] = {
    {2, "EXIT               ", 780, 810, 4},
    {3, "Attach from a.s.u  ", 750, 780, 2},
    {4, "Grow atom          ", 720, 750, 2},
    {5, "Grow fragment      ", 690, 720, 2},
};
constexpr int kExitButton = 2;
constexpr int kStatusLine = 2;

void redraw(ProgramState& ps, Ui& ui) {
    clearStructureArea(ui);
    drawStructure(ps, ui, ps.drawColour);
}

GrowHooks interactiveHooks(ProgramState& ps, Ui& ui) {
    GrowHooks hooks;
    hooks.beginStep = [&ps, &ui] {
        if (quitRequested(*ui.dev)) ps.growAbort = true;  // a closed window stops the growth
        if (!keyWaiting(ui)) return;
        // Taken as typed: lower-case letters are not view keys here.
        const uint8_t key = readKeyCode(ui);
        if (isViewKey(key))
            handleViewKey(ps, ui, key);
        else if (key == kEscape)
            ps.growAbort = true;
    };
    hooks.atomPlaced = [&ui](Atom&) { showFreeMemory(ui); };
    hooks.fragmentStepDone = [&ps, &ui](Atom&) {
        centreStructure(ps);
        rebuildConnectivity(ps);
        redraw(ps, ui);
        showFreeMemory(ui);
    };
    return hooks;
}

// Targets are picked one per click until the user ends picking; a fragment growth handles
// one target and ends the loop.
void pickLoop(ProgramState& ps, Ui& ui, GrowKind kind) {
    const GrowHooks hooks = interactiveHooks(ps, ui);
    for (bool ending = false; !ending;) {
        Atom* atom = nullptr;
        bool picking = true;
        while (picking && !atom) picking = pickAtom(ps, ui, atom);
        ending = !picking;
        if (atom) {
            ps.growAbort = false;
            if (kind == GrowKind::Fragment) {
                ps.growOrigin.taken = false;
                showMessage(ui, kStatusLine, 3, " Growing fragment ...");
                growFrom(ps, kind, *atom, hooks);
                showMessage(ui, kStatusLine, 3, "");
                ending = true;
            } else {
                growFrom(ps, kind, *atom, hooks);
            }
        }
        clearStructureArea(ui);
        rebuildConnectivity(ps);
        if (ending) centreStructure(ps);
        ps.pendingAxis = 0;
        drawStructure(ps, ui, ps.drawColour);
    }
}

}  // namespace

void growMenu(ProgramState& ps, Ui& ui) {
    removeButtons(ui, 2, 20);
    clearArea(ui, 755, 570, 1000, 1000);
    setTextLayout(ui, 0, 0, 0);
    setPenColour(ui, 7);
    drawText(ui, 755, 820, "GROW MENU");
    setTextLayout(ui, 0, 0, 1);
    for (const GrowButton& b : kGrowButtons) {
        defineButton(ui, b.number, b.caption, 760, b.y1, 998, b.y2, b.textColour, 0);
        drawButton(ui, b.number);
    }

    for (bool leaving = false; !leaving;) {
        setPenColour(ui, 7);
        drawBox(ui, 755, 680, 1000, 810);
        confineMouse(ui, 755, 680, 1000, 810);
        const MenuChoice choice = menuChoice(ps, ui);
        if (choice.quit) break;
        if (choice.viewKey) continue;
        const int button = choice.button;
        const uint8_t key = choice.key;
        if (key != kMouseChoice) continue;  // only EXIT leaves this menu
        switch (button) {
            case kExitButton:
                leaving = true;
                break;
            case 3:
                pickLoop(ps, ui, GrowKind::Attach);
                break;
            case 4:
                pickLoop(ps, ui, GrowKind::Atom);
                break;
            case 5:
                pickLoop(ps, ui, GrowKind::Fragment);
                break;
            default:
                break;
        }
    }
    confineMouse(ui, 0, 0, 1000, 1000);
    removeButtons(ui, 2, 5);
}
