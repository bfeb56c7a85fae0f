// The mouse, keyboard and tone as the menus use them, over the device layer.
#include "ui/input.h"

// Wraps the device's mouse, keyboard, tone and gesture calls for the menus, keeping
// `mousePresent`, `mouseShown` and `soundOn` in `ui`. Keys are reduced to one byte, and waiting
// gestures are reported in that same form.
void resetMouse(Ui& ui) {
    ui.mousePresent = mouseReset(*ui.dev);
    ui.mouseShown = false;
}

void showMouse(Ui& ui) {
    mouseShow(*ui.dev);
    ui.mouseShown = true;
}

void hideMouse(Ui& ui) {
    mouseHide(*ui.dev);
    ui.mouseShown = false;
}

void readMouse(Ui& ui, int& buttons, int& x, int& y) {
    const MouseReading r = mouseRead(*ui.dev);
    buttons = r.buttons;
    x = r.x;
    y = r.y;
}

// Compares the whole button state, not one bit: a reading of 3 does not match n = 1. Each call
// takes a fresh reading.
bool mouseButtonsAre(Ui& ui, int n) {
    return mouseRead(*ui.dev).buttons == n;
}

bool mouseButtonsAreNot(Ui& ui, int n) {
    return mouseRead(*ui.dev).buttons != n;
}

void setMouseXRange(Ui& ui, int min, int max) {
    mouseSetXRange(*ui.dev, min, max);
}

void setMouseYRange(Ui& ui, int min, int max) {
    mouseSetYRange(*ui.dev, min, max);
}

void setMouseCursor(Ui& ui, const CursorShape& shape) {
    mouseSetPointer(*ui.dev, pointerFromShape(shape));
}

void initKeyboardAndTone(Ui& ui) {
    ui.soundOn = true;
    setConsoleColour(*ui.dev, 7);
}

bool keyWaiting(Ui& ui) {
    return keyPressed(*ui.dev);
}

uint8_t readKeyCode(Ui& ui) {
    const uint8_t code = readKey(*ui.dev);
    if (code != 0) return code;
    // A 0 announces an extended key whose scan code follows. Checking first avoids a second wait
    // after a lone 0. Up has scan code 72, giving 200.
    if (!keyPressed(*ui.dev)) return 0;
    return static_cast<uint8_t>((readKey(*ui.dev) + 128) % 256);
}

void flushKeyboard(Ui& ui) {
    while (keyPressed(*ui.dev)) readKey(*ui.dev);
}

void beep(Ui& ui, int hertz, int ms) {
    if (ui.soundOn) playTone(*ui.dev, hertz, ms);
}

void refuseGesture(Ui& ui) {
    beep(ui, 500, 10);
}

uint8_t gestureKey(Ui& ui) {
    if (!gestureWaiting(*ui.dev)) return 0;
    // A drop goes before wheel and drag when both wait.
    return ui.dev->gestures.drops.empty() ? kKeyPointerView : kKeyDrop;
}

// Takes the drops until none is left, with one tone for each.
void discardGestures(Ui& ui) {
    Device& dev = *ui.dev;
    if (!gestureWaiting(dev)) return;
    takeWheel(dev);
    takeDrag(dev);
    while (takeDrop(dev)) refuseGesture(ui);
}
