// Element files laid over the element table.
#include "files/element_file.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr const char* kHeader = "header one\nheader two\n";

ElementTable builtIn() {
    ElementTable table;
    buildElementTable(table);
    return table;
}

bool sameRow(const ElementInfo& a, const ElementInfo& b) {
    return a.symbol == b.symbol && a.atomicNumber == b.atomicNumber && a.radius == b.radius &&
           a.colour == b.colour && a.name == b.name;
}

// Rows of `table` that differ from the built-in table, as "row:symbol/radius/colour/name".
std::string changes(const ElementTable& table) {
    ElementTable original = builtIn();
    std::string out;
    for (int row = 0; row < kElementRows; ++row)
        if (!sameRow(table[row], original[row]))
            out += (out.empty() ? "" : " ") + std::to_string(row) + ":" + table[row].symbol + "/" +
                   std::to_string(table[row].radius) + "/" + std::to_string(table[row].colour) +
                   "/" + table[row].name;
    return out;
}

std::string readOverBuiltIn(const std::string& rows) {
    ElementTable table = builtIn();
    readElementText(table, kHeader + rows);
    return changes(table);
}

}  // namespace

TEST(ElementFile, RowLines) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"C   6 150 12       Kohlenstoff\n", "6:C /150/12/Kohlenstoff"},
        // the name is characters 8-19 of the text after the colour, trailing blanks kept
        {"C   6  77  2       Carbon atoms here\n", "6:C /77/2/Carbon atoms"},
        {"C   6  77  2  Carbon      \n", "6:C /77/2/n      "},
        {"C   6  77  2      \n", "6:C /77/2/"},
        {"C   6  77  2\n", "6:C /77/2/"},
        {"C   6  80  2       First\nC   6  90  2       Second\n", "6:C /90/2/Second"},
        {"cl 17  99  5       Chlorine\n", "17:cl/99/5/Chlorine"},  // stored as written
        {"C   6  70  2\tX     Carbon\n", "6:C /70/2/Carbon"},      // a tab is a blank
        {"C   6 256  2       Carbon\n", ""},  // a number needs more than one byte
        {"C   6  77  x       Carbon\n", ""},  // unreadable
        {"C   6  77\n", ""},                  // a number missing
        {"C   6  77  2x      Carbon\n", ""},
        {"C   6 -77  2       Carbon\n", ""},
        {"XX106  10  1       Beyond\n", ""},  // no such row
        {"Q 105   0 15       Unbekannt\r\nC   6  70  2       C\r\n",
         "6:C /70/2/C 105:Q /0/15/Unbekannt"},
        {"C   6  70  2       C\x1a"
         "N   7  70  2       N\n",
         "6:C /70/2/C"},
        {"C", ""},
    };
    for (const auto& [rows, expected] : cases) {
        SCOPED_TRACE(rows);
        EXPECT_EQ(readOverBuiltIn(rows), expected);
    }
}

TEST(ElementFile, HeaderLinesAreNeverRows) {
    ElementTable table = builtIn();
    readElementText(table, "C   6 150 12       Kohlenstoff\r\nN   7 150 12       Stickstoff");
    EXPECT_EQ(changes(table), "");
}

TEST(ElementFile, FixtureOverAnEmptyTable) {
    ElementTable table;
    clearElementTable(table);
    std::string error;
    ASSERT_TRUE(
        readElementFile(table, std::string(RESVIEW_TEST_DATA) + "/reader/small.elt", error));
    EXPECT_EQ(table[6].symbol, "C ");
    EXPECT_EQ(table[6].atomicNumber, 6);
    EXPECT_EQ(table[6].radius, 70);
    EXPECT_EQ(table[6].colour, 10);
    EXPECT_EQ(table[17].symbol, "CL");
    EXPECT_EQ(table[17].radius, 150);
    EXPECT_EQ(table[17].name, "Chlorine, a ");
    EXPECT_EQ(table[29].symbol, "cu");
    EXPECT_EQ(table[16].name, "");
    EXPECT_EQ(table[7].symbol, "");  // its radius was refused
    EXPECT_EQ(findElement(table, "C "), 6);
    EXPECT_FLOAT_EQ(elementRadius(table, "CL"), 1.5f);
    EXPECT_FLOAT_EQ(elementRadius(table, "N "), 1.0f);  // no row carries it
    EXPECT_EQ(elementColour(table, "CU"), 8);
}

TEST(ElementFile, FileThatCannotBeReadLeavesTheTable) {
    ElementTable table = builtIn();
    std::string error;
    std::string missing = (std::filesystem::temp_directory_path() / "no_such_file.elt").string();
    EXPECT_FALSE(readElementFile(table, missing, error));
    EXPECT_EQ(error, "No such file or directory: " + missing);
    std::string dir = std::filesystem::temp_directory_path().string();
    EXPECT_FALSE(readElementFile(table, dir, error));
    EXPECT_EQ(error, "not a regular file: " + dir);
    EXPECT_EQ(changes(table), "");
}

TEST(ElementFile, TheClassicRadiiComeBackFromTheBundledFile) {
    // examples/classic_radii.elt holds the table as it was before metals took Cordero et
    // al.'s radii: read over the table, every row is the old one again
    ElementTable table;
    buildElementTable(table);
    EXPECT_FLOAT_EQ(elementRadius(table, "MN"), 1.39f);
    std::string error;
    ASSERT_TRUE(
        readElementFile(table, std::string(RESVIEW_EXAMPLES) + "/classic_radii.elt", error))
        << error;
    for (const auto& [symbol, radius] : {std::pair{"MN", 1.18f}, std::pair{"FE", 1.16f},
                                         std::pair{"C ", 0.77f}, std::pair{"LA", 1.69f}})
        EXPECT_FLOAT_EQ(elementRadius(table, symbol), radius) << symbol;
    EXPECT_EQ(table[25].name, "Manganese");
}

