// The stroked fonts: reading the embedded Hershey text and laying glyphs out in pixels.
#include "platform/stroke_font.h"

#include <algorithm>
#include <cassert>
#include <charconv>

namespace {

// Printable ASCII: glyphs are stored in code order, so a glyph's index is its code less 32, and a
// full font has 95.
constexpr int kFirstCode = 32;
constexpr int kLastCode = 126;
constexpr int kGlyphCount = kLastCode - kFirstCode + 1;
// The stand-in for codes the fonts lack, in Hershey units (a capital is about 20 wide).
constexpr int kBoxHalfAdvance = 8;
// The box runs from 3 to 13 within an advance of 16, leaving 3 units free on each side.
constexpr int kBoxHalfWidth = 5;

// Plain division cuts towards zero; this one goes down, -7 / 2 giving -4 and not -3. Points above
// the capitals' top are negative, and they must round the same way as the others.
int floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return static_cast<int>(q);
}

// Sizes outside 1 to 10 take the nearest end. Heights and scales both pass through here, so they
// agree for any size.
int clampSize(int size) {
    return std::clamp(size, 1, 10);
}

// Hershey units to pixels: the capital height becomes 2 × size, rounded half up.
struct Scale {
    int capHeight;
    int size;
    // This is units × 2 × size / capHeight plus one half, brought over one denominator to stay in
    // whole numbers. With capHeight 21 and size 4, 10 units give (160 + 21) / 42 = 4 and 21 units
    // give 357 / 42 = 8, twice the size.
    int operator()(int64_t units) const {
        return floorDiv(4 * size * units + capHeight, 2 * int64_t{capHeight});
    }
};

Scale scaleFor(const StrokeFont& font, int size) {
    // At least 1, so that a font not yet measured cannot cause a division by zero.
    return {std::max(1, font.baseline - font.capTop), clampSize(size)};
}

// Gives nullptr outside the printable range and for codes past the end of a font with fewer
// glyphs; callers then use the box. The pointer goes into font.glyphs and lasts only while that
// vector is unchanged.
const StrokeGlyph* glyphFor(const StrokeFont& font, unsigned char code) {
    int index = code - kFirstCode;
    if (code < kFirstCode || code > kLastCode || index >= static_cast<int>(font.glyphs.size()))
        return nullptr;
    return &font.glyphs[index];
}

int advanceOf(const StrokeFont& font, unsigned char code) {
    const StrokeGlyph* glyph = glyphFor(font, code);
    return glyph ? glyph->right - glyph->left : 2 * kBoxHalfAdvance;
}

}  // namespace

// Cuts the text into lines, reads one glyph record after another, then measures the capital H, on
// which all scaling rests. The font is emptied first, so after a failure it holds just what was
// read up to there.
bool parseStrokeFont(std::string_view jhf, StrokeFont& font, std::string& error) {
    font = StrokeFont{};
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < jhf.size();) {
        size_t end = jhf.find('\n', start);
        if (end == std::string_view::npos) end = jhf.size();
        std::string_view line = jhf.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    for (size_t i = 0; i < lines.size() && font.glyphs.size() < kGlyphCount; ++i) {
        std::string_view line = lines[i];
        // Blank lines are skipped between records only; inside a record they are taken as vertex
        // data.
        if (line.find_first_not_of(' ') == std::string_view::npos) continue;
        int record = static_cast<int>(font.glyphs.size()) + 1;
        // Five columns of glyph number, three of vertex count and the two margin letters make 10;
        // the number is not read, as order decides the code.
        if (line.size() < 10) {
            error = "glyph record " + std::to_string(record) + " is too short";
            return false;
        }
        std::string_view countText = line.substr(5, 3);
        // from_chars accepts no leading spaces. For an all-blank field the search gives npos,
        // which min turns into the whole length; the empty text left then fails below.
        countText.remove_prefix(std::min(countText.find_first_not_of(' '), countText.size()));
        int count = 0;
        auto [end, ec] =
            std::from_chars(countText.data(), countText.data() + countText.size(), count);
        // The count includes the margin pair, so even a glyph without strokes, such as the space,
        // has 1.
        if (ec != std::errc{} || end != countText.data() + countText.size() || count < 1) {
            error = "glyph record " + std::to_string(record) + " has no vertex count";
            return false;
        }
        std::string data(line.substr(8));
        // A long record runs over several lines: 40 vertices need 80 characters. Moving i on here
        // keeps the outer loop from reading a continuation as a new record.
        while (data.size() < 2 * static_cast<size_t>(count) && i + 1 < lines.size())
            data += lines[++i];
        if (data.size() < 2 * static_cast<size_t>(count)) {
            error = "glyph record " + std::to_string(record) + " ends before its " +
                    std::to_string(count) + " vertices";
            return false;
        }
        StrokeGlyph glyph;
        // Each coordinate is a letter's distance from 'R': 'M' is -5 and 'W' is 5, which as
        // margins make an advance of 10.
        glyph.left = data[0] - 'R';
        glyph.right = data[1] - 'R';
        bool penUp = true;
        for (int v = 1; v < count; ++v) {
            char cx = data[2 * v], cy = data[2 * v + 1];
            // This pair lifts the pen and is no point.
            if (cx == ' ' && cy == 'R') {
                penUp = true;
                continue;
            }
            // A stroke is opened only when a point follows the lift, so repeated or closing lifts
            // leave no empty stroke. The code that takes a stroke's front() depends on this.
            if (penUp) glyph.strokes.emplace_back();
            penUp = false;
            glyph.strokes.back().push_back({cx - 'R', cy - 'R'});
        }
        font.glyphs.push_back(std::move(glyph));
    }
    const StrokeGlyph* h = glyphFor(font, 'H');
    if (!h || h->strokes.empty()) {
        error = "the font has no capital H to measure";
        return false;
    }
    font.capTop = font.baseline = h->strokes.front().front()[1];
    for (const auto& stroke : h->strokes) {
        for (const auto& point : stroke) {
            // y grows downwards, so the top is the smallest value and the baseline the largest.
            font.capTop = std::min(font.capTop, point[1]);
            font.baseline = std::max(font.baseline, point[1]);
        }
    }
    if (font.baseline <= font.capTop) {
        error = "the capital H has no height";
        return false;
    }
    return true;
}

