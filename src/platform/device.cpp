// The input and output devices the program polls, on top of whichever backend runs.
#include "platform/device.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/font8x8.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define RESVIEW_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test sits in an #if of its own because a preprocessor without __has_feature could
// not parse the call, even behind a defined() check on the same line.
#define RESVIEW_ASAN 1
#endif
#endif

#if defined(RESVIEW_ASAN)
// Declared by hand so that heapBytesInUse can ask the sanitizer's allocator, which replaces malloc
// in such a build.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// The 640 × 480 fallback here and in screenHeight gives the mouse ranges and the console grid
// usable values while no screen is attached.
int screenWidth(const Device& dev) {
    return dev.screen ? dev.screen->width : 640;
}
int screenHeight(const Device& dev) {
    return dev.screen ? dev.screen->height : 480;
}

// Counts from the first call, because the static start is set then. Only differences between two
// readings mean anything.
uint64_t steadyMs() {
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
}

// std::clamp is undefined when the low end exceeds the high one, so whoever sets a range must
// order its ends first.
void clampPointer(MouseDriver& m) {
    m.x = std::clamp(m.x, m.minX, m.maxX);
    m.y = std::clamp(m.y, m.minY, m.maxY);
}

bool pointerShown(const MouseDriver& m) {
    return m.present && m.cursorLevel >= 0;
}

// Corners are inclusive, hence 15 for 16 pixels. The box may hang over the screen edge: the arrow
// with its hot spot (2, 1) at position (0, 0) gives (-2, -1) to (13, 14). Users of the box must
// clip it.
PixelRect pointerBox(const MouseDriver& m) {
    const int left = m.x - m.shape.hotX, top = m.y - m.shape.hotY;
    return {left, top, left + 15, top + 15};
}

// A hidden pointer may move or change shape without counting as a change; only hiding, showing, or
// a difference while visible does.
bool pointerChanged(const Device& dev) {
    const MouseDriver& a = dev.mouse;
    const MouseDriver& b = dev.shownMouse;
    if (pointerShown(a) != pointerShown(b)) return true;
    return pointerShown(a) && (a.x != b.x || a.y != b.y || !(a.shape == b.shape));
}

