// Mouse driver, keyboard buffer, pointer compositing, text console, tone and memory figures.
#include "platform/device.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/font8x8.h"

namespace {

// Delivers one scripted action per poll on a clock that moves 1 ms per poll.
struct FakeBackend : Backend {
    uint64_t clock = 0;
    size_t polls = 0;
    std::vector<std::function<void(Device&)>> events;  // event i comes with poll i + 1
    bool pictures = false;
    std::vector<Picture> presented;
    std::vector<ToneRecord> sounded;

    void pollEvents(Device& dev) override {
        ++clock;
        if (polls < events.size() && events[polls]) events[polls](dev);
        ++polls;
    }
    void idle(Device&) override {}
    uint64_t nowMs() override { return clock; }
    void tone(int hertz, int ms) override { sounded.push_back({hertz, ms}); }
    bool showsPictures() const override { return pictures; }
    void present(const Picture& p) override { presented.push_back(p); }
};

struct DeviceFixture : ::testing::Test {
    Framebuffer fb = makeFramebuffer(Adapter::Vga);
    FakeBackend backend;
    Device dev;
    void SetUp() override {
        attachScreen(dev, &fb);
        attachBackend(dev, &backend);
        mouseReset(dev);
    }
    std::vector<int> readAll() {
        std::vector<int> out;
        while (keyPressed(dev)) out.push_back(readKey(dev));
        return out;
    }
};

Rgb colourOf(uint8_t index) {
    return kPalette[index];
}
bool sameRgb(Rgb a, Rgb b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

using DeviceKeyboard = DeviceFixture;

TEST_F(DeviceKeyboard, NamedKeysReadAsTheirCodes) {
    struct Case {
        const char* name;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"Up", {0, 72}},    {"down", {0, 80}},   {"Left", {0, 75}}, {"Right", {0, 77}},
        {"PgUp", {0, 73}},  {"PgDn", {0, 81}},   {"Home", {0, 71}}, {"End", {0, 79}},
        {"Ins", {0, 82}},   {"Del", {0, 83}},    {"F1", {0, 59}},   {"F10", {0, 68}},
        {"F11", {0, 133}},  {"F12", {0, 134}},   {"Enter", {13}},   {"Esc", {27}},
        {"Backspace", {8}}, {"Tab", {9}},        {"Space", {32}},   {"a", {97}},
        {"A", {65}},        {"\xC3\x85", {143}},  // Å typed as UTF-8
    };
    for (const Case& c : cases) {
        KeyStroke key;
        ASSERT_TRUE(keyFromName(c.name, key)) << c.name;
        feedKeyStroke(dev, key);
        EXPECT_EQ(readAll(), c.codes) << c.name;
    }
    KeyStroke key;
    for (const char* bad : {"", "Upp", "F13", "ab", " "})
        EXPECT_FALSE(keyFromName(bad, key)) << bad;
}

TEST_F(DeviceKeyboard, ExtendedKeyIsStillWaitingAfterItsZero) {
    feedExtendedKey(dev, kScanUp);
    feedKey(dev, 'x');
    EXPECT_EQ(readKey(dev), 0);
    EXPECT_TRUE(keyPressed(dev));  // the scan code is still to come
    EXPECT_EQ(readKey(dev), 72);
    EXPECT_EQ(readKey(dev), 'x');
    EXPECT_FALSE(keyPressed(dev));
}

TEST_F(DeviceKeyboard, FlushDropsWaitingKeysAndHalfReadExtendedKey) {
    feedExtendedKey(dev, kScanDown);
    feedKey(dev, 'q');
    EXPECT_EQ(readKey(dev), 0);
    flushKeys(dev);
    EXPECT_FALSE(keyPressed(dev));
    flushKeys(dev);  // empty: returns at once
    EXPECT_FALSE(keyPressed(dev));
}

TEST_F(DeviceKeyboard, BufferHoldsFifteenKeystrokes) {
    for (int i = 0; i < 20; ++i) feedExtendedKey(dev, static_cast<uint8_t>(kScanF1 + (i % 10)));
    EXPECT_EQ(readAll().size(), 2 * kKeyBufferSize);
}

TEST_F(DeviceKeyboard, ReadKeyWaitsForTheBackendAndWaitForKeyLeavesTheKey) {
    backend.events.resize(5);
    backend.events[4] = [](Device& d) { feedKey(d, 'k'); };
    waitForKey(dev);
    EXPECT_EQ(backend.polls, 5u);
    EXPECT_TRUE(keyPressed(dev));
    EXPECT_EQ(readKey(dev), 'k');

    backend.events.resize(12);
    backend.events[11] = [](Device& d) { feedExtendedKey(d, kScanPgUp); };
    EXPECT_EQ(readKey(dev), 0);
    EXPECT_EQ(readKey(dev), 73);
}

TEST_F(DeviceKeyboard, QuitRequestEndsTheWaits) {
    backend.events.resize(3);
    backend.events[2] = [](Device& d) { requestQuit(d); };
    EXPECT_EQ(readKey(dev), 0);
    EXPECT_TRUE(quitRequested(dev));
    waitForKey(dev);  // returns at once
    delayMs(dev, 1000);
    EXPECT_LT(backend.clock, 10u);
}

// ---------------------------------------------------------------------------------------------

using DeviceMouse = DeviceFixture;

TEST_F(DeviceMouse, ResetCentresHidesAndOpensTheWholeScreen) {
    feedMouseMove(dev, 5, 5);
    mouseSetXRange(dev, 100, 200);
    mouseShow(dev);
    EXPECT_TRUE(mouseReset(dev));
    EXPECT_FALSE(mouseVisible(dev));
    const MouseReading r = mouseRead(dev);
    EXPECT_EQ(r.x, 320);
    EXPECT_EQ(r.y, 240);
    feedMouseMove(dev, 10000, -5);
    EXPECT_EQ(mouseRead(dev).x, 639);
    EXPECT_EQ(mouseRead(dev).y, 0);

    Framebuffer ega = makeFramebuffer(Adapter::Ega);
    attachScreen(dev, &ega);
    mouseReset(dev);
    feedMouseMove(dev, 10000, 10000);
    EXPECT_EQ(mouseRead(dev).x, 639);
    EXPECT_EQ(mouseRead(dev).y, 349);
}

TEST_F(DeviceMouse, RangesClampThePointerAndMoveItInside) {
    feedMouseMove(dev, 600, 10);
    mouseSetXRange(dev, 479, 100);  // ends in either order
    EXPECT_EQ(mouseRead(dev).x, 479);
    mouseSetYRange(dev, 50, 60);
    EXPECT_EQ(mouseRead(dev).y, 50);
    feedMouseMove(dev, 0, 1000);
    EXPECT_EQ(mouseRead(dev).x, 100);
    EXPECT_EQ(mouseRead(dev).y, 60);
    feedMouseMove(dev, 250, 55);
    EXPECT_EQ(mouseRead(dev).x, 250);
    EXPECT_EQ(mouseRead(dev).y, 55);
}

TEST_F(DeviceMouse, ButtonsAreTheWholeBitSet) {
    feedMouseButtons(dev, 1);
    EXPECT_EQ(mouseRead(dev).buttons, 1);
    feedMouseButtons(dev, 3);
    EXPECT_EQ(mouseRead(dev).buttons, 3);
    feedMouseButtons(dev, 2);
    EXPECT_EQ(mouseRead(dev).buttons, 2);
    dev.mouse.present = false;
    EXPECT_EQ(mouseRead(dev).buttons, 0);  // no mouse: nothing pressed
}

TEST_F(DeviceMouse, ShowAndHideCountLikeTheDriver) {
    EXPECT_FALSE(mouseVisible(dev));
    mouseShow(dev);
    EXPECT_TRUE(mouseVisible(dev));
    mouseShow(dev);  // does not count above shown
    mouseHide(dev);
    EXPECT_FALSE(mouseVisible(dev));
    mouseHide(dev);
    mouseShow(dev);
    EXPECT_FALSE(mouseVisible(dev));  // two hides need two shows
    mouseShow(dev);
    EXPECT_TRUE(mouseVisible(dev));
}

// ---------------------------------------------------------------------------------------------

TEST(DeviceCursor, ShapesGiveTheirMaskWords) {
    const std::array<uint16_t, 16> arrowScreen{0x9FFF, 0x8FFF, 0x87FF, 0x83FF, 0x81FF, 0x80FF,
                                               0x807F, 0x803F, 0x801F, 0x800F, 0x801F, 0x807F,
                                               0xD87F, 0xFC3F, 0xFC3F, 0xFE7F};
    const std::array<uint16_t, 16> arrowCursor{0x0000, 0x2000, 0x3000, 0x3800, 0x3C00, 0x3E00,
                                               0x3F00, 0x3F80, 0x3FC0, 0x3FE0, 0x3F00, 0x2300,
                                               0x0300, 0x0180, 0x0180, 0x0000};
    const std::array<uint16_t, 16> pickScreen{0xFC7F, 0xFBBF, 0xEFEF, 0xDFF7, 0xBFFB, 0x7FFD,
                                              0x7FFD, 0x7FFD, 0x7FFD, 0x7FFD, 0xBFFB, 0xDFF7,
                                              0xEFEF, 0xF7DF, 0xFC7F, 0xFFFF};
    const std::array<uint16_t, 16> pickCursor{0x0380, 0x0440, 0x1010, 0x2008, 0x4004, 0x8002,
                                              0x8002, 0x8002, 0x8002, 0x8002, 0x4004, 0x2008,
                                              0x1010, 0x0820, 0x0380, 0x0000};
    const PointerShape arrow = pointerFromShape(ArrowCursor);
    EXPECT_EQ(arrow.hotX, 2);
    EXPECT_EQ(arrow.hotY, 1);
    EXPECT_EQ(arrow.screenMask, arrowScreen);
    EXPECT_EQ(arrow.cursorMask, arrowCursor);
    const PointerShape pick = pointerFromShape(PickCursor);
    EXPECT_EQ(pick.hotX, 7);
    EXPECT_EQ(pick.hotY, 7);
    EXPECT_EQ(pick.screenMask, pickScreen);
    EXPECT_EQ(pick.cursorMask, pickCursor);
    for (const auto& row : ArrowCursor.rows) EXPECT_EQ(row.size(), 16u);
    for (const auto& row : PickCursor.rows) EXPECT_EQ(row.size(), 16u);
}

TEST(DeviceCursor, InvertAndUnknownCharacters) {
    CursorShape shape{0, 0, {}};
    shape.rows[0] = "2x01            ";
    const PointerShape p = pointerFromShape(shape);
    EXPECT_EQ(p.screenMask[0], 0x8FFF);  // "2" and blanks keep the screen
    EXPECT_EQ(p.cursorMask[0], 0x9000);  // "2" and "1" flip it; "x" counts as black
}

TEST(DeviceCursor, PointerIsCompositedOverAnUntouchedFramebuffer) {
    Framebuffer fb = makeFramebuffer(Adapter::Vga);
    std::fill(fb.pixels.begin(), fb.pixels.end(), 4);
    const Framebuffer before = fb;
    MouseDriver mouse;
    CursorShape shape{2, 1, {}};
    shape.rows[0] = "01 2            ";
    mouse.shape = pointerFromShape(shape);
    mouse.x = 100;
    mouse.y = 50;
    mouse.cursorLevel = -1;
    const Picture hidden = composePicture(fb, mouse);
    for (const Rgb& c : hidden.pixels) ASSERT_TRUE(sameRgb(c, colourOf(4)));

    mouse.cursorLevel = 0;
    const Picture pic = composePicture(fb, mouse);
    EXPECT_EQ(fb.pixels, before.pixels);
    const auto at = [&](int x, int y) { return pic.pixels[static_cast<size_t>(y) * 640 + x]; };
    // Row 0 of the shape is one above the hot spot row; column 0 two left of it.
    EXPECT_TRUE(sameRgb(at(98, 49), colourOf(0)));    // "0" black
    EXPECT_TRUE(sameRgb(at(99, 49), colourOf(15)));   // "1" white
    EXPECT_TRUE(sameRgb(at(100, 49), colourOf(4)));   // " " shows the screen
    EXPECT_TRUE(sameRgb(at(101, 49), colourOf(11)));  // "2" inverts red to light cyan
    EXPECT_TRUE(sameRgb(at(102, 49), colourOf(4)));
    EXPECT_TRUE(sameRgb(at(98, 50), colourOf(4)));  // blank rows leave the screen alone

    // Near the corner the pointer is cut at the screen's edge.
    mouse.shape = pointerFromShape(ArrowCursor);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{639, 479}}) {
        mouse.x = x;
        mouse.y = y;
        const Picture corner = composePicture(fb, mouse);
        EXPECT_EQ(corner.pixels.size(), fb.pixels.size());
    }
}

