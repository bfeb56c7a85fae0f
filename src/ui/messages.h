// Errors shown on the text console: the ERROR #n reports of the reader and of the file
// problems the user must hear about.
#pragma once

#include <string>
#include <string_view>

#include "ui/ui.h"

// Numbers of the file problems, after the reader's own 1..4.
constexpr int kErrorCannotReadFile = 5;
constexpr int kErrorCannotWriteDisplayTmp = 6;
constexpr int kErrorCannotWriteListing = 7;
constexpr int kErrorTooManyNeighbours = 8;

// Tone, "ERROR #n : " in colour 4, the message in colour 3, "Press any key to continue > " in
// colour 7, and a wait for a key that leaves the key for the next menu. A file path the message
// names (`path`) is shown in the code page.
void showReaderError(Ui& ui, int number, std::string_view message, std::string_view path = {});
