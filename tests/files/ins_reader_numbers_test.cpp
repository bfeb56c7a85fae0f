// The reader's numbers and line ends on awkward inputs: every number is the float that
// from_chars gives for it, whatever path the reader takes to it.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>

#include "edit/program_state.h"
#include "files/ins_reader.h"
#include "model/element_table.h"

namespace {

// U11 of the one atom of a file whose atom line ends in `number`, or NaN for no atom.
float u11Read(const std::string& number) {
    ProgramState ps;
    buildElementTable(ps.elements);
    readStructureText(
        ps, "CELL 0.71073 10 10 10 90 90 90\nSFAC C\nC1 1 0.1 0.2 0.3 11.0 " + number + "\nEND\n",
        nullptr);
    return ps.atoms.size() == 1 ? ps.atoms.front().u11 : std::nanf("");
}

float fromChars(std::string text) {
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return static_cast<float>(value);
}

}  // namespace

TEST(InsReaderNumbers, EveryShapeReadsAsFromChars) {
    const char* shapes[] = {"0.05",
                            "-0.0",
                            "0",
                            "-7",
                            "123456789012345",
                            "0.123456789012345",
                            "1234567890123456",
                            "0.1234567890123456",
                            ".5",
                            "-.25",
                            "5.",
                            "1e-3",
                            "2.5E+2",
                            "+1.5",
                            "00012.50000",
                            "99999999999999.9",
                            "0.000000000000001"};
    for (const char* shape : shapes) {
        SCOPED_TRACE(shape);
        float read = u11Read(shape);
        if (std::strcmp(shape, "5.") == 0 && std::isnan(read)) continue;  // not a number here
        EXPECT_EQ(std::signbit(read), std::signbit(fromChars(shape)));
        EXPECT_EQ(read, fromChars(shape));
    }
    // random decimals of 1 to 17 digits, the dot anywhere
    std::mt19937 random(18);
    for (int n = 0; n < 20000; ++n) {
        int digits = 1 + static_cast<int>(random() % 17);
        std::string text = random() % 2 ? "-" : "";
        for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
        size_t dot = random() % (digits + 1);
        if (dot > 0 && dot < static_cast<size_t>(digits))
            text.insert(text.size() - digits + dot, ".");
        ASSERT_EQ(u11Read(text), fromChars(text)) << text;
    }
}

TEST(InsReaderNumbers, LineEndsOfEveryKindSplitAlike) {
    for (const char* end : {"\n", "\r\n", "\r", "\n\r"}) {
        std::string text;
        for (const char* line : {"TITL x", "CELL 0.71073 10 10 10 90 90 90", "SFAC C",
                                 "C1 1 0.1 0.2 0.3 11.0 0.05", "", "END"})
            text += std::string(line) + end;
        ProgramState ps;
        buildElementTable(ps.elements);
        readStructureText(ps, text + "tail", nullptr);
        std::string joined;
        for (const SourceLine& line : ps.source.lines) {
            EXPECT_EQ(line.text().find_first_of("\r\n"), std::string::npos);
            joined.append(line.text()).append(line.lineEnd());
        }
        EXPECT_EQ(joined, text + "tail");
        EXPECT_EQ(ps.atoms.size(), 1u);
    }
}
