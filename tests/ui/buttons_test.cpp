// Menu buttons: the table, drawing and highlighting pixel by pixel, and the selection loop
// driven by scripted mouse and key events.
#include "ui/buttons.h"

#include <gtest/gtest.h>

#include <map>

#include "ui_test_support.h"

namespace {

// A small menu: the structure area as button 1 and two panel buttons in cyan.
//   ONE  world 760..998 x 800..850   screen columns 486..638, rows 72..96
//   TWO  world 760..998 x 700..750   screen columns 486..638, rows 120..144
// World (880, 600) is in the panel between no buttons.
void defineMenu(Ui& ui) {
    defineButton(ui, 1, "", 0, 0, 750, 1000, 0, 7);
    defineButton(ui, 2, "ONE                ", 760, 800, 998, 850, 3, 0);
    defineButton(ui, 3, "TWO                ", 760, 700, 998, 750, 3, 0);
    for (int n = 1; n <= 3; ++n) drawButton(ui, n);
}

struct Rows {
    int top, bottom;
};
constexpr Rows kOneRows{73, 95};
constexpr Rows kTwoRows{121, 143};

// Caption pixels of a colour inside a button.
int caption(const TestUi& t, Rows r, int colour) {
    return t.count(487, r.top, 637, r.bottom, colour);
}

struct Outcome {
    const char* name;
    const char* script;
    int number;
    uint8_t key;
};

const Outcome kOutcomes[] = {
    {"click on a button", "move 880 825\nclick\n", 2, kMouseChoice},
    {"press on a button, release outside", "move 880 825\ndown left\nmove 880 600\nup left\n", 0,
     kMouseChoice},
    {"press on one, slide to another", "move 880 825\ndown left\nmove 880 725\nup left\n", 3,
     kMouseChoice},
    {"right click over a button", "move 880 725\nclick right\n", 3, kEscape},
    {"right click over nothing", "move 880 600\nclick right\n", 0, kEscape},
    {"key over no button", "move 880 600\nkey a\n", 0, 'a'},
    {"extended key over no button", "move 880 600\nkey Up\n", 0, kKeyUp},
    {"key over a button", "move 880 825\nkey a\n", 2, 'a'},
    {"control key over a button", "move 880 825\nkey Enter\n", 2, 13},
    {"Esc over a button", "move 880 725\nkey Esc\n", 3, kEscape},
    {"Esc over no button", "move 880 600\nkey Esc\n", 0, kEscape},
    {"control key over no button goes on looping",
     "move 880 600\nkey Tab\nwait 20\nmove 880 825\nclick\n", 2, kMouseChoice},
    {"left click on empty space does nothing", "move 880 600\nclick\nwait 20\nkey x\n", 0, 'x'},
    {"Esc while the left button is held", "move 880 825\ndown left\nkey Esc\nwait 20\n", 2,
     kEscape},
    {"click on the structure area", "move 300 400\nclick\n", 1, kMouseChoice},
    {"script over: quit", "move 880 825\n", 0, kEscape},
    {"quit while the left button is held", "move 880 825\ndown left\n", 0, kEscape},
};

}  // namespace

TEST(ButtonsChoose, OutcomesOfMouseAndKeys) {
    for (const Outcome& o : kOutcomes) {
        SCOPED_TRACE(o.name);
        TestUi t(Adapter::Vga, o.script);
        defineMenu(t.ui);
        uint8_t key = 0;
        EXPECT_EQ(chooseButton(t.ui, key), o.number);
        EXPECT_EQ(key, o.key);
        EXPECT_FALSE(t.ui.mouseShown);  // hidden before, hidden again
    }
}

TEST(ButtonsChoose, AtReturnsWhereTheUserClicked) {
    TestUi t(Adapter::Vga, "move 300 400\nclick\n");
    defineMenu(t.ui);
    uint8_t key = 0;
    int x = -1, y = -1;
    EXPECT_EQ(chooseButtonAt(t.ui, key, x, y), 1);
    EXPECT_EQ(key, kMouseChoice);
    EXPECT_EQ(x, columnToWorld(t.ui, worldToColumn(t.ui, 300)));
    EXPECT_EQ(y, rowToWorld(t.ui, worldToRow(t.ui, 400)));
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 401);
}

