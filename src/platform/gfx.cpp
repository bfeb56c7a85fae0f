// The graphics device: exact, order-independent lines clipped before they are stepped, boxes,
// bars and text in the bitmap and stroked fonts, all written straight into the framebuffer.
#include "platform/gfx.h"

#include "platform/gfx_internal.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/font8x8.h"

namespace gfx_detail {

using Wide = __int128;  // products of two far-off coordinates

// [SECTION] The target, the clip and filled rectangles

Rect screenRect(const GraphicsDevice& g) {
    return {0, 0, g.fb.width - 1, g.fb.height - 1};
}

Rect clipRect(const GraphicsDevice& g) {
    const Viewport& vp = g.viewport;
    Rect screen = screenRect(g);
    return vp.clip ? intersect(screen, {vp.left, vp.top, vp.right, vp.bottom}) : screen;
}

uint8_t inkOf(const GraphicsDevice& g, int colour) {
    uint8_t low = static_cast<uint8_t>(colour & 15);
    return g.fb.adapter == Adapter::Mono ? (low != 0) : low;
}

// Everything drawn goes through here; the clip bounds what it may write.
Target screenTarget(GraphicsDevice& g, int colour) {
    const Rect clip = clipRect(g);
    if (!empty(clip))
        markChanged(g.fb, {static_cast<int>(clip.x0), static_cast<int>(clip.y0),
                           static_cast<int>(clip.x1), static_cast<int>(clip.y1)});
    return {g.fb.pixels.data(), g.fb.width, clip, inkOf(g, colour), g.writeMode == WriteMode::Xor};
}

bool requireOpen(GraphicsDevice& g) {
    if (!g.open) g.result = GfxResult::NotOpen;
    return g.open;
}

void fillRect(const Target& t, Rect r) {
    r = intersect(r, t.clip);
    if (empty(r)) return;
    for (int64_t y = r.y0; y <= r.y1; ++y) {
        uint8_t* row = t.pixels + y * t.width;
        if (t.xorMode) {
            for (int64_t x = r.x0; x <= r.x1; ++x) row[x] ^= t.ink;
        } else {
            std::fill(row + r.x0, row + r.x1 + 1, t.ink);
        }
    }
}

// [SECTION] Lines

// A line in major/minor form: u the coordinate that steps by one per pixel, v the other.
// Pixel t (0..du) lies at u1 + t and v1 + sv × floor((2 t adv + du) / (2 du)): the endpoints
// are ordered by u before this is formed, so the pixels do not depend on which end was given
// first, and clipping only narrows the range of t.
struct MajorLine {
    int64_t u1, v1, du, adv;
    int sv;
    bool xMajor;