// An empty rectangle has to drop out here, otherwise its corners would stretch the result.
PixelRect unite(const PixelRect& a, const PixelRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Needs both buffers to be the same size and r to lie on the screen, since nothing is checked
// here. presentIfDue ensures this by testing for a whole redraw first.
bool rowsDiffer(const Framebuffer& fb, const std::vector<uint8_t>& shown, const PixelRect& r) {
    for (int y = r.y0; y <= r.y1; ++y) {
        const size_t at = static_cast<size_t>(y) * fb.width + r.x0;
        const size_t n = static_cast<size_t>(r.x1 - r.x0 + 1);
        if (!std::equal(fb.pixels.begin() + at, fb.pixels.begin() + at + n, shown.begin() + at))
            return true;
    }
    return false;
}

// The driver works on colour bits: all planes on a 16-colour screen, one on the mono one.
void overlayPointer(const Framebuffer& fb, const MouseDriver& mouse, Picture& pic,
                    const PixelRect& within) {
    if (!pointerShown(mouse)) return;
    const bool mono = fb.adapter == Adapter::Mono;
    const uint8_t allBits = mono ? 1 : 15;
    const PixelRect box = pointerBox(mouse);
    for (int r = 0; r < 16; ++r) {
        const int y = box.y0 + r;
        // Clipping to the region is also what keeps the pixel index inside the framebuffer, so the
        // region must itself lie on the screen.
        if (y < within.y0 || y > within.y1) continue;
        for (int k = 0; k < 16; ++k) {
            const int x = box.x0 + k;
            if (x < within.x0 || x > within.x1) continue;
            const auto bit = static_cast<uint16_t>(0x8000u >> k);
            const size_t at = static_cast<size_t>(y) * fb.width + x;
            uint8_t v = fb.pixels[at];
            if (mono) v = v ? 1 : 0;
            // AND first, then XOR. On a colour screen with pixel value 5, both mask bits set give
            // (5 & 15) ^ 15 = 10, the inverse; both clear give 0; the cursor bit alone gives 15.
            v &= (mouse.shape.screenMask[r] & bit) ? allBits : 0;
            v ^= (mouse.shape.cursorMask[r] & bit) ? allBits : 0;
            pic.pixels[at] = displayColour(fb, v);
        }
    }
}

// The shown picture brought up to date inside the region, pointer included.
void updatePicture(Device& dev, const PixelRect& region) {
    // The picture must already have the framebuffer's size; presentIfDue resizes it before coming
    // here.
    const Framebuffer& fb = *dev.screen;
    Picture& pic = dev.shownPicture;
    for (int y = region.y0; y <= region.y1; ++y) {
        const size_t row = static_cast<size_t>(y) * fb.width;
        for (int x = region.x0; x <= region.x1; ++x)
            pic.pixels[row + x] = displayColour(fb, fb.pixels[row + x]);
    }
    // The plain pixels go in first, which wipes the pointer from its old place, and the pointer is
    // laid over them afterwards. The other order would erase it.
    overlayPointer(fb, dev.mouse, pic, region);
    pic.changed = region;
}

// Nothing drawn and the pointer still: nothing to compare or send. Otherwise only what was
// drawn is compared, and only what differs (with the pointer's old and new places) is sent.
void presentIfDue(Device& dev, bool waiting) {
    if (!dev.backend || !dev.backend->showsPictures() || !dev.screen) return;
    Framebuffer& fb = *dev.screen;
    const bool moved = pointerChanged(dev);
    if (!dev.forcePresent && !moved && fb.changed.empty()) return;
    const uint64_t now = dev.backend->nowMs();
    // Returning here leaves fb.changed as it is, so the drawing piles up and goes out with a later
    // poll. With the 16 ms interval, a change 10 ms after the last picture waits unless the
    // program is idle.
    if (!dev.forcePresent && !waiting && now - dev.lastPresentMs < kPresentIntervalMs) return;

    const PixelRect screen{0, 0, fb.width - 1, fb.height - 1};
    Picture& pic = dev.shownPicture;
    // A different size or adapter makes the kept copy useless for comparison. Testing this first
    // also stops rowsDiffer from reading past the end of shownPixels.
    const bool whole = dev.forcePresent || pic.width != fb.width || pic.height != fb.height ||
                       pic.adapter != fb.adapter || dev.shownPixels.size() != fb.pixels.size();
    const PixelRect drawn = whole ? screen : clipToScreen(fb, fb.changed);
    // Cleared only once this pass is certain to handle the drawing; anything drawn later starts a
    // new region.
    fb.changed = {};
    const bool differs = !drawn.empty() && (whole || rowsDiffer(fb, dev.shownPixels, drawn));
    // Redrawing the same pixels ends here without touching lastPresentMs, so the next real change
    // is not held back by a picture that was never sent.
    if (!differs && !moved) return;
    PixelRect region = differs ? drawn : PixelRect{};
    // The old place is needed to restore what lay under the pointer, the new one to paint it. Both
    // go into one bounding rectangle, so a long jump also refreshes the area between.
    if (pointerShown(dev.shownMouse)) region = unite(region, pointerBox(dev.shownMouse));
    if (pointerShown(dev.mouse)) region = unite(region, pointerBox(dev.mouse));
    region = clipToScreen(fb, region);
    if (whole) {
        pic.adapter = fb.adapter;
        pic.width = fb.width;
        pic.height = fb.height;
        // The black fill never shows: in a whole redraw the region covers the screen, and
        // updatePicture overwrites every pixel.
        pic.pixels.assign(fb.pixels.size(), Rgb{0, 0, 0});
        dev.shownPixels = fb.pixels;
    } else if (differs) {
        // Only the drawn part is copied. The pointer is never written to the framebuffer, so the
        // places added for it have nothing new to remember.
        for (int y = drawn.y0; y <= drawn.y1; ++y) {
            const size_t at = static_cast<size_t>(y) * fb.width;
            std::copy(fb.pixels.begin() + at + drawn.x0, fb.pixels.begin() + at + drawn.x1 + 1,
                      dev.shownPixels.begin() + at + drawn.x0);
        }
    }
    // The region can be empty when the pointer moved entirely outside the screen. Nothing is sent
    // then, but the bookkeeping below still advances, so the same move is not examined again.
    if (!region.empty()) {
        updatePicture(dev, region);
        dev.backend->present(pic);
    }
    dev.lastPresentMs = now;
    dev.forcePresent = false;
    dev.shownMouse = dev.mouse;
}

// Code page 437 from 128 upwards.
constexpr std::array<char32_t, 128> kCp437High{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128 Ç ü é â ä à å ç
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 136 ê ë è ï î ì Ä Å
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144 É æ Æ ô ö ò û ù
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 152 ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160 á í ó ú ñ Ñ ª º
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 168 ¿ ⌐ ¬ ½ ¼ ¡ « »
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176 ░ ▒ ▓ │ ┤ ╡ ╢ ╖
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 184 ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192 └ ┴ ┬ ├ ─ ┼ ╞ ╟
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 200 ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208 ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 216 ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224 α ß Γ π Σ σ µ τ
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 232 Φ Θ Ω δ ∞ φ ε ∩
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240 ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 248 ° ∙ · √ ⁿ ² ■ nbsp
};

// The size of the code point picks one to four bytes. The first byte carries the length in its top
// bits, and each following byte holds six bits under the mark 0x80.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // For example 0x2551 splits into 2, 0x15 and 0x11, giving the bytes E2 95 91.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One character of UTF-8 from text at i; false on a broken sequence.
bool nextUtf8(std::string_view text, size_t& i, char32_t& c) {
    // The caller must make sure that i is inside the text. i moves on only after success, so on
    // failure it still points at the broken sequence.
    const auto b0 = static_cast<uint8_t>(text[i]);
    int extra = 0;
    if (b0 < 0x80) {
        c = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        c = b0 & 0x1F, extra = 1;
    } else if ((b0 & 0xF0) == 0xE0) {
        c = b0 & 0x0F, extra = 2;
    } else if ((b0 & 0xF8) == 0xF0) {
        c = b0 & 0x07, extra = 3;
    } else {
        return false;
    }
    // i + extra is the index of the last byte needed, so a two-byte lead in the final position
    // fails here before anything past the end is read.
    if (extra > 0 && i + extra >= text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<uint8_t>(text[i + k]);
        if ((b & 0xC0) != 0x80) return false;
        c = (c << 6) | (b & 0x3F);
    }
    i += 1 + extra;
    return true;
}

// Console geometry in character cells.
int consoleColumns(const Device& dev) {
    return std::max(1, screenWidth(dev) / 8);
}
// Rows that do not fill a cell stay unused: a height of 350 gives 43 text rows and leaves 6 pixel
// rows at the bottom. The minimum of 1 keeps the cursor arithmetic from going negative.
int consoleRows(const Device& dev) {
    return std::max(1, screenHeight(dev) / 8);
}

void scrollConsole(Device& dev) {
    Framebuffer& fb = *dev.screen;
    const size_t shift = static_cast<size_t>(fb.width) * 8;
    // Only whole text rows take part in the scroll; leftover pixel rows below them keep their
    // contents.
    const size_t used = static_cast<size_t>(consoleRows(dev)) * shift;
    // The ranges overlap, which a forward std::move allows because the destination begins before
    // the source.
    std::move(fb.pixels.begin() + shift, fb.pixels.begin() + used, fb.pixels.begin());
    std::fill(fb.pixels.begin() + (used - shift), fb.pixels.begin() + used, 0);
    markChanged(fb, kEveryPixel);
}

// Does no bounds check of its own: there must be a screen, and the cursor must lie inside the
// grid. consoleWrite wraps and limits the cursor before calling.
void drawConsoleGlyph(Device& dev, uint8_t c) {
    Framebuffer& fb = *dev.screen;
    uint8_t colour = dev.console.colour & 15;
    // The mono screen has a single colour bit, so every colour but 0 becomes 1 and the text stays
    // visible.
    if (fb.adapter == Adapter::Mono && colour) colour = 1;
    const auto& glyph = kFont8x8[c];
    const int x0 = dev.console.column * 8;
    const int y0 = dev.console.row * 8;
    for (int r = 0; r < 8; ++r) {
        uint8_t* row = &fb.pixels[static_cast<size_t>(y0 + r) * fb.width + x0];
        // Background pixels are written as 0, so a glyph fully replaces what was in its cell and a
        // space erases it. The highest bit is the leftmost pixel.
        for (int k = 0; k < 8; ++k) row[k] = (glyph[r] & (0x80 >> k)) ? colour : 0;
    }
    markChanged(fb, {x0, y0, x0 + 7, y0 + 7});
}

void consoleNewLine(Device& dev) {
    dev.console.column = 0;
    // Past the bottom the cursor stays on the last row and the picture moves instead. Without a
    // screen only the row is limited.
    if (++dev.console.row >= consoleRows(dev)) {
        if (dev.screen) scrollConsole(dev);
        dev.console.row = consoleRows(dev) - 1;
    }
}

int64_t availableMemoryAtStart() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        if (line.rfind("MemAvailable:", 0) == 0) {
            // 13 is the length of "MemAvailable:". The stream skips the blanks after it, and the
            // figure is in kilobytes, hence the factor 1024.
            std::istringstream in(line.substr(13));
            int64_t kb = 0;
            if (in >> kb) return kb * 1024;
        }
    }
    // Reached when the file cannot be read or has no such line. Free physical pages are the next
    // best figure, and 640 KB the last resort.
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) return static_cast<int64_t>(pages) * pageSize;
    return 640 * 1024;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

