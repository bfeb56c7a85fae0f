// The one menu loop: show the rows, wait for a choice, act on it, take the menu down.
#include "ui/menu.h"

#include "platform/device.h"
#include "ui/buttons.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"

namespace {

// Runs a `Menu` table: `showMenu` defines and draws the rows, then `runShownMenu` waits for a
// choice, finds its action through `actionFor` and lets the returned `MenuStep` decide whether to
// wait, redraw or leave. Rows are found by button number and keys by code, the first match
// winning. The optional hooks run at fixed points around each wait and after the buttons are
// removed.
const MenuRow* rowOf(const Menu& menu, int button) {
    for (const MenuRow& row : menu.rows)
        if (row.button == button) return &row;
    return nullptr;
}

const MenuKey* keyOf(const Menu& menu, uint8_t key) {
    for (const MenuKey& k : menu.keys)
        if (k.key == key) return &k;
    return nullptr;
}

// The action a choice leads to: Esc, a menu key, a shared key (handled here), or a row.
// Returns nothing when the loop just waits again.
const MenuAction* actionFor(const Menu& menu, int button, uint8_t key, bool& leave) {
    if (key == kEscape && menu.escapeLeaves) {
        leave = true;
        return nullptr;
    }
    // The menu's own keys come before the shared ones, so a menu can give a view key another
    // meaning. Any other typed key is ignored; only a mouse choice goes on to the row.
    if (!menu.anyKeyChooses) {
        if (const MenuKey* k = keyOf(menu, key)) return &k->action;
        if (menu.sharedKeys && menu.sharedKeys(key)) return nullptr;
        if (key != kMouseChoice) return nullptr;
    }
    // A button without a row, or a row without an action, gives null and the loop waits again.
    const MenuRow* row = rowOf(menu, button);
    return row && row->action ? &row->action : nullptr;
}

}  // namespace

std::string padded(std::string caption, size_t width) {
    caption.resize(width, ' ');
    return caption;
}

MenuStep leaveMenu() {
    return MenuStep::Leave;
}

void showMenuRow(Ui& ui, const MenuRow& row) {
    defineButton(ui, row.button, row.caption, row.rect.x1, row.rect.y1, row.rect.x2, row.rect.y2,
                 row.textColour, row.frameColour);
    drawButton(ui, row.button);
}

void showMenu(Ui& ui, const Menu& menu) {
    // Starts at 2 so that button 1, the structure area, stays usable while the menu is open.
    if (!menu.nested) removeButtons(ui, 2, kButtonCount);
    setTextLayout(ui, 0, 0, 0);
    setViewport(ui, 0, 0, 1000, 1000);
    if (!menu.clear.empty())
        clearArea(ui, menu.clear.x1, menu.clear.y1, menu.clear.x2, menu.clear.y2);
    if (!menu.title.text.empty()) {
        setTextLayout(ui, 0, 0, menu.title.vertical);
        setPenColour(ui, menu.title.colour);
        drawText(ui, menu.title.x, menu.title.y, menu.title.text);
    }
    for (const MenuRow& row : menu.rows) showMenuRow(ui, row);
    if (!menu.frame.empty()) {
        setPenColour(ui, 7);
        drawBox(ui, menu.frame.x1, menu.frame.y1, menu.frame.x2, menu.frame.y2);
    }
    if (menu.decorate) menu.decorate();
}

void runMenu(Ui& ui, Menu& menu) {
    showMenu(ui, menu);
    runShownMenu(ui, menu);
}

void runShownMenu(Ui& ui, Menu& menu) {
    for (;;) {
        if (ui.betweenChoices) ui.betweenChoices();
        if (menu.beforeChoice) menu.beforeChoice();
        // Set again on every round, because a menu run by the last action frees the pointer over
        // the whole screen when it ends.
        confineMouse(ui, menu.confine.x1, menu.confine.y1, menu.confine.x2, menu.confine.y2);
        uint8_t key = 0;
        int x = 0, y = 0;
        // with the view keys come the wheel, the drag and dropped files
        const int button = chooseButtonAt(ui, key, x, y, static_cast<bool>(menu.sharedKeys));
        // Tested before the hook and the action, so a quit request runs neither but still goes
        // through the take-down below.
        if (quitRequested(*ui.dev)) break;
        if (menu.afterChoice) menu.afterChoice();
        bool leave = false;
        // The mouse code 96 lies just below 'a' (97), so upper-casing leaves it alone.
        const MenuAction* action = actionFor(menu, button, upperCaseKey(key), leave);
        if (leave) break;
        if (!action) continue;
        // The action is called in place inside the menu's tables; it must not replace the row or
        // key it belongs to while it runs.
        const MenuStep step = (*action)();
        if (step == MenuStep::Leave) break;
        if (step == MenuStep::Redraw) showMenu(ui, menu);
    }
    // Removed one by one, since a nested menu has to leave the other buttons of the menu beneath
    // it defined.
    for (const MenuRow& row : menu.rows) removeButtons(ui, row.button, row.button);
    if (!menu.nested) removeButtons(ui, 1, 1);
    confineMouse(ui, 0, 0, 1000, 1000);
    if (ui.betweenChoices) ui.betweenChoices();
    if (menu.takeDown) menu.takeDown();
}

void clearBelowMenuArea(Ui& ui, const Region& frame) {
    // A frame that ends inside the menu area leaves nothing below it to clear.
    if (frame.empty() || frame.y1 >= kMenuArea.y1) return;
    clearArea(ui, frame.x1, frame.y1 - 2, frame.x2, kMenuArea.y1 - 1);
}

// Only defines the button, without drawing it. A menu that is not nested removes it at the end, so
// it has to be defined again afterwards.
void defineStructureButton(Ui& ui) {
    defineButton(ui, 1, "", kStructureArea.x1, kStructureArea.y1, kStructureArea.x2,
                 kStructureArea.y2, 0, 7);
}
