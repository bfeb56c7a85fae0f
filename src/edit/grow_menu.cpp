// The grow menu: completing molecules from the symmetry operators, packing the unit cell.
#include "edit/grow_menu.h"

#include <chrono>
#include <optional>
#include <string>

#include "edit/edit_transaction.h"
#include "geometry/growing.h"
#include "geometry/packing.h"
#include "platform/device.h"
#include "render/atom_picking.h"
#include "render/structure_drawing.h"
#include "render/view_keys.h"
#include "ui/buttons.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"
#include "ui/menu.h"
#include "ui/status_line.h"

namespace {

struct GrowButton {
    int number;
    const char* caption;
    int y1, y2;
    uint8_t textColour;
    GrowKind kind;  // what a pick grows; unused for EXIT
};

constexpr GrowButton kGrowButtons[] = {
    {2, "EXIT               ", 780, 810, kMenuExit, GrowKind::Atom},
    {3, "Attach from a.s.u  ", 750, 780, kMenuText, GrowKind::Attach},
    {4, "Grow atom          ", 720, 750, kMenuText, GrowKind::Atom},
    {5, "Grow fragment      ", 690, 720, kMenuText, GrowKind::Fragment},
};
constexpr int kExitButton = 2;
constexpr int kStatusLine = 2;

const char* promptFor(GrowKind kind) {
    switch (kind) {
        case GrowKind::Attach:
            return "Pick an atom to attach to, Esc ends";
        case GrowKind::Atom:
            return "Pick an atom to grow from, Esc ends";
        case GrowKind::Fragment:
            break;
    }
    return "Pick a fragment to grow, Esc ends";
}

void redraw(ProgramState& ps, Ui& ui) {
    clearStructureArea(ui);
    drawStructure(ps, ui, ps.drawColour);
}

// A fragment growth shows itself at most this often: between redraws the new atoms only get
// their bonds, and a redraw re-centres and draws the whole structure again.
constexpr uint64_t kGrowRedrawMs = 30;

// What shows a fragment growth while it runs.
struct GrowthView {
    GrowthBonds bonds;
    uint64_t lastDrawn = 0;  // when the last redraw ended
};

// Keys are read before every grow step; `view` is given for a fragment growth.
GrowHooks interactiveHooks(ProgramState& ps, Ui& ui, GrowthView* view) {
    GrowHooks hooks;
    hooks.beginStep = [&ps, &ui] {
        if (quitRequested(*ui.dev)) ps.growAbort = true;  // a closed window stops the growth
        if (!keyWaiting(ui)) return;
        // Taken as typed: lower-case letters are not view keys here.
        const uint8_t key = readKeyCode(ui);
        if (isViewKey(key))
            handleViewKey(shownStructure(ps), ui, key);
        else if (key == kEscape)
            ps.growAbort = true;
    };
    if (!view) {
        hooks.atomPlaced = [&ui](Atom&) { showFreeMemory(ui); };
        return hooks;
    }
    hooks.atomPlaced = [view](Atom& atom) { view->bonds.add(atom); };
    hooks.fragmentStepDone = [&ps, &ui, view](Atom&) {
        if (nowMs(*ui.dev) - view->lastDrawn < kGrowRedrawMs) return;
        centreStructure(ps);
        redraw(ps, ui);
        showFreeMemory(ui);
        view->lastDrawn = nowMs(*ui.dev);
    };
    return hooks;
}

// A growth or packing that stopped at the list's bound says so, or the picture passes for
// the whole.
void showAtomLimit(Ui& ui) {
    showMessage(ui, kStatusLine, 4, " Limit " + std::to_string(kGrowAtomLimit) + " atoms");
}

// How many atoms a growth or packing added, none included, below the limit's line.
void showAdded(Ui& ui, size_t added) {
    showMessage(ui, kStatusLine + 1, 3, " Added " + std::to_string(added) + " atoms");
}

// Targets are picked one per click until the user ends picking; a fragment growth handles
// one target and ends the loop.
void pickLoop(ProgramState& ps, Ui& ui, GrowKind kind) {
    const GrowHooks hooks = interactiveHooks(ps, ui, nullptr);
    int promptLines = showPrompt(ui, 1, kMenuText, promptFor(kind));
    for (bool ending = false; !ending;) {
        Atom* atom = nullptr;
        bool picking = true;
        while (picking && !atom) picking = pickAtom(ps, ui, atom);
        ending = !picking || kind == GrowKind::Fragment;
        GrowStop stop = GrowStop::Done;
        size_t added = 0;
        // ending without a pick settles the structure all the same
        const auto grow = [&](std::string& what) {
            if (!atom) return EditOutcome::Unchanged;
            const size_t count = ps.atoms.size();
            ps.growAbort = false;
            if (kind == GrowKind::Fragment) {
                clearPrompt(ui, 1, promptLines);
                promptLines = 0;
                stop = growFragmentShown(ps, ui, *atom);
            } else {
                stop = growFrom(ps, kind, *atom, hooks);
            }
            added = ps.atoms.size() - count;
            what += " " + std::to_string(added) + " atoms";
            return EditOutcome::Changed;
        };
        applyEdit(ps, ui, "grow of", grow, {.listing = false, .centre = ending});
        if (stop == GrowStop::AtomLimit) showAtomLimit(ui);
        if (atom && kind == GrowKind::Fragment) showAdded(ui, added);
    }
    clearPrompt(ui, 1, promptLines);
}

// A packing places up to 200 000 images in well under a second: the keys are read before
// the first image and then before the next image once a millisecond has passed (wall clock,
// so a script's clock does not run on with every image), which is at once for the user.
constexpr auto kPackKeyInterval = std::chrono::milliseconds(1);

// Images of the cell's contents as grown atoms, one undo step; the cell is shown with them.
// Keys are read between the images as in a growth: Esc stops the packing with what it placed.
void packCommand(ProgramState& ps, Ui& ui, PackKind kind) {
    PackOutcome outcome;
    const GrowHooks hooks = interactiveHooks(ps, ui, nullptr);
    std::optional<std::chrono::steady_clock::time_point> lastRead;
    const auto between = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (lastRead && now - *lastRead < kPackKeyInterval) return;
        lastRead = now;
        hooks.beginStep();
    };
    const auto pack = [&](std::string& what) {
        outcome = packCellWith(ps, kind, between);
        what += " " + std::to_string(outcome.added) + " atoms";
        ps.showCell = true;
        return EditOutcome::Changed;
    };
    applyEdit(ps, ui, "pack of", pack, {.listing = false, .fitWhenOutside = true});
    ps.growAbort = false;
    if (outcome.stop == PackStop::AtomLimit) showAtomLimit(ui);
    if (outcome.stop == PackStop::ContactLimit)
        showMessage(ui, kStatusLine, 4, kPackContactLimitText);
    showAdded(ui, outcome.added);
}

}  // namespace

