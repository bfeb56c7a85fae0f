// gfxDrawCalls against the same calls made one by one: the same pixels, colour, changed area
// and result, for every kind of call and setting it takes on threads and those it leaves to
// the one-by-one path.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/gfx.h"

namespace {

// Draws the same made-up calls on two devices set up alike, one through gfxDrawCalls and one call
// by call, and compares what is left on them. A Setting drives openDevice, madeUpCalls builds the
// runs from a fixed seed, oneByOne gives the reference and expectSameDevices does most of the
// comparing. Text calls may point into strings the test owns, so those strings must stay in place
// until the last draw. Later tests cover long or numerous texts, a device that is not open, and
// erasing a picture by repeating its calls.
struct Setting {
    const char* name;
    Adapter adapter = Adapter::Vga;
    int font = kBitmapFont;  // 2: the small stroked font the labels use
    int size = 0;
    WriteMode mode = WriteMode::Copy;
    LineStyle style = LineStyle::Solid;
    int thickness = kNormalWidth;
    TextDirection direction = TextDirection::Horizontal;
    // Inclusive corners, so the defaults span 640 by 480 pixels.
    int left = 0, top = 0, right = 639, bottom = 479;
};

GraphicsDevice openDevice(const Setting& s) {
    GraphicsDevice g;
    gfxOpen(g, s.adapter);
    // The fonts must be registered before gfxSetTextStyle: an unregistered number records
    // InvalidFont and falls back to the bitmap font.
    gfxRegisterFont(g, StrokeFontId::Triplex);
    gfxRegisterFont(g, StrokeFontId::Small);
    gfxSetViewport(g, s.left, s.top, s.right, s.bottom, true);
    gfxSetTextStyle(g, s.font, s.direction, s.size);
    gfxSetTextJustify(g, HorizontalJustify::Centre, VerticalJustify::Centre);
    gfxSetWriteMode(g, s.mode);
    gfxSetLineStyle(g, s.style, 0, s.thickness);
    gfxSetColour(g, 5);
    // Forgets any area marked during setup, so the later comparison of changed areas covers just
    // the calls under test.
    g.fb.changed = PixelRect{};
    return g;
}

// Runs of made-up calls; the texts are kept in `texts`, which must outlive the calls.
std::vector<std::vector<GfxCall>> madeUpCalls(unsigned seed, size_t perRun, size_t runs,
                                              std::vector<std::string>& texts,
                                              size_t longestText = 6, int shortReach = 40) {
    std::mt19937 random(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    texts.reserve(runs * perRun);
    std::vector<std::vector<GfxCall>> calls(runs);
    for (auto& run : calls) {
        for (size_t n = 0; n < perRun; ++n) {
            const int kind = pick(0, 9);
            if (kind < 2) {
                run.push_back(GfxCall::colourOf(pick(0, 20)));
            } else if (kind < 6) {
                // mostly short bonds in view, some long ones and some far off
                const int x = pick(-50, 700), y = pick(-50, 520);
                const int reach = pick(0, 9) == 0 ? 2000000000 : shortReach;
                run.push_back(
                    GfxCall::lineBetween(x, y, x + pick(-reach, reach), y + pick(-reach, reach)));
            } else {
                std::string text;
                const size_t length = static_cast<size_t>(pick(0, static_cast<int>(longestText)));
                for (size_t k = 0; k < length; ++k) text += "CNOHQ0123456789"[pick(0, 14)];
                texts.push_back(text);
                // the short texts kept in the call or, as any text may be, pointed to
                const int x = pick(-30, 680), y = pick(-30, 510);
                if (pick(0, 1))
                    run.push_back(GfxCall::textAt(x, y, texts.back()));
                else
                    run.push_back({x,
                                   y,
                                   static_cast<int32_t>(texts.back().size()),
                                   0,
                                   {texts.back().data()},
                                   GfxCall::Kind::Text});
            }
        }
    }
    return calls;
}

// The reference order: runs one after another, with the colour carried over from the end of one
// run into the next.
void oneByOne(GraphicsDevice& g, const std::vector<std::vector<GfxCall>>& runs) {
    for (const auto& run : runs) {
        for (const GfxCall& call : run) {
            if (call.kind == GfxCall::Kind::Colour)
                gfxSetColour(g, call.a);
            else if (call.kind == GfxCall::Kind::Line)
                gfxLine(g, call.a, call.b, call.c, call.d);
            else
                gfxOutTextXY(g, call.a, call.b, call.textView());
        }
    }
}

void expectSameDevices(const GraphicsDevice& threaded, const GraphicsDevice& single) {
    EXPECT_EQ(threaded.fb.pixels, single.fb.pixels);
    EXPECT_EQ(threaded.colour, single.colour);
    EXPECT_EQ(threaded.fb.changed, single.fb.changed);
    // Reads the field directly, since gfxResult would reset it.
    EXPECT_EQ(threaded.result, single.result);
    size_t lit = 0;
    for (uint8_t p : threaded.fb.pixels) lit += p != 0;
    // Two black screens would be equal as well, so this makes sure that something was drawn.
    EXPECT_GT(lit, 1000u);
}

TEST(GfxDrawCalls, SameAsTheCallsOneByOne) {
    const Setting settings[] = {
        {"bitmap font, copy"},
        {"bitmap font, exclusive-or", Adapter::Vga, kBitmapFont, 0, WriteMode::Xor},
        {"labels' font", Adapter::Vga, 2, 4},
        {"labels' font, larger, triplex", Adapter::Vga, 1, 7},
        {"two-colour screen", Adapter::Mono, 2, 4},
        {"thick dashed lines in exclusive-or", Adapter::Vga, kBitmapFont, 2, WriteMode::Xor,
         LineStyle::Dashed, kThickWidth},
        {"viewport inside the screen", Adapter::Ega, 2, 4, WriteMode::Copy, LineStyle::Solid,
         kNormalWidth, TextDirection::Horizontal, 17, 9, 400, 301},
        // left to the one-by-one path
        {"stroked text in exclusive-or", Adapter::Vga, 2, 4, WriteMode::Xor},
        {"vertical text", Adapter::Vga, 2, 4, WriteMode::Copy, LineStyle::Solid, kNormalWidth,
         TextDirection::Vertical},
    };
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.name);
        std::vector<std::string> texts;
        // The seed is the same for each setting, so a failure in just one of them points to the
        // setting and not to the calls.
        const auto calls = madeUpCalls(7, 6000, 5, texts);
        GraphicsDevice threaded = openDevice(s), single = openDevice(s);
        gfxDrawCalls(threaded, calls);
        oneByOne(single, calls);
        expectSameDevices(threaded, single);
        // drawn again in colour 0 the calls leave the screen black (copy mode)
        if (s.mode == WriteMode::Copy) {
            // The colour calls are left out, since the first of them would replace colour 0 and
            // draw the picture again.
            std::vector<std::vector<GfxCall>> erase;
            for (const auto& run : calls) {
                erase.emplace_back();
                for (const GfxCall& call : run)
                    if (call.kind != GfxCall::Kind::Colour) erase.back().push_back(call);
            }
            gfxSetColour(threaded, 0);
            gfxDrawCalls(threaded, erase);
            // Holds in copy mode only, as colour 0 changes nothing in exclusive-or.
            EXPECT_EQ(threaded.fb.pixels, std::vector<uint8_t>(threaded.fb.pixels.size(), 0));
        }
    }
}

