// The indexed picture every backend presents: one byte per pixel, palette indices 0..15.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

enum class Adapter : uint8_t { Vga, Ega, Mono };  // 640x480x16, 640x350x16, 720x348x2

// An inclusive rectangle of pixels; empty when x0 > x1 or y0 > y1.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool empty() const { return x0 > x1 || y0 > y1; }
    bool operator==(const PixelRect&) const = default;
};
constexpr PixelRect kEveryPixel{0, 0, 1 << 24, 1 << 24};

struct Framebuffer {
    Adapter adapter = Adapter::Vga;
    int width = 640;
    int height = 480;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(640 * 480);  // row-major, top row first
    // Where pixels may have been written since the window last took the picture, so that an
    // unchanged screen costs nothing to present. Whoever writes pixels widens it.
    PixelRect changed = kEveryPixel;
};

// Widens fb.changed by the rectangle.
void markChanged(Framebuffer& fb, const PixelRect& r);
// The rectangle inside the screen.
PixelRect clipToScreen(const Framebuffer& fb, const PixelRect& r);

struct Rgb {
    uint8_t r, g, b;
};
// The default 16-colour palette (black, blue, green, cyan, red, magenta, brown, light grey,
// dark grey, light blue, light green, light cyan, light red, light magenta, yellow, white).
extern const std::array<Rgb, 16> kPalette;

Framebuffer makeFramebuffer(Adapter adapter);
// "vga", "ega", "mono"; false when the name is none of them.
bool parseAdapter(std::string_view name, Adapter& adapter);
// Colour a pixel shows: on the two-colour screen every non-zero index is 1 and 1 is white.
Rgb displayColour(const Framebuffer& fb, uint8_t index);
