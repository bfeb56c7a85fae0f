// The keys that turn, scale and move the picture and switch its display options in every
// menu: erase, change the view, draw again.
#pragma once

#include <cstdint>
#include <string>

#include "model/structure.h"
#include "ui/input.h"
#include "ui/menu.h"
#include "ui/ui.h"

// + - 2 4 5 6 8 C E H L Q S and the cursor and page keys (200 201 203 205 208 209).
bool isViewKey(uint8_t upperCasedKey);

// Acts on one view key (upper-cased); nothing while no structure is loaded.
void handleViewKey(ProgramState& ps, Ui& ui, uint8_t key);

// The main menu's mono/stereo button offers the mode not shown: "Mono" or "Stereo", padded
// to 19. S renames it while the main menu is shown.
constexpr int kStereoButton = 12;
std::string stereoCaption(bool stereo);
void defineStereoButton(Ui& ui, bool stereo);

// Status line 1 names the atoms whose U is not positive definite while ellipsoids are shown,
// and is cleared while they are not.
void showEllipsoidStatus(const ProgramState& ps, Ui& ui);

// Makes the view keys the menu's shared keys: after every choice the pending turn is cleared
// and a view key is handled at once.
void useViewKeys(Menu& menu, ProgramState& ps, Ui& ui);
