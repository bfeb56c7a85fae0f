// The mouse and keyboard module: key codes folded into one byte, button states, pointer masks,
// flushing and the tone switch.
#include "ui/input.h"

#include <gtest/gtest.h>

#include "ui_test_support.h"

TEST(InputKeys, ExtendedKeysComeBackAsScanCodePlus128) {
    struct Case {
        KeyStroke key;
        uint8_t code;
    };
    const Case cases[] = {
        {{kScanUp, true}, kKeyUp},
        {{kScanPgUp, true}, kKeyPageUp},
        {{kScanLeft, true}, kKeyLeft},
        {{kScanRight, true}, kKeyRight},
        {{kScanDown, true}, kKeyDown},
        {{kScanPgDn, true}, kKeyPageDown},
        {{kScanF1, true}, 187},
        {{kScanF12, true}, 6},  // 134 + 128 wraps
        {{'a', false}, 97},
        {{kKeyEnter, false}, 13},
        {{kEscape, false}, kEscape},
        {{143, false}, 143},
    };
    TestUi t;
    for (const Case& c : cases) feedKeyStroke(*t.ui.dev, c.key);
    for (const Case& c : cases) EXPECT_EQ(readKeyCode(t.ui), c.code);
    EXPECT_FALSE(keyWaiting(t.ui));
}

TEST(InputKeys, LoneZeroIsZero) {
    TestUi t;
    feedKey(*t.ui.dev, 0);
    EXPECT_TRUE(keyWaiting(t.ui));
    EXPECT_EQ(readKeyCode(t.ui), 0);
    EXPECT_FALSE(keyWaiting(t.ui));
}

TEST(InputKeys, ReadingWaitsForTheScriptAndStopsOnQuit) {
    TestUi t(Adapter::Vga, "wait 30\nkey x\n");
    EXPECT_EQ(readKeyCode(t.ui), 'x');
    EXPECT_GE(t.backend.clock, 30u);
    // The script is over: the next read returns instead of waiting for ever.
    EXPECT_EQ(readKeyCode(t.ui), 0);
    EXPECT_TRUE(quitRequested(*t.ui.dev));
}

TEST(InputKeys, FlushDiscardsEverythingAndReturnsAtOnceWhenEmpty) {
    TestUi t;
    flushKeyboard(t.ui);
    feedKey(*t.ui.dev, 'a');
    feedExtendedKey(*t.ui.dev, kScanUp);
    feedKey(*t.ui.dev, 'b');
    readKey(*t.ui.dev);
    readKey(*t.ui.dev);  // half of the extended key read
    flushKeyboard(t.ui);
    EXPECT_FALSE(keyWaiting(t.ui));
}

TEST(InputMouse, ButtonStatesCompareWhole) {
    TestUi t;
    struct Case {
        int state;
        bool left, right, both;
    };
    for (const Case& c : {Case{0, false, false, false}, Case{1, true, false, false},
                          Case{2, false, true, false}, Case{3, false, false, true}}) {
        feedMouseButtons(*t.ui.dev, c.state);
        EXPECT_EQ(mouseButtonsAre(t.ui, 1), c.left) << c.state;
        EXPECT_EQ(mouseButtonsAre(t.ui, 2), c.right) << c.state;
        EXPECT_EQ(mouseButtonsAre(t.ui, 3), c.both) << c.state;
        EXPECT_EQ(mouseButtonsAreNot(t.ui, 1), !c.left) << c.state;
    }
    feedMouseMove(*t.ui.dev, 12, 34);
    int buttons = 0, x = 0, y = 0;
    readMouse(t.ui, buttons, x, y);
    EXPECT_EQ(buttons, 3);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
}

TEST(InputMouse, ShowAndHideTrackThePointer) {
    TestUi t;
    EXPECT_FALSE(t.ui.mouseShown);
    EXPECT_TRUE(t.ui.mousePresent);
    showMouse(t.ui);
    EXPECT_TRUE(t.ui.mouseShown);
    EXPECT_TRUE(mouseVisible(*t.ui.dev));
    hideMouse(t.ui);
    EXPECT_FALSE(t.ui.mouseShown);
    EXPECT_FALSE(mouseVisible(*t.ui.dev));

    t.ui.dev->mouse.present = false;
    resetMouse(t.ui);
    EXPECT_FALSE(t.ui.mousePresent);
    EXPECT_FALSE(mouseButtonsAre(t.ui, 1));
}

TEST(InputMouse, CursorMasksFromTheShapeText) {
    // Screen and cursor masks of the two pointers, row by row.
    constexpr std::array<uint16_t, 16> arrowScreen{0x9FFF, 0x8FFF, 0x87FF, 0x83FF, 0x81FF, 0x80FF,
                                                   0x807F, 0x803F, 0x801F, 0x800F, 0x801F, 0x807F,
                                                   0xD87F, 0xFC3F, 0xFC3F, 0xFE7F};
    constexpr std::array<uint16_t, 16> arrowCursor{0x0000, 0x2000, 0x3000, 0x3800, 0x3C00, 0x3E00,
                                                   0x3F00, 0x3F80, 0x3FC0, 0x3FE0, 0x3F00, 0x2300,
                                                   0x0300, 0x0180, 0x0180, 0x0000};
    constexpr std::array<uint16_t, 16> pickScreen{0xFC7F, 0xFBBF, 0xEFEF, 0xDFF7, 0xBFFB, 0x7FFD,
                                                  0x7FFD, 0x7FFD, 0x7FFD, 0x7FFD, 0xBFFB, 0xDFF7,
                                                  0xEFEF, 0xF7DF, 0xFC7F, 0xFFFF};
    constexpr std::array<uint16_t, 16> pickCursor{0x0380, 0x0440, 0x1010, 0x2008, 0x4004, 0x8002,
                                                  0x8002, 0x8002, 0x8002, 0x8002, 0x4004, 0x2008,
                                                  0x1010, 0x0820, 0x0380, 0x0000};
    TestUi t;
    setMouseCursor(t.ui, ArrowCursor);
    const PointerShape& shape = t.ui.dev->mouse.shape;
    EXPECT_EQ(shape.hotX, 2);
    EXPECT_EQ(shape.hotY, 1);
    EXPECT_EQ(shape.screenMask, arrowScreen);
    EXPECT_EQ(shape.cursorMask, arrowCursor);
    setMouseCursor(t.ui, PickCursor);
    EXPECT_EQ(shape.hotX, 7);
    EXPECT_EQ(shape.hotY, 7);
    EXPECT_EQ(shape.screenMask, pickScreen);
    EXPECT_EQ(shape.cursorMask, pickCursor);

    // "2" inverts (both masks), "1" white, blank transparent, anything else black.
    CursorShape odd = PickCursor;
    odd.rows[0] = "2 1x0           ";
    setMouseCursor(t.ui, odd);
    EXPECT_EQ(shape.screenMask[0], 0xC7FF);
    EXPECT_EQ(shape.cursorMask[0], 0xA000);
}

TEST(InputTone, BeepOnlyWhileSoundIsOn) {
    TestUi t(Adapter::Vga, "wait 1000\n");
    EXPECT_TRUE(t.ui.soundOn);
    EXPECT_EQ(t.ui.dev->console.colour, 7);
    const uint64_t before = t.backend.clock;
    beep(t.ui, 500, 10);
    EXPECT_GE(t.backend.clock, before + 10);  // the tone is waited for
    t.ui.soundOn = false;
    beep(t.ui, 600, 20);
    EXPECT_EQ(t.tones(), (std::vector<ToneRecord>{{500, 10}}));
}