TEST(DeviceCursor, MonoInvertsTheOneBit) {
    Framebuffer fb = makeFramebuffer(Adapter::Mono);
    fb.pixels[0] = 1;
    fb.pixels[1] = 7;  // any non-zero index shows white
    MouseDriver mouse;
    CursorShape shape{0, 0, {}};
    shape.rows[0] = "221             ";
    mouse.shape = pointerFromShape(shape);
    mouse.x = mouse.y = 0;
    mouse.cursorLevel = 0;
    const Picture pic = composePicture(fb, mouse);
    EXPECT_TRUE(sameRgb(pic.pixels[0], colourOf(0)));
    EXPECT_TRUE(sameRgb(pic.pixels[1], colourOf(0)));
    EXPECT_TRUE(sameRgb(pic.pixels[2], colourOf(15)));
}

using DevicePresent = DeviceFixture;

TEST_F(DevicePresent, PresentsOnlyChangesAndNotTooOften) {
    backend.pictures = true;
    pollDevice(dev);
    ASSERT_EQ(backend.presented.size(), 1u);  // the first picture
    for (int i = 0; i < 50; ++i) pollDevice(dev);
    EXPECT_EQ(backend.presented.size(), 1u);  // nothing changed

    fb.pixels[0] = 9;
    markChanged(fb, {0, 0, 0, 0});  // as every drawing call does
    pollDevice(dev);                // long after the first picture: shown at once
    ASSERT_EQ(backend.presented.size(), 2u);
    EXPECT_TRUE(sameRgb(backend.presented[1].pixels[0], colourOf(9)));
    const uint64_t shownAt = backend.clock;
    fb.pixels[1] = 9;
    markChanged(fb, {1, 0, 1, 0});
    while (backend.presented.size() < 3 && backend.clock < 200) pollDevice(dev);
    EXPECT_EQ(backend.clock - shownAt, kPresentIntervalMs);

    // A hidden pointer that moves changes nothing; a shown one does.
    for (int i = 0; i < 20; ++i) pollDevice(dev);
    feedMouseMove(dev, 10, 10);
    for (int i = 0; i < 20; ++i) pollDevice(dev);
    EXPECT_EQ(backend.presented.size(), 3u);
    mouseShow(dev);
    for (int i = 0; i < 20; ++i) pollDevice(dev);
    EXPECT_EQ(backend.presented.size(), 4u);
}