PointerShape pointerFromShape(const CursorShape& shape) {
    PointerShape p;
    p.hotX = shape.hotX;
    p.hotY = shape.hotY;
    for (size_t r = 0; r < 16; ++r) {
        const std::string_view row = shape.rows[r];
        for (size_t k = 0; k < 16; ++k) {
            // A row shorter than 16 characters, or an empty one, is filled up with transparent
            // pixels.
            const char c = k < row.size() ? row[k] : ' ';
            const auto bit = static_cast<uint16_t>(0x8000u >> k);
            // A blank keeps the screen bit, "2" keeps and flips it, "1" sets only the cursor bit,
            // and the rest set neither. The arrow's second row, \" 010\" and blanks, thus becomes
            // screenMask 0x8FFF and cursorMask 0x2000.
            if (c == ' ' || c == '2') p.screenMask[r] |= bit;
            if (c == '1' || c == '2') p.cursorMask[r] |= bit;
        }
    }
    return p;
}

Device& device() {
    // Built on the first call, so it is ready even when another static initialiser asks for it.
    static Device dev;
    return dev;
}

void attachScreen(Device& dev, Framebuffer* screen) {
    dev.screen = screen;
    // Forced because the new screen may have the same size and adapter as the old one, which the
    // checks in presentIfDue would not notice. The device only keeps the pointer, so the screen
    // must outlive its attachment.
    dev.forcePresent = true;
}

