// The graphics device, pixel by pixel: exact symmetric lines, clipping, write modes, styles,
// boxes, the Mono adapter, text placement and result codes.
#include "platform/gfx.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <string>
#include <utility>

namespace {

using Pixel = std::pair<int, int>;

GraphicsDevice openDevice(Adapter adapter = Adapter::Vga) {
    GraphicsDevice g;
    gfxOpen(g, adapter);
    return g;
}

// Absolute positions of every non-zero pixel.
std::set<Pixel> litPixels(const GraphicsDevice& g) {
    std::set<Pixel> lit;
    for (int y = 0; y < g.fb.height; ++y)
        for (int x = 0; x < g.fb.width; ++x)
            if (g.fb.pixels[static_cast<size_t>(y) * g.fb.width + x]) lit.insert({x, y});
    return lit;
}

bool allBlack(const GraphicsDevice& g) {
    for (uint8_t p : g.fb.pixels)
        if (p) return false;
    return true;
}

int countOutside(const GraphicsDevice& g, int left, int top, int right, int bottom) {
    int n = 0;
    for (const auto& [x, y] : litPixels(g))
        if (x < left || x > right || y < top || y > bottom) ++n;
    return n;
}

struct Bbox {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
};
Bbox litBox(const GraphicsDevice& g) {
    Bbox b;
    for (const auto& [x, y] : litPixels(g)) {
        b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y)};
    }
    return b;
}

