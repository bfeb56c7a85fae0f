// The built-in element rows and the lookups by symbol.
#include <gtest/gtest.h>

#include "model/element_table.h"

TEST(ElementTable, BuiltInRowsAndLookups) {
    ElementTable table;
    buildElementTable(table);
    struct Case {
        const char* symbol;
        float radius;
        int colour;
        int row;
    };
    for (Case c : {Case{"CL", 0.99f, 5, 17}, Case{"C ", 0.77f, 2, 6}, Case{"Q ", 0.80f, 7, 0},
                   Case{"CC", 0.0f, 14, 104}, Case{"??", 0.0f, 15, 105}, Case{"H ", 0.5f, 3, 1},
                   Case{"LR", 1.6f, 6, 103}}) {
        EXPECT_FLOAT_EQ(elementRadius(table, c.symbol), c.radius) << c.symbol;
        EXPECT_EQ(elementColour(table, c.symbol), c.colour) << c.symbol;
        EXPECT_EQ(findElement(table, c.symbol), c.row) << c.symbol;
        EXPECT_EQ(table[c.row].atomicNumber, c.row);
    }
    EXPECT_EQ(table[15].name, "Phosphorous");
    EXPECT_EQ(table[77].name, "Irridium");
    // symbols compare exactly: no trailing blank, lower case and unknown names do not match
    EXPECT_EQ(findElement(table, "C"), kUnknownRow);
    EXPECT_EQ(findElement(table, "cl"), kUnknownRow);
    EXPECT_EQ(findElement(table, "X "), kUnknownRow);
    EXPECT_FLOAT_EQ(elementRadius(table, "X "), 1.0f);
    EXPECT_EQ(elementColour(table, "X "), 8);
    // deuterium without a row of its own is drawn and bonded as hydrogen
    EXPECT_EQ(findElement(table, "D "), 1);
    EXPECT_FLOAT_EQ(elementRadius(table, "D "), elementRadius(table, "H "));
    EXPECT_EQ(elementColour(table, "D "), elementColour(table, "H "));
}

TEST(ElementTable, LastMatchingRowWinsAndEmptyTableFallsBack) {
    ElementTable table;
    clearElementTable(table);
    EXPECT_FLOAT_EQ(elementRadius(table, "C "), 1.0f);
    EXPECT_EQ(elementColour(table, "C "), 8);
    EXPECT_EQ(findElement(table, "C "), kUnknownRow);
    table[6] = {"C ", 6, 77, 2, "Carbon"};
    table[40] = {"C ", 40, 150, 12, "Other"};
    EXPECT_EQ(findElement(table, "C "), 40);
    EXPECT_FLOAT_EQ(elementRadius(table, "C "), 1.5f);
    EXPECT_EQ(elementColour(table, "C "), 12);
}
