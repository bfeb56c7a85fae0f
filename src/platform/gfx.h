// The graphics device: viewports, lines, boxes and text drawn into the indexed framebuffer in
// device pixels, with the result code of the last operation.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/framebuffer.h"
#include "platform/stroke_font.h"

// Result of the last device operation; negative values are errors.
enum class GfxResult : int {
    Ok = 0,
    NotOpen = -1,          // drawing before gfxOpen or after gfxClose
    InvalidViewport = -2,  // inverted or reaching outside the screen
    InvalidFont = -3,      // unknown or unregistered font number
    InvalidArgument = -4,  // write mode, line style, thickness, direction or justification
};
// A short text for the user, e.g. after "Graphics error : ".
std::string_view gfxErrorText(GfxResult result);

enum class WriteMode : uint8_t { Copy = 0, Xor = 1 };
enum class LineStyle : uint8_t { Solid = 0, Dotted = 1, Centre = 2, Dashed = 3, User = 4 };
constexpr int kNormalWidth = 1;
constexpr int kThickWidth = 3;

enum class TextDirection : uint8_t { Horizontal = 0, Vertical = 1 };
enum class HorizontalJustify : uint8_t { Left = 0, Centre = 1, Right = 2 };
enum class VerticalJustify : uint8_t { Bottom = 0, Centre = 1, Top = 2 };

// Font 0 is the 8 x 8 bitmap font; 1..3 are the stroked fonts (StrokeFontId + 1) once
// registered. Size 0 is a font's normal size (1 for the bitmap font, 4 for stroked ones).
constexpr int kBitmapFont = 0;
constexpr int kMaxCharSize = 10;
constexpr int kNormalStrokeSize = 4;

// The device viewport: inclusive pixel edges on the screen.
struct Viewport {
    int left = 0;
    int top = 0;
    int right = 639;
    int bottom = 479;
    bool clip = true;
};

struct LineSettings {
    LineStyle style = LineStyle::Solid;
    uint16_t pattern = 0xFFFF;  // used by LineStyle::User; the first pixel is the top bit
    int thickness = kNormalWidth;
};

struct TextSettings {
    int font = kBitmapFont;
    TextDirection direction = TextDirection::Horizontal;
    int charSize = 0;
    HorizontalJustify horizontal = HorizontalJustify::Left;
    VerticalJustify vertical = VerticalJustify::Top;
};

// A stroked glyph's pixels at one size, placed from its origin by (x0, y0).
struct StrokeGlyphMask {
    bool ready = false;
    int x0 = 0, y0 = 0, width = 0, height = 0;
    std::vector<uint8_t> bits;  // width × height, row-major
};

// A stroked text's pixels at one size, the union of its glyphs' pictures (0 or 0xFF), placed
// from the text's start by (x0, y0); `along` is the width strokeTextWidth gives it.
struct StrokeTextPicture {
    int64_t along = 0;
    int64_t x0 = 0, y0 = 0;
    int64_t width = 0, height = 0;
    std::vector<uint8_t> bits;
};

// gfxDrawCalls' buffers (gfx_calls.cpp), kept between pictures: a large picture's ops take tens
// of megabytes, which the heap would give back to the system and fault in again every time. A
// copy of the device starts without them, so that two devices never share them.
struct GfxCallScratch;
struct GfxCallScratchSlot {
    std::shared_ptr<GfxCallScratch> held;
    GfxCallScratchSlot() = default;
    GfxCallScratchSlot(const GfxCallScratchSlot&) {}
    GfxCallScratchSlot(GfxCallScratchSlot&&) = default;
    GfxCallScratchSlot& operator=(const GfxCallScratchSlot&) { return *this; }
    GfxCallScratchSlot& operator=(GfxCallScratchSlot&&) = default;
};

// One graphics screen. All drawing coordinates are relative to the viewport's top-left corner;
// drawing is clipped to the viewport while its clip flag is on and always to the screen.
struct GraphicsDevice {
    Framebuffer fb;
    bool open = false;
    GfxResult result = GfxResult::Ok;
    Viewport viewport;
    uint8_t colour = 15;  // low four bits of the value given; drawn as 1 on the Mono adapter
    WriteMode writeMode = WriteMode::Copy;
    LineSettings line;
    TextSettings text;
    int posX = 0;  // current position, viewport-relative
    int posY = 0;
    std::array<bool, kStrokeFontCount> strokeFontRegistered{};
    // Stroked glyphs rasterised on first use, and scratch space for stroked text.
    std::vector<StrokeGlyphMask> strokeGlyphCache;
    // Short texts (labels) as whole pictures, keyed by font, size and text.
    struct TextKeyHash {
        size_t operator()(const std::string& key) const noexcept {
            uint64_t h = 14695981039346656037ull;  // FNV-1a: keys are a few bytes
            for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
            return static_cast<size_t>(h);
        }
    };
    std::unordered_map<std::string, StrokeTextPicture, TextKeyHash> strokeTextCache;
    std::string textKey;
    // Texts of a few bytes (atom labels), looked up for every label of every redraw: the key
    // packed into 64 bits, in an open-addressed table (0 = free) of indices into the pictures.
    std::vector<uint64_t> shortTextKeys;
    std::vector<uint32_t> shortTextSlots;
    std::vector<StrokeTextPicture> shortTextPictures;
    std::vector<uint8_t> textMask;
    std::vector<StrokeSegment> textSegments;
    std::vector<int> glyphStarts;
    GfxCallScratchSlot callScratch;
};

