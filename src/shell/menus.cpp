// The commands the main menu hands control to.
#include "shell/menus.h"

#include "edit/io_menu.h"
#include "edit/show_hide_menu.h"

void runSubMenu(ProgramState& ps, Ui& ui, int button) {
    switch (button) {
        case 6: showHideMenu(ps, ui); break;
        default: break;  // EDIT, DELETE and GROW arrive with their menus
    }
}

void ioMenu(ProgramState& ps, Ui& ui) { inputOutputMenu(ps, ui); }

void defineCentroidsCommand(ProgramState&, Ui&) {}

void measureCommand(ProgramState&, Ui&) {}