// Lines of at most one step either way, as a large structure seen whole is made of: drawn
// as their two ends where they lie wholly inside a band, on and across the bands' and the
// clip's edges.
TEST(GfxDrawCalls, OneStepLinesAsTheCallsOneByOne) {
    const Setting settings[] = {
        {"copy"},
        {"exclusive-or", Adapter::Vga, kBitmapFont, 0, WriteMode::Xor},
        {"two-colour screen, exclusive-or", Adapter::Mono, kBitmapFont, 0, WriteMode::Xor},
        {"dashed", Adapter::Vga, kBitmapFont, 0, WriteMode::Copy, LineStyle::Dashed},
        {"thick, exclusive-or", Adapter::Vga, kBitmapFont, 0, WriteMode::Xor, LineStyle::Solid,
         kThickWidth},
        {"viewport inside the screen", Adapter::Ega, kBitmapFont, 0, WriteMode::Xor,
         LineStyle::Solid, kNormalWidth, TextDirection::Horizontal, 17, 9, 400, 301},
    };
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.name);
        std::vector<std::string> texts;
        const auto calls = madeUpCalls(13, 8000, 4, texts, 6, 1);
        GraphicsDevice threaded = openDevice(s), single = openDevice(s);
        gfxDrawCalls(threaded, calls);
        oneByOne(single, calls);
        expectSameDevices(threaded, single);
    }
}

