// The stroked fonts: Hershey glyphs compiled into the program and scaled to pixel segments.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class StrokeFontId : uint8_t { Triplex = 0, Small = 1, SansSerif = 2 };
constexpr int kStrokeFontCount = 3;

// One glyph in Hershey units: x to the right of the glyph's centre, y downwards.
struct StrokeGlyph {
    int left = 0;                                          // advance starts here...
    int right = 0;                                         // ...and ends here
    std::vector<std::vector<std::array<int, 2>>> strokes;  // polylines, pen down along each
};

// A font read from Hershey ".jhf" text: glyphs for the codes 32..126.
struct StrokeFont {
    std::vector<StrokeGlyph> glyphs;  // index code - 32
    int capTop = 0;                   // top and bottom of the capital H
    int baseline = 0;
};

// The ".jhf" text of each font, embedded when the program is built.
std::string_view strokeFontSource(StrokeFontId id);

// Reads ".jhf" text: one record per glyph, in code order from 32, each a 5-character number,
// a 3-character vertex count (the margins included) and that many coordinate pairs, letters
// offset from 'R', " R" lifting the pen; a record may continue on the next lines. False with
// a message when the text is malformed or has no capital H.
bool parseStrokeFont(std::string_view jhf, StrokeFont& font, std::string& error);

// The embedded font, parsed on first use.
const StrokeFont& strokeFont(StrokeFontId id);

// A pen stroke in pixels.
struct StrokeSegment {
    int x1, y1, x2, y2;
};

// Pixel metrics at a size 1..10: capitals are 2 × size pixels high.
int strokeTextHeight(int size);
int strokeTextWidth(const StrokeFont& font, std::string_view text, int size);
// Where each character of the text starts along it, in pixels from the start.
void strokeGlyphStarts(const StrokeFont& font, std::string_view text, int size,
                       std::vector<int>& out);
// One glyph's strokes with the start of its advance on the capitals' top line at (0, 0),
// x to the right and y downwards (descenders and accents may leave the capital box). Codes
// outside 32..126 are drawn as an empty box.
void strokeGlyphSegments(const StrokeFont& font, unsigned char code, int size,
                         std::vector<StrokeSegment>& out);
// The text's strokes: each glyph's strokes moved to its start.
void strokeTextSegments(const StrokeFont& font, std::string_view text, int size,
                        std::vector<StrokeSegment>& out);
