// The part of a picture that can show, for skipping what lies wholly outside the viewport.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/gfx.h"

// The viewport in its own pixels, widened by what a text centred on a point outside it may
// still reach. Anything wholly outside is skipped; the pixels are those clipping would have
// left.
struct Visible {
    int width = 0, height = 0;
    int reach = 0;  // pixels a marker or label reaches from its centre

    bool point(int32_t x, int32_t y) const {
        return x >= -reach && x < width + reach && y >= -reach && y < height + reach;
    }
    // False only when both ends lie beyond one edge, where no pixel of the line can show.
    bool line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
        constexpr int kPen = 2;  // more than any line thickness reaches
        return !((x1 < -kPen && x2 < -kPen) || (y1 < -kPen && y2 < -kPen) ||
                 (x1 >= width + kPen && x2 >= width + kPen) ||
                 (y1 >= height + kPen && y2 >= height + kPen));
    }
};

inline Visible visibleArea(const GraphicsDevice& g, std::string_view widestText) {
    Visible v;
    v.width = g.viewport.right - g.viewport.left + 1;
    v.height = g.viewport.bottom - g.viewport.top + 1;
    v.reach = std::max(gfxTextWidth(g, widestText), gfxTextHeight(g)) + 2;
    return v;
}
