// The indexed picture every backend presents.
#include "platform/framebuffer.h"

#include <algorithm>

// Sets up the picture for a chosen adapter, records where it may have changed and turns stored
// indices into colours. The adapter fixes both the size and how an index is shown. A new
// framebuffer starts with every pixel counted as changed, and markChanged can only widen a
// non-empty record from there.
const std::array<Rgb, 16> kPalette{{{0, 0, 0},
                                    {0, 0, 170},
                                    {0, 170, 0},
                                    {0, 170, 170},
                                    {170, 0, 0},
                                    {170, 0, 170},
                                    {170, 85, 0},
                                    {170, 170, 170},
                                    {85, 85, 85},
                                    {85, 85, 255},
                                    {85, 255, 85},
                                    {85, 255, 255},
                                    {255, 85, 85},
                                    {255, 85, 255},
                                    {255, 255, 85},
                                    {255, 255, 255}}};

Framebuffer makeFramebuffer(Adapter adapter) {
    Framebuffer fb;
    fb.adapter = adapter;
    switch (adapter) {
        case Adapter::Vga:
            fb.width = 640, fb.height = 480;
            break;
        case Adapter::Ega:
            fb.width = 640, fb.height = 350;
            break;
        case Adapter::Mono:
            fb.width = 720, fb.height = 348;
            break;
    }
    fb.pixels.assign(static_cast<size_t>(fb.width) * fb.height, 0);
    return fb;
}

// On false, adapter keeps the value it had; the match is exact, so "VGA" is refused.
bool parseAdapter(std::string_view name, Adapter& adapter) {
    if (name == "vga")
        adapter = Adapter::Vga;
    else if (name == "ega")
        adapter = Adapter::Ega;
    else if (name == "mono")
        adapter = Adapter::Mono;
    else
        return false;
    return true;
}

Rgb displayColour(const Framebuffer& fb, uint8_t index) {
    if (fb.adapter == Adapter::Mono) return index ? kPalette[15] : kPalette[0];
    return kPalette[index & 15];
}

void markChanged(Framebuffer& fb, const PixelRect& r) {
    if (r.empty()) return;
    PixelRect& c = fb.changed;
    // An empty record still has corners, so it is replaced and not joined: {0,0,-1,-1} joined with
    // {10,10,20,20} would wrongly start at 0,0.
    if (c.empty()) {
        c = r;
        return;
    }
    c = {std::min(c.x0, r.x0), std::min(c.y0, r.y0), std::max(c.x1, r.x1), std::max(c.y1, r.y1)};
}

// A rectangle wholly off the screen comes back empty, with x0 > x1 or y0 > y1.
PixelRect clipToScreen(const Framebuffer& fb, const PixelRect& r) {
    return {std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, fb.width - 1),
            std::min(r.y1, fb.height - 1)};
}
