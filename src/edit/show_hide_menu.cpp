// The show/hide menu: peaks, hydrogen atoms, labels, the unit cell and ellipsoids on and off.
#include "edit/show_hide_menu.h"

#include <string>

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
    for (size_t i = 1; i < menu.rows.size(); ++i) {
        MenuRow& row = menu.rows[i];
        const Option& option = kOptions[i - 1];
        row.action = [&ps, &ui, &row, &option] {
            ps.*option.flag = !(ps.*option.flag);
            row.caption = optionCaption(ps, option);
            showMenuRow(ui, row);
            clearStructureArea(ui);
            drawStructure(ps, ui, ps.drawColour);
            if (option.flag == &ViewState::showEllipsoids) showEllipsoidStatus(ps, ps, ui);
            return MenuStep::Stay;
        };
    }
    menu.frame = menu.confine = {755, 650, 1000, 840};
    runMenu(ui, menu);
}
