// Errors shown on the text console: the reader's ERROR #n reports and the file problems the
// user must hear about (a file that cannot be read, a listing that cannot be written).
#pragma once

#include <string>
#include <string_view>

#include "model/structure.h"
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
// Every error of the last read, in order.
void showReaderErrors(Ui& ui, const ProgramState& ps);
// After a rebuild: xxx.dat written for it (writeFragmentListing), then an atom over the bond
// limit and the listing's write error, each said once.
void showListingError(Ui& ui, ProgramState& ps);