TEST(GfxDrawCalls, TextsTooLongOrTooManyToPictureAreDrawnOneByOne) {
    const Setting labels{"labels' font", Adapter::Vga, 2, 4};
    {
        SCOPED_TRACE("texts longer than a picture holds");
        std::vector<std::string> texts;
        // Up to 40 characters a text instead of the default 6, mixing short and long ones in the
        // same runs.
        const auto calls = madeUpCalls(11, 3000, 4, texts, 40);
        GraphicsDevice threaded = openDevice(labels), single = openDevice(labels);
        gfxDrawCalls(threaded, calls);
        oneByOne(single, calls);
        expectSameDevices(threaded, single);
    }
    {
        SCOPED_TRACE("more new texts than the picture cache keeps");
        std::vector<std::string> texts;
        texts.reserve(18000);  // the calls point into them
        std::vector<std::vector<GfxCall>> calls(3);
        for (int n = 0; n < 18000; ++n) {
            // The numbers 0 to 17999 are all different, so no text repeats an earlier one.
            texts.push_back(std::to_string(n));
            // Deals the texts out in turn: n = 100 goes to run 1 at (500, 140). Run 0 is drawn
            // first, so the drawing order is 0, 3, 6 and so on, not that of n.
            calls[static_cast<size_t>(n % 3)].push_back({(n * 37) % 640,
                                                         (n * 11) % 480,
                                                         static_cast<int32_t>(texts.back().size()),
                                                         0,
                                                         {texts.back().data()},
                                                         GfxCall::Kind::Text});
        }
        GraphicsDevice threaded = openDevice(labels), single = openDevice(labels);
        gfxDrawCalls(threaded, calls);
        oneByOne(single, calls);
        expectSameDevices(threaded, single);
    }
}

TEST(GfxDrawCalls, NothingButTheResultWhenGraphicsAreOff) {
    std::vector<std::string> texts;
    const auto calls = madeUpCalls(3, 5000, 3, texts);
    // gfxOpen is left out on purpose; the calls must end in NotOpen.
    GraphicsDevice g;
    gfxDrawCalls(g, calls);
    EXPECT_EQ(gfxResult(g), GfxResult::NotOpen);
}

// The erase of a picture drawn by gfxDrawCalls clears the pixels the picture wrote, as the
// calls made again in colour 0 would: what was drawn over it afterwards stays where the
// picture did not reach, and calls that differ in any place are drawn, not taken as the erase.
TEST(GfxDrawCalls, ErasingAPictureClearsWhatItWrote) {
    const Setting settings[] = {
        {"bitmap font, exclusive-or picture", Adapter::Vga, kBitmapFont, 0, WriteMode::Xor},
        {"labels' font", Adapter::Vga, 2, 4},
    };
    for (const Setting& s : settings) {
        std::vector<std::string> texts;
        const auto calls = madeUpCalls(5, 6000, 4, texts);
        // Takes the runs by value, so the original calls keep their colours for drawing the
        // picture.
        auto withoutColours = [](std::vector<std::vector<GfxCall>> runs) {
            for (auto& run : runs)
                std::erase_if(run,
                              [](const GfxCall& c) { return c.kind == GfxCall::Kind::Colour; });
            return runs;
        };
        auto same = withoutColours(calls);
        auto moved = same;
        // Changes one line in the third run only, so the two lists agree up to there and in their
        // sizes.
        for (GfxCall& call : moved[2])
            if (call.kind == GfxCall::Kind::Line) {
                ++call.a;  // one line a pixel further on
                break;
            }
        for (const auto* erase : {&same, &moved}) {
            SCOPED_TRACE(std::string(s.name) + (erase == &same ? ", same calls" : ", one moved"));
            // Fresh devices for each erase list, so nothing left by the first affects the second.
            GraphicsDevice threaded = openDevice(s), single = openDevice(s);
            gfxDrawCalls(threaded, calls);
            oneByOne(single, calls);
            for (GraphicsDevice* g : {&threaded, &single}) {
                // Needed after an exclusive-or picture, where colour 0 would erase nothing and the
                // bar would mix with the pixels below it.
                gfxSetWriteMode(*g, WriteMode::Copy);
                gfxSetColour(*g, 9);
                gfxBar(*g, 100, 100, 300, 200);  // drawn over the picture
                // The erase lists carry no colours, so colour 0 has to be set beforehand, after
                // the bar.
                gfxSetColour(*g, 0);
            }
            gfxDrawCalls(threaded, *erase);
            oneByOne(single, *erase);
            EXPECT_EQ(threaded.fb.pixels, single.fb.pixels);
            EXPECT_EQ(threaded.fb.changed, single.fb.changed);
            size_t kept = 0;
            for (uint8_t p : threaded.fb.pixels) kept += p == 9;
            // The bar covers 201 x 101 = 20301 pixels. Requiring some of colour 9 to remain rules
            // out an erase that blackens everything on both devices.
            EXPECT_GT(kept, 100u);
        }
    }
}

