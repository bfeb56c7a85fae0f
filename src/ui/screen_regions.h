// The named places of the screen in world coordinates (0..1000 each way, y upwards): the
// structure area, the menu panel and its parts, the status lines, row and caption sizes.
#pragma once

#include <cstddef>

struct Region {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // left, bottom, right, top
    constexpr bool empty() const { return x1 >= x2 || y1 >= y2; }
};

constexpr Region kFullScreen{0, 0, 1000, 1000};
// The structure drawing, framed; button 1 of the main menu.
constexpr Region kStructureArea{0, 0, 750, 1000};
// The menu panel right of it, and its upper part where the menus stand.
constexpr Region kMenuPanel{755, 0, 1000, 1000};
constexpr Region kMenuArea{755, 570, 1000, 1000};
// Menu rows: the height of one row, and caption width in characters.
constexpr int kMenuRowHeight = 30;
constexpr size_t kMenuCaptionWidth = 19;
