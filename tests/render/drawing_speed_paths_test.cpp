// The row-copy path of stroked text against the text's own strokes drawn as lines: the same
// pixels, unclipped and cut by the viewport on every side, and erased exactly by colour 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx.h"

namespace {

GraphicsDevice openDevice() {
    GraphicsDevice g;
    gfxOpen(g, Adapter::Vga);
    gfxRegisterFont(g, StrokeFontId::Small);
    gfxRegisterFont(g, StrokeFontId::Triplex);
    return g;
}

// The text at (x, y) centred, as the labels are placed, drawn through its segments.
void textAsLines(GraphicsDevice& g, int font, int size, int x, int y, const std::string& text) {
    gfxSetTextStyle(g, font, TextDirection::Horizontal, size);
    const int w = gfxTextWidth(g, text), h = gfxTextHeight(g);
    const int left = x - (w - 1) / 2, top = y - (h - 1) / 2;
    std::vector<StrokeSegment> segments;
    strokeTextSegments(strokeFont(static_cast<StrokeFontId>(font - 1)), text,
                       size == 0 ? kNormalStrokeSize : size, segments);
    for (const StrokeSegment& s : segments)
        gfxLine(g, left + s.x1, top + s.y1, left + s.x2, top + s.y2);
}

TEST(DrawingSpeedPaths, StrokedTextCopiesTheSamePixelsAsItsStrokes) {
    std::string all;
    for (int c = 32; c < 127; ++c) all += static_cast<char>(c);
    struct Case {
        int font;  // 1 triplex, 2 small (the labels' font)
        int size;
        int x, y;  // viewport-relative centre
    };
    const Case cases[] = {
        {2, 4, 200, 150},
        {2, 0, 200, 150},
        {1, 7, 250, 200},
        {2, 10, 260, 100},
        // cut at the left, top, right and bottom of the viewport
        {2, 4, 5, 150},
        {2, 6, 200, 2},
        {1, 4, 300, 150},
        {2, 8, 100, 197},
    };
    for (const Case& k : cases) {
        for (const std::string& text : {std::string("C12"), std::string("Q9"), all}) {
            SCOPED_TRACE("font " + std::to_string(k.font) + " size " + std::to_string(k.size) +
                         " at " + std::to_string(k.x) + "," + std::to_string(k.y) + " " + text);
            GraphicsDevice fast = openDevice(), slow = openDevice();
            for (GraphicsDevice* g : {&fast, &slow}) {
                gfxSetViewport(*g, 40, 30, 360, 230, true);
                gfxSetTextJustify(*g, HorizontalJustify::Centre, VerticalJustify::Centre);
                gfxSetColour(*g, 11);
            }
            gfxSetTextStyle(fast, k.font, TextDirection::Horizontal, k.size);
            gfxOutTextXY(fast, k.x, k.y, text);
            textAsLines(slow, k.font, k.size, k.x, k.y, text);
            ASSERT_EQ(fast.fb.pixels, slow.fb.pixels);
            int lit = 0;
            for (uint8_t p : fast.fb.pixels) lit += p != 0;
            EXPECT_GT(lit, 0);

            gfxSetColour(fast, 0);
            gfxOutTextXY(fast, k.x, k.y, text);
            EXPECT_EQ(fast.fb.pixels, std::vector<uint8_t>(fast.fb.pixels.size(), 0));
        }
    }
}

}  // namespace