void attachBackend(Device& dev, Backend* backend) {
    dev.backend = backend;
    dev.forcePresent = true;
    // A title set before any backend existed is handed over here.
    if (backend) backend->setTitle(dev.title);
}

namespace {

void poll(Device& dev, bool waiting) {
    // The script's state hook reads the program while a poll runs; it must not poll again.
    if (dev.inPoll) return;
    dev.inPoll = true;
    if (dev.backend) {
        // Events come before the picture, so a pointer move delivered by this poll is already in
        // the picture it presents.
        dev.backend->pollEvents(dev);
        presentIfDue(dev, waiting);
    }
    dev.inPoll = false;
}

}  // namespace

void pollDevice(Device& dev) {
    poll(dev, false);
}

void idle(Device& dev) {
    // Inside a running poll the inner poll returns at once, and the backend's idle is skipped too,
    // so a callback cannot give time away in the middle of event delivery.
    const bool nested = dev.inPoll;
    poll(dev, true);
    if (dev.backend && !nested) dev.backend->idle(dev);
}

// The two clocks need not share a starting point, so compare only readings taken with the same
// backend attached.
uint64_t nowMs(Device& dev) {
    return dev.backend ? dev.backend->nowMs() : steadyMs();
}

void delayMs(Device& dev, int ms) {
    // This also keeps the casts to unsigned below valid; a negative duration would turn into an
    // enormous one.
    if (ms <= 0) return;
    const uint64_t start = nowMs(dev);
    if (!dev.backend) {
        // Nothing can arrive meanwhile; just let the time pass.
        while (nowMs(dev) - start < static_cast<uint64_t>(ms)) usleep(1000);
        return;
    }
    // A nested idle does nothing, so without this return the loop below could spin forever.
    if (dev.inPoll) return;  // called back from inside a poll: the clock cannot move here
    while (!dev.quitRequested && nowMs(dev) - start < static_cast<uint64_t>(ms)) idle(dev);
}

