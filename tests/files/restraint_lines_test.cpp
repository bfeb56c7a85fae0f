// The restraint instructions of a file found in its own lines (continuations, comments,
// residue suffixes and classes), and on the real files, when present, every restraint line
// of their text listed.
#include "files/restraint_lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../edit/restraints_fixture.h"
#include "base/text_format.h"
#include "text_lines.h"

namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

TEST(RestraintLines, OneInstructionReadFromItsText) {
    struct Case {
        const char* text;
        const char* kind;
        const char* suffix;
        Words values, atoms;
    } cases[] = {
        {"DFIX 1.54 0.01 C1 C2", "DFIX", "", {"1.54", "0.01"}, {"C1", "C2"}},
        {"sadi_CCF3 0.02 C5 F1 =\n  C5 F2 ! comment",
         "SADI",
         "CCF3",
         {"0.02"},
         {"C5", "F1", "C5", "F2"}},
        {"RIGU", "RIGU", "", {}, {}},
        {"SIMU 0.01 0.02 1.7 C1 > C4", "SIMU", "", {"0.01", "0.02", "1.7"}, {"C1", ">", "C4"}},
        {"DFIX 21.5 C1 C2_$1", "DFIX", "", {"21.5"}, {"C1", "C2_$1"}},
        {"EADP C3 C4=", "EADP", "", {}, {"C3", "C4"}},
        {"DFIXED 1 C1", "", "", {}, {}},
        {"AFIX 43", "", "", {}, {}},
    };
    for (const Case& c : cases) {
        const RestraintLine r = parseRestraint(c.text);
        EXPECT_EQ(r.kind, c.kind) << c.text;
        EXPECT_EQ(r.suffix, c.suffix) << c.text;
        EXPECT_EQ(r.values, c.values) << c.text;
        EXPECT_EQ(r.atoms, c.atoms) << c.text;
    }
}

TEST(RestraintLines, TheFilesRestraintsWithTheirLines) {
    ProgramState ps;
    loadRestraintsFixture(ps);
    struct Want {
        size_t line, count;
        const char* text;
    } want[] = {
        {10, 1, "DFIX 1.54 C1 C2"},
        {11, 2, "SADI_CCF 0.02 C5 F1 C5 F2 C5 F3"},
        {13, 1, "RIGU"},
        {14, 1, "SIMU 0.01 0.02 C1 > C4"},
        {15, 1, "EADP C3 C4"},
    };
    const std::vector<RestraintLine> found = fileRestraints(ps.source);
    ASSERT_EQ(found.size(), std::size(want));
    for (size_t n = 0; n < found.size(); ++n) {
        EXPECT_EQ(found[n].line, want[n].line);
        EXPECT_EQ(found[n].lineCount, want[n].count);
        EXPECT_EQ(found[n].text, want[n].text);
    }
    // a removed one is passed over, its continuation with it
    const std::vector<RestraintLine> rest = fileRestraints(ps.source, {11});
    ASSERT_EQ(rest.size(), 4u);
    EXPECT_EQ(rest[1].kind, "RIGU");
}

TEST(RestraintLines, LongInstructionsGoOnAfterAnEqualsSign) {
    Words names;
    for (int n = 1; n <= 20; ++n) names.push_back("C" + std::to_string(n));
    const std::vector<std::string> lines = instructionLines("FLAT 0.1", names);
    ASSERT_EQ(lines.size(), 2u);
    // 77 columns before the " ="
    EXPECT_EQ(lines[0],
              "FLAT 0.1 C1 C2 C3 C4 C5 C6 C7 C8 C9 C10 C11 C12 C13 C14 C15 C16 C17 C18 C19 =");
    EXPECT_EQ(lines[1], "    C20");
    EXPECT_EQ(instructionLines("RIGU", {}), Words{"RIGU"});
}

// Each restraint line of a real file's text (up to END, not a continuation) is listed once,
// with the text it starts with.
TEST(RestraintLinesReal, EveryRestraintLineOfTheRealFilesIsListed) {
    size_t files = 0, restraints = 0;
    if (fs::is_directory(RESVIEW_REAL_DATA))
        for (const auto& entry : fs::directory_iterator(RESVIEW_REAL_DATA)) {
            const std::string ext = upperCased(entry.path().extension().string());
            if (ext != ".RES" && ext != ".INS") continue;
            ProgramState ps;
            buildElementTable(ps.elements);
            readStructureText(ps, fileBytes(entry.path()), nullptr);
            const std::vector<RestraintLine> found = fileRestraints(ps.source);
            size_t expected = 0;
            bool continued = false;
            for (const std::string& line : linesOf(fileBytes(entry.path()))) {
                const std::vector<std::string_view> words = wordsOf(line);
                if (!words.empty() && upperCased(words[0]) == "END") break;
                const std::string bare = line.substr(0, line.find('!'));
                const bool starts = !continued && !line.empty() && !isBlank(line[0]) &&
                                    !words.empty() && isRestraintKeyword(words[0]);
                expected += starts;
                if (starts && expected <= found.size()) {
                    EXPECT_EQ(upperCased(words[0].substr(0, 4)), found[expected - 1].kind) << line;
                }
                const size_t last = bare.find_last_not_of(" \t");
                continued = last != std::string::npos && bare[last] == '=' &&
                            upperCased(line.substr(0, 3)) != "REM";
            }
            EXPECT_EQ(found.size(), expected) << entry.path();
            restraints += found.size();
            ++files;
        }
    if (files == 0) GTEST_SKIP() << "no real files at " << RESVIEW_REAL_DATA;
    EXPECT_GT(restraints, 0u);
}

}  // namespace
