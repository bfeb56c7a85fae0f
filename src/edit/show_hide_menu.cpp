// The show/hide menu: peaks, hydrogen atoms, labels, the unit cell and ellipsoids on and off,
// and one disorder component (PART) shown alone.
#include "edit/show_hide_menu.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "render/structure_drawing.h"
#include "render/view_keys.h"
#include "ui/buttons.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"
#include "ui/menu.h"

namespace {

struct Option {
    int button;
    bool ViewState::*flag;
    const char* what;  // the caption after "Hide " or "Show "
};

constexpr Option kOptions[] = {
    {3, &ViewState::showQ, "\"Q\" atoms"},         {4, &ViewState::showH, "Hydrogens"},
    {5, &ViewState::showLabels, "Labels"},         {6, &ViewState::showCell, "Cell"},
    {7, &ViewState::showEllipsoids, "Ellipsoids"},
};

std::string optionCaption(const ViewState& view, const Option& option) {
    return padded((view.*option.flag ? "Hide " : "Show ") + std::string(option.what));
}

constexpr int kPartButton = 8;
constexpr int kNoPartsToneHz = 500, kNoPartsToneMs = 100;

// The non-zero PARTs of the structure, ascending.
std::vector<int16_t> partsOf(const Structure& s) {
    std::set<int16_t> parts;
    for (const Atom& atom : s.atoms)
        if (atom.part != 0) parts.insert(atom.part);
    return {parts.begin(), parts.end()};
}

std::string partCaption(const ViewState& view) {
    return padded("PART shown: " +
                  (view.shownPart == kEveryPart ? "all" : std::to_string(view.shownPart)));
}

// Every PART, then each one alone with PART 0, in turn; back to every PART after the last.
int16_t nextShownPart(const std::vector<int16_t>& parts, int16_t shown) {
    if (shown == kEveryPart) return parts.empty() ? kEveryPart : parts.front();
    const auto next = std::upper_bound(parts.begin(), parts.end(), shown);
    return next == parts.end() ? kEveryPart : *next;
}

}  // namespace

void showHideMenu(ProgramState& ps, Ui& ui) {
    Menu menu;
    useViewKeys(menu, ps, ui);
    menu.escapeLeaves = true;
    menu.title = {"SHOW/HIDE MENU", 755, 850};
    menu.rows.push_back({2, padded("EXIT"), {755, 810, 1000, 840}, kMenuExit, 0, leaveMenu});
    for (const Option& option : kOptions)
        menu.rows.push_back({option.button,
                             optionCaption(ps, option),
                             menuRow(810, option.button - 3),
                             kMenuText,
                             0,
                             {}});
    // every row is in place before the actions take references to them
    menu.rows.push_back(
        {kPartButton, partCaption(ps), menuRow(810, kPartButton - 3), kMenuText, 0, {}});
    for (size_t i = 1; i <= std::size(kOptions); ++i) {
        MenuRow& row = menu.rows[i];
        const Option& option = kOptions[i - 1];
        row.action = [&ps, &ui, &row, &option] {
            ps.*option.flag = !(ps.*option.flag);
            row.caption = optionCaption(ps, option);
            showMenuRow(ui, row);
            clearStructureArea(ui);
            drawStructure(ps, ui, ps.drawColour);
            if (option.flag == &ViewState::showEllipsoids) showEllipsoidStatus(ps, ps, ps.picture, ui);
            return MenuStep::Stay;
        };
    }
    MenuRow& partRow = menu.rows.back();
    partRow.action = [&ps, &ui, &partRow] {
        const std::vector<int16_t> parts = partsOf(ps);
        if (parts.empty()) {
            beep(ui, kNoPartsToneHz, kNoPartsToneMs);  // nothing is disordered
            return MenuStep::Stay;
        }
        ps.shownPart = nextShownPart(parts, ps.shownPart);
        partRow.caption = partCaption(ps);
        showMenuRow(ui, partRow);
        clearStructureArea(ui);
        drawStructure(ps, ui, ps.drawColour);
        return MenuStep::Stay;
    };
    menu.frame = menu.confine = {755, 620, 1000, 840};
    runMenu(ui, menu);
}
