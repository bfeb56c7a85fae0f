// Q peaks after END: left out of the next .ins as before unless they are a map's own, then
// written below END in SHELXL's layout (read back with their heights); and the same layout as
// SHELXL's own .res files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "edit/program_state.h"
#include "files/ins_reader.h"
#include "files/ins_writer.h"
#include "text_lines.h"

namespace fs = std::filesystem;

namespace {

// A results file as SHELXL leaves it: peaks with their heights after END.
constexpr const char* kResults =
    "TITL peaks\nCELL 0.71073 6.0 7.0 8.0 90 100 90\nZERR 2 0.001 0.001 0.001 0 0.01 0\n"
    "LATT -1\nSYMM -X,0.5+Y,-Z\nSFAC C O\nUNIT 4 2\nFVAR 3.0\n"
    "C1    1    0.100000    0.200000    0.300000    11.00000    0.03000\n"
    "O1    2    0.300000    0.250000    0.400000    11.00000    0.04000\n"
    "HKLF 4\nEND\n     \nWGHT      0.0376      0.5789\n"
    "REM Highest difference peak  0.635,  deepest hole -0.377,  1-sigma level  0.069\n"
    "Q1    1   0.2829  0.4569  0.3627  11.00000  0.05    0.63\n"
    "Q2    1   0.0281  0.1439 -0.2968  11.00000  0.05    0.48\n";

// SHELXL's lines below END for those peaks and figures.
const std::vector<std::string> kTail = {
    "END", "", "REM Highest difference peak  0.635,  deepest hole -0.377,  1-sigma level  0.069",
    "Q1    1   0.2829  0.4569  0.3627  11.00000  0.05    0.63",
    "Q2    1   0.0281  0.1439 -0.2968  11.00000  0.05    0.48"};

ProgramState readText(const std::string& text) {
    ProgramState ps;
    buildElementTable(ps.elements);
    readStructureText(ps, text, nullptr);
    return ps;
}

std::string written(const Structure& ps) {
    std::vector<std::string> warnings;
    return insText(ps, warnings);
}

std::vector<const Atom*> peaksOf(const Structure& ps) {
    std::vector<const Atom*> peaks;
    for (const Atom& atom : ps.atoms)
        if (isPeak(atom)) peaks.push_back(&atom);
    return peaks;
}

// From the END line on (SHELXL writes "END  "), END itself as "END".
std::vector<std::string> fromEnd(const std::vector<std::string>& lines) {
    for (size_t n = 0; n < lines.size(); ++n)
        if (lines[n].substr(0, 3) == "END" &&
            lines[n].find_first_not_of(' ', 3) == std::string::npos) {
            std::vector<std::string> tail(lines.begin() + static_cast<long>(n), lines.end());
            tail[0] = "END";
            return tail;
        }
    return {};
}

TEST(MapPeaksWriting, AFilesOwnPeaksAreLeftOutAMapsFollowEnd) {
    ProgramState ps = readText(kResults);
    const std::vector<const Atom*> read = peaksOf(ps);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_FLOAT_EQ(read[0]->peakHeight, 0.63f);  // the line's last column
    EXPECT_FLOAT_EQ(read[1]->peakHeight, 0.48f);
    // as read: nothing after END, no peak anywhere
    const std::vector<std::string> plain = linesOf(written(ps));
    EXPECT_EQ(fromEnd(plain), std::vector<std::string>{"END"});
    for (const std::string& line : plain) EXPECT_NE(line.substr(0, 1), "Q") << line;

    struct Case {
        const char* name;
        std::string text;
    };
    // the peaks stand before the HKLF of a file without END
    std::string withoutEnd = kResults;
    withoutEnd.erase(withoutEnd.find("HKLF"));
    withoutEnd += std::string(kTail[3]) + "\n" + kTail[4] + "\nHKLF 4\n";
    for (const Case& c : {Case{"with END", kResults}, Case{"without END", withoutEnd}}) {
        SCOPED_TRACE(c.name);
        ProgramState marked = readText(c.text);
        marked.peaksFromMap = {true, 0.635f, -0.377f, 0.069f};
        const std::string text = written(marked);
        EXPECT_EQ(fromEnd(linesOf(text)), kTail);
        // read back: the same peaks, heights and all
        const ProgramState back = readText(text);
        const std::vector<const Atom*> again = peaksOf(back);
        ASSERT_EQ(again.size(), 2u);
        for (size_t n = 0; n < again.size(); ++n) {
            EXPECT_EQ(again[n]->label, read[n]->label);
            EXPECT_FLOAT_EQ(again[n]->x, read[n]->x);
            EXPECT_FLOAT_EQ(again[n]->z, read[n]->z);
            EXPECT_FLOAT_EQ(again[n]->peakHeight, read[n]->peakHeight);
        }
        EXPECT_FALSE(back.peaksFromMap.set);  // a read never marks them
    }
}

// SHELXL's own .res files (optional): their peaks, taken as a map's with the REM line's
// figures, are written again exactly as SHELXL wrote them.
TEST(MapPeaksWriting, TheLayoutOfShelxlsResFiles) {
    const fs::path folder = fs::path(RESVIEW_REAL_DATA) / "refinement";
    if (!fs::is_directory(folder)) GTEST_SKIP() << folder << " absent";
    for (const char* name : {"olex2-gui__sucrose.res", "olex2-gui__thpp.res", "olex2-gui__Co110.res"}) {
        SCOPED_TRACE(name);
        const fs::path path = folder / name;
        if (!fs::exists(path)) GTEST_SKIP() << path << " absent";
        const std::vector<std::string> original = linesOf(fileBytes(path));
        std::vector<std::string> shelxl;  // SHELXL's REM line of the map and its peaks
        PeaksFromMap figures{true, 0, 0, 0};
        for (const std::string& line : original) {
            if (std::sscanf(line.c_str(),
                            "REM Highest difference peak %f, deepest hole %f, 1-sigma level %f",
                            &figures.highest, &figures.deepest, &figures.sigma) == 3)
                shelxl.push_back(line);
            else if (!shelxl.empty() && line.size() > 1 && line[0] == 'Q')
                shelxl.push_back(line);
        }
        ASSERT_GT(shelxl.size(), 5u);
        ProgramState ps = readText(fileBytes(path));
        ps.peaksFromMap = figures;
        const std::vector<std::string> tail = fromEnd(linesOf(written(ps)));
        ASSERT_GT(tail.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(tail.begin() + 2, tail.end()), shelxl);
    }
}

}  // namespace
