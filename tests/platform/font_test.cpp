// The two built-in fonts: the 8 x 8 code page 437 table and the embedded stroked fonts.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/font8x8.h"
#include "platform/stroke_font.h"

namespace {

using Glyph = std::array<uint8_t, 8>;

Glyph fromPicture(const char* const (&rows)[8]) {
    Glyph glyph{};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            if (rows[r][c] == '#') glyph[r] |= static_cast<uint8_t>(0x80 >> c);
    return glyph;
}

bool bit(const Glyph& glyph, int row, int col) {
    return (glyph[row] >> (7 - col)) & 1;
}

int pixelCount(const Glyph& glyph) {
    int n = 0;
    for (uint8_t row : glyph) n += __builtin_popcount(row);
    return n;
}

TEST(Font8x8, LetterAAndTheFullBlock) {
    const char* const a[8] = {"...#....", "..#.#...", ".#...#..", ".#...#..",
                              ".#####..", ".#...#..", ".#...#..", "........"};
    EXPECT_EQ(kFont8x8['A'], fromPicture(a));
    for (uint8_t row : kFont8x8[219]) EXPECT_EQ(row, 0xFF);
    EXPECT_EQ(pixelCount(kFont8x8[' ']), 0);
    EXPECT_EQ(pixelCount(kFont8x8[0]), 0);
    EXPECT_EQ(pixelCount(kFont8x8[255]), 0);  // no-break space
}

// Every printable character and every drawn symbol of the upper half has its own picture.
TEST(Font8x8, GlyphsAreDrawnAndDistinct) {
    std::set<Glyph> seen;
    for (int c = 33; c <= 126; ++c) {
        EXPECT_GT(pixelCount(kFont8x8[c]), 0) << c;
        EXPECT_TRUE(seen.insert(kFont8x8[c]).second) << "code " << c << " repeats a glyph";
    }
    for (int c = 1; c <= 254; ++c) {
        if (c == 32) continue;
        EXPECT_GT(pixelCount(kFont8x8[c]), 0) << c;
    }
    std::set<Glyph> upper;
    for (int c = 128; c <= 254; ++c)
        EXPECT_TRUE(upper.insert(kFont8x8[c]).second) << "code " << c << " repeats a glyph";
    // The symbols the screens write must not look like plain letters.
    for (int c : {143, 248, 231, 228, 240, 24, 25, 26, 27}) {
        for (int letter = 'A'; letter <= 'z'; ++letter)
            EXPECT_NE(kFont8x8[c], kFont8x8[letter]) << c << " looks like " << char(letter);
    }
}

TEST(Font8x8, SymbolShapes) {
    // The arrows are one picture turned: down is up upside down, left is right mirrored.
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 8; ++c) EXPECT_EQ(bit(kFont8x8[24], r, c), bit(kFont8x8[25], 6 - r, c));
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 7; ++c) EXPECT_EQ(bit(kFont8x8[26], r, c), bit(kFont8x8[27], r, 6 - c));
    EXPECT_TRUE(bit(kFont8x8[24], 0, 3));  // the head of the up arrow is on top
    // The triple bar is three full-width rows; the degree sign sits high.
    int bars = 0;
    for (uint8_t row : kFont8x8[240]) bars += row == 0b01111100;
    EXPECT_EQ(bars, 3);
    for (int r = 4; r < 8; ++r) EXPECT_EQ(kFont8x8[248][r], 0);
    // Å is an A with a ring: its lower rows are the legs and bar of an A.
    EXPECT_EQ(kFont8x8[143][5], kFont8x8['A'][4]);
    EXPECT_EQ(kFont8x8[143][6], kFont8x8['A'][6]);
    // Shades grow darker.
    EXPECT_LT(pixelCount(kFont8x8[176]), pixelCount(kFont8x8[177]));
    EXPECT_LT(pixelCount(kFont8x8[177]), pixelCount(kFont8x8[178]));
    EXPECT_EQ(pixelCount(kFont8x8[220]) + pixelCount(kFont8x8[223]), 64);
    EXPECT_EQ(pixelCount(kFont8x8[221]) + pixelCount(kFont8x8[222]), 64);
}