const StrokeFont& strokeFont(StrokeFontId id) {
    // Parsed once, at the first call; the language makes threads arriving meanwhile wait, and the
    // references given out last as long as the program.
    static const std::array<StrokeFont, kStrokeFontCount> fonts = [] {
        std::array<StrokeFont, kStrokeFontCount> parsed;
        for (int i = 0; i < kStrokeFontCount; ++i) {
            std::string error;
            bool ok =
                parseStrokeFont(strokeFontSource(static_cast<StrokeFontId>(i)), parsed[i], error);
            // The parse stands outside the assert, which vanishes with its argument when NDEBUG is
            // set.
            assert(ok && "embedded stroke font is malformed");
            (void)ok;
        }
        return parsed;
    }();
    return fonts[static_cast<int>(id) % kStrokeFontCount];
}

int strokeTextHeight(int size) {
    return 2 * clampSize(size);
}

int strokeTextWidth(const StrokeFont& font, std::string_view text, int size) {
    // Advances are summed in Hershey units and rounded once, so errors do not add up. With
    // capHeight 21 and size 1, three boxes of 16 units are 5 pixels wide, though one alone rounds
    // to 2.
    int64_t units = 0;
    for (char c : text) units += advanceOf(font, static_cast<unsigned char>(c));
    return scaleFor(font, size)(units);
}

void strokeGlyphStarts(const StrokeFont& font, std::string_view text, int size,
                       std::vector<int>& out) {
    out.clear();
    const Scale scale = scaleFor(font, size);
    int64_t cursor = 0;  // Hershey units from the start of the text
    for (char c : text) {
        // Each start is rounded from the exact cursor, not from the start before: those three
        // boxes begin at 0, 2 and 3.
        out.push_back(scale(cursor));
        cursor += advanceOf(font, static_cast<unsigned char>(c));
    }
}

// Segments are relative to the glyph's own start: x 0 is its left margin and y 0 the top of the
// capitals, so descenders reach below 2 × size.
void strokeGlyphSegments(const StrokeFont& font, unsigned char code, int size,
                         std::vector<StrokeSegment>& out) {
    out.clear();
    const Scale scale = scaleFor(font, size);
    const StrokeGlyph* glyph = glyphFor(font, code);
    if (!glyph) {
        // With capHeight 21 and size 4 the box spans x 1 to 5 and y 0 to 8.
        int left = scale(kBoxHalfAdvance - kBoxHalfWidth);
        int right = scale(kBoxHalfAdvance + kBoxHalfWidth);
        int top = 0, bottom = scale(font.baseline - font.capTop);
        out.push_back({left, top, right, top});
        out.push_back({right, top, right, bottom});
        out.push_back({right, bottom, left, bottom});
        out.push_back({left, bottom, left, top});
        return;
    }
    auto pixel = [&](const std::array<int, 2>& p) {
        return std::array<int, 2>{scale(p[0] - glyph->left), scale(p[1] - font.capTop)};
    };
    for (const auto& stroke : glyph->strokes) {
        std::array<int, 2> from = pixel(stroke.front());
        // A lone point becomes a segment of no length, or the dot would be lost.
        if (stroke.size() == 1) out.push_back({from[0], from[1], from[0], from[1]});
        for (size_t k = 1; k < stroke.size(); ++k) {
            std::array<int, 2> to = pixel(stroke[k]);
            out.push_back({from[0], from[1], to[0], to[1]});
            // The rounded end serves as the next start, so the segments of a stroke meet in the
            // same pixel.
            from = to;
        }
    }
}

void strokeTextSegments(const StrokeFont& font, std::string_view text, int size,
                        std::vector<StrokeSegment>& out) {
    out.clear();
    std::vector<int> starts;
    strokeGlyphStarts(font, text, size, starts);
    std::vector<StrokeSegment> glyph;
    for (size_t i = 0; i < text.size(); ++i) {
        strokeGlyphSegments(font, static_cast<unsigned char>(text[i]), size, glyph);
        // Shifted as whole pixels after rounding, so a letter keeps the same shape wherever it
        // stands in the text.
        for (StrokeSegment s : glyph) {
            s.x1 += starts[i];
            s.x2 += starts[i];
            out.push_back(s);
        }
    }
}