TEST_F(DevicePresent, SendsOnlyWhatWasDrawnAndDiffersAndAtOnceWhenIdle) {
    backend.pictures = true;
    pollDevice(dev);
    ASSERT_EQ(backend.presented.size(), 1u);
    EXPECT_EQ(backend.presented[0].changed, (PixelRect{0, 0, 639, 479}));

    // drawn over with the same pixels: compared, nothing sent
    markChanged(fb, {0, 0, 639, 479});
    for (int i = 0; i < 40; ++i) pollDevice(dev);
    EXPECT_EQ(backend.presented.size(), 1u);
    EXPECT_TRUE(fb.changed.empty());

    // a pixel that nobody marked is not looked for: an unchanged screen costs nothing
    fb.pixels[5] = 3;
    for (int i = 0; i < 40; ++i) pollDevice(dev);
    EXPECT_EQ(backend.presented.size(), 1u);

    // drawn in a corner right after a picture: a waiting program gets it at once, and only
    // the rows and columns drawn are sent, pointer places included
    fb.pixels[static_cast<size_t>(100) * 640 + 200] = 12;
    markChanged(fb, {190, 95, 210, 105});
    idle(dev);
    ASSERT_EQ(backend.presented.size(), 2u);
    const Picture& p = backend.presented[1];
    EXPECT_EQ(p.changed, (PixelRect{190, 95, 210, 105}));
    EXPECT_TRUE(sameRgb(p.pixels[static_cast<size_t>(100) * 640 + 200], colourOf(12)));
    EXPECT_TRUE(sameRgb(p.pixels[5], colourOf(0)));  // the unmarked pixel is still the old one

    mouseShow(dev);
    feedMouseMove(dev, 30, 40);
    idle(dev);
    ASSERT_EQ(backend.presented.size(), 3u);
    const int hx = ArrowCursor.hotX, hy = ArrowCursor.hotY;
    EXPECT_EQ(backend.presented[2].changed, (PixelRect{30 - hx, 40 - hy, 45 - hx, 55 - hy}));
    feedMouseMove(dev, 300, 40);
    idle(dev);
    ASSERT_EQ(backend.presented.size(), 4u);
    EXPECT_EQ(backend.presented[3].changed, (PixelRect{30 - hx, 40 - hy, 315 - hx, 55 - hy}));
    const Picture whole = composePicture(dev);
    for (size_t i = 0; i < whole.pixels.size(); ++i)
        if (i != 5) {
            ASSERT_TRUE(sameRgb(backend.presented[3].pixels[i], whole.pixels[i])) << i;
        }
}

