// Menu buttons: the one table of 36 slots, drawing, highlighting and the selection loop.
#include "ui/buttons.h"

#include <algorithm>
#include <cmath>

#include "ui/graphics_layer.h"
#include "ui/input.h"

namespace {

bool valid(int number) {
    return number >= 1 && number <= kButtonCount;
}

// Button centre, halves rounded to the nearest integer, ties to even.
int middle(int a, int b) {
    return static_cast<int>(std::nearbyint((a + b) / 2.0));
}

void drawCaption(Ui& ui, const MenuButton& b, int colour) {
    setViewport(ui, 0, 0, 1000, 1000);
    gfxSetTextJustify(ui.gfx, HorizontalJustify::Centre, VerticalJustify::Centre);
    setPenColour(ui, colour);
    drawText(ui, middle(b.x1, b.x2), middle(b.y1, b.y2), b.caption);
}

// Highlights the new button under the pointer and restores the one it left.
void follow(Ui& ui, int current, int& previous) {
    if (current == previous) return;
    highlightButton(ui, current, 0);
    highlightButton(ui, previous, 1);
    previous = current;
    if (ui.pointerOver) ui.pointerOver(current);
}

bool printable(uint8_t key) {
    return key >= 32 && key <= 254;
}

}  // namespace

void defineButton(Ui& ui, int number, std::string_view caption, int x1, int y1, int x2, int y2,
                  int textColour, int frameColour) {
    if (!valid(number)) return;
    MenuButton& b = ui.buttons[static_cast<size_t>(number)];
    b.caption = std::string(caption.substr(0, kCaptionCapacity));
    b.x1 = static_cast<int16_t>(x1);
    b.y1 = static_cast<int16_t>(y1);
    b.x2 = static_cast<int16_t>(x2);
    b.y2 = static_cast<int16_t>(y2);
    b.textColour = static_cast<uint8_t>(textColour);
    b.frameColour = static_cast<uint8_t>(frameColour);
    b.defined = true;
}

void drawButton(Ui& ui, int number) {
    if (!valid(number) || !ui.buttons[static_cast<size_t>(number)].defined) return;
    const MenuButton& b = ui.buttons[static_cast<size_t>(number)];
    const GraphicsState saved = saveGraphicsState(ui);
    setViewport(ui, b.x1, b.y1, b.x2, b.y2);
    clearViewport(ui);
    setViewport(ui, 0, 0, 1000, 1000);
    setPenColour(ui, b.frameColour);
    gfxSetLineStyle(ui.gfx, LineStyle::Solid, 0xFFFF, kNormalWidth);
    drawBox(ui, b.x1, b.y1, b.x2, b.y2);
    drawCaption(ui, b, b.textColour);
    restoreGraphicsState(ui, saved);
}

void highlightButton(Ui& ui, int number, int mode) {
    const GraphicsState saved = saveGraphicsState(ui);
    hideMouse(ui);
    if (valid(number) && ui.buttons[static_cast<size_t>(number)].defined) {
        const MenuButton& b = ui.buttons[static_cast<size_t>(number)];
        int colour = b.textColour;
        if (mode == 0) {
            // A text colour that is bright already stays as it is.
            colour = mouseButtonsAre(ui, 1) ? 15 : (b.textColour | 8);
        }
        drawCaption(ui, b, colour);
    }
    restoreGraphicsState(ui, saved);
    showMouse(ui);
}

bool buttonAt(const Ui& ui, int number, int x, int y) {
    if (!valid(number)) return false;
    const MenuButton& b = ui.buttons[static_cast<size_t>(number)];
    return b.defined && b.x1 <= x && x <= b.x2 && b.y1 <= y && y <= b.y2;
}

int buttonUnderMouse(Ui& ui) {
    int x = 0, y = 0;
    return buttonUnderMouseAt(ui, x, y);
}

int buttonUnderMouseAt(Ui& ui, int& x, int& y) {
    getMousePosition(ui, x, y);
    for (int n = kButtonCount; n >= 1; --n)
        if (buttonAt(ui, n, x, y)) return n;
    return 0;
}

int chooseButton(Ui& ui, uint8_t& key) {
    int x = 0, y = 0;
    return chooseButtonAt(ui, key, x, y, false);
}

int chooseButtonAt(Ui& ui, uint8_t& key, int& x, int& y, bool gestures) {
    Device& dev = *ui.dev;
    const bool wasShown = ui.mouseShown;
    if (!wasShown) showMouse(ui);
    key = kMouseChoice;
    int previous = 0;
    int current = 0;
    for (;;) {
        current = buttonUnderMouseAt(ui, x, y);
        follow(ui, current, previous);
        if (!gestures) discardGestures(ui);
        const uint8_t gesture = gestures ? gestureKey(ui) : 0;
        const bool keyDown = gesture != 0 || keyWaiting(ui);
        const bool leftOnButton = !keyDown && current != 0 && mouseButtonsAre(ui, 1);
        const bool rightDown = !keyDown && !leftOnButton && mouseButtonsAre(ui, 2);
        if (!keyDown && !leftOnButton && !rightDown) {
            // Input already waiting is taken first; only an idle loop gives way to quitting.
            if (quitRequested(dev)) {
                current = 0;
                key = kEscape;
                break;
            }
            idle(dev);
            continue;
        }
        bool quit = false;
        if (keyDown) {
            key = gesture != 0 ? gesture : readKeyCode(ui);
        } else if (rightDown) {
            while (mouseButtonsAre(ui, 2) && !(quit = quitRequested(dev))) idle(dev);
            key = kEscape;
        } else {
            // The choice is the button under the pointer when the left button comes up, so
            // the user can still slide off to cancel or onto another button.
            highlightButton(ui, current, 0);
            for (;;) {
                current = buttonUnderMouseAt(ui, x, y);
                follow(ui, current, previous);
                if (keyWaiting(ui)) key = readKeyCode(ui);
                if (key == kEscape || mouseButtonsAreNot(ui, 1)) break;
                if ((quit = quitRequested(dev))) break;
                idle(dev);
            }
        }
        if (quit) {
            current = 0;
            key = kEscape;
            break;
        }
        if (valid(current)) break;
        if (key == kEscape || printable(key)) break;
        // A control key over no button is forgotten, so that the next click counts.
        key = kMouseChoice;
    }
    highlightButton(ui, previous, 1);  // the chosen one, or the last lit before quitting
    if (!wasShown) hideMouse(ui);
    return current;
}

void removeButtons(Ui& ui, int first, int last) {
    for (int n = std::max(first, 1); n <= std::min(last, kButtonCount); ++n)
        ui.buttons[static_cast<size_t>(n)].defined = false;
}

void removeAllButtons(Ui& ui) {
    removeButtons(ui, 1, kButtonCount);
}
