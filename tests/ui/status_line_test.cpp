// The message lines of the menu panel and the free-memory bar, pixel by pixel.
#include "ui/status_line.h"

#include <gtest/gtest.h>

#include "../ui/ui_test_support.h"

namespace {

// Line 1..10 bottom rows on VGA: world y 270, 240, ... 0. Text starts at world x 751.
constexpr int kLineBottomRow[11] = {0, 350, 364, 378, 393, 407, 422, 436, 450, 465, 479};
constexpr int kTextColumn = 480;

// What a line should show: the text, bottom-justified at the line's row.
Framebuffer lineReference(Adapter adapter, int column, int row, int colour, std::string_view text) {
    return referenceText(adapter, column, row, HorizontalJustify::Left, VerticalJustify::Bottom,
                         colour, text);
}

}  // namespace

TEST(StatusLineMessage, EveryLineAtItsHeight) {
    for (int line = 0; line <= 11; ++line) {
        SCOPED_TRACE(line);
        TestUi t;
        showMessage(t.ui, line, 3, "Select atom # 1");
        const int shown = line >= 1 && line <= 10 ? line : 6;
        const int row = kLineBottomRow[shown];
        EXPECT_EQ(worldToRow(t.ui, 300 - 30 * shown), row);
        const Framebuffer want =
            lineReference(Adapter::Vga, kTextColumn, row, 3, "Select atom # 1");
        EXPECT_EQ(t.differences(want, 0, 0, 639, 479), 0);
        EXPECT_EQ(t.ui.status[static_cast<size_t>(shown)].text, "Select atom # 1");
        EXPECT_EQ(t.ui.status[static_cast<size_t>(shown)].colour, 3);
        // The resting layout again afterwards.
        EXPECT_EQ(t.ui.gfx.text.vertical, VerticalJustify::Centre);
        EXPECT_EQ(t.ui.gfx.text.horizontal, HorizontalJustify::Left);
    }
}

TEST(StatusLineMessage, CutToTwentyCharacters) {
    // The mono screen is wide enough to show a 21st character if one were drawn.
    TestUi t(Adapter::Mono);
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25
    showMessage(t.ui, 4, 7, text);
    EXPECT_EQ(t.ui.status[4].text, text.substr(0, 20));
    const int column = worldToColumn(t.ui, 751), row = worldToRow(t.ui, 180);
    const Framebuffer want = lineReference(Adapter::Mono, column, row, 1, text.substr(0, 20));
    EXPECT_EQ(t.differences(want, 0, 0, 719, 347), 0);
    EXPECT_EQ(t.lit(column + 160, row - 7, 719, row), 0);
}

TEST(StatusLineMessage, ShorterTextLeavesNoTrace) {
    TestUi t;
    showMessage(t.ui, 2, 14,
                "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB"
                "\xDB\xDB\xDB\xDB\xDB");
    showMessage(t.ui, 3, 2, "keep me");
    showMessage(t.ui, 2, 3, "ab");
    Framebuffer want = lineReference(Adapter::Vga, kTextColumn, kLineBottomRow[2], 3, "ab");
    const Framebuffer other =
        lineReference(Adapter::Vga, kTextColumn, kLineBottomRow[3], 2, "keep me");
    for (size_t i = 0; i < want.pixels.size(); ++i)
        if (other.pixels[i]) want.pixels[i] = other.pixels[i];
    EXPECT_EQ(t.differences(want, 0, 0, 639, 479), 0);

    showMessage(t.ui, 2, 5, " ");  // how callers clear a line
    EXPECT_EQ(t.lit(0, kLineBottomRow[2] - 7, 639, kLineBottomRow[2]), 0);
    EXPECT_EQ(t.ui.status[2].text, " ");
}

// ---------------------------------------------------------------------------------------------

namespace {

// Bar rows on VGA: y 10 is row 474, the ticks run from y 15 (row 472) to y 6 (row 476).
constexpr int kBarRow = 474, kTickTop = 472, kTickBottom = 476;
constexpr int kBarLeft = 482, kBarRight = 638;  // world 755 and 999

int markerColumn(TestUi& t) {
    int found = -1;
    for (int x = 0; x < 640; ++x) {
        if (t.count(x, kTickTop, x, kTickBottom, 14) == 0) continue;
        EXPECT_EQ(found, -1) << "a second marker at " << x;
        EXPECT_EQ(t.count(x, kTickTop, x, kTickBottom, 14), kTickBottom - kTickTop + 1);
        found = x;
    }
    return found;
}

}  // namespace

TEST(StatusLineFreeMemory, MarkerAtTheShareStillFree) {
    struct Case {
        int64_t atStart, now;
        int markerWorld;
        const char* text;
    };
    for (const Case& c :
         {Case{1'000'000, 1'000'000, 999, "1000.0 kB free:"},
          Case{1'000'000, 500'000, 877, "500.0 kB free:"},
          Case{400'000, 123'456, 830, "123.5 kB free:"}, Case{1'000'000, 0, 755, "0.0 kB free:"}}) {
        SCOPED_TRACE(c.text);
        TestUi t;
        overrideFreeMemory(*t.ui.dev, c.atStart, c.now);
        showFreeMemory(t.ui);
        EXPECT_EQ(markerColumn(t), worldToColumn(t.ui, c.markerWorld));
        EXPECT_EQ(t.ui.status[9].text, c.text);
        EXPECT_EQ(t.ui.status[9].colour, 7);
        // The green bar and its end ticks, under the marker where they meet it.
        EXPECT_EQ(t.count(kBarLeft, kBarRow, kBarRight, kBarRow, 2) +
                      t.count(kBarLeft, kBarRow, kBarRight, kBarRow, 14),
                  kBarRight - kBarLeft + 1);
        for (int x : {kBarLeft, kBarRight})
            EXPECT_EQ(
                t.count(x, kTickTop, x, kTickBottom, 2) + t.count(x, kTickTop, x, kTickBottom, 14),
                kTickBottom - kTickTop + 1);
        const Framebuffer want =
            lineReference(Adapter::Vga, kTextColumn, kLineBottomRow[9], 7, c.text);
        EXPECT_EQ(t.differences(want, 0, 0, 639, kLineBottomRow[9]), 0);
    }
}

TEST(StatusLineFreeMemory, BlanksTheBottomLineFirst) {
    TestUi t;
    showMessage(t.ui, 10, 4, "old text on line 10!");
    overrideFreeMemory(*t.ui.dev, 1000, 1000);
    showFreeMemory(t.ui);
    EXPECT_EQ(t.count(0, 472, 639, 479, 4), 0);
    const int lit = t.lit(0, 472, 639, 479);
    EXPECT_EQ(lit, t.count(0, 472, 639, 479, 2) + t.count(0, 472, 639, 479, 14));
    EXPECT_EQ(t.ui.gfx.text.vertical, VerticalJustify::Centre);
}