void requestQuit(Device& dev) {
    dev.quitRequested = true;
}
bool quitRequested(const Device& dev) {
    return dev.quitRequested;
}

void setDeviceTitle(Device& dev, const std::string& title) {
    dev.title = title;
    if (dev.backend) dev.backend->setTitle(title);
}

// ---------------------------------------------------------------------------------------------

bool mouseReset(Device& dev) {
    // Ranges and position come from the current screen, so a reset belongs after the screen is
    // attached. At 640 × 480 the ranges are 0..639 and 0..479 and the pointer lands at (320, 240).
    MouseDriver& m = dev.mouse;
    m.cursorLevel = -1;
    m.minX = 0;
    m.maxX = screenWidth(dev) - 1;
    m.minY = 0;
    m.maxY = screenHeight(dev) - 1;
    m.x = screenWidth(dev) / 2;
    m.y = screenHeight(dev) / 2;
    m.buttons = 0;
    m.shape = pointerFromShape(ArrowCursor);
    return m.present;
}

void mouseShow(Device& dev) {
    // Surplus shows are not saved up, but hides are: two hides from level 0 lead to -2 and take
    // two shows to undo.
    if (dev.mouse.cursorLevel < 0) ++dev.mouse.cursorLevel;
}

void mouseHide(Device& dev) {
    --dev.mouse.cursorLevel;
}

bool mouseVisible(const Device& dev) {
    return dev.mouse.present && dev.mouse.cursorLevel >= 0;
}

MouseReading mouseRead(Device& dev) {
    pollDevice(dev);
    // Counted even when no mouse is present, since it records that the program looked, not what it
    // saw.
    ++dev.mouseReads;
    if (!dev.mouse.present) return {};
    return {dev.mouse.buttons, dev.mouse.x, dev.mouse.y};
}

void mouseSetXRange(Device& dev, int min, int max) {
    // Ordering the ends meets the precondition of clampPointer, which then pulls the pointer into
    // the new range at once.
    if (min > max) std::swap(min, max);
    dev.mouse.minX = min;
    dev.mouse.maxX = max;
    clampPointer(dev.mouse);
}

void mouseSetYRange(Device& dev, int min, int max) {
    if (min > max) std::swap(min, max);
    dev.mouse.minY = min;
    dev.mouse.maxY = max;
    clampPointer(dev.mouse);
}

void mouseSetPointer(Device& dev, const PointerShape& shape) {
    dev.mouse.shape = shape;
}

// ---------------------------------------------------------------------------------------------

bool keyPressed(Device& dev) {
    pollDevice(dev);
    // The second half of an extended key counts as a key, so a loop testing this before readKey
    // still collects the scan code.
    return dev.pendingScan || !dev.keys.empty();
}

uint8_t readKey(Device& dev) {
    // Served before polling or looking at the queue, so nothing comes between the two halves. Up
    // reads as 0 and then 72.
    if (dev.pendingScan) {
        const uint8_t scan = *dev.pendingScan;
        dev.pendingScan.reset();
        return scan;
    }
    pollDevice(dev);
    while (dev.keys.empty()) {
        // Tested only while the queue is empty, so keys already buffered are still delivered after
        // a quit request. A 0 returned here leaves no pending scan code, unlike the 0 of an
        // extended key.
        if (dev.quitRequested || !dev.backend) return 0;
        idle(dev);
    }
    const KeyStroke key = dev.keys.front();
    dev.keys.pop_front();
    if (!key.extended) return key.code;
    dev.pendingScan = key.code;
    return 0;
}

