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
// no input is waiting, and a press or drag in progress is dropped.
int chooseButton(Ui& ui, uint8_t& key);
// The same loop; x and y are the world position of the pointer at the last test.
int chooseButtonAt(Ui& ui, uint8_t& key, int& x, int& y);
void removeButtons(Ui& ui, int first, int last);
void removeAllButtons(Ui& ui);