// ---------------------------------------------------------------------------------------------

using DeviceConsole = DeviceFixture;

namespace {
// The colour expected in each pixel of a console cell.
void expectGlyph(const Framebuffer& fb, int column, int row, uint8_t c, uint8_t colour) {
    for (int r = 0; r < 8; ++r) {
        for (int k = 0; k < 8; ++k) {
            const uint8_t want = (kFont8x8[c][r] & (0x80 >> k)) ? colour : 0;
            const size_t at = static_cast<size_t>(row * 8 + r) * fb.width + column * 8 + k;
            ASSERT_EQ(fb.pixels[at], want) << "glyph " << int(c) << " cell " << column << "," << row
                                           << " pixel " << k << "," << r;
        }
    }
}
}  // namespace

TEST_F(DeviceConsole, TextGoesIntoTheScreenLineByLineInItsColours) {
    ::testing::internal::CaptureStderr();
    setConsoleColour(dev, 4);
    consoleWrite(dev, "ERROR #1 : ");
    setConsoleColour(dev, 3);
    consoleWrite(dev, "\x8F\n");
    setConsoleColour(dev, 7);
    consoleWrite(dev, "\xDB");
    const std::string copied = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(copied, "ERROR #1 : \xC3\x85\n\xE2\x96\x88");
    EXPECT_EQ(consoleText(dev), "ERROR #1 : \x8F\n\xDB");
    expectGlyph(fb, 0, 0, 'E', 4);
    expectGlyph(fb, 10, 0, ' ', 4);
    expectGlyph(fb, 11, 0, 143, 3);
    expectGlyph(fb, 0, 1, 219, 7);
    EXPECT_NE(kFont8x8[219][0], 0);  // the block is not blank, so the check above means something
    EXPECT_EQ(dev.console.row, 1);
    EXPECT_EQ(dev.console.column, 1);
}

