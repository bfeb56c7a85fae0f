// The element-file writer: what it writes reads back as the same table.
#include "files/element_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "edit/program_state.h"
#include "files/element_file.h"
#include "model/element_table.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void expectSameTable(const ElementTable& a, const ElementTable& b) {
    for (int row = 0; row < kElementRows; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(a[row].symbol, b[row].symbol);
        EXPECT_EQ(a[row].atomicNumber, b[row].atomicNumber);
        EXPECT_EQ(a[row].radius, b[row].radius);
        EXPECT_EQ(a[row].colour, b[row].colour);
        EXPECT_EQ(a[row].name, b[row].name);
    }
}

// Written, then read over an empty table as the start-up reads DEFAULT.ELT.
ElementTable readBack(const ElementTable& table) {
    ElementTable again;
    clearElementTable(again);
    readElementText(again, elementText(table));
    return again;
}

}  // namespace

TEST(ElementWriter, TablesReadBackUnchanged) {
    {
        SCOPED_TRACE("built-in table");
        ElementTable table;
        buildElementTable(table);
        expectSameTable(readBack(table), table);
    }
    {
        SCOPED_TRACE("edited rows: names with blanks and of full length, a large radius");
        ElementTable table;
        buildElementTable(table);
        table[6].radius = 255;
        table[6].colour = 15;
        table[7].name = "Nitrogen  ";
        table[8].name = "Oxygen atom2";
        table[8].symbol = "OX";
        table[17].name = "";
        expectSameTable(readBack(table), table);
    }
    {
        SCOPED_TRACE("a file of our own, with rows the reader refuses");
        ElementTable table;
        clearElementTable(table);
        readElementText(table, slurp(fs::path(RESVIEW_TEST_DATA) / "reader/small.elt"));
        ASSERT_EQ(table[17].symbol, "CL");
        expectSameTable(readBack(table), table);
    }
}

TEST(ElementWriter, TwoHeaderLinesThenOneLinePerRowInUse) {
    ElementTable table;
    clearElementTable(table);
    table[6] = {"C ", 6, 77, 2, "Carbon"};
    table[17] = {"CL", 17, 99, 5, "Chlorine"};
    const std::string text = elementText(table);
    size_t second = text.find("\r\n") + 2;
    size_t rows = text.find("\r\n", second) + 2;
    EXPECT_EQ(text.substr(rows),
              "C    6  77   2       Carbon\r\nCL  17  99   5       Chlorine\r\n");
}

TEST(ElementWriter, WritesElementsEltInTheStartDirectory) {
    fs::path dir =
        fs::temp_directory_path() / ("resview_element_writer_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ProgramState ps;
    buildElementTable(ps.elements);
    ps.startDirectory = dir.string();
    std::string message;
    EXPECT_EQ(writeElementFile(ps, ps.startDirectory, message), "ELEMENTS.ELT");
    EXPECT_EQ(message, "Written: ELEMENTS.ELT");
    ElementTable again;
    clearElementTable(again);
    std::string error;
    ASSERT_TRUE(readElementFile(again, (dir / "ELEMENTS.ELT").string(), error)) << error;
    expectSameTable(again, ps.elements);
    fs::remove_all(dir);
}
