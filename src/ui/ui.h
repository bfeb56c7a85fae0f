// The toolkit's state: the graphics screen, the device it draws on, the layer's remembered
// text and write settings, the mouse and sound flags and the table of menu buttons. One Ui
// runs the program; tests make a fresh one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/device.h"
#include "platform/gfx.h"

constexpr int kButtonCount = 36;  // slots 1..36; 0 means no button
constexpr size_t kCaptionCapacity = 30;

struct MenuButton {
    std::string caption;                     // max 30
    int16_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;  // world: left, right, bottom, top
    uint8_t textColour = 0;
    uint8_t frameColour = 0;
    bool defined = false;
};
using ButtonTable = std::array<MenuButton, kButtonCount + 1>;  // index 0 unused

// A status line as last shown, for the scripted state dump.
struct StatusLine {
    std::string text;
    uint8_t colour = 0;
};
constexpr int kStatusLines = 10;

struct Ui {
    // Given where the Ui is made, as every other state is.
    explicit Ui(Device& device) : dev(&device) {}

    GraphicsDevice gfx;
    Device* dev;
    // graphics layer
    int currentFont = 0;
    int currentCharSize = 0;
    uint8_t currentWriteMode = 0;
    bool graphicsRegistered = false;
    int labelFont = 0;
    int defaultFont = 0;
    // mouse and sound
    bool mousePresent = false;
    bool mouseShown = false;
    bool soundOn = false;
    // menu buttons
    ButtonTable buttons;
    // status lines 1..10 as last shown (index 0 unused)
    std::array<StatusLine, kStatusLines + 1> status;
    // Told the button under the pointer whenever it changes while a choice is awaited (0: none).
    std::function<void(int)> pointerOver;
    // Called before every wait of a menu for a choice and when a menu is taken down, so that
    // the shell can write its side files for what the last action changed.
    std::function<void()> betweenChoices;
};
