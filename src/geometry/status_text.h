// One text for a status line of the menu panel, as the measuring commands produce them.
#pragma once

#include <string>

// Line 1..10, palette colour, text. The status line cuts the text to its capacity and
// erases the line before writing, so a text of one blank clears the line.
struct StatusText {
    int line = 0;
    int colour = 0;
    std::string text;
    bool operator==(const StatusText&) const = default;
};
