// The ten message lines of the menu panel and the free-memory bar.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/ui.h"

constexpr size_t kStatusLineChars = 20;

// Replaces line 1 (top) .. 10 (bottom) with the text cut to 20 characters; any other number
// means line 6. The caller has the full-screen viewport set. Kept in ui.status for the dump.
void showMessage(Ui& ui, int line, int colour, std::string_view text);
// The world y of the bottom of line 1..10, where its text (bottom-justified) stands; a text
// field on a status line is placed there.
int statusLineBottom(int line);
// A message about a file over lines first..last (as many as it needs, the rest cleared): the
// path it names shown in the code page and shortened in the middle when the lines are too few.
// Success in colour 10, failure in colour 4.
void showFileMessage(Ui& ui, int first, int last, bool success, std::string_view message,
                     std::string_view path);
// What a command waits for ("Pick atoms, Esc ends"), from line `first` on over as many lines
// as it needs, broken at blanks. Returns the number of lines used, for clearPrompt.
int showPrompt(Ui& ui, int first, int colour, std::string_view text);
// The lines a prompt used, blank again.
void clearPrompt(Ui& ui, int first, int lines);
// The bar under line 10 with its marker at the share of the start-up memory still free, and
// the figure in kB on line 9.
void showFreeMemory(Ui& ui);
