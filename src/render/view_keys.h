// The keys that turn, scale and move the picture and switch its display options in every
// menu: erase, change the view, draw again.
#pragma once

#include <cstdint>

#include "model/structure.h"
#include "ui/ui.h"

// Letters a..z to capitals; every other code unchanged. Callers upper-case the key a
// selection returned before they test it.
constexpr uint8_t upperCaseKey(uint8_t key) {
    return key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - 'a' + 'A') : key;
}

// + - 2 4 5 6 8 C H L Q S and the cursor and page keys (200 201 203 205 208 209).
bool isViewKey(uint8_t upperCasedKey);

// Acts on one view key (upper-cased); nothing while no structure is loaded.
void handleViewKey(ProgramState& ps, Ui& ui, uint8_t key);

// One wait of a menu loop: the choice (chooseButton), the pending turn cleared and the key
// upper-cased; a view key is handled at once and reported in viewKey. quit is set when the
// window was closed or the script ended: the menu must give way.
struct MenuChoice {
    int button = 0;
    uint8_t key = 0;
    bool quit = false;
    bool viewKey = false;
};
MenuChoice menuChoice(ProgramState& ps, Ui& ui);