    int64_t steps(int64_t t) const {  // floor((2 t adv + du) / (2 du)), du > 0
        if (du < (int64_t{1} << 30)) return (2 * t * adv + du) / (2 * du);
        return static_cast<int64_t>((Wide{2} * t * adv + du) / (Wide{2} * du));
    }
    int64_t vAt(int64_t t) const { return du == 0 ? v1 : v1 + sv * steps(t); }
};

// Smallest t in [lo, hi] where pred holds, pred being false then true along t; hi + 1 if none.
template <typename Pred>
int64_t firstWhere(int64_t lo, int64_t hi, Pred pred) {
    int64_t end = hi + 1;
    while (lo < end) {
        int64_t mid = lo + (end - lo) / 2;
        if (pred(mid))
            end = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

template <bool kXor, bool kSolid>
void stepLine(const Target& target, const MajorLine& m, int64_t ta, int64_t tb, int64_t va,
              uint16_t pattern) {
    int64_t u = m.u1 + ta;
    int64_t v = va;
    int64_t x = m.xMajor ? u : v, y = m.xMajor ? v : u;
    int64_t index = y * target.width + x;
    const int64_t strideU = m.xMajor ? 1 : target.width;
    const int64_t strideV = (m.xMajor ? target.width : 1) * m.sv;
    const int64_t twoDu = 2 * m.du, twoAdv = 2 * m.adv;
    int64_t rem = m.du;  // (2 t adv + du) mod 2 du
    if (ta > 0) {
        rem = m.du < (int64_t{1} << 30)
                  ? (2 * ta * m.adv + m.du) % twoDu
                  : static_cast<int64_t>((Wide{2} * ta * m.adv + m.du) % twoDu);
    }
    uint8_t* pixels = target.pixels;
    const uint8_t ink = target.ink;
    for (int64_t t = ta;; ++t) {
        if (kSolid || ((pattern >> (15 - (t & 15))) & 1)) {
            if constexpr (kXor)
                pixels[index] ^= ink;
            else
                pixels[index] = ink;
        }
        if (t == tb) break;
        index += strideU;
        rem += twoAdv;
        if (rem >= twoDu) {
            rem -= twoDu;
            index += strideV;
        }
    }
}

// One pixel-thin line between absolute points, clipped exactly to the target.
void thinLine(const Target& target, const MajorLine& m, uint16_t pattern) {
    if (pattern == 0) return;
    const Rect& c = target.clip;
    int64_t ulo = m.xMajor ? c.x0 : c.y0, uhi = m.xMajor ? c.x1 : c.y1;
    int64_t vlo = m.xMajor ? c.y0 : c.x0, vhi = m.xMajor ? c.y1 : c.x1;
    int64_t ta = std::max<int64_t>(0, ulo - m.u1);
    int64_t tb = std::min<int64_t>(m.du, uhi - m.u1);
    if (ta > tb) return;
    // Ends inside the clip need no division.
    int64_t va = ta == 0 ? m.v1 : m.vAt(ta);
    int64_t vb = tb == m.du ? m.v1 + m.sv * m.adv : m.vAt(tb);
    if (m.sv > 0) {
        if (vb < vlo || va > vhi) return;
        if (va < vlo) ta = firstWhere(ta, tb, [&](int64_t t) { return m.vAt(t) >= vlo; });
        if (vb > vhi) tb = firstWhere(ta, tb, [&](int64_t t) { return m.vAt(t) > vhi; }) - 1;
    } else {
        if (vb > vhi || va < vlo) return;
        if (va > vhi) ta = firstWhere(ta, tb, [&](int64_t t) { return m.vAt(t) <= vhi; });
        if (vb < vlo) tb = firstWhere(ta, tb, [&](int64_t t) { return m.vAt(t) < vlo; }) - 1;
    }
    if (ta > tb) return;
    if (ta != 0) va = m.vAt(ta);
    const bool solid = pattern == 0xFFFF;
    if (target.xorMode) {
        solid ? stepLine<true, true>(target, m, ta, tb, va, pattern)
              : stepLine<true, false>(target, m, ta, tb, va, pattern);
    } else {
        solid ? stepLine<false, true>(target, m, ta, tb, va, pattern)
              : stepLine<false, false>(target, m, ta, tb, va, pattern);
    }
}

// A line between absolute points; a thick one is three thin ones side by side across the
// major direction, which never share a pixel.
void drawLineAbs(const Target& target, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                 uint16_t pattern, int thickness) {
    MajorLine m{};
    m.xMajor = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
    int64_t u1 = m.xMajor ? x1 : y1, v1 = m.xMajor ? y1 : x1;
    int64_t u2 = m.xMajor ? x2 : y2, v2 = m.xMajor ? y2 : x2;
    if (u1 > u2) {
        std::swap(u1, u2);
        std::swap(v1, v2);
    }
    m.u1 = u1;
    m.du = u2 - u1;
    m.sv = v2 >= v1 ? 1 : -1;
    m.adv = std::llabs(v2 - v1);
    for (int k = thickness == kThickWidth ? -1 : 0; k <= (thickness == kThickWidth ? 1 : 0); ++k) {
        m.v1 = v1 + k;
        thinLine(target, m, pattern);
    }
}

// [SECTION] Text placement and the bitmap font

int bitmapScale(int charSize) {
    return std::clamp(charSize, 1, kMaxCharSize);
}
int strokeSize(int charSize) {
    return charSize <= 0 ? kNormalStrokeSize : bitmapScale(charSize);
}

// First pixel of a block of the given extent placed at p with a justification 0, 1 or 2
// (left/bottom-first, centre, right/top-first as the caller maps them).
int64_t placeStart(int64_t p, int64_t extent, int where) {
    if (where == 1) return p - (extent - 1) / 2;
    if (where == 2) return p - extent + 1;
    return p;
}

// Top-left corner of the text block, absolute, for a block of w × h screen pixels.
void textOrigin(const GraphicsDevice& g, int x, int y, int64_t w, int64_t h, int64_t& ax,
                int64_t& ay) {
    int horizontal = static_cast<int>(g.text.horizontal);  // 0 left, 1 centre, 2 right
    int vertical = 2 - static_cast<int>(g.text.vertical);  // 0 top, 1 centre, 2 bottom
    ax = g.viewport.left + placeStart(x, w, horizontal);
    ay = g.viewport.top + placeStart(y, h, vertical);
}

// The 8 x 8 glyphs at scale m with their block's top-left corner at (ax, ay).
void bitmapRun(const Target& target, int64_t ax, int64_t ay, std::string_view text, int m,
               bool vertical) {
    const int64_t along = int64_t{8} * m * static_cast<int64_t>(text.size());
    const int64_t across = 8 * m;
    Rect block = vertical ? Rect{ax, ay, ax + across - 1, ay + along - 1}
                          : Rect{ax, ay, ax + along - 1, ay + across - 1};
    if (empty(intersect(block, target.clip))) return;
    if (m == 1 && !vertical) {  // the usual case, pixel by pixel within the clipped rows
        const Rect& c = target.clip;
        for (int r = static_cast<int>(std::max<int64_t>(0, c.y0 - ay)); r < 8 && ay + r <= c.y1;
             ++r) {
            uint8_t* row = target.pixels + (ay + r) * target.width;
            for (size_t i = 0; i < text.size(); ++i) {
                const int64_t x0 = ax + static_cast<int64_t>(i) * 8;
                if (x0 > c.x1) break;
                if (x0 + 7 < c.x0) continue;
                const uint8_t bits = kFont8x8[static_cast<unsigned char>(text[i])][r];
                for (int col = 0; col < 8; ++col) {
                    const int64_t x = x0 + col;
                    if (!((bits >> (7 - col)) & 1) || x < c.x0 || x > c.x1) continue;
                    if (target.xorMode)
                        row[x] ^= target.ink;
                    else
                        row[x] = target.ink;
                }
            }
        }
        return;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const auto& glyph = kFont8x8[static_cast<unsigned char>(text[i])];
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                if (!((glyph[r] >> (7 - c)) & 1)) continue;
                int64_t s = (static_cast<int64_t>(i) * 8 + c) * m;  // along the line
                int64_t a = int64_t{r} * m;                         // across it
                if (vertical) {
                    fillRect(target,
                             {ax + a, ay + along - s - m, ax + a + m - 1, ay + along - s - 1});
                } else {
                    fillRect(target, {ax + s, ay + a, ax + s + m - 1, ay + a + m - 1});
                }
            }
        }
    }
}

// Top-left corner of a bitmap text's block.
void bitmapOrigin(const GraphicsDevice& g, int x, int y, size_t length, int64_t& ax, int64_t& ay) {
    const int m = bitmapScale(g.text.charSize);
    const int64_t along = int64_t{8} * m * static_cast<int64_t>(length);
    const int64_t across = 8 * m;
    const bool vertical = g.text.direction == TextDirection::Vertical;
    textOrigin(g, x, y, vertical ? across : along, vertical ? along : across, ax, ay);
}

// [SECTION] Stroked glyphs and the cached pictures of texts

// A stroked glyph rasterised once per font and size; text is then made of these pictures.
const StrokeGlyphMask& glyphMask(GraphicsDevice& g, int fontIndex, int size, unsigned char code) {
    const size_t slot = (static_cast<size_t>(fontIndex) * kMaxCharSize + (size - 1)) * 256 + code;
    if (g.strokeGlyphCache.size() <= slot)
        g.strokeGlyphCache.resize(static_cast<size_t>(kStrokeFontCount) * kMaxCharSize * 256);
    StrokeGlyphMask& mask = g.strokeGlyphCache[slot];
    if (mask.ready) return mask;
    mask.ready = true;
    strokeGlyphSegments(strokeFont(static_cast<StrokeFontId>(fontIndex)), code, size,
                        g.textSegments);
    if (g.textSegments.empty()) return mask;
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (const StrokeSegment& seg : g.textSegments) {
        x0 = std::min({x0, seg.x1, seg.x2});
        y0 = std::min({y0, seg.y1, seg.y2});
        x1 = std::max({x1, seg.x1, seg.x2});
        y1 = std::max({y1, seg.y1, seg.y2});
    }
    mask = {true, x0, y0, x1 - x0 + 1, y1 - y0 + 1, {}};
    mask.bits.assign(static_cast<size_t>(mask.width) * mask.height, 0);
    Target target{mask.bits.data(), mask.width, {0, 0, mask.width - 1, mask.height - 1}, 1, false};
    for (const StrokeSegment& seg : g.textSegments)
        drawLineAbs(target, seg.x1 - x0, seg.y1 - y0, seg.x2 - x0, seg.y2 - y0, 0xFFFF,
                    kNormalWidth);
    return mask;
}

StrokeTextPicture makeTextPicture(GraphicsDevice& g, int fontIndex, int size,
                                  std::string_view text) {
    const StrokeFont& font = strokeFont(static_cast<StrokeFontId>(fontIndex));
    StrokeTextPicture pic;
    pic.along = strokeTextWidth(font, text, size);
    strokeGlyphStarts(font, text, size, g.glyphStarts);
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (size_t i = 0; i < text.size(); ++i) {
        const StrokeGlyphMask& m =
            glyphMask(g, fontIndex, size, static_cast<unsigned char>(text[i]));
        if (m.bits.empty()) continue;
        const int64_t s0 = g.glyphStarts[i] + int64_t{m.x0};
        x0 = std::min(x0, s0);
        y0 = std::min<int64_t>(y0, m.y0);
        x1 = std::max(x1, s0 + m.width - 1);
        y1 = std::max<int64_t>(y1, m.y0 + m.height - 1);
    }
    if (x0 > x1) return pic;
    pic.x0 = x0;
    pic.y0 = y0;
    pic.width = x1 - x0 + 1;
    pic.height = y1 - y0 + 1;
    pic.bits.assign(static_cast<size_t>(pic.width * pic.height), 0);
    for (size_t i = 0; i < text.size(); ++i) {
        const StrokeGlyphMask& m =
            glyphMask(g, fontIndex, size, static_cast<unsigned char>(text[i]));
        const int64_t dx = g.glyphStarts[i] + int64_t{m.x0} - x0, dy = m.y0 - y0;
        for (int my = 0; my < m.height; ++my)
            for (int mx = 0; mx < m.width; ++mx)
                if (m.bits[static_cast<size_t>(my) * m.width + mx])
                    pic.bits[static_cast<size_t>((dy + my) * pic.width + dx + mx)] = 0xFF;
    }
    return pic;
}

// Font, size, length and the bytes of the text; never 0, the length being at least 1.
uint64_t packedTextKey(int fontIndex, int size, std::string_view text) {
    uint64_t key = uint64_t{static_cast<uint8_t>(fontIndex)} << 56 |
                   uint64_t{static_cast<uint8_t>(size)} << 48 | uint64_t{text.size()} << 40;
    for (size_t i = 0; i < text.size(); ++i)
        key |= uint64_t{static_cast<uint8_t>(text[i])} << (8 * i);
    return key;
}

size_t shortTextHome(uint64_t key, size_t tableSize) {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (tableSize - 1);
}

// Where key is in the table, or the free place where it would go.
size_t findShortText(const GraphicsDevice& g, uint64_t key) {
    const size_t mask = g.shortTextKeys.size() - 1;
    size_t at = shortTextHome(key, g.shortTextKeys.size());
    while (g.shortTextKeys[at] != 0 && g.shortTextKeys[at] != key) at = (at + 1) & mask;
    return at;
}

void resizeShortTexts(GraphicsDevice& g, size_t tableSize) {
    std::vector<uint64_t> keys(tableSize, 0);
    std::vector<uint32_t> slots(tableSize, 0);
    for (size_t i = 0; i < g.shortTextKeys.size(); ++i) {
        if (g.shortTextKeys[i] == 0) continue;
        size_t at = shortTextHome(g.shortTextKeys[i], tableSize);
        while (keys[at] != 0) at = (at + 1) & (tableSize - 1);
        keys[at] = g.shortTextKeys[i];
        slots[at] = g.shortTextSlots[i];
    }
    g.shortTextKeys = std::move(keys);
    g.shortTextSlots = std::move(slots);
}

// Texts of a few bytes (labels) are kept in the packed-key table, others in the map.
bool keptShort(int fontIndex, int size, std::string_view text) {
    return !text.empty() && text.size() <= kMostShortText && fontIndex >= 0 && fontIndex <= 255 &&
           size >= 0 && size <= 255;
}

void mapKeyOf(int fontIndex, int size, std::string_view text, std::string& key) {
    key.clear();  // not assign({...}): GCC 12 warns falsely (-Wrestrict) at -O3
    key.push_back(static_cast<char>(fontIndex));
    key.push_back(static_cast<char>(size));
    key.append(text);
}

const StrokeTextPicture* findTextPicture(const GraphicsDevice& g, int fontIndex, int size,
                                         std::string_view text, std::string& key) {
    if (keptShort(fontIndex, size, text)) {
        if (g.shortTextKeys.empty()) return nullptr;
        const uint64_t packed = packedTextKey(fontIndex, size, text);
        const size_t at = findShortText(g, packed);
        return g.shortTextKeys[at] == packed ? &g.shortTextPictures[g.shortTextSlots[at]] : nullptr;
    }
    mapKeyOf(fontIndex, size, text, key);
    auto found = g.strokeTextCache.find(key);
    return found == g.strokeTextCache.end() ? nullptr : &found->second;
}

const StrokeTextPicture& keepShort(GraphicsDevice& g, int fontIndex, int size,
                                   std::string_view text, StrokeTextPicture pic) {
    const uint64_t key = packedTextKey(fontIndex, size, text);
    if (g.shortTextKeys.empty()) {
        resizeShortTexts(g, 1024);
        g.shortTextPictures.reserve(kMostTextPictures);  // never moved while texts point in
    }
    if (g.shortTextPictures.size() >= kMostTextPictures) {
        g.shortTextPictures.clear();
        std::fill(g.shortTextKeys.begin(), g.shortTextKeys.end(), 0);
    } else if ((g.shortTextPictures.size() + 1) * 2 > g.shortTextKeys.size()) {
        resizeShortTexts(g, g.shortTextKeys.size() * 2);
    }
    const size_t at = findShortText(g, key);
    g.shortTextKeys[at] = key;
    g.shortTextSlots[at] = static_cast<uint32_t>(g.shortTextPictures.size());
    g.shortTextPictures.push_back(std::move(pic));
    return g.shortTextPictures.back();
}

const StrokeTextPicture& textPicture(GraphicsDevice& g, int fontIndex, int size,
                                     std::string_view text) {
    if (const StrokeTextPicture* found = findTextPicture(g, fontIndex, size, text, g.textKey))
        return *found;
    StrokeTextPicture pic = makeTextPicture(g, fontIndex, size, text);
    if (keptShort(fontIndex, size, text))
        return keepShort(g, fontIndex, size, text, std::move(pic));
    if (g.strokeTextCache.size() >= kMostTextPictures) g.strokeTextCache.clear();
    return g.strokeTextCache.emplace(g.textKey, std::move(pic)).first->second;
}

// [SECTION] Stroked text on the screen

// Where a text's picture goes: its top-left corner, absolute.
void pictureCorner(const GraphicsDevice& g, int x, int y, const StrokeTextPicture& pic,
                   int64_t across, int64_t& gx, int64_t& gy) {
    int64_t ax, ay;
    textOrigin(g, x, y, pic.along, across, ax, ay);
    gx = ax + pic.x0;
    gy = ay + pic.y0;
}

// Labels all over a large picture: the text's picture clipped once, then copied row by row.
void copyPictureAt(const Target& screen, int64_t gx, int64_t gy, const StrokeTextPicture& pic) {
    if (pic.bits.empty()) return;
    const Rect r = intersect({gx, gy, gx + pic.width - 1, gy + pic.height - 1}, screen.clip);
    if (empty(r)) return;
    const uint8_t ink = screen.ink;
    const int64_t n = r.x1 - r.x0 + 1;
    for (int64_t py = r.y0; py <= r.y1; ++py) {
        const uint8_t* bits = pic.bits.data() + (py - gy) * pic.width + (r.x0 - gx);
        uint8_t* row = screen.pixels + py * screen.width + r.x0;
        for (int64_t k = 0; k < n; ++k)
            row[k] = static_cast<uint8_t>((row[k] & ~bits[k]) | (ink & bits[k]));
    }
}

// One stroked text placed on the screen: its glyph pictures and where they go.
struct StrokeRun {
    GraphicsDevice& g;
    std::string_view text;
    int fontIndex = 0, size = 0;
    int64_t ax = 0, ay = 0;  // the text's box, top-left
    int64_t along = 0;       // its length along the line
    bool vertical = false;