TEST(ButtonsChoose, KeepsAShownPointerShown) {
    TestUi t(Adapter::Vga, "move 880 825\nclick\n");
    defineMenu(t.ui);
    showMouse(t.ui);
    uint8_t key = 0;
    EXPECT_EQ(chooseButton(t.ui, key), 2);
    EXPECT_TRUE(t.ui.mouseShown);
    EXPECT_TRUE(mouseVisible(*t.ui.dev));
}

// The captions as the loop leaves them at each moment of a drag, read from inside the run.
TEST(ButtonsChoose, HighlightFollowsThePointerWhiteWhileHeld) {
    TestUi t(Adapter::Vga,
             "move 880 825\nwait 20\nstate hover\n"
             "down left\nwait 20\nstate held\n"
             "move 880 725\nwait 20\nstate slid\n"
             "move 880 825\nwait 20\nstate back\n"
             "move 880 725\nwait 20\nup left\n");
    defineMenu(t.ui);
    const int glyphs = caption(t, kOneRows, 3);
    ASSERT_GT(glyphs, 0);
    std::map<std::string, std::array<int, 4>> seen;  // ONE bright, ONE white, TWO white, TWO
    t.backend.stateHook = [&](const std::string& name) {
        seen[name] = {caption(t, kOneRows, 11), caption(t, kOneRows, 15), caption(t, kTwoRows, 15),
                      caption(t, kTwoRows, 3)};
    };
    uint8_t key = 0;
    EXPECT_EQ(chooseButton(t.ui, key), 3);
    EXPECT_EQ(key, kMouseChoice);
    const int two = caption(t, kTwoRows, 3);
    EXPECT_EQ(seen["hover"], (std::array<int, 4>{glyphs, 0, 0, two}));
    EXPECT_EQ(seen["held"], (std::array<int, 4>{0, glyphs, 0, two}));
    EXPECT_EQ(seen["slid"], (std::array<int, 4>{0, 0, two, 0}));
    EXPECT_EQ(seen["back"], (std::array<int, 4>{0, glyphs, 0, two}));
    // Afterwards both captions are back in their own colour.
    EXPECT_EQ(caption(t, kOneRows, 3), glyphs);
    EXPECT_EQ(caption(t, kTwoRows, 15) + caption(t, kTwoRows, 11), 0);
}

// ---------------------------------------------------------------------------------------------

TEST(ButtonsTable, EdgesAreInsideAndTheHigherNumberWins) {
    TestUi t;
    defineButton(t.ui, 9, "NINE", 800, 400, 900, 500, 2, 0);
    defineButton(t.ui, 5, "FIVE", 850, 450, 950, 550, 2, 0);
    struct Probe {
        int x, y;
        bool in9;
    };
    for (const Probe& p : {Probe{800, 400, true}, Probe{900, 500, true}, Probe{800, 500, true},
                           Probe{799, 450, false}, Probe{850, 501, false}, Probe{901, 450, false},
                           Probe{850, 399, false}})
        EXPECT_EQ(buttonAt(t.ui, 9, p.x, p.y), p.in9) << p.x << "," << p.y;
    EXPECT_FALSE(buttonAt(t.ui, 0, 850, 450));
    EXPECT_FALSE(buttonAt(t.ui, 37, 850, 450));

    const int x = columnToWorld(t.ui, worldToColumn(t.ui, 875));
    const int y = rowToWorld(t.ui, worldToRow(t.ui, 475));
    ASSERT_TRUE(buttonAt(t.ui, 5, x, y) && buttonAt(t.ui, 9, x, y));
    t.pointAt(875, 475);
    EXPECT_EQ(buttonUnderMouse(t.ui), 9);
    t.pointAt(925, 525);
    int wx = 0, wy = 0;
    EXPECT_EQ(buttonUnderMouseAt(t.ui, wx, wy), 5);
    t.pointAt(700, 300);
    EXPECT_EQ(buttonUnderMouse(t.ui), 0);
}

