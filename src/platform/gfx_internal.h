// The graphics device's own kernels, shared by its two halves: gfx.cpp (the device and its
// calls one by one) and gfx_calls.cpp (calls drawn on several threads).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gfx.h"

namespace gfx_detail {

constexpr size_t kMostPictureText = 32;      // longer texts are drawn glyph by glyph
constexpr size_t kMostTextPictures = 16384;  // then the cache starts again
constexpr size_t kMostShortText = 5;         // bytes of text in a packed key

// Inclusive pixel rectangle on one target, in that target's own coordinates.
struct Rect {
    int64_t x0, y0, x1, y1;
};

// Where the line and fill kernels write: a byte per pixel, row-major.
struct Target {
    uint8_t* pixels;
    int64_t width;
    Rect clip;  // already inside the target
    uint8_t ink;
    bool xorMode;
};

inline bool empty(const Rect& r) {
    return r.x0 > r.x1 || r.y0 > r.y1;
}

inline Rect intersect(const Rect& a, const Rect& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// The viewport cut to the screen (the screen alone while clipping is off).
Rect clipRect(const GraphicsDevice& g);
// The byte a colour writes: its low four bits, on the two-colour screen 0 or 1.
uint8_t inkOf(const GraphicsDevice& g, int colour);
// False, with the result set, while graphics are off.
bool requireOpen(GraphicsDevice& g);
int bitmapScale(int charSize);
int strokeSize(int charSize);

// A line between absolute points, clipped exactly to the target.
void drawLineAbs(const Target& target, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                 uint16_t pattern, int thickness);
// The 8 x 8 glyphs at scale m with their block's top-left corner at (ax, ay).
void bitmapRun(const Target& target, int64_t ax, int64_t ay, std::string_view text, int m,
               bool vertical);
// Top-left corner of a bitmap text's block, as placed by the current justification.
void bitmapOrigin(const GraphicsDevice& g, int x, int y, size_t length, int64_t& ax, int64_t& ay);

// A stroked text's picture from the caches (texts of a few bytes in the packed-key table,
// others in the map), made when missing; a cache full then starts again. findTextPicture only
// looks, building the map's key in `key`, and gives nullptr for a text not pictured yet.
const StrokeTextPicture& textPicture(GraphicsDevice& g, int fontIndex, int size,
                                     std::string_view text);
const StrokeTextPicture* findTextPicture(const GraphicsDevice& g, int fontIndex, int size,
                                         std::string_view text, std::string& key);
// Where a text's picture goes: its top-left corner, absolute.
void pictureCorner(const GraphicsDevice& g, int x, int y, const StrokeTextPicture& pic,
                   int64_t across, int64_t& gx, int64_t& gy);
// The picture copied onto the target.
void copyPictureAt(const Target& screen, int64_t gx, int64_t gy, const StrokeTextPicture& pic);

}  // namespace gfx_detail