    const StrokeGlyphMask& mask(size_t i) const {
        return glyphMask(g, fontIndex, size, static_cast<unsigned char>(text[i]));
    }
    // Visits the absolute pixels of glyph i, as (x, y).
    template <class Visit>
    void forEachPixel(size_t i, Visit&& visit) const {
        const StrokeGlyphMask& m = mask(i);
        const int64_t s0 = g.glyphStarts[i] + int64_t{m.x0};
        for (int my = 0; my < m.height; ++my) {
            const uint8_t* bits = m.bits.data() + static_cast<size_t>(my) * m.width;
            const int64_t a = m.y0 + my;
            for (int mx = 0; mx < m.width; ++mx) {
                if (!bits[mx]) continue;
                const int64_t sAlong = s0 + mx;
                if (vertical)
                    visit(ax + a, ay + along - 1 - sAlong);
                else
                    visit(ax + sAlong, ay + a);
            }
        }
    }
    // The screen box of glyph i.
    Rect glyphBox(size_t i) const {
        const StrokeGlyphMask& m = mask(i);
        const int64_t s0 = g.glyphStarts[i] + int64_t{m.x0}, s1 = s0 + m.width - 1;
        const int64_t a0 = m.y0, a1 = a0 + m.height - 1;
        return vertical ? Rect{ax + a0, ay + along - 1 - s1, ax + a1, ay + along - 1 - s0}
                        : Rect{ax + s0, ay + a0, ax + s1, ay + a1};
    }
};

// Texts too long for a cached picture: each glyph's picture clipped once, then copied row by
// row without a test per pixel.
void copyHorizontalRun(const StrokeRun& run, Target& screen) {
    const Rect& c = screen.clip;
    for (size_t i = 0; i < run.text.size(); ++i) {
        const StrokeGlyphMask& mask = run.mask(i);
        if (mask.bits.empty()) continue;
        const int64_t gx = run.ax + run.g.glyphStarts[i] + mask.x0, gy = run.ay + mask.y0;
        const Rect r = intersect({gx, gy, gx + mask.width - 1, gy + mask.height - 1}, c);
        if (empty(r)) continue;
        for (int64_t py = r.y0; py <= r.y1; ++py) {
            const uint8_t* bits = mask.bits.data() + (py - gy) * mask.width;
            uint8_t* row = screen.pixels + py * screen.width;
            for (int64_t px = r.x0; px <= r.x1; ++px)
                if (bits[px - gx]) row[px] = screen.ink;
        }
    }
}

// Pixels written twice do no harm when copying.
void copyRunPixels(const StrokeRun& run, Target& screen) {
    const Rect& c = screen.clip;
    for (size_t i = 0; i < run.text.size(); ++i) {
        run.forEachPixel(i, [&](int64_t px, int64_t py) {
            if (px >= c.x0 && px <= c.x1 && py >= c.y0 && py <= c.y1)
                screen.pixels[py * screen.width + px] = screen.ink;
        });
    }
}

// In exclusive-or every pixel is written once, through a mask of the whole text.
void xorRunThroughMask(const StrokeRun& run, Target& screen) {
    GraphicsDevice& g = run.g;
    Rect bounds{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
    for (size_t i = 0; i < run.text.size(); ++i) {
        if (run.mask(i).bits.empty()) continue;
        const Rect r = run.glyphBox(i);
        bounds = {std::min(bounds.x0, r.x0), std::min(bounds.y0, r.y0), std::max(bounds.x1, r.x1),
                  std::max(bounds.y1, r.y1)};
    }
    const Rect area = intersect(bounds, screen.clip);
    if (empty(area)) return;
    const int64_t mw = area.x1 - area.x0 + 1;
    g.textMask.assign(static_cast<size_t>(mw * (area.y1 - area.y0 + 1)), 0);
    for (size_t i = 0; i < run.text.size(); ++i) {
        run.forEachPixel(i, [&](int64_t px, int64_t py) {
            if (px >= area.x0 && px <= area.x1 && py >= area.y0 && py <= area.y1)
                g.textMask[static_cast<size_t>((py - area.y0) * mw + (px - area.x0))] = 1;
        });
    }
    for (int64_t py = area.y0; py <= area.y1; ++py) {
        const uint8_t* src = g.textMask.data() + (py - area.y0) * mw;
        uint8_t* dst = screen.pixels + py * screen.width + area.x0;
        for (int64_t k = 0; k < mw; ++k)
            if (src[k]) dst[k] ^= screen.ink;
    }
}

// Stroked glyphs may overlap their neighbours, so in exclusive-or the text is first gathered
// into one mask and every pixel is written once: it then erases itself like a line does.
void strokeText(GraphicsDevice& g, int x, int y, std::string_view text) {
    const int fontIndex = g.text.font - 1;
    const int size = strokeSize(g.text.charSize);
    const int64_t across = strokeTextHeight(size);
    const bool vertical = g.text.direction == TextDirection::Vertical;
    if (g.writeMode == WriteMode::Copy && !vertical && text.size() <= kMostPictureText) {
        const StrokeTextPicture* pic = &textPicture(g, fontIndex, size, text);
        int64_t gx, gy;
        pictureCorner(g, x, y, *pic, across, gx, gy);
        copyPictureAt(screenTarget(g, g.colour), gx, gy, *pic);
        return;
    }
    StrokeRun run{g, text, fontIndex, size};
    const StrokeFont& font = strokeFont(static_cast<StrokeFontId>(fontIndex));
    run.along = strokeTextWidth(font, text, size);
    run.vertical = vertical;
    textOrigin(g, x, y, vertical ? across : run.along, vertical ? run.along : across, run.ax,
               run.ay);
    strokeGlyphStarts(font, text, size, g.glyphStarts);
    Target screen = screenTarget(g, g.colour);
    if (screen.xorMode)
        xorRunThroughMask(run, screen);
    else if (!vertical)
        copyHorizontalRun(run, screen);
    else
        copyRunPixels(run, screen);
}

}  // namespace gfx_detail

using namespace gfx_detail;

// [SECTION] The device calls: open, settings, pixels, lines, boxes, text

std::string_view gfxErrorText(GfxResult result) {
    switch (result) {
        case GfxResult::Ok:
            return "no error";
        case GfxResult::NotOpen:
            return "graphics mode is not on";
        case GfxResult::InvalidViewport:
            return "viewport outside the screen";
        case GfxResult::InvalidFont:
            return "font not available";
        case GfxResult::InvalidArgument:
            return "drawing setting out of range";
    }
    return "unknown graphics error";
}

void gfxOpen(GraphicsDevice& g, Adapter adapter) {
    g.fb = makeFramebuffer(adapter);
    g.open = true;
    g.result = GfxResult::Ok;
    g.viewport = Viewport{0, 0, g.fb.width - 1, g.fb.height - 1, true};
    g.colour = static_cast<uint8_t>(gfxMaxColour(g));
    g.writeMode = WriteMode::Copy;
    g.line = LineSettings{};
    g.text = TextSettings{};
    g.posX = g.posY = 0;
}

void gfxClose(GraphicsDevice& g) {
    g.open = false;
}

GfxResult gfxResult(GraphicsDevice& g) {
    GfxResult result = g.result;
    g.result = GfxResult::Ok;
    return result;
}

int gfxMaxX(const GraphicsDevice& g) {
    return g.fb.width - 1;
}
int gfxMaxY(const GraphicsDevice& g) {
    return g.fb.height - 1;
}
int gfxMaxColour(const GraphicsDevice& g) {
    return g.fb.adapter == Adapter::Mono ? 1 : 15;
}

int gfxRegisterFont(GraphicsDevice& g, StrokeFontId id) {
    int index = static_cast<int>(id);
    if (index < 0 || index >= kStrokeFontCount) {
        g.result = GfxResult::InvalidFont;
        return static_cast<int>(GfxResult::InvalidFont);
    }
    g.strokeFontRegistered[index] = true;
    return index + 1;
}

void gfxSetViewport(GraphicsDevice& g, int left, int top, int right, int bottom, bool clip) {
    if (!requireOpen(g)) return;
    if (left < 0 || top < 0 || right > gfxMaxX(g) || bottom > gfxMaxY(g) || left > right ||
        top > bottom) {
        g.result = GfxResult::InvalidViewport;
        return;
    }
    g.viewport = Viewport{left, top, right, bottom, clip};
    g.posX = g.posY = 0;
}

void gfxClearViewport(GraphicsDevice& g) {
    if (!requireOpen(g)) return;
    Target target = screenTarget(g, 0);
    target.xorMode = false;
    const Viewport& vp = g.viewport;
    fillRect(target, intersect(screenRect(g), {vp.left, vp.top, vp.right, vp.bottom}));
    g.posX = g.posY = 0;
}

void gfxClearScreen(GraphicsDevice& g) {
    if (!requireOpen(g)) return;
    std::fill(g.fb.pixels.begin(), g.fb.pixels.end(), 0);
}

void gfxSetColour(GraphicsDevice& g, int colour) {
    if (!requireOpen(g)) return;
    g.colour = static_cast<uint8_t>(colour & 15);
}

void gfxSetWriteMode(GraphicsDevice& g, WriteMode mode) {
    if (!requireOpen(g)) return;
    if (mode != WriteMode::Copy && mode != WriteMode::Xor) {
        g.result = GfxResult::InvalidArgument;
        return;
    }
    g.writeMode = mode;
}

void gfxSetLineStyle(GraphicsDevice& g, LineStyle style, uint16_t pattern, int thickness) {
    if (!requireOpen(g)) return;
    if (static_cast<int>(style) > static_cast<int>(LineStyle::User) ||
        (thickness != kNormalWidth && thickness != kThickWidth)) {
        g.result = GfxResult::InvalidArgument;
        return;
    }
    g.line = LineSettings{style, pattern, thickness};
}

uint16_t gfxLinePattern(const LineSettings& line) {
    switch (line.style) {
        case LineStyle::Solid:
            return 0xFFFF;
        case LineStyle::Dotted:
            return 0xCCCC;  // 2 on, 2 off
        case LineStyle::Centre:
            return 0xFF18;  // long dash, short dash
        case LineStyle::Dashed:
            return 0xF8F8;  // 5 on, 3 off
        case LineStyle::User:
            return line.pattern;
    }
    return 0xFFFF;
}

void gfxPutPixel(GraphicsDevice& g, int x, int y, int colour) {
    if (!requireOpen(g)) return;
    Target target = screenTarget(g, colour);
    target.xorMode = false;
    int64_t ax = int64_t{g.viewport.left} + x, ay = int64_t{g.viewport.top} + y;
    fillRect(target, {ax, ay, ax, ay});
}

int gfxGetPixel(const GraphicsDevice& g, int x, int y) {
    int64_t ax = int64_t{g.viewport.left} + x, ay = int64_t{g.viewport.top} + y;
    if (ax < 0 || ay < 0 || ax >= g.fb.width || ay >= g.fb.height) return 0;
    return g.fb.pixels[static_cast<size_t>(ay * g.fb.width + ax)];
}

void gfxLine(GraphicsDevice& g, int x1, int y1, int x2, int y2) {
    if (!requireOpen(g)) return;
    const int64_t ox = g.viewport.left, oy = g.viewport.top;
    drawLineAbs(screenTarget(g, g.colour), ox + x1, oy + y1, ox + x2, oy + y2,
                gfxLinePattern(g.line), g.line.thickness);
}

void gfxMoveTo(GraphicsDevice& g, int x, int y) {
    if (!requireOpen(g)) return;
    g.posX = x;
    g.posY = y;
}

void gfxLineTo(GraphicsDevice& g, int x, int y) {
    if (!requireOpen(g)) return;
    gfxLine(g, g.posX, g.posY, x, y);
    g.posX = x;
    g.posY = y;
}

void gfxRectangle(GraphicsDevice& g, int x1, int y1, int x2, int y2) {
    if (!requireOpen(g)) return;
    const int64_t ox = g.viewport.left, oy = g.viewport.top;
    int64_t left = ox + std::min(x1, x2), right = ox + std::max(x1, x2);
    int64_t top = oy + std::min(y1, y2), bottom = oy + std::max(y1, y2);
    Target target = screenTarget(g, g.colour);
    if (g.line.thickness == kThickWidth) {
        // Thick outlines are solid bands three pixels wide centred on the edges.
        int64_t yFirst = std::max(top - 1, target.clip.y0);
        int64_t yLast = std::min(bottom + 1, target.clip.y1);
        for (int64_t y = yFirst; y <= yLast; ++y) {
            if (y <= top + 1 || y >= bottom - 1 || right - 1 <= left + 2) {
                fillRect(target, {left - 1, y, right + 1, y});
            } else {
                fillRect(target, {left - 1, y, left + 1, y});
                fillRect(target, {right - 1, y, right + 1, y});
            }
        }
        return;
    }
    // Each pixel once, so that an exclusive-or box keeps its corners.
    const uint16_t pattern = gfxLinePattern(g.line);
    drawLineAbs(target, left, top, right, top, pattern, kNormalWidth);
    if (bottom != top) drawLineAbs(target, left, bottom, right, bottom, pattern, kNormalWidth);
    if (bottom - top >= 2) {
        drawLineAbs(target, left, top + 1, left, bottom - 1, pattern, kNormalWidth);
        if (right != left)
            drawLineAbs(target, right, top + 1, right, bottom - 1, pattern, kNormalWidth);
    }
}

void gfxBar(GraphicsDevice& g, int x1, int y1, int x2, int y2) {
    if (!requireOpen(g)) return;
    const int64_t ox = g.viewport.left, oy = g.viewport.top;
    fillRect(screenTarget(g, g.colour), {ox + std::min(x1, x2), oy + std::min(y1, y2),
                                         ox + std::max(x1, x2), oy + std::max(y1, y2)});
}

void gfxSetTextStyle(GraphicsDevice& g, int font, TextDirection direction, int charSize) {
    if (!requireOpen(g)) return;
    if (direction != TextDirection::Horizontal && direction != TextDirection::Vertical) {
        g.result = GfxResult::InvalidArgument;
        return;
    }
    if (font != kBitmapFont && (font < 1 || font > kStrokeFontCount ||
                                !g.strokeFontRegistered[static_cast<size_t>(font - 1)])) {
        g.result = GfxResult::InvalidFont;
        font = kBitmapFont;
    }
    g.text.font = font;
    g.text.direction = direction;
    g.text.charSize = std::clamp(charSize, 0, kMaxCharSize);
}

void gfxSetTextJustify(GraphicsDevice& g, HorizontalJustify horizontal, VerticalJustify vertical) {
    if (!requireOpen(g)) return;
    if (static_cast<int>(horizontal) > 2 || static_cast<int>(vertical) > 2) {
        g.result = GfxResult::InvalidArgument;
        return;
    }
    g.text.horizontal = horizontal;
    g.text.vertical = vertical;
}

void gfxOutTextXY(GraphicsDevice& g, int x, int y, std::string_view text) {
    if (!requireOpen(g) || text.empty()) return;
    if (g.text.font != kBitmapFont) {
        strokeText(g, x, y, text);
        return;
    }
    int64_t ax, ay;
    bitmapOrigin(g, x, y, text.size(), ax, ay);
    bitmapRun(screenTarget(g, g.colour), ax, ay, text, bitmapScale(g.text.charSize),
              g.text.direction == TextDirection::Vertical);
}

int gfxTextWidth(const GraphicsDevice& g, std::string_view text) {
    if (g.text.font == kBitmapFont)
        return static_cast<int>(std::min<int64_t>(
            INT32_MAX,
            int64_t{8} * bitmapScale(g.text.charSize) * static_cast<int64_t>(text.size())));
    return strokeTextWidth(strokeFont(static_cast<StrokeFontId>(g.text.font - 1)), text,
                           strokeSize(g.text.charSize));
}

int gfxTextHeight(const GraphicsDevice& g) {
    if (g.text.font == kBitmapFont) return 8 * bitmapScale(g.text.charSize);
    return strokeTextHeight(strokeSize(g.text.charSize));
}