TEST_F(DeviceConsole, LongLinesWrapAndTheBottomScrolls) {
    ::testing::internal::CaptureStderr();
    consoleWrite(dev, std::string(80, 'a') + "b");
    expectGlyph(fb, 0, 1, 'b', 7);
    consoleHome(dev);
    std::string lines;
    for (int i = 0; i < 60; ++i) lines += std::string(1, static_cast<char>('A' + i % 26)) + "\n";
    consoleWrite(dev, lines + "!");
    ::testing::internal::GetCapturedStderr();
    // 61 lines on a 60-line screen: the first went off the top, the last is on row 59.
    expectGlyph(fb, 0, 0, 'B', 7);
    expectGlyph(fb, 0, 58, static_cast<uint8_t>('A' + 59 % 26), 7);
    expectGlyph(fb, 0, 59, '!', 7);
    EXPECT_EQ(dev.console.row, 59);
}

TEST_F(DeviceConsole, MonoAndEgaScreens) {
    ::testing::internal::CaptureStderr();
    Framebuffer mono = makeFramebuffer(Adapter::Mono);
    std::fill(mono.pixels.begin(), mono.pixels.end(), 1);
    attachScreen(dev, &mono);
    setConsoleColour(dev, 4);
    consoleWrite(dev, "M");
    expectGlyph(mono, 0, 0, 'M', 1);

    // 350 rows hold 43 console lines; the 6 pixel rows below them are never touched.
    Framebuffer ega = makeFramebuffer(Adapter::Ega);
    std::fill(ega.pixels.begin() + 344 * 640, ega.pixels.end(), 5);
    attachScreen(dev, &ega);
    consoleHome(dev);
    consoleWrite(dev, std::string(50, '\n') + "z");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(dev.console.row, 42);
    expectGlyph(ega, 0, 42, 'z', 4);
    for (size_t i = 344 * 640; i < ega.pixels.size(); ++i) ASSERT_EQ(ega.pixels[i], 5);
}

