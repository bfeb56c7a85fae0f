// Text entry fields: what the field accepts, refuses and signals, the numeric fields' bounds,
// the cells on the screen, the blinking cursor and how a field ends.
#include "ui/text_entry.h"

#include <gtest/gtest.h>

#include <map>

#include "ui_test_support.h"

namespace {

// The field used throughout: world (800, 500) is screen column 511, row 240 on VGA; the
// resting layout centres the 8-pixel cells on that row, so they cover rows 237..244.
constexpr int kX = 800, kY = 500;
constexpr int kColumn = 511, kRow = 240, kTop = 237, kBottom = 244;

using Tones = std::vector<ToneRecord>;
const Tones kBadNumber{{600, 20}, {300, 10}};
const Tones kRefused{{500, 10}};

Tones repeated(const Tones& tones, int times) {
    Tones out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), tones.begin(), tones.end());
    return out;
}

int lastCell(int maxLen) {
    return kColumn + 8 * (maxLen + 1) - 1;
}

}  // namespace

TEST(TextEntryReal, BoundsOfTheRotationStep) {
    struct Case {
        const char* typed;
        bool accepted;
        double value;
    };
    const Case cases[] = {
        {"0.2", true, 0.2}, {"90", true, 90.0},  {"45.5", true, 45.5}, {"0.1", false, 0},
        {"90.5", false, 0}, {"1.2.3", false, 0}, {"-", false, 0},      {".", false, 0},
        {"-5", false, 0},   {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string script = std::string(*c.typed ? "type " : "") + c.typed + "\n";
        script += "key Enter\ntype 45\nkey Enter\n";
        TestUi t(Adapter::Vga, script);
        const double value = editReal(t.ui, kX, kY, 6, 0.2, 90);
        EXPECT_EQ(value, c.accepted ? c.value : 45.0);
        EXPECT_EQ(t.tones(), c.accepted ? Tones{} : kBadNumber);
    }
}

TEST(TextEntryInteger, OneToSevenInAOneCharacterField) {
    for (char typed : std::string("0123456789-")) {
        SCOPED_TRACE(typed);
        TestUi t(Adapter::Vga, std::string("key ") + typed + "\nkey Enter\nkey 4\nkey Enter\n");
        const int32_t value = editInteger(t.ui, kX, kY, 1, 1, 7);
        const bool accepted = typed >= '1' && typed <= '7';
        EXPECT_EQ(value, accepted ? typed - '0' : 4);
        EXPECT_EQ(t.tones(), accepted ? Tones{} : kBadNumber);
    }
    // A second digit does not fit and is ignored without a sound.
    TestUi t(Adapter::Vga, "type 23\nkey Enter\n");
    EXPECT_EQ(editInteger(t.ui, kX, kY, 1, 1, 7), 2);
    EXPECT_EQ(t.tones(), Tones{});
}

TEST(TextEntryInteger, BothBoundsZeroTakeAnyValueThatFits) {
    struct Case {
        const char* typed;
        bool accepted;
        int32_t value;
    };
    for (const Case& c : {Case{"-123456", true, -123456}, Case{"2147483647", true, 2147483647},
                          Case{"-2147483648", true, INT32_MIN}, Case{"0", true, 0},
                          Case{"2147483648", false, 0}, Case{"1-2", false, 0}}) {
        SCOPED_TRACE(c.typed);
        TestUi t(Adapter::Vga, std::string("type ") + c.typed + "\nkey Enter\ntype 7\nkey Enter\n");
        EXPECT_EQ(editInteger(t.ui, kX, kY, 11, 0, 0), c.accepted ? c.value : 7);
        EXPECT_EQ(t.tones(), c.accepted ? Tones{} : kBadNumber);
    }
    TestUi t(Adapter::Vga, "type -.5\nkey Enter\n");
    EXPECT_EQ(editReal(t.ui, kX, kY, 6, 0, 0), -0.5);
}

TEST(TextEntryText, KeysOfTheField) {
    struct Case {
        const char* name;
        const char* script;
        int maxLen;
        CharacterSet allowed;
        std::string text;
        Tones tones;
    };
    const Case cases[] = {
        {"Enter at once", "key Enter\n", 10, anyCharacterSet(), "", {}},
        {"fifth digit ignored, Backspace removes the fourth",
         "type 12345\nkey Backspace\nkey Enter\n",
         4,
         integerSet(),
         "123",
         {}},
        {"Backspace empties a one-character field",
         "type 7\nkey Backspace\nkey Enter\n",
         1,
         integerSet(),
         "",
         {}},
        {"Backspace in an empty field",
         "key Backspace\ntype ab\nkey Enter\n",
         10,
         anyCharacterSet(),
         "ab",
         {}},
        {"refused keys beep", "type 1a 2\nkey Esc\nkey Enter\n", 10, numberTextSet(), "1 2",
         repeated(kRefused, 2)},
        {"extended keys in free text",
         "key Up\nkey F1\nkey Enter\n",
         10,
         anyCharacterSet(),
         "\xC8\xBB",
         {}},
        {"extended key refused by a number set", "key Up\ntype 1\nkey Enter\n", 10, realSet(), "1",
         kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestUi t(Adapter::Vga, c.script);
        EXPECT_EQ(editText(t.ui, kX, kY, c.maxLen, c.allowed), c.text);
        EXPECT_EQ(t.tones(), c.tones);
    }
}

// ---------------------------------------------------------------------------------------------

TEST(TextEntryScreen, CellsShowTheTextAndNothingElse) {
    TestUi t(Adapter::Vga, "type abc\nkey Backspace\nkey Enter\n");
    gfxSetColour(t.ui.gfx, 5);
    gfxBar(t.ui.gfx, 0, 0, 639, 479);
    // The caller's viewport is the structure area; the field still lands on the panel.
    setViewport(t.ui, 0, 0, 750, 1000);
    setPenColour(t.ui, 3);
    const GraphicsState before = saveGraphicsState(t.ui);
    EXPECT_EQ(editText(t.ui, kX, kY, 4, anyCharacterSet()), "ab");
    EXPECT_EQ(saveGraphicsState(t.ui), before);

    const Framebuffer want = referenceText(Adapter::Vga, kColumn, kRow, HorizontalJustify::Left,
                                           VerticalJustify::Centre, 3, "ab");
    EXPECT_EQ(t.differences(want, kColumn, kTop, lastCell(4), kBottom), 0);
    const int cells = (lastCell(4) - kColumn + 1) * (kBottom - kTop + 1);
    EXPECT_EQ(t.count(0, 0, 639, 479, 5), 640 * 480 - cells);
}

TEST(TextEntryScreen, ARejectedNumberIsErased) {
    TestUi t(Adapter::Vga, "type 0.1\nkey Enter\ntype 45\nkey Enter\n");
    setPenColour(t.ui, 2);
    EXPECT_EQ(editReal(t.ui, kX, kY, 4, 0.2, 90), 45.0);
    const Framebuffer want = referenceText(Adapter::Vga, kColumn, kRow, HorizontalJustify::Left,
                                           VerticalJustify::Centre, 2, "45");
    EXPECT_EQ(t.differences(want, kColumn - 8, kTop - 8, lastCell(4) + 8, kBottom + 8), 0);
}

TEST(TextEntryScreen, CursorBlinksShownThenHidden) {
    // The cycle: hidden for the first 250 ms, then shown 150 ms and hidden 100 ms in turn.
    TestUi t(Adapter::Vga,
             "wait 200\nstate a\nwait 100\nstate b\nwait 120\nstate c\nwait 130\nstate d\n"
             "key Enter\n");
    setPenColour(t.ui, 7);
    std::map<std::string, int> cursor;
    t.backend.stateHook = [&](const std::string& name) {
        cursor[name] = t.lit(kColumn, kTop, kColumn + 7, kBottom);
    };
    EXPECT_EQ(editText(t.ui, kX, kY, 4, anyCharacterSet()), "");
    EXPECT_EQ(cursor["a"], 0);
    EXPECT_GT(cursor["b"], 0);
    EXPECT_EQ(cursor["c"], 0);
    EXPECT_GT(cursor["d"], 0);
    EXPECT_EQ(t.lit(kColumn, kTop, lastCell(4), kBottom), 0);  // erased at the end
}

// ---------------------------------------------------------------------------------------------

TEST(TextEntryEnd, LeftClickEndsTheFieldOnlyAfterRelease) {
    TestUi t(Adapter::Vga,
             "type ab\nwait 10\ndown left\nwait 300\nstate release\nup left\n"
             "wait 20\n");
    uint64_t releasedAt = 0;
    t.backend.stateHook = [&](const std::string&) { releasedAt = t.backend.clock; };
    EXPECT_EQ(editText(t.ui, kX, kY, 10, anyCharacterSet()), "ab");
    EXPECT_GT(releasedAt, 300u);
    EXPECT_GE(t.backend.clock, releasedAt);
    EXPECT_FALSE(quitRequested(*t.ui.dev));

    // A click ends a numeric field as Enter does.
    t.play("type 5\nclick\nwait 20\n");
    EXPECT_EQ(editInteger(t.ui, kX, kY, 2, 1, 7), 5);
}

TEST(TextEntryEnd, QuitEndsTheFieldWithWhatWasTyped) {
    TestUi t(Adapter::Vga, "type 12\n");
    EXPECT_EQ(editText(t.ui, kX, kY, 10, anyCharacterSet()), "12");
    t.play("type 1\n");
    EXPECT_EQ(editInteger(t.ui, kX, kY, 2, 3, 9), 3);  // out of range: the minimum
    t.play("type 5\n");
    EXPECT_EQ(editInteger(t.ui, kX, kY, 2, 3, 9), 5);
    t.play("type -\n");
    EXPECT_EQ(editInteger(t.ui, kX, kY, 2, 0, 0), 0);
    t.play("");
    EXPECT_EQ(editReal(t.ui, kX, kY, 4, 0.5, 2), 0.5);
}