// Enters graphics mode on the adapter: a black screen, the full-screen viewport with clipping,
// colour at its largest index, copy mode, solid thin lines, the bitmap font left/top. Fonts
// registered earlier stay registered.
void gfxOpen(GraphicsDevice& g, Adapter adapter);
void gfxClose(GraphicsDevice& g);
// The result of the last failing operation since the previous call, which resets it to Ok.
GfxResult gfxResult(GraphicsDevice& g);

int gfxMaxX(const GraphicsDevice& g);
int gfxMaxY(const GraphicsDevice& g);
int gfxMaxColour(const GraphicsDevice& g);  // 15, or 1 on the Mono adapter

// Makes a stroked font selectable and returns its font number (1..3).
int gfxRegisterFont(GraphicsDevice& g, StrokeFontId id);

// Screen pixels, inclusive; an inverted rectangle or one reaching outside the screen keeps the
// previous viewport and records InvalidViewport.
void gfxSetViewport(GraphicsDevice& g, int left, int top, int right, int bottom, bool clip);
// Fills the viewport with colour 0 and moves the current position to its top-left corner.
void gfxClearViewport(GraphicsDevice& g);
// Fills the whole screen with colour 0; the viewport stays.
void gfxClearScreen(GraphicsDevice& g);

void gfxSetColour(GraphicsDevice& g, int colour);
void gfxSetWriteMode(GraphicsDevice& g, WriteMode mode);
// pattern counts only for LineStyle::User; thickness is kNormalWidth or kThickWidth.
void gfxSetLineStyle(GraphicsDevice& g, LineStyle style, uint16_t pattern, int thickness);
// The 16-pixel pattern a style draws with.
uint16_t gfxLinePattern(const LineSettings& line);

// A single pixel in the given colour, always copied.
void gfxPutPixel(GraphicsDevice& g, int x, int y, int colour);
// The stored pixel value; 0 outside the screen.
int gfxGetPixel(const GraphicsDevice& g, int x, int y);

// A line in the current colour, style, thickness and write mode. The pixels depend only on
// the two points, not on their order, so a line drawn again in colour 0 erases itself and
// one drawn twice in exclusive-or leaves the screen as it was.
void gfxLine(GraphicsDevice& g, int x1, int y1, int x2, int y2);
void gfxMoveTo(GraphicsDevice& g, int x, int y);
// A line from the current position, which then moves to (x, y).
void gfxLineTo(GraphicsDevice& g, int x, int y);
// Outline of the rectangle with the two corners; every pixel is written once.
void gfxRectangle(GraphicsDevice& g, int x1, int y1, int x2, int y2);
// Filled rectangle in the current colour and write mode.
void gfxBar(GraphicsDevice& g, int x1, int y1, int x2, int y2);

// A drawing call kept for gfxDrawCalls: a colour for gfxSetColour, a line for gfxLine or a
// text for gfxOutTextXY, in viewport coordinates.
struct GfxCall {
    enum class Kind : uint8_t { Colour, Line, Text, ShortText };
    int32_t a = 0, b = 0, c = 0, d = 0;  // colour: a; line: (a, b) to (c, d); text: at (a, b)
    union {
        const char* text = nullptr;  // Text: its c bytes
        char bytes[8];               // ShortText: the c bytes themselves (at most 8)
    };
    Kind kind = Kind::Colour;

    static GfxCall colourOf(int colour) {
        GfxCall call;
        call.a = colour;
        return call;
    }
    static GfxCall lineBetween(int x1, int y1, int x2, int y2) {
        GfxCall call;
        call.a = x1, call.b = y1, call.c = x2, call.d = y2;
        call.kind = Kind::Line;
        return call;
    }
    // A text call; a short text is kept in the call, so drawing it reads nothing else.
    static GfxCall textAt(int x, int y, std::string_view s) {
        GfxCall call;
        call.a = x, call.b = y, call.c = static_cast<int32_t>(s.size());
        if (s.size() <= sizeof call.bytes) {
            call.kind = Kind::ShortText;
            for (size_t k = 0; k < s.size(); ++k) call.bytes[k] = s[k];
        } else {
            call.kind = Kind::Text;
            call.text = s.data();
        }
        return call;
    }
    std::string_view textView() const {
        return {kind == Kind::ShortText ? bytes : text, static_cast<size_t>(c)};
    }
};
// The calls of runs[0], then of runs[1], and so on, made in that order with the device's other
// settings as they stand: the pixels, colour and result those calls would leave, written on
// several threads when there are many.
void gfxDrawCalls(GraphicsDevice& g, const std::vector<std::vector<GfxCall>>& runs);

// Text selection; an unregistered or unknown font falls back to the bitmap font and records
// InvalidFont. Sizes above kMaxCharSize are drawn at kMaxCharSize.
void gfxSetTextStyle(GraphicsDevice& g, int font, TextDirection direction, int charSize);
void gfxSetTextJustify(GraphicsDevice& g, HorizontalJustify horizontal, VerticalJustify vertical);
// Text in code page 437 at (x, y) with the current font, size, direction and justification;
// only the glyphs' pixels are written, in the current colour and write mode.
void gfxOutTextXY(GraphicsDevice& g, int x, int y, std::string_view text);
// Size of the text along and across its line, in pixels, with the current font and size.
int gfxTextWidth(const GraphicsDevice& g, std::string_view text);
int gfxTextHeight(const GraphicsDevice& g);