void flushKeys(Device& dev) {
    // Polling first brings in what the backend still holds, so those keys are thrown away as well.
    pollDevice(dev);
    dev.keys.clear();
    // Otherwise the next read would return the second half of a key whose first half was read
    // before the flush.
    dev.pendingScan.reset();
}

void waitForKey(Device& dev) {
    while (!keyPressed(dev) && !dev.quitRequested && dev.backend) idle(dev);
}

// Tries the table of names first, then a single character. key is written only on success.
bool keyFromName(std::string_view name, KeyStroke& key) {
    struct Named {
        std::string_view name;
        KeyStroke key;
    };
    static constexpr std::array<Named, 27> kNamed{{
        {"enter", {kKeyEnter, false}},
        {"esc", {kEscape, false}},
        {"backspace", {kKeyBackspace, false}},
        {"tab", {kKeyTab, false}},
        {"space", {' ', false}},
        {"up", {kScanUp, true}},
        {"down", {kScanDown, true}},
        {"left", {kScanLeft, true}},
        {"right", {kScanRight, true}},
        {"pgup", {kScanPgUp, true}},
        {"pgdn", {kScanPgDn, true}},
        {"home", {kScanHome, true}},
        {"end", {kScanEnd, true}},
        {"ins", {kScanIns, true}},
        {"del", {kScanDel, true}},
        {"f1", {kScanF1, true}},
        {"f2", {kScanF1 + 1, true}},
        {"f3", {kScanF1 + 2, true}},
        {"f4", {kScanF1 + 3, true}},
        {"f5", {kScanF1 + 4, true}},
        {"f6", {kScanF1 + 5, true}},
        {"f7", {kScanF1 + 6, true}},
        {"f8", {kScanF1 + 7, true}},
        {"f9", {kScanF1 + 8, true}},
        {"f10", {kScanF1 + 9, true}},
        {"f11", {kScanF11, true}},
        {"f12", {kScanF12, true}},
    }};
    std::string lower(name);
    // The cast to unsigned char matters: std::tolower is undefined for the negative values that
    // bytes above 127 can have.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.size() > 1) {
        for (const Named& n : kNamed) {
            if (n.name == lower) {
                key = n.key;
                return true;
            }
        }
    }
    std::string cp;
    size_t badAt = 0;
    // The original name is converted, not the lower-case copy, so \"A\" and \"a\" stay different
    // keys. Length is judged after conversion: \"é\" is two bytes of UTF-8 but one code, 130.
    if (!cp437FromUtf8(name, cp, badAt) || cp.size() != 1) return false;
    const auto c = static_cast<uint8_t>(cp[0]);
    if (c <= 32 || c == 127) return false;  // blanks and controls go by name
    key = {c, false};
    return true;
}

std::optional<uint8_t> cp437FromUnicode(char32_t c) {
    if (c < 0x80) return static_cast<uint8_t>(c);
    // The table index plus 128 is the code: é stands at index 2 and gives 130.
    for (size_t i = 0; i < kCp437High.size(); ++i) {
        if (kCp437High[i] == c) return static_cast<uint8_t>(128 + i);
    }
    // Look-alikes people type for the same glyph.
    switch (c) {
        // These work in one direction only: 0x03BC becomes 230, which unicodeFromCp437 turns back
        // into 0x00B5.
        case 0x212B:
            return 143;  // Ångström sign
        case 0x03B2:
            return 225;  // beta
        case 0x03BC:
            return 230;  // micro
        case 0x2126:
            return 234;  // ohm
        case 0x2205:
            return 237;  // empty set
        case 0x2208:
            return 238;  // element of
        default:
            return std::nullopt;
    }
}

char32_t unicodeFromCp437(uint8_t c) {
    return c < 0x80 ? c : kCp437High[c - 128];
}

std::string utf8FromCp437(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // The cast keeps bytes above 127 from becoming negative and indexing outside the table. Such
    // characters grow to two or three bytes, so the space reserved is only a minimum.
    for (char ch : text) appendUtf8(out, unicodeFromCp437(static_cast<uint8_t>(ch)));
    return out;
}

