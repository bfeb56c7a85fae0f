// The mouse, keyboard and tone as the menus use them, over the device layer.
#pragma once

#include <cstdint>

#include "ui/ui.h"

void resetMouse(Ui& ui);
void showMouse(Ui& ui);
void hideMouse(Ui& ui);
void readMouse(Ui& ui, int& buttons, int& x, int& y);
bool mouseButtonsAre(Ui& ui, int n);
bool mouseButtonsAreNot(Ui& ui, int n);
void setMouseXRange(Ui& ui, int min, int max);
void setMouseYRange(Ui& ui, int min, int max);
void setMouseCursor(Ui& ui, const CursorShape& shape);

// Sound on, console colour 7.
void initKeyboardAndTone(Ui& ui);
bool keyWaiting(Ui& ui);
// Waits for a key; an extended key comes back as scan code + 128 (Up 200, F1 187), a lone 0
// as 0. Returns 0 when the quit request ends the wait.
uint8_t readKeyCode(Ui& ui);
void flushKeyboard(Ui& ui);
// Only while soundOn; waits the duration (less on a quit request).
void beep(Ui& ui, int hertz, int ms);
// The tone of a gesture the current menu does not take (a file dropped outside the main menu).
void refuseGesture(Ui& ui);

// A waiting pointer gesture as a key code: kKeyDrop for a dropped file, kKeyPointerView for
// wheel notches or a drag; 0 when none waits. The gesture itself stays until taken.
uint8_t gestureKey(Ui& ui);
// Gestures of a screen without the structure: wheel and drag forgotten, a drop refused.
void discardGestures(Ui& ui);

// Extended key codes.
constexpr uint8_t kKeyUp = 200;
constexpr uint8_t kKeyPageUp = 201;
constexpr uint8_t kKeyLeft = 203;
constexpr uint8_t kKeyRight = 205;
constexpr uint8_t kKeyDown = 208;
constexpr uint8_t kKeyPageDown = 209;
constexpr uint8_t kMouseChoice = 96;  // "`": the key returned for a choice with the mouse
// Pointer gestures, never typed: wheel notches or a middle-button drag; a dropped file.
constexpr uint8_t kKeyPointerView = 240;
constexpr uint8_t kKeyDrop = 241;

// Letters a..z to capitals; every other code unchanged. Callers upper-case the key a
// selection returned before they test it.
constexpr uint8_t upperCaseKey(uint8_t key) {
    return key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - 'a' + 'A') : key;
}
