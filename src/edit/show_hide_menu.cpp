// The show/hide menu: peaks, hydrogen atoms, labels and the unit cell on and off.
#include "edit/show_hide_menu.h"

#include <string>

#include "render/structure_drawing.h"
#include "render/view_keys.h"
#include "ui/buttons.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"

namespace {

std::string padded(std::string caption) {
    caption.resize(19, ' ');
    return caption;
}

struct Option {
    int button;
    bool ProgramState::*flag;
    const char* what;  // the caption after "Hide " or "Show "
};

constexpr Option kOptions[] = {
    {3, &ProgramState::showQ, "\"Q\" atoms"},
    {4, &ProgramState::showH, "Hydrogens"},
    {5, &ProgramState::showLabels, "Labels"},
    {6, &ProgramState::showCell, "Cell"},
};

void defineOption(ProgramState& ps, Ui& ui, const Option& option) {
    std::string verb = ps.*option.flag ? "Hide " : "Show ";
    int top = 810 - 30 * (option.button - 3);
    defineButton(ui, option.button, padded(verb + option.what), 760, top - 30, 998, top, 2, 0);
}

}  // namespace

void showHideMenu(ProgramState& ps, Ui& ui) {
    removeButtons(ui, 1, 20);
    setTextLayout(ui, 0, 0, 0);
    clearArea(ui, 755, 570, 1000, 1000);
    setPenColour(ui, 7);
    drawText(ui, 755, 850, "SHOW/HIDE MENU");
    defineButton(ui, 2, padded("EXIT"), 755, 810, 1000, 840, 4, 0);
    for (const Option& option : kOptions) defineOption(ps, ui, option);
    for (int n = 2; n <= 7; ++n) drawButton(ui, n);
    setPenColour(ui, 7);
    drawBox(ui, 755, 680, 1000, 840);

    for (;;) {
        confineMouse(ui, 755, 680, 1000, 840);
        const MenuChoice choice = menuChoice(ps, ui);
        if (choice.quit) break;
        if (choice.viewKey) continue;
        const int button = choice.button;
        const uint8_t key = choice.key;
        if (key != kMouseChoice) continue;  // Esc does not leave this menu
        if (button == 2) break;
        for (const Option& option : kOptions) {
            if (option.button != button) continue;
            ps.*option.flag = !(ps.*option.flag);
            defineOption(ps, ui, option);
            drawButton(ui, button);
            clearStructureArea(ui);
            drawStructure(ps, ui, ps.drawColour);
        }
    }
    confineMouse(ui, 0, 0, 1000, 1000);
    removeButtons(ui, 1, 9);
}
