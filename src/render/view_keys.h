// The keys that turn, scale and move the picture and switch its display options in every
// menu: erase, change the view, draw again.
#pragma once

#include <cstdint>
#include <string>

#include "model/structure.h"
#include "platform/device.h"
#include "render/shown_structure.h"
#include "render/view_state.h"
#include "ui/input.h"
#include "ui/menu.h"
#include "ui/ui.h"

// One view key: what it changes in the view, at once. The structure is there for F, which
// fits the view to the shown atoms; the device for the pointer's wheel and drag.
struct ViewKey {
    uint8_t key = 0;  // upper-cased
    void (*change)(const Structure& s, ViewState& view, Device& dev) = nullptr;
};

// The table: + - 2 4 5 6 8 C E F H L Q S, M ] [ N (the density map), the pointer, and the cursor and page keys
// (200 201 203 205 208 209).
const ViewKey* findViewKey(uint8_t upperCasedKey);

// A key of the table, or a file dropped on the window.
bool isViewKey(uint8_t upperCasedKey);

// Acts on one view key (upper-cased): erases the picture, changes the view and draws it again;
// nothing while no structure is loaded, but the pointer's gestures are taken.
void handleViewKey(const ShownStructure& shown, Ui& ui, uint8_t key);

// The main menu's mono/stereo button offers the mode not shown: "Mono" or "Stereo", padded
// to 19. S renames it while the main menu is shown.
constexpr int kStereoButton = 12;
std::string stereoCaption(bool stereo);
void defineStereoButton(Ui& ui, bool stereo);

// Status line 1 names the atoms whose U is not positive definite while ellipsoids are shown,
// and is cleared while they are not.
void showEllipsoidStatus(const Structure& s, const ViewState& view, ProjectedAtoms& picture,
                         Ui& ui);

// The map keys M ] [ N say on status line 6 what the map now is: "Fo-Fc ±3.0σ", "2Fo-Fc
// +1.5σ off" while hidden, "No map" without reflections (in the code page's ± and σ).
constexpr int kMapStatusLine = 6;
std::string mapStatusText(const MapView& map);
void showMapStatus(const ViewState& view, Ui& ui);

// Makes the view keys, and the undo and redo keys, the menu's shared keys.
void useViewKeys(Menu& menu, const ShownStructure& shown, Ui& ui);