// An erase is the same calls made again in colour 0. When a setting changed since the picture,
// it clears what the calls write under the new setting, as the calls one by one would: not
// what the picture wrote. Over the picture lies a bar that the erase must leave where the
// calls do not reach now.
TEST(GfxDrawCalls, AnEraseAfterASettingChangedClearsWhatTheCallsWriteNow) {
    struct Change {
        const char* name;
        void (*apply)(GraphicsDevice&);
    };
    const Change changes[] = {
        // each changes one thing only: the clip with the origin kept, the origin with the clip
        {"clip", [](GraphicsDevice& g) { gfxSetViewport(g, 0, 0, 400, 300, true); }},
        {"viewport", [](GraphicsDevice& g) { gfxSetViewport(g, 17, 9, 639, 479, false); }},
        {"line style",
         [](GraphicsDevice& g) { gfxSetLineStyle(g, LineStyle::Dashed, 0, kNormalWidth); }},
        {"line thickness",
         [](GraphicsDevice& g) { gfxSetLineStyle(g, LineStyle::Solid, 0, kThickWidth); }},
        {"font", [](GraphicsDevice& g) { gfxSetTextStyle(g, 1, TextDirection::Horizontal, 4); }},
        {"text size",
         [](GraphicsDevice& g) { gfxSetTextStyle(g, 2, TextDirection::Horizontal, 5); }},
    };
    const Setting labels{"labels' font", Adapter::Vga, 2, 4};
    std::vector<std::string> texts;
    const auto calls = madeUpCalls(13, 6000, 4, texts);
    auto erase = calls;
    for (auto& run : erase)
        std::erase_if(run, [](const GfxCall& c) { return c.kind == GfxCall::Kind::Colour; });
    // the picture and the bar over it; change, when given, made before the erase
    auto drawnAndErased = [&](bool threaded, void (*change)(GraphicsDevice&)) {
        GraphicsDevice g = openDevice(labels);
        threaded ? gfxDrawCalls(g, calls) : oneByOne(g, calls);
        gfxSetColour(g, 9);
        gfxBar(g, 100, 100, 300, 200);
        if (change) change(g);
        gfxSetColour(g, 0);
        g.fb.changed = PixelRect{};
        threaded ? gfxDrawCalls(g, erase) : oneByOne(g, erase);
        return g;
    };
    const GraphicsDevice unchanged = drawnAndErased(false, nullptr);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const GraphicsDevice threaded = drawnAndErased(true, change.apply);
        const GraphicsDevice single = drawnAndErased(false, change.apply);
        ASSERT_EQ(threaded.fb.pixels.size(), single.fb.pixels.size());
        size_t differing = 0;
        for (size_t i = 0; i < single.fb.pixels.size(); ++i)
            differing += threaded.fb.pixels[i] != single.fb.pixels[i];
        EXPECT_EQ(differing, 0u);
        EXPECT_EQ(threaded.fb.changed, single.fb.changed);
        EXPECT_EQ(threaded.colour, single.colour);
        EXPECT_EQ(threaded.result, single.result);
        // the change moves what the erase clears: clearing what the picture wrote is wrong
        EXPECT_NE(single.fb.pixels, unchanged.fb.pixels);
    }
}

}  // namespace
