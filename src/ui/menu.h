// Menus as data: a table of rows (button, caption, rectangle, colours, action) that one loop
// draws, runs and takes down, so that every menu confines the pointer, waits for a choice,
// gives way to a quit request, hands the view keys on and cleans up the same way.
//
// A new command in an existing menu is one row and one function:
//
//     menu.rows.push_back({9, padded("Add hydrogens"), menuRow(900, 7), kMenuText, 0,
//                          [&] { addHydrogensCommand(ps, ui); return MenuStep::Redraw; }});
//
// A key of a menu is one row of its key table (the view keys are handled for every menu by
// the sharedKeys hook, set by useViewKeys in render/view_keys.h):
//
//     menu.keys.push_back({'U', [&] { undoLastEdit(ps, ui); return MenuStep::Stay; }});
//
// A key for every menu goes where the view keys are (isViewKey and handleViewKey); Esc acting
// as EXIT is `menu.escapeLeaves = true`.
//
// A whole menu is a function that fills a Menu and runs it:
//
//     void interactionsMenu(ProgramState& ps, Ui& ui) {
//         Menu menu;
//         useViewKeys(menu, ps, ui);
//         menu.title = {"INTERACTIONS", 755, 880};
//         menu.rows = {
//             {2, padded("EXIT"), menuRow(870, 0), kMenuExit, 0, leaveMenu},
//             {3, padded("H-bonds"), menuRow(870, 1), kMenuText, 0,
//              [&] { hydrogenBondsCommand(ps, ui); return MenuStep::Stay; }},
//         };
//         menu.frame = menu.confine = {755, 780, 1000, 870};
//         runMenu(ui, menu);
//     }
//
// and one case in the main menu's table of actions (shell/main_screen.cpp, mainAction):
//
//     case 14: return subMenu(ps, ui, interactionsMenu, true);
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/screen_regions.h"
#include "ui/ui.h"

// What an action asks of the loop afterwards.
enum class MenuStep : uint8_t {
    Stay,    // wait for the next choice
    Redraw,  // draw the whole menu again, then wait
    Leave,   // take the menu down and return
};
using MenuAction = std::function<MenuStep()>;

// Caption colours of the panel menus.
constexpr uint8_t kMenuText = 2;
constexpr uint8_t kMenuExit = 4;

struct MenuRow {
    int button = 0;
    std::string caption;
    Region rect;
    uint8_t textColour = kMenuText;
    uint8_t frameColour = 0;
    MenuAction action;  // empty: the row is shown but does nothing
};

struct MenuKey {
    uint8_t key = 0;  // as the loop sees it: letters upper-cased
    MenuAction action;
};

struct MenuTitle {
    std::string text;  // empty: no title
    int x = 0, y = 0;
    uint8_t colour = 7;
    int vertical = 0;  // the text layout's vertical justification: 0 bottom, 1 centre
};

struct Menu {
    MenuTitle title;
    std::vector<MenuRow> rows;
    std::vector<MenuKey> keys;   // tried before the shared keys
    Region clear = kMenuArea;    // cleared before the menu is drawn; empty() for none
    Region frame;                // the box round the rows (colour 7); empty() for none
    Region confine;              // where the pointer stays while the menu waits
    bool escapeLeaves = false;   // Esc (or the right button) acts as EXIT; before anyKeyChooses
    bool anyKeyChooses = false;  // a key acts on the button under the pointer (no view keys)
    // Drawn over the menu that opened it: that menu's buttons stay defined. A menu that is
    // not nested replaces every button but the structure area's, and removes that one too
    // when it is taken down (the main screen defines it again).
    bool nested = false;
    // The keys every menu shares (the view keys); true when the key was taken.
    std::function<bool(uint8_t key)> sharedKeys;
    std::function<void()> decorate;      // drawn after the rows: values shown beside them
    std::function<void()> beforeChoice;  // before every wait
    std::function<void()> afterChoice;   // after every wait that was not a quit request
    std::function<void()> takeDown;      // after the rows are removed, before returning
};

// A panel caption: the text cut or filled with blanks to the row's 19 characters (or to
// `width`, for narrower rows).
std::string padded(std::string caption, size_t width = kMenuCaptionWidth);

// The standard column of the panel: row index 0 has its top at `top`, each row 30 below.
constexpr Region menuRow(int top, int index, int left = 760, int right = 998) {
    return {left, top - 30 * (index + 1), right, top - 30 * index};
}

// An action for EXIT rows.
MenuStep leaveMenu();

// Defines and draws every row, the title, the frame and the decoration.
void showMenu(Ui& ui, const Menu& menu);
// Defines and draws one row again (after its caption changed).
void showMenuRow(Ui& ui, const MenuRow& row);
// Shows the menu and runs it until an action leaves or the program is asked to quit; then
// removes the rows' buttons, frees the pointer over the whole screen and calls takeDown.
void runMenu(Ui& ui, Menu& menu);
// The same loop for a menu already on the screen.
void runShownMenu(Ui& ui, Menu& menu);
// Clears what a frame reaching below the menu area leaves there when the menu is taken
// down: the main screen draws only the menu area again.
void clearBelowMenuArea(Ui& ui, const Region& frame);
// Button 1: the structure area, as the main screen defines it.
void defineStructureButton(Ui& ui);