bool cp437FromUtf8(std::string_view text, std::string& out, size_t& badAt) {
    out.clear();
    size_t position = 0;
    for (size_t i = 0; i < text.size();) {
        // Counts characters, not bytes: in \"éé€\" the euro sign has no code and badAt becomes 3,
        // although four bytes precede it. On failure out keeps the part already converted.
        ++position;
        char32_t c = 0;
        if (!nextUtf8(text, i, c)) {
            badAt = position;
            return false;
        }
        const auto code = cp437FromUnicode(c);
        if (!code) {
            badAt = position;
            return false;
        }
        out += static_cast<char>(*code);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

void playTone(Device& dev, int hertz, int ms) {
    // Logged before the wait, so the record is there even if a quit request cuts the delay short.
    dev.tones.push_back({hertz, ms});
    if (dev.backend) dev.backend->tone(hertz, ms);
    delayMs(dev, ms);
}

std::vector<ToneRecord> takeTones(Device& dev) {
    std::vector<ToneRecord> out;
    // The swap hands over the whole log and leaves the device's list empty in one step.
    out.swap(dev.tones);
    return out;
}

// ---------------------------------------------------------------------------------------------

void consoleWrite(Device& dev, std::string_view text) {
    // The log keeps the raw code page 437 bytes, while standard error gets UTF-8.
    dev.console.text += text;
    const std::string copy = utf8FromCp437(text);
    std::fwrite(copy.data(), 1, copy.size(), stderr);
    // The screen may have changed under the cursor (another adapter).
    dev.console.row = std::min(dev.console.row, consoleRows(dev) - 1);
    for (char ch : text) {
        const auto c = static_cast<uint8_t>(ch);
        if (c == '\n') {
            consoleNewLine(dev);
        } else if (c == '\r') {
            dev.console.column = 0;
        } else {
            // Wrapping waits for the next character. On 80 columns the 80th leaves the cursor at
            // column 80, so a \"\\n\" right after a full line does not add an empty one.
            if (dev.console.column >= consoleColumns(dev)) consoleNewLine(dev);
            if (dev.screen) drawConsoleGlyph(dev, c);
            ++dev.console.column;
        }
    }
}

void setConsoleColour(Device& dev, uint8_t colour) {
    // Affects only later text. The value is kept whole and cut to its low four bits when a glyph
    // is drawn.
    dev.console.colour = colour;
}

void consoleHome(Device& dev) {
    // Moves the cursor only; the pixels and the text log stay.
    dev.console.column = 0;
    dev.console.row = 0;
}

const std::string& consoleText(const Device& dev) {
    return dev.console.text;
}

// ---------------------------------------------------------------------------------------------

int64_t heapBytesInUse() {
#if defined(RESVIEW_ASAN)
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    // glibc counts blocks mapped directly from the system separately from the heap, so both
    // figures are needed to include large allocations.
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
#else
    // With no allocator figure available nothing appears taken, and freeMemoryNow stays at the
    // start-up value.
    return 0;
#endif
}

void markFreeMemoryAtStart(Device& dev) {
    dev.startFreeBytes = availableMemoryAtStart();
    dev.startHeldBytes = heapBytesInUse();
    dev.freeOverride.reset();
}

void useFixedMemoryBudget(Device& dev, int64_t budget) {
    dev.startFreeBytes = budget;
    // A zero baseline charges the entire heap to the budget: 64 MB with 10 MB in use shows 54 MB.
    dev.startHeldBytes = 0;
    dev.freeOverride.reset();
}

int64_t freeMemoryAtStart(const Device& dev) {
    return dev.startFreeBytes;
}

int64_t freeMemoryNow(const Device& dev) {
    if (dev.freeOverride) return *dev.freeOverride;
    const int64_t taken = heapBytesInUse() - dev.startHeldBytes;
    // The inner limit stops memory released since the start from raising the figure above the
    // start-up value; the outer one stops it from going below zero.
    return std::max<int64_t>(0, dev.startFreeBytes - std::max<int64_t>(0, taken));
}

void overrideFreeMemory(Device& dev, int64_t atStart, int64_t now) {
    dev.startFreeBytes = atStart;
    // Returned unchanged from now on, until markFreeMemoryAtStart or useFixedMemoryBudget clears
    // it.
    dev.freeOverride = now;
}

// ---------------------------------------------------------------------------------------------

Picture composePicture(const Framebuffer& fb, const MouseDriver& mouse) {
    Picture pic;
    pic.adapter = fb.adapter;
    pic.width = fb.width;
    pic.height = fb.height;
    pic.pixels.resize(fb.pixels.size());
    // Converts every pixel afresh, without the bookkeeping of presentIfDue, so composing a picture
    // does not disturb what the window is thought to show.
    for (size_t i = 0; i < fb.pixels.size(); ++i) pic.pixels[i] = displayColour(fb, fb.pixels[i]);
    overlayPointer(fb, mouse, pic, {0, 0, fb.width - 1, fb.height - 1});
    return pic;
}

Picture composePicture(const Device& dev) {
    if (!dev.screen) return {};
    return composePicture(*dev.screen, dev.mouse);
}

void feedMouseMove(Device& dev, int x, int y) {
    dev.mouse.x = x;
    dev.mouse.y = y;
    clampPointer(dev.mouse);
}

void feedMouseButtons(Device& dev, int buttons) {
    // Keeps the left and right bits only; the middle button has its own path through
    // feedMiddleButton.
    dev.mouse.buttons = buttons & 3;
}

void feedKeyStroke(Device& dev, KeyStroke key) {
    // When the buffer is full the newest key is lost and the older ones stay. An extended key
    // takes one place although it is read in two steps.
    if (dev.keys.size() >= kKeyBufferSize) return;
    dev.keys.push_back(key);
}

void feedKey(Device& dev, uint8_t code) {
    feedKeyStroke(dev, {code, false});
}

void feedExtendedKey(Device& dev, uint8_t scan) {
    feedKeyStroke(dev, {scan, true});
}

// ---------------------------------------------------------------------------------------------

void feedWheel(Device& dev, int notches) {
    // Opposite turns cancel: two notches up and two down before a take leave nothing waiting.
    dev.gestures.wheel += notches;
}

void feedMiddleButton(Device& dev, bool down) {
    dev.gestures.middleDown = down;
}

void feedShift(Device& dev, bool down) {
    dev.gestures.shiftDown = down;
}

void feedDrag(Device& dev, int windowDx, int windowDy) {
    PointerGestures& g = dev.gestures;
    if (!g.middleDown || (windowDx == 0 && windowDy == 0)) return;
    // Untaken moves are merged into one drag, so the Shift state of the latest move applies to the
    // whole of it.
    g.dragShift = g.shiftDown;
    g.dragX += windowDx;
    g.dragY += windowDy;
}

void feedDrop(Device& dev, std::string path) {
    dev.gestures.drops.push_back(std::move(path));
}

bool gestureWaiting(Device& dev) {
    pollDevice(dev);
    const PointerGestures& g = dev.gestures;
    // A leftover fraction in carryX or carryY does not count as waiting; it is used only with the
    // next drag.
    return g.wheel != 0 || g.dragX != 0 || g.dragY != 0 || !g.drops.empty();
}

int takeWheel(Device& dev) {
    return std::exchange(dev.gestures.wheel, 0);
}

DragStep takeDrag(Device& dev) {
    PointerGestures& g = dev.gestures;
    DragStep step;
    step.windowX = std::exchange(g.dragX, 0);
    step.windowY = std::exchange(g.dragY, 0);
    step.shift = g.dragShift;
    g.carryX += step.windowX * g.devicePerWindowX;
    g.carryY += step.windowY * g.devicePerWindowY;
    // With 0.5 device pixels per window pixel, a drag of 3 makes 1.5: 1 is handed out and 0.5
    // carried. Another 3 makes 2.0 and gives 2, so 6 window pixels yield exactly 3. Truncating
    // toward zero treats both directions alike.
    step.deviceX = static_cast<int>(std::trunc(g.carryX));
    step.deviceY = static_cast<int>(std::trunc(g.carryY));
    g.carryX -= step.deviceX;
    g.carryY -= step.deviceY;
    return step;
}

std::optional<std::string> takeDrop(Device& dev) {
    if (dev.gestures.drops.empty()) return std::nullopt;
    // The path is moved out before its entry is removed, since pop_front destroys the string.
    std::string path = std::move(dev.gestures.drops.front());
    dev.gestures.drops.pop_front();
    return path;
}
