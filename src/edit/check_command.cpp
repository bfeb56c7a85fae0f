// The Check command: the alerts listed on the status lines, a key or a click pages on, and the
// atoms of the alert under the pointer (of every alert of the page elsewhere) marked.
#include "edit/check_command.h"

#include <algorithm>

#include "base/text_format.h"
#include "edit/interactions_menu.h"
#include "platform/gfx.h"
#include "render/structure_drawing.h"
#include "render/view_keys.h"
#include "ui/buttons.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"
#include "ui/message_text.h"
#include "ui/status_line.h"

namespace {

constexpr int kPageLines = 8;  // lines 9 and 10 hold the free memory
constexpr int kTextColour = 7;
constexpr int kMarkColour = 14;  // yellow squares round the atoms of an alert
constexpr int kMarkHalf = 6;     // pixels from the atom to the square's side
// Invisible buttons over the alerts of a page, so that the pointer over one says which.
constexpr int kFirstItemButton = 31;
constexpr int kStatusLeft = 751;
constexpr int kLineHeight = 30;

int levelColour(char level) {
    switch (level) {
        case 'A':
            return 12;
        case 'B':
            return 13;
        case 'C':
            return 14;
        default:
            return 11;
    }
}

// The picture drawn again with squares round the named atoms (grown images of them too).
void markAtoms(ProgramState& ps, Ui& ui, const std::vector<std::string>& names) {
    ps.checkHighlight = names;
    clearStructureArea(ui);
    drawStructure(ps, ui, ps.drawColour);
    if (names.empty()) return;
    const GraphicsState saved = saveGraphicsState(ui);
    setViewport(ui, 2, 2, 748, 996);
    setPenColour(ui, kMarkColour);
    size_t place = 0;
    for (const Atom& atom : ps.atoms) {
        const size_t n = place++;
        if (std::find(names.begin(), names.end(), htabName(atom)) == names.end()) continue;
        if (n >= ps.picture.atoms.size() || !partShown(ps, atom.part)) continue;
        const ProjectedAtom& p = ps.picture.atoms[n];
        gfxRectangle(ui.gfx, p.viewX - kMarkHalf, p.viewY - kMarkHalf, p.viewX + kMarkHalf,
                     p.viewY + kMarkHalf);
    }
    restoreGraphicsState(ui, saved);
}

std::vector<std::string> atomsOfAlerts(const std::vector<AlertRecord>& alerts,
                                       const std::vector<size_t>& which) {
    std::vector<std::string> names;
    for (size_t n : which)
        for (const std::string& name : alerts[n].atoms)
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    return names;
}

void clearPageLines(Ui& ui) {
    for (int line = 1; line <= kPageLines; ++line) showMessage(ui, line, 0, " ");
}

// Page by page until the last is passed or Esc; the view keys turn the picture meanwhile.
void listAlerts(ProgramState& ps, Ui& ui, const std::vector<AlertRecord>& alerts) {
    std::vector<ListingItem> items;
    for (size_t n = 0; n < alerts.size(); ++n)
        items.push_back(alertItem(alerts[n], n, alerts.size()));
    const std::vector<std::vector<ListingItem>> pages = listingPages(items);
    confineMouse(ui, 0, 0, 1000, 1000);
    size_t first = 0;  // the page's first alert
    for (size_t page = 0; page < pages.size(); ++page) {
        clearPageLines(ui);
        std::vector<size_t> onPage;
        int line = 1;
        for (const ListingItem& item : pages[page]) {
            const size_t n = first + onPage.size();
            const int top = statusLineBottom(line) + kLineHeight;
            const int bottom = statusLineBottom(line + int(item.size()) - 1);
            defineButton(ui, kFirstItemButton + int(onPage.size()), "", kStatusLeft, bottom, 1000,
                         top, 0, 0);
            for (size_t k = 0; k < item.size(); ++k)
                showMessage(ui, line++, k == 0 ? levelColour(alerts[n].level) : kTextColour,
                            item[k].empty() ? " " : item[k]);
            onPage.push_back(n);
        }
        const auto markFor = [&, onPage](int button) {
            const int k = button - kFirstItemButton;
            if (k >= 0 && size_t(k) < onPage.size())
                markAtoms(ps, ui, alerts[onPage[size_t(k)]].atoms);
            else
                markAtoms(ps, ui, atomsOfAlerts(alerts, onPage));
        };
        markFor(0);
        ui.pointerOver = markFor;
        bool leave = false;
        for (;;) {
            uint8_t key = 0;
            int x = 0, y = 0;
            const int chosen = chooseButtonAt(ui, key, x, y);
            key = upperCaseKey(key);
            if (key == kEscape || quitRequested(*ui.dev)) {
                leave = true;
                break;
            }
            if (!isViewKey(key)) break;
            handleViewKey(shownStructure(ps), ui, key);
            markFor(chosen);
        }
        ui.pointerOver = nullptr;
        removeButtons(ui, kFirstItemButton, kFirstItemButton + kPageLines);
        first += onPage.size();
        if (leave) break;
    }
    clearPageLines(ui);
    markAtoms(ps, ui, {});
}

}  // namespace

std::vector<std::string> alertItem(const AlertRecord& alert, size_t n, size_t total) {
    std::vector<std::string> item{std::to_string(n + 1) + "/" + std::to_string(total) + " " +
                                  std::string(1, alert.level) + " " + alert.code};
    for (const std::string& line : messageLines(alert.message, "", kStatusLineChars, 3))
        item.push_back(line);
    return item;
}

std::string alertCountText(const std::vector<AlertRecord>& alerts) {
    if (alerts.empty()) return "No alerts";
    std::string text = "Alerts:";
    for (char level : {'A', 'B', 'C', 'G'}) {
        const auto count =
            std::count_if(alerts.begin(), alerts.end(),
                          [level](const AlertRecord& a) { return a.level == level; });
        text += " " + std::to_string(count) + level;
    }
    return text;
}

std::string voidText(const VoidSummary& voids) {
    if (voids.count == 0) return "No voids";
    return "Voids: " + std::to_string(voids.count) + ", " + formatFixed(voids.total, 0) + " A3";
}

void checkCommand(ProgramState& ps, Ui& ui) {
    showMessage(ui, 1, kTextColour, "Checking ...");
    const CheckResult result = checkStructure(ps);
    ps.checkAlerts = alertRecords(result.alerts);
    ps.checkVoids = result.voids;
    listAlerts(ps, ui, *ps.checkAlerts);
    showMessage(ui, 1, kTextColour, alertCountText(*ps.checkAlerts));
    showMessage(ui, 2, kTextColour, voidText(*ps.checkVoids));
}
