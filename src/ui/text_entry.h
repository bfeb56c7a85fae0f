// One-line text entry fields with a blinking cursor, and integer and real number fields.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>

#include "ui/ui.h"

using CharacterSet = std::bitset<256>;
CharacterSet anyCharacterSet();  // 32..254
CharacterSet numberTextSet();    // blank, "-", ".", digits
CharacterSet integerSet();       // "-", digits
CharacterSet realSet();          // "-", ".", digits

// The field starts empty at the world point and ends with Enter or a left click (after the
// button is released); Backspace deletes, other keys outside the set beep. The field is drawn
// on the full screen and the caller's drawing state is left as it was. A quit request ends the
// field with the text typed so far.
std::string editText(Ui& ui, int x, int y, int maxLen, const CharacterSet& allowed);
// The same field, which Esc ends as well: no text then, whatever was typed.
std::optional<std::string> editTextOrEscape(Ui& ui, int x, int y, int maxLen,
                                            const CharacterSet& allowed);
// Asked again, with a falling two-tone, until the text is a number within the bounds
// (inclusive); both bounds 0: any well-formed value. A quit request returns a valid number
// already typed, otherwise the minimum (0 when both bounds are 0).
int32_t editInteger(Ui& ui, int x, int y, int maxLen, int32_t minimum, int32_t maximum);
double editReal(Ui& ui, int x, int y, int maxLen, double minimum, double maximum);