TEST(GfxLine, KnownPixelsAndTieRule) {
    struct Case {
        int x1, y1, x2, y2;
        std::set<Pixel> expected;
    };
    // Halfway cases step away from the end that comes first along the major axis.
    const Case cases[] = {
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {4, 2, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {0, 0, 2, 4, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
        {5, 0, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
        {3, 3, 3, 3, {{3, 3}}},
        {0, 3, 3, 0, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
    };
    for (const Case& c : cases) {
        GraphicsDevice g = openDevice();
        gfxLine(g, c.x1 + 10, c.y1 + 10, c.x2 + 10, c.y2 + 10);
        std::set<Pixel> expected;
        for (auto [x, y] : c.expected) expected.insert({x + 10, y + 10});
        EXPECT_EQ(litPixels(g), expected) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    }
}

// The pixels of a line do not depend on the order of its ends, in any style, thickness or
// viewport, on and off the screen; drawing it twice in exclusive-or restores black.
TEST(GfxLine, SameInBothDirectionsAndXorTwiceErases) {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> xs(-300, 940), ys(-300, 780), pick(0, 99);
    const LineStyle styles[] = {LineStyle::Solid, LineStyle::Dotted, LineStyle::Centre,
                                LineStyle::Dashed, LineStyle::User};
    GraphicsDevice forward = openDevice(), backward = openDevice();
    for (int i = 0; i < 3000; ++i) {
        int x1 = xs(rng), y1 = ys(rng), x2 = xs(rng), y2 = ys(rng);
        if (pick(rng) < 30) {  // short lines, where ties are frequent
            x2 = x1 + pick(rng) % 9 - 4;
            y2 = y1 + pick(rng) % 9 - 4;
        }
        LineStyle style = styles[pick(rng) % 5];
        int thickness = pick(rng) < 20 ? kThickWidth : kNormalWidth;
        bool clip = pick(rng) < 50;
        int left = pick(rng) * 3, top = pick(rng) * 2;
        for (GraphicsDevice* g : {&forward, &backward}) {
            gfxSetViewport(*g, left, top, left + 300, top + 250, clip);
            gfxSetLineStyle(*g, style, static_cast<uint16_t>(0x9A5F + i), thickness);
            gfxSetWriteMode(*g, WriteMode::Xor);
            gfxSetColour(*g, 1 + i % 15);
        }
        gfxLine(forward, x1, y1, x2, y2);
        gfxLine(backward, x2, y2, x1, y1);
        ASSERT_EQ(forward.fb.pixels, backward.fb.pixels)
            << "line " << i << ": " << x1 << "," << y1 << " - " << x2 << "," << y2;
        gfxLine(forward, x2, y2, x1, y1);
        gfxLine(backward, x1, y1, x2, y2);
        ASSERT_TRUE(allBlack(forward)) << "line " << i;
    }
}

// Clipping narrows a line without moving its pixels: inside a small clipped viewport a line
// shows exactly the pixels the same line shows on the full screen.
TEST(GfxLine, ClippingKeepsThePixelsInside) {
    std::mt19937 rng(777);
    std::uniform_int_distribution<int> far(-20000, 20000), near(-50, 700);
    const int left = 200, top = 150, right = 330, bottom = 260;
    for (int i = 0; i < 400; ++i) {
        bool huge = i % 2;
        int x1 = huge ? far(rng) : near(rng), y1 = huge ? far(rng) : near(rng);
        int x2 = near(rng), y2 = near(rng);
        GraphicsDevice full = openDevice(), clipped = openDevice();
        gfxSetLineStyle(full, LineStyle::Dashed, 0, i % 3 ? kNormalWidth : kThickWidth);
        gfxSetLineStyle(clipped, LineStyle::Dashed, 0, i % 3 ? kNormalWidth : kThickWidth);
        gfxLine(full, x1, y1, x2, y2);
        gfxSetViewport(clipped, left, top, right, bottom, true);
        gfxLine(clipped, x1 - left, y1 - top, x2 - left, y2 - top);
        std::set<Pixel> expected;
        for (const auto& [x, y] : litPixels(full))
            if (x >= left && x <= right && y >= top && y <= bottom) expected.insert({x, y});
        ASSERT_EQ(litPixels(clipped), expected)
            << "line " << i << ": " << x1 << "," << y1 << " - " << x2 << "," << y2;
    }
}

TEST(GfxLine, HugeCoordinatesStayInsideTheViewport) {
    GraphicsDevice g = openDevice();
    gfxSetViewport(g, 100, 100, 199, 149, true);
    gfxLine(g, INT_MIN, 10, INT_MAX, 10);  // row 10 of the viewport, edge to edge
    EXPECT_EQ(litPixels(g).size(), 100u);
    EXPECT_EQ(countOutside(g, 100, 110, 199, 110), 0);
    gfxClearViewport(g);

    gfxLine(g, INT_MIN, INT_MIN, INT_MAX, INT_MAX);  // exactly diagonal
    std::set<Pixel> diagonal;
    for (int k = 0; k < 50; ++k) diagonal.insert({100 + k, 100 + k});
    EXPECT_EQ(litPixels(g), diagonal);
    gfxClearViewport(g);

    const int extremes[] = {INT_MIN, INT_MIN + 1, -1000000000, 0, 1000000000, INT_MAX};
    gfxSetLineStyle(g, LineStyle::Solid, 0, kThickWidth);
    for (int a : extremes)
        for (int b : extremes)
            for (int c : extremes) gfxLine(g, a, b, c, 20);
    EXPECT_EQ(countOutside(g, 100, 100, 199, 149), 0);
    gfxRectangle(g, INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    gfxBar(g, INT_MIN, 5, INT_MAX, 5);
    gfxOutTextXY(g, INT_MIN, INT_MAX, "far away");
    EXPECT_EQ(countOutside(g, 100, 100, 199, 149), 0);

    // Unclipped, the screen still bounds it: x + y stays at 249 across the screen.
    GraphicsDevice h = openDevice(), reverse = openDevice();
    gfxSetViewport(h, 0, 0, 639, 479, false);
    gfxLine(h, INT_MAX, INT_MIN + 500, INT_MIN, INT_MAX);
    gfxLine(reverse, INT_MIN, INT_MAX, INT_MAX, INT_MIN + 500);
    EXPECT_EQ(h.fb.pixels, reverse.fb.pixels);
    EXPECT_EQ(litPixels(h).size(), 250u);
    for (const auto& [x, y] : litPixels(h)) ASSERT_NEAR(x + y, 249, 1);
}

TEST(GfxWriteMode, CopyOverwritesXorCombines) {
    GraphicsDevice g = openDevice();
    gfxSetColour(g, 3);
    gfxLine(g, 0, 5, 20, 5);
    gfxSetColour(g, 4);
    gfxLine(g, 10, 0, 10, 10);  // copy: the crossing takes the new colour
    EXPECT_EQ(gfxGetPixel(g, 10, 5), 4);

    gfxClearScreen(g);
    gfxSetWriteMode(g, WriteMode::Xor);
    gfxSetColour(g, 3);
    gfxLine(g, 0, 5, 20, 5);
    gfxSetColour(g, 4);
    gfxLine(g, 10, 0, 10, 10);  // cyan ^ red is light grey
    EXPECT_EQ(gfxGetPixel(g, 10, 5), 7);
    EXPECT_EQ(gfxGetPixel(g, 11, 5), 3);
    EXPECT_EQ(gfxGetPixel(g, 10, 6), 4);
    gfxLine(g, 10, 10, 10, 0);
    gfxSetColour(g, 3);
    gfxLine(g, 20, 5, 0, 5);
    EXPECT_TRUE(allBlack(g));

    // Boxes and bars follow the mode too; an exclusive-or box keeps its corners.
    gfxRectangle(g, 30, 30, 40, 35);
    EXPECT_EQ(litPixels(g).size(), 2u * 11 + 2u * 4);
    EXPECT_EQ(gfxGetPixel(g, 30, 30), 3);
    EXPECT_EQ(gfxGetPixel(g, 40, 35), 3);
    gfxRectangle(g, 40, 35, 30, 30);
    gfxBar(g, 1, 1, 3, 3);
    gfxBar(g, 3, 3, 1, 1);
    EXPECT_TRUE(allBlack(g));
}

TEST(GfxLineStyle, PatternsAndThickness) {
    GraphicsDevice g = openDevice();
    gfxSetLineStyle(g, LineStyle::User, 0xA0F0, kNormalWidth);  // 1010 0000 1111 0000
    gfxLine(g, 26, 10, 10, 10);  // patterns count from the left end whichever end is first
    std::set<Pixel> expected{{10, 10}, {12, 10}, {18, 10}, {19, 10}, {20, 10}, {21, 10}, {26, 10}};
    EXPECT_EQ(litPixels(g), expected);

    struct Case {
        LineStyle style;
        uint16_t pattern;
    };
    const Case named[] = {{LineStyle::Solid, 0xFFFF},
                          {LineStyle::Dotted, 0xCCCC},
                          {LineStyle::Centre, 0xFF18},
                          {LineStyle::Dashed, 0xF8F8}};
    for (const Case& c : named) {
        gfxSetLineStyle(g, c.style, 0x1234, kNormalWidth);
        EXPECT_EQ(gfxLinePattern(g.line), c.pattern);
    }

    gfxClearScreen(g);
    gfxSetLineStyle(g, LineStyle::Solid, 0, kThickWidth);
    gfxLine(g, 10, 20, 14, 21);  // mostly horizontal: widened up and down
    gfxLine(g, 50, 10, 51, 14);  // mostly vertical: widened left and right
    std::set<Pixel> thick;
    for (int x = 10; x <= 14; ++x) {
        int y = x <= 11 ? 20 : 21;
        for (int k = -1; k <= 1; ++k) thick.insert({x, y + k});
    }
    for (int y = 10; y <= 14; ++y) {
        int x = y <= 11 ? 50 : 51;
        for (int k = -1; k <= 1; ++k) thick.insert({x + k, y});
    }
    EXPECT_EQ(litPixels(g), thick);

    gfxSetLineStyle(g, LineStyle::Solid, 0, 2);  // only 1 and 3 exist
    EXPECT_EQ(gfxResult(g), GfxResult::InvalidArgument);
    EXPECT_EQ(g.line.thickness, kThickWidth);
}

TEST(GfxRectangle, OutlinesAndBars) {
    GraphicsDevice g = openDevice();
    gfxRectangle(g, 5, 5, 5, 5);
    EXPECT_EQ(litPixels(g), (std::set<Pixel>{{5, 5}}));
    gfxClearScreen(g);
    gfxRectangle(g, 10, 10, 13, 12);
    std::set<Pixel> outline{{10, 10}, {11, 10}, {12, 10}, {13, 10}, {10, 11},
                            {13, 11}, {10, 12}, {11, 12}, {12, 12}, {13, 12}};
    EXPECT_EQ(litPixels(g), outline);

    gfxClearScreen(g);
    gfxSetLineStyle(g, LineStyle::Solid, 0, kThickWidth);
    gfxSetWriteMode(g, WriteMode::Xor);
    gfxRectangle(g, 20, 20, 30, 28);  // a band of three pixels, each written once
    EXPECT_EQ(litPixels(g).size(), 13u * 11 - 7u * 5);
    gfxRectangle(g, 30, 28, 20, 20);
    EXPECT_TRUE(allBlack(g));

    gfxSetWriteMode(g, WriteMode::Copy);
    gfxSetColour(g, 9);
    gfxBar(g, 7, 3, 2, 1);
    EXPECT_EQ(litPixels(g).size(), 6u * 3);
    EXPECT_EQ(gfxGetPixel(g, 2, 1), 9);
    EXPECT_EQ(gfxGetPixel(g, 7, 3), 9);
}

TEST(GfxViewport, RelativeCoordinatesAndClipping) {
    GraphicsDevice g = openDevice();
    gfxSetViewport(g, 100, 50, 199, 149, true);
    gfxPutPixel(g, 0, 0, 5);
    EXPECT_EQ(g.fb.pixels[50 * 640 + 100], 5);
    EXPECT_EQ(gfxGetPixel(g, 0, 0), 5);
    gfxPutPixel(g, -1, 0, 5);  // outside the viewport: clipped
    gfxPutPixel(g, 100, 0, 5);
    EXPECT_EQ(litPixels(g).size(), 1u);

    gfxBar(g, -500, -500, 500, 500);
    EXPECT_EQ(litPixels(g).size(), 100u * 100);
    EXPECT_EQ(countOutside(g, 100, 50, 199, 149), 0);

    // Without clipping the coordinates stay relative but only the screen bounds drawing.
    gfxSetViewport(g, 100, 50, 199, 149, false);
    gfxPutPixel(g, -1, 0, 6);
    EXPECT_EQ(g.fb.pixels[50 * 640 + 99], 6);
    gfxPutPixel(g, -101, -51, 6);
    EXPECT_EQ(litPixels(g).size(), 100u * 100 + 1);

    // Clearing blanks exactly the viewport and homes the current position.
    gfxSetColour(g, 2);
    gfxBar(g, -100, -50, 539, 429);
    gfxMoveTo(g, 30, 30);
    gfxClearViewport(g);
    EXPECT_EQ(litPixels(g).size(), 640u * 480 - 100 * 100);
    EXPECT_EQ(countOutside(g, 0, 0, 639, 479), 0);
    EXPECT_EQ(g.posX, 0);
    EXPECT_EQ(g.posY, 0);

    // An inverted rectangle or one off the screen leaves the viewport as it was.
    const Viewport before = g.viewport;
    const int bad[][4] = {
        {10, 10, 5, 20}, {10, 20, 15, 10}, {-1, 0, 10, 10}, {0, 0, 640, 10}, {0, 0, 10, 480}};
    for (const auto& r : bad) {
        gfxSetViewport(g, r[0], r[1], r[2], r[3], true);
        EXPECT_EQ(gfxResult(g), GfxResult::InvalidViewport);
        EXPECT_EQ(g.viewport.left, before.left);
        EXPECT_EQ(g.viewport.bottom, before.bottom);
    }
    EXPECT_EQ(gfxResult(g), GfxResult::Ok);  // reading the result resets it
}

TEST(GfxViewport, LineToFollowsTheCurrentPosition) {
    GraphicsDevice g = openDevice();
    gfxSetViewport(g, 10, 10, 100, 100, true);
    gfxMoveTo(g, 0, 0);
    gfxLineTo(g, 5, 0);
    gfxLineTo(g, 5, 5);
    EXPECT_EQ(g.posX, 5);
    EXPECT_EQ(g.posY, 5);
    EXPECT_EQ(litPixels(g).size(), 11u);
    EXPECT_EQ(gfxGetPixel(g, 5, 5), 15);
}

TEST(GfxMono, EveryColourIsOne) {
    GraphicsDevice g = openDevice(Adapter::Mono);
    EXPECT_EQ(gfxMaxX(g), 719);
    EXPECT_EQ(gfxMaxY(g), 347);
    EXPECT_EQ(gfxMaxColour(g), 1);
    gfxSetColour(g, 9);
    gfxLine(g, 0, 0, 9, 0);
    gfxPutPixel(g, 0, 5, 14);
    gfxSetColour(g, 4);
    gfxOutTextXY(g, 20, 20, "\xdb");
    for (uint8_t p : g.fb.pixels) ASSERT_LE(p, 1);
    EXPECT_EQ(gfxGetPixel(g, 5, 0), 1);
    EXPECT_EQ(gfxGetPixel(g, 0, 5), 1);
    EXPECT_EQ(gfxGetPixel(g, 27, 27), 1);

    gfxSetWriteMode(g, WriteMode::Xor);
    gfxSetColour(g, 6);
    gfxLine(g, 5, 0, 5, 2);  // flips the pixel it shares with the first line
    EXPECT_EQ(gfxGetPixel(g, 5, 0), 0);
    EXPECT_EQ(gfxGetPixel(g, 5, 1), 1);
    gfxSetColour(g, 0);
    gfxLine(g, 0, 0, 9, 0);  // colour 0 changes nothing in exclusive-or
    EXPECT_EQ(gfxGetPixel(g, 4, 0), 1);
}

// Where text lands for each justification: the 8 x 8 text "AB" (16 x 8 pixels) drawn
// justified at (100, 100) equals the same text drawn left/top at the listed corner.
TEST(GfxText, JustificationPlacesTheBlock) {
    struct Case {
        HorizontalJustify h;
        VerticalJustify v;
        int left, top;
    };
    using H = HorizontalJustify;
    using V = VerticalJustify;
    const Case cases[] = {
        {H::Left, V::Top, 100, 100},    {H::Centre, V::Top, 93, 100},
        {H::Right, V::Top, 85, 100},    {H::Left, V::Centre, 100, 97},
        {H::Centre, V::Centre, 93, 97}, {H::Right, V::Centre, 85, 97},
        {H::Left, V::Bottom, 100, 93},  {H::Centre, V::Bottom, 93, 93},
        {H::Right, V::Bottom, 85, 93},
    };
    for (const Case& c : cases) {
        GraphicsDevice justified = openDevice(), plain = openDevice();
        gfxSetTextJustify(justified, c.h, c.v);
        gfxOutTextXY(justified, 100, 100, "AB");
        gfxOutTextXY(plain, c.left, c.top, "AB");
        EXPECT_EQ(litPixels(justified), litPixels(plain))
            << static_cast<int>(c.h) << "/" << static_cast<int>(c.v);
    }
    // A centred "+" has its middle on the point, as the atom markers need.
    GraphicsDevice g = openDevice();
    gfxSetTextJustify(g, H::Centre, V::Centre);
    gfxOutTextXY(g, 200, 150, "+");
    Bbox plus = litBox(g);
    EXPECT_EQ((plus.x0 + plus.x1) / 2, 200);
    EXPECT_EQ((plus.y0 + plus.y1) / 2, 150);
}

TEST(GfxText, BitmapGlyphsSizesAndDirection) {
    GraphicsDevice g = openDevice();
    gfxSetColour(g, 14);
    gfxOutTextXY(g, 10, 20, "\xdb\xdb");  // two full blocks
    EXPECT_EQ(litPixels(g).size(), 128u);
    EXPECT_EQ(litBox(g).x0, 10);
    EXPECT_EQ(litBox(g).y1, 27);
    EXPECT_EQ(gfxGetPixel(g, 25, 27), 14);
    EXPECT_EQ(gfxTextWidth(g, "abc"), 24);
    EXPECT_EQ(gfxTextHeight(g), 8);

    gfxClearScreen(g);
    gfxSetTextStyle(g, kBitmapFont, TextDirection::Horizontal, 3);
    gfxOutTextXY(g, 0, 0, "\xdb");
    EXPECT_EQ(litPixels(g).size(), 24u * 24);
    EXPECT_EQ(gfxTextWidth(g, "ab"), 48);
    EXPECT_EQ(gfxTextHeight(g), 24);

    // Vertical text reads upwards: the first character is the lowest, its top to the left.
    gfxClearScreen(g);
    gfxSetTextStyle(g, kBitmapFont, TextDirection::Vertical, 1);
    gfxOutTextXY(g, 50, 50, "\xdf\x20");  // upper half block, blank
    std::set<Pixel> expected;
    for (int x = 50; x < 54; ++x)
        for (int y = 58; y < 66; ++y) expected.insert({x, y});
    EXPECT_EQ(litPixels(g), expected);

    // Text is clipped like lines.
    gfxClearScreen(g);
    gfxSetTextStyle(g, kBitmapFont, TextDirection::Horizontal, 2);
    gfxSetViewport(g, 100, 100, 120, 110, true);
    gfxOutTextXY(g, -5, -5, "\xdb\xdb\xdb");
    EXPECT_EQ(litPixels(g).size(), 21u * 11);
    EXPECT_EQ(countOutside(g, 100, 100, 120, 110), 0);
}

TEST(GfxText, StrokedFontsAndFallback) {
    GraphicsDevice g = openDevice();
    gfxSetTextStyle(g, 2, TextDirection::Horizontal, 4);  // not registered yet
    EXPECT_EQ(gfxResult(g), GfxResult::InvalidFont);
    EXPECT_EQ(g.text.font, kBitmapFont);
    EXPECT_EQ(gfxTextHeight(g), 32);  // the bitmap font at size 4

    const int small = gfxRegisterFont(g, StrokeFontId::Small);
    EXPECT_EQ(small, 2);
    gfxSetTextStyle(g, small, TextDirection::Horizontal, 4);
    EXPECT_EQ(gfxResult(g), GfxResult::Ok);
    EXPECT_EQ(gfxTextHeight(g), 8);
    gfxSetTextJustify(g, HorizontalJustify::Centre, VerticalJustify::Centre);
    gfxSetWriteMode(g, WriteMode::Xor);
    gfxSetColour(g, 11);
    gfxOutTextXY(g, 300, 200, "HH");
    Bbox box = litBox(g);
    EXPECT_EQ(box.y1 - box.y0 + 1, 9);  // capitals 8 pixels from top to baseline
    EXPECT_LE(std::abs((box.y0 + box.y1) / 2 - 200), 1);
    EXPECT_LE(std::abs((box.x0 + box.x1) / 2 - 300), 2);
    EXPECT_LE(box.x1 - box.x0 + 1, gfxTextWidth(g, "HH"));
    for (uint8_t p : g.fb.pixels) ASSERT_TRUE(p == 0 || p == 11);  // each pixel written once
    gfxOutTextXY(g, 300, 200, "HH");
    EXPECT_TRUE(allBlack(g));

    // The text is the font's strokes drawn as lines, turned for vertical text.
    for (TextDirection direction : {TextDirection::Horizontal, TextDirection::Vertical}) {
        GraphicsDevice text = openDevice(), lines = openDevice();
        gfxRegisterFont(text, StrokeFontId::Small);
        gfxSetTextStyle(text, small, direction, 5);
        gfxOutTextXY(text, 40, 30, "Cl2 Agj");
        std::vector<StrokeSegment> segments;
        strokeTextSegments(strokeFont(StrokeFontId::Small), "Cl2 Agj", 5, segments);
        const int along = gfxTextWidth(text, "Cl2 Agj");
        for (const StrokeSegment& seg : segments) {
            if (direction == TextDirection::Horizontal)
                gfxLine(lines, 40 + seg.x1, 30 + seg.y1, 40 + seg.x2, 30 + seg.y2);
            else
                gfxLine(lines, 40 + seg.y1, 30 + along - 1 - seg.x1, 40 + seg.y2,
                        30 + along - 1 - seg.x2);
        }
        EXPECT_EQ(litPixels(text), litPixels(lines)) << static_cast<int>(direction);
    }

    // Every size scales the capitals; the sans serif font is a second registered font.
    const int sans = gfxRegisterFont(g, StrokeFontId::SansSerif);
    for (int size = 1; size <= kMaxCharSize; ++size) {
        gfxSetTextStyle(g, sans, TextDirection::Vertical, size);
        EXPECT_EQ(gfxTextHeight(g), 2 * size);
    }
    gfxSetTextStyle(g, sans, TextDirection::Vertical, 0);  // the normal size
    EXPECT_EQ(gfxTextHeight(g), 8);
    gfxSetWriteMode(g, WriteMode::Copy);
    gfxSetViewport(g, 0, 0, 100, 100, true);
    gfxOutTextXY(g, 95, 50, "Clipped text");
    EXPECT_FALSE(litPixels(g).empty());
    EXPECT_EQ(countOutside(g, 0, 0, 100, 100), 0);
}

// Short texts in copy mode come from whole-text pictures kept between calls: the same pixels
// as the glyph-by-glyph exclusive-or path writes on a black screen, for every justification
// and clipped at the viewport, over a picture already there, first drawn and from the cache.
TEST(GfxText, CachedTextPicturesGiveTheGlyphPixels) {
    const std::string texts[] = {"C1", "Cl2", "H12A", "N", "O1'", "Q17", " ", "WWWWWWWW"};
    std::mt19937 rng(5);
    GraphicsDevice text = openDevice();
    const int font = gfxRegisterFont(text, StrokeFontId::Small);
    gfxSetViewport(text, 10, 10, 110, 90, true);
    for (int n = 0; n < 120; ++n) {
        const std::string& label = texts[rng() % std::size(texts)];
        const int size = 1 + static_cast<int>(rng() % 4);
        const int x = static_cast<int>(rng() % 140) - 20, y = static_cast<int>(rng() % 140) - 20;
        const auto h = static_cast<HorizontalJustify>(rng() % 3);
        const auto v = static_cast<VerticalJustify>(rng() % 3);
        SCOPED_TRACE(label + " at " + std::to_string(x) + "," + std::to_string(y));
        GraphicsDevice glyphs = openDevice();
        gfxRegisterFont(glyphs, StrokeFontId::Small);
        gfxSetViewport(glyphs, 10, 10, 110, 90, true);
        gfxSetWriteMode(glyphs, WriteMode::Xor);
        gfxClearViewport(text);
        gfxSetColour(text, 9);
        gfxBar(text, 30, 30, 60, 50);  // something under the text
        std::vector<uint8_t> want = text.fb.pixels;
        for (GraphicsDevice* g : {&text, &glyphs}) {
            gfxSetColour(*g, 12);
            gfxSetTextStyle(*g, font, TextDirection::Horizontal, size);
            gfxSetTextJustify(*g, h, v);
            gfxOutTextXY(*g, x, y, label);
        }
        for (size_t p = 0; p < want.size(); ++p)
            if (glyphs.fb.pixels[p]) want[p] = 12;
        ASSERT_EQ(text.fb.pixels, want);
    }
}

TEST(GfxResultCodes, ErrorsAreRecordedAndNamed) {
    GraphicsDevice g;
    gfxLine(g, 0, 0, 10, 10);  // not open yet
    EXPECT_EQ(gfxResult(g), GfxResult::NotOpen);
    EXPECT_TRUE(allBlack(g));
    gfxOpen(g, Adapter::Ega);
    EXPECT_EQ(gfxMaxY(g), 349);
    EXPECT_EQ(g.colour, 15);
    gfxSetWriteMode(g, static_cast<WriteMode>(7));
    EXPECT_EQ(gfxResult(g), GfxResult::InvalidArgument);
    gfxSetTextJustify(g, HorizontalJustify::Left, static_cast<VerticalJustify>(3));
    EXPECT_EQ(gfxResult(g), GfxResult::InvalidArgument);
    EXPECT_EQ(g.text.vertical, VerticalJustify::Top);
    gfxClose(g);
    gfxSetColour(g, 3);
    EXPECT_EQ(gfxResult(g), GfxResult::NotOpen);

    std::set<std::string_view> texts;
    for (GfxResult r : {GfxResult::Ok, GfxResult::NotOpen, GfxResult::InvalidViewport,
                        GfxResult::InvalidFont, GfxResult::InvalidArgument}) {
        EXPECT_FALSE(gfxErrorText(r).empty());
        texts.insert(gfxErrorText(r));
    }
    EXPECT_EQ(texts.size(), 5u);
}

}  // namespace