// Box-drawing characters reach the cell edges exactly where their lines leave it, so that
// neighbours join: single lines in column or row 3, double ones in 2 and 4.
TEST(Font8x8, BoxDrawingJoinsAtTheEdges) {
    struct Box {
        int code;
        int up, down, left, right;  // 0 none, 1 single, 2 double
    };
    const Box boxes[] = {
        {179, 1, 1, 0, 0}, {180, 1, 1, 1, 0}, {181, 1, 1, 2, 0}, {182, 2, 2, 1, 0},
        {183, 0, 2, 1, 0}, {184, 0, 1, 2, 0}, {185, 2, 2, 2, 0}, {186, 2, 2, 0, 0},
        {187, 0, 2, 2, 0}, {188, 2, 0, 2, 0}, {189, 2, 0, 1, 0}, {190, 1, 0, 2, 0},
        {191, 0, 1, 1, 0}, {192, 1, 0, 0, 1}, {193, 1, 0, 1, 1}, {194, 0, 1, 1, 1},
        {195, 1, 1, 0, 1}, {196, 0, 0, 1, 1}, {197, 1, 1, 1, 1}, {198, 1, 1, 0, 2},
        {199, 2, 2, 0, 1}, {200, 2, 0, 0, 2}, {201, 0, 2, 0, 2}, {202, 2, 0, 2, 2},
        {203, 0, 2, 2, 2}, {204, 2, 2, 0, 2}, {205, 0, 0, 2, 2}, {206, 2, 2, 2, 2},
        {207, 1, 0, 2, 2}, {208, 2, 0, 1, 1}, {209, 0, 1, 2, 2}, {210, 0, 2, 1, 1},
        {211, 2, 0, 0, 1}, {212, 1, 0, 0, 2}, {213, 0, 1, 0, 2}, {214, 0, 2, 0, 1},
        {215, 2, 2, 1, 1}, {216, 1, 1, 2, 2}, {217, 1, 0, 1, 0}, {218, 0, 1, 0, 1},
    };
    auto edge = [](int kind) {  // which of positions 0..7 a line of this kind occupies
        std::array<bool, 8> on{};
        if (kind == 1) on[3] = true;
        if (kind == 2) on[2] = on[4] = true;
        return on;
    };
    for (const Box& b : boxes) {
        const Glyph& glyph = kFont8x8[b.code];
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(bit(glyph, 0, k), edge(b.up)[k]) << b.code << " top edge at " << k;
            EXPECT_EQ(bit(glyph, 7, k), edge(b.down)[k]) << b.code << " bottom edge at " << k;
            EXPECT_EQ(bit(glyph, k, 0), edge(b.left)[k]) << b.code << " left edge at " << k;
            EXPECT_EQ(bit(glyph, k, 7), edge(b.right)[k]) << b.code << " right edge at " << k;
        }
    }
}

TEST(StrokeFont, ParsesRecordsPenLiftsAndContinuations) {
    // Space, then '!' as two strokes, the second continued on the next line; 'H' is needed to
    // measure the capitals, so the records up to it are filled with a dot each.
    std::string jhf = "12345  1JZ\n12345  9MWRFRT RRYQZ\nR[SZRY\n";
    for (int c = '"'; c < 'H'; ++c) jhf += "12345  2JZRR\n";
    jhf += "12345  9G]KFK[ RYFY[ RKPYP\n";
    StrokeFont font;
    std::string error;
    ASSERT_TRUE(parseStrokeFont(jhf, font, error)) << error;
    ASSERT_EQ(font.glyphs.size(), static_cast<size_t>('H' - 32 + 1));
    EXPECT_EQ(font.glyphs[0].right - font.glyphs[0].left, 16);
    EXPECT_TRUE(font.glyphs[0].strokes.empty());
    const StrokeGlyph& bang = font.glyphs[1];
    EXPECT_EQ(bang.left, -5);
    EXPECT_EQ(bang.right, 5);
    ASSERT_EQ(bang.strokes.size(), 2u);
    EXPECT_EQ(bang.strokes[0], (std::vector<std::array<int, 2>>{{0, -12}, {0, 2}}));
    EXPECT_EQ(bang.strokes[1].size(), 5u);
    EXPECT_EQ(font.capTop, -12);
    EXPECT_EQ(font.baseline, 9);

    const char* bad[] = {"12345 12JZRR\n", "12345  xJZ\n", "12345  1JZ\n"};
    for (const char* text : bad) {
        EXPECT_FALSE(parseStrokeFont(text, font, error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

TEST(StrokeFont, EmbeddedFontsAreComplete) {
    for (StrokeFontId id : {StrokeFontId::Triplex, StrokeFontId::Small, StrokeFontId::SansSerif}) {
        StrokeFont font;
        std::string error;
        ASSERT_TRUE(parseStrokeFont(strokeFontSource(id), font, error)) << error;
        EXPECT_EQ(font.glyphs.size(), 95u);
        for (int c = 33; c <= 126; ++c)
            EXPECT_FALSE(font.glyphs[c - 32].strokes.empty()) << static_cast<int>(id) << " " << c;
        EXPECT_EQ(strokeFont(id).glyphs.size(), 95u);
    }
}

TEST(StrokeFont, ScalesToPixels) {
    const StrokeFont& font = strokeFont(StrokeFontId::Small);
    std::vector<StrokeSegment> segments;
    for (int size : {1, 4, 10}) {
        strokeTextSegments(font, "H", size, segments);
        int top = 1000, bottom = -1000;
        for (const StrokeSegment& s : segments) {
            top = std::min({top, s.y1, s.y2});
            bottom = std::max({bottom, s.y1, s.y2});
        }
        EXPECT_EQ(top, 0) << size;
        EXPECT_EQ(bottom, strokeTextHeight(size)) << size;
    }
    EXPECT_EQ(strokeTextHeight(4), 8);
    // Label-sized text stays small: "C12" at size 4 fits in about 20 pixels.
    EXPECT_GT(strokeTextWidth(font, "C12", 4), 12);
    EXPECT_LT(strokeTextWidth(font, "C12", 4), 24);
    EXPECT_NEAR(strokeTextWidth(font, "C12", 8), 2 * strokeTextWidth(font, "C12", 4), 1);
    // A code the font lacks is an empty box as wide as its advance.
    strokeTextSegments(font, "\x8f", 4, segments);
    EXPECT_EQ(segments.size(), 4u);
    EXPECT_GT(strokeTextWidth(font, "\x8f", 4), 0);
    strokeTextSegments(font, " ", 4, segments);
    EXPECT_TRUE(segments.empty());
}

}  // namespace