GrowStop growFragmentShown(ProgramState& ps, Ui& ui, Atom& target) {
    ps.growOrigin.taken = false;
    showMessage(ui, kStatusLine, 3, " Growing fragment ...");
    GrowthView view{GrowthBonds(ps), nowMs(*ui.dev)};
    const GrowStop stop = growMolecule(ps, target, interactiveHooks(ps, ui, &view));
    showFreeMemory(ui);
    showMessage(ui, kStatusLine, 3, "");
    return stop;
}

void growMenu(ProgramState& ps, Ui& ui) {
    Menu menu;
    useViewKeys(menu, ps, ui);
    menu.escapeLeaves = true;
    menu.title = {"GROW MENU", 755, 820};
    for (const GrowButton& b : kGrowButtons) {
        MenuAction action = leaveMenu;
        if (b.number != kExitButton) {
            action = [&ps, &ui, kind = b.kind] {
                pickLoop(ps, ui, kind);
                return MenuStep::Stay;
            };
        }
        menu.rows.push_back({b.number, b.caption, {760, b.y1, 998, b.y2}, b.textColour, 0, action});
    }
    const auto pack = [&ps, &ui](PackKind kind) {
        return [&ps, &ui, kind] {
            packCommand(ps, ui, kind);
            return MenuStep::Stay;
        };
    };
    menu.rows.push_back(
        {6, padded("Pack cell: atoms"), menuRow(690, 0), kMenuText, 0, pack(PackKind::Atoms)});
    menu.rows.push_back({7, padded("Pack cell:molecules"), menuRow(690, 1), kMenuText, 0,
                         pack(PackKind::Molecules)});
    menu.frame = menu.confine = {755, 620, 1000, 810};
    menu.decorate = [&ui] { setTextLayout(ui, 0, 0, 1); };
    runMenu(ui, menu);
}
