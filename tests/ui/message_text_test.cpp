// Screen messages: the code page for file names, names cut in the middle, the reason and the
// name laid out over short lines.
#include "ui/message_text.h"

#include <gtest/gtest.h>

TEST(MessageText, FileNamesInTheCodePage) {
    struct Case {
        std::string utf8, shown;
    };
    const Case cases[] = {
        {"abc.res", "abc.res"},
        {"caf\xC3\xA9.res", "caf\x82.res"},            // é
        {"\xC3\x91U\xC3\x9F.ins", "\xA5U\xE1.ins"},    // Ñ, ß
        {"\xC3\x87\xC3\xBC\xC3\xBF", "\x80\x81\x98"},  // Ç ü ÿ: first and last letters
        {"\xC5\x82\xC3\xB3"
         "d\xC5\xBA.res",
         "?\xA2"
         "d?.res"},                     // ł and ź are not in it
        {"\xE6\xB0\xB4.res", "?.res"},  // a CJK character is one "?"
        {"\xF0\x9F\x98\x80x", "?x"},    // so is a four-byte one
        {"bad\xE9.res", "bad?.res"},    // Latin-1 byte, not UTF-8
        {"\xC0\xAF", "??"},             // overlong "/" is two bad bytes
        {"\xE2\x82", "??"},             // cut sequence
        {"tab\there", "tab?here"},
    };
    for (const Case& c : cases) EXPECT_EQ(toCodePage(c.utf8), c.shown) << c.utf8;
}

TEST(MessageText, LongTextIsCutInTheMiddle) {
    EXPECT_EQ(shortenMiddle("/home/user/x.ins", 10), "/ho~/x.ins");
    EXPECT_EQ(shortenMiddle("/home/user/x.ins", 16), "/home/user/x.ins");
    EXPECT_EQ(shortenMiddle("/home/user/x.ins", 15), "/hom~user/x.ins");
    EXPECT_EQ(shortenMiddle("abcdefgh", 1), "~");
    EXPECT_EQ(shortenMiddle("abcdefgh", 0), "");
    for (size_t width = 1; width < 16; ++width) {
        std::string cut = shortenMiddle("/home/user/x.ins", width);
        EXPECT_EQ(cut.size(), width);
        EXPECT_EQ(cut.back() == 's', width > 1);  // the end always shows
    }
}

TEST(MessageText, ReasonFirstOverAsManyLinesAsItNeeds) {
    const std::string path = "/home/user/data/2026/x.ins";
    const std::string message = "Permission denied: " + path;
    struct Case {
        size_t width, lines;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {20, 3, {"Permission denied:", "/home/user/data/2026", "/x.ins"}},
        {20, 2, {"Permission denied:", "/home/~ta/2026/x.ins"}},
        {46, 1, {message}},
        {30, 1, {"Permission denied: /ho~6/x.ins"}},
        {20, 1, {"Permission denied: ~"}},  // no room for the name: the reason still shows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.lines));
        EXPECT_EQ(messageLines(message, path, c.width, c.lines), c.expected);
    }
    // text after the name stays whole; the name gives way
    const std::vector<std::string> written =
        messageLines("Written: " + path + ", backup x.ins.bak", path, 20, 3);
    EXPECT_EQ(written,
              (std::vector<std::string>{"Written:", "/home/~a/2026/x.ins,", "backup x.ins.bak"}));
    EXPECT_EQ(messageLines("Duplicate label C1 in RESI 2", "", 20, 4),
              (std::vector<std::string>{"Duplicate label C1", "in RESI 2"}));
    EXPECT_EQ(withCodePagePath("No such file: /d/caf\xC3\xA9.res", "/d/caf\xC3\xA9.res"),
              "No such file: /d/caf\x82.res");
}