// ---------------------------------------------------------------------------------------------

using DeviceTone = DeviceFixture;

TEST_F(DeviceTone, TonesAreLoggedSoundedAndWaitedFor) {
    const uint64_t start = nowMs(dev);
    playTone(dev, 1000, 100);
    EXPECT_GE(nowMs(dev) - start, 100u);
    playTone(dev, 440, 0);
    const std::vector<ToneRecord> expected{{1000, 100}, {440, 0}};
    EXPECT_EQ(backend.sounded, expected);
    EXPECT_EQ(takeTones(dev), expected);
    EXPECT_TRUE(takeTones(dev).empty());  // only since the previous call
}

TEST_F(DeviceTone, KeysTypedDuringATonesWaitAreKept) {
    backend.events.resize(30);
    backend.events[20] = [](Device& d) { feedKey(d, 'y'); };
    playTone(dev, 1000, 100);
    EXPECT_EQ(readKey(dev), 'y');
}

// ---------------------------------------------------------------------------------------------

TEST(DeviceMemory, OverrideSetsBothFigures) {
    Device dev;
    overrideFreeMemory(dev, 500000, 123456);
    EXPECT_EQ(freeMemoryAtStart(dev), 500000);
    EXPECT_EQ(freeMemoryNow(dev), 123456);
}

TEST(DeviceMemory, HoldingMemoryLowersTheFreeFigure) {
    Device dev;
    markFreeMemoryAtStart(dev);
    EXPECT_GT(freeMemoryAtStart(dev), 0);
    const int64_t before = freeMemoryNow(dev);
    constexpr size_t kBlock = 8 << 20;
    auto block = std::make_unique<char[]>(kBlock);
    block[kBlock - 1] = 1;
    // seen from outside, so that no optimiser leaves the allocation out (clang does)
    static char* volatile seen;
    seen = block.get();
    EXPECT_EQ(seen[kBlock - 1], 1);
    const int64_t holding = freeMemoryNow(dev);
    EXPECT_LE(holding, before - static_cast<int64_t>(kBlock) * 9 / 10);
    block.reset();
    EXPECT_GT(freeMemoryNow(dev), holding);
}

// ---------------------------------------------------------------------------------------------

TEST(DeviceCharset, PcCharactersAndUnicode) {
    struct Case {
        uint8_t code;
        const char* utf8;
    };
    for (const Case& c : {Case{143, "\xC3\x85"}, Case{248, "\xC2\xB0"}, Case{231, "\xCF\x84"},
                          Case{228, "\xCE\xA3"}, Case{240, "\xE2\x89\xA1"},
                          Case{219, "\xE2\x96\x88"}, Case{'a', "a"}}) {
        const std::string cp(1, static_cast<char>(c.code));
        EXPECT_EQ(utf8FromCp437(cp), c.utf8) << int(c.code);
        std::string back;
        size_t badAt = 0;
        ASSERT_TRUE(cp437FromUtf8(c.utf8, back, badAt));
        EXPECT_EQ(back, cp);
    }
    // Every code above 127 has its own character.
    for (int c = 128; c < 256; ++c)
        EXPECT_EQ(cp437FromUnicode(unicodeFromCp437(static_cast<uint8_t>(c))), c) << c;

    std::string out;
    size_t badAt = 0;
    EXPECT_FALSE(cp437FromUtf8("ab\xE2\x82\xAC", out, badAt));  // the euro sign has no code
    EXPECT_EQ(badAt, 3u);
    EXPECT_FALSE(cp437FromUtf8("a\xC3", out, badAt));  // cut in the middle of a character
    EXPECT_EQ(badAt, 2u);
}
