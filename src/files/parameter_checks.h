// What each kept instruction text must hold so that the written instruction can be read.
#pragma once

#include <string>
#include <string_view>

// "" when `text` makes a readable instruction `keyword` ("CELL", "L.S.", ...), else the reason
// naming it ("CELL needs six numbers"). "-" and an empty text leave an instruction out and
// are refused where it may not be absent (CELL, HKLF).
std::string parameterTextProblem(std::string_view keyword, std::string_view text);
// Whether the instruction may be left out of the file.
bool mayBeAbsent(std::string_view keyword);
// The text to keep for an entry that passed the check: an empty entry of an instruction that
// needs numbers leaves it out ("-"); one that may stand alone (GRID, TEMP) stays empty.
std::string keptParameterText(std::string_view keyword, std::string_view text);
