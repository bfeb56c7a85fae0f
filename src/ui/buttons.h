// Menu buttons: the one table of 36 slots, drawing, highlighting and the selection loop.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/ui.h"

void defineButton(Ui& ui, int number, std::string_view caption, int x1, int y1, int x2, int y2,
                  int textColour, int frameColour);
void drawButton(Ui& ui, int number);
// mode 0: caption in its highlight colour; mode 1: in its normal colour.
void highlightButton(Ui& ui, int number, int mode);
bool buttonAt(const Ui& ui, int number, int x, int y);
int buttonUnderMouse(Ui& ui);
int buttonUnderMouseAt(Ui& ui, int& x, int& y);
// The selection loop; returns the button number (0..36) and the key (96 for the mouse, 27 for
// Esc or the right button). A control key over no button is forgotten and the loop goes on.
// On a quit request (window closed, script ended) the loop returns 0 with key 27 as soon as
// no input is waiting, and a press or drag in progress is dropped. Pointer gestures are
// discarded (screens without the structure use it).
int chooseButton(Ui& ui, uint8_t& key);
// The same loop; x and y are the world position of the pointer at the last test. With
// gestures a waiting wheel notch, drag or drop ends the wait as its key code (kKeyPointerView,
// kKeyDrop), for menus shown beside the structure; without, they are discarded.
int chooseButtonAt(Ui& ui, uint8_t& key, int& x, int& y, bool gestures = true);
void removeButtons(Ui& ui, int first, int last);
void removeAllButtons(Ui& ui);