TEST(ButtonsTable, CaptionCutToThirtyAndRemoval) {
    TestUi t;
    const std::string longCaption = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789";  // 35
    defineButton(t.ui, 4, longCaption, 760, 0, 998, 50, 3, 0);
    EXPECT_EQ(t.ui.buttons[4].caption, longCaption.substr(0, 30));
    EXPECT_TRUE(t.ui.buttons[4].defined);

    defineMenu(t.ui);
    removeButtons(t.ui, 3, 2);  // nothing
    EXPECT_TRUE(t.ui.buttons[2].defined && t.ui.buttons[3].defined);
    removeButtons(t.ui, 2, 20);
    EXPECT_TRUE(t.ui.buttons[1].defined);
    EXPECT_FALSE(t.ui.buttons[2].defined || t.ui.buttons[3].defined || t.ui.buttons[4].defined);
    removeAllButtons(t.ui);
    for (int n = 1; n <= kButtonCount; ++n) EXPECT_FALSE(t.ui.buttons[n].defined);
}

// ---------------------------------------------------------------------------------------------

TEST(ButtonsDraw, ClearedInsideFrameAndCentredCaption) {
    TestUi t;
    gfxSetColour(t.ui.gfx, 5);
    gfxBar(t.ui.gfx, 0, 0, 639, 479);
    setPenColour(t.ui, 4);
    const GraphicsState before = saveGraphicsState(t.ui);
    // Centre (880.5, 825.5) rounds to (880, 826): column 562, row 83.
    defineButton(t.ui, 6, "AB", 762, 800, 999, 851, 2, 7);
    drawButton(t.ui, 6);
    EXPECT_EQ(saveGraphicsState(t.ui), before);

    // The reference: the frame, and the caption centred on its pixel.
    Framebuffer want = referenceText(Adapter::Vga, 562, 83, HorizontalJustify::Centre,
                                     VerticalJustify::Centre, 2, "AB");
    const int left = 487, right = 638, top = 71, bottom = 96;  // world 762, 999, 851, 800
    for (int x = left; x <= right; ++x) {
        want.pixels[static_cast<size_t>(top) * 640 + x] = 7;
        want.pixels[static_cast<size_t>(bottom) * 640 + x] = 7;
    }
    for (int y = top; y <= bottom; ++y) {
        want.pixels[static_cast<size_t>(y) * 640 + left] = 7;
        want.pixels[static_cast<size_t>(y) * 640 + right] = 7;
    }
    EXPECT_EQ(t.differences(want, left, top, right, bottom), 0);
    EXPECT_EQ(t.count(0, 0, 639, 479, 5), 640 * 480 - (right - left + 1) * (bottom - top + 1));

    drawButton(t.ui, 7);  // undefined: nothing
    EXPECT_EQ(t.count(0, 0, 639, 479, 5), 640 * 480 - (right - left + 1) * (bottom - top + 1));
}

TEST(ButtonsDraw, HighlightRedrawsOnlyTheCaption) {
    TestUi t;
    defineMenu(t.ui);
    const int glyphs = caption(t, kOneRows, 3);
    const Framebuffer drawn = t.ui.gfx.fb;

    highlightButton(t.ui, 0, 0);  // only hides and shows the pointer
    EXPECT_EQ(t.ui.gfx.fb.pixels, drawn.pixels);
    EXPECT_TRUE(t.ui.mouseShown);

    highlightButton(t.ui, 2, 0);
    EXPECT_EQ(caption(t, kOneRows, 11), glyphs);
    feedMouseButtons(*t.ui.dev, 1);
    highlightButton(t.ui, 2, 0);
    EXPECT_EQ(caption(t, kOneRows, 15), glyphs);
    feedMouseButtons(*t.ui.dev, 3);  // both buttons: not the left one alone
    highlightButton(t.ui, 2, 0);
    EXPECT_EQ(caption(t, kOneRows, 11), glyphs);
    highlightButton(t.ui, 2, 1);
    EXPECT_EQ(t.ui.gfx.fb.pixels, drawn.pixels);
}
