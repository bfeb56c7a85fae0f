// The reader gives the same structure on one thread and on several: every fixture, a large
// generated structure, a text made to put order-dependent lines on the parts' borders, and
// the real files of the shared folder when it is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>

#include "../../bench/large_structure_text.h"
#include "files/ins_reader.h"
#include "files/ins_writer.h"
#include "model/connectivity.h"
#include "model/element_table.h"
#include "shell/report.h"
#include "text_lines.h"

namespace {

namespace fs = std::filesystem;

// Everything a read leaves that the rest of the program sees: the report document after the
// load's rebuild and centring, the source lines, what the report leaves out of the atoms,
// the errors, DISPLAY.TMP and the .ins file the writer makes.
std::string readAndDescribe(const std::string& text, unsigned threads) {
    ProgramState ps;
    buildElementTable(ps.elements);
    std::string display;
    readStructureText(ps, text, &display, ReadOptions{threads});
    rebuildConnectivity(ps);
    centreStructure(ps);
    std::ostringstream out;
    out << structureJson(ps).dump() << "\n";
    for (const SourceLine& line : ps.source.lines)
        out << static_cast<int>(line.kind) << "|" << line.text() << "|" << line.lineEnd().size()
            << "\n";
    out << "trailer " << ps.source.trailer.size() << "\n";
    for (const Atom& atom : ps.atoms)
        out << atom.label << " " << atom.sourceLine << " " << atom.ridingAfix << " "
            << atom.hfixCode << " " << static_cast<int>(atom.targetKind) << "\n";
    for (const ReaderError& e : ps.readerErrors)
        out << "#" << e.number << " " << e.line << " " << e.message << "\n";
    std::vector<std::string> warnings;
    out << display << "\n---\n" << insText(ps, warnings);
    for (const std::string& warning : warnings) out << "\n" << warning;
    return out.str();
}

void expectSameOnAnyThreads(const std::string& text) {
    const std::string single = readAndDescribe(text, 1);
    for (unsigned threads : {2u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(readAndDescribe(text, threads), single);
    }
}

// Lines whose meaning depends on the lines before: continuations, riding groups, a second
// CELL and SFAC between atoms, lines not understood, END and the peaks after it, tabs,
// comments and a continuation mark inside a comment.
const char* const kPieces[] = {
    "C1   1  0.1 0.2 0.3 11.0 0.02 0.03 =",
    "   0.04 0.001 0.002 0.003",
    "AFIX 43",
    "H1   2  0.11 0.21 0.31 11.0 -1.2",
    "AFIX 0",
    "AFIX 137",
    "O1\t3 0.4 0.5 0.6 11 0.05",
    "H2   2  0.41 0.51 0.61 11.0 -1.5",
    "CELL 0.71073 11.1 12.2 13.3 90 101 90",
    "SFAC N",
    "PART 1",
    "PART 0",
    "N1   4  0.7 0.8 0.9 10.5 0.04 ! a comment =",
    "C2   1  0.2 0.3 0.4 11.0 0.02 =",
    "C3   1  0.2 0.3 bad",
    "REM the next line goes on =",
    "   more words",
    "!C4 1 0.1 0.2 0.3",
    "",
    "HFIX 43 C1 C2",
    "ANIS O1",
    "SYMM -X, 1/2+Y, 1/2-Z",
    "L.S. 4",
    "CGLS 10",
    "C5 1 0.9 0.8 0.7 11.0 0.02 0.03 0.04 =",
    "TITL continued =",
    "Q1   1  0.5 0.5 0.5 11.0 0.05 1.2",
};

// The pieces in a random order with mixed line ends, an END with peaks and a WGHT after it,
// and now and then a ^Z at the very end.
std::string shuffledText(unsigned seed, int lines) {
    std::mt19937 random(seed);
    const char* const ends[] = {"\r\n", "\n", "\r"};
    std::string text = "TITL mixed\nCELL 0.71073 10 11 12 90 95 90\nSFAC C H O\n";
    for (int n = 0; n < lines; ++n) {
        text += kPieces[random() % std::size(kPieces)];
        text += ends[random() % 3];
    }
    text +=
        "HKLF 4\nEND\nWGHT 0.1 0.2\nQ1 1 0.5 0.5 0.5 11 0.05 2.1 =\n 3.3\nQ2 1 0.1 bad\nC9 1 0 0 0";
    if (seed % 2) text += "\n\x1a trailing bytes";
    return text;
}

}  // namespace

TEST(InsReaderThreads, EveryFixtureReadsTheSameOnAnyNumberOfThreads) {
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(RESVIEW_TEST_DATA)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".ins" && ext != ".res") continue;
        SCOPED_TRACE(entry.path().string());
        expectSameOnAnyThreads(fileBytes(entry.path()));
        ++files;
    }
    EXPECT_GT(files, 10);
}

TEST(InsReaderThreads, MixedLinesOnThePartsBordersReadTheSame) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        expectSameOnAnyThreads(shuffledText(seed, 1500));
    }
}

TEST(InsReaderThreads, ALargeStructureReadsTheSame) {
    const std::string text = largeStructureText(8000);
    EXPECT_EQ(readAndDescribe(text, 6), readAndDescribe(text, 1));
}

TEST(InsReaderThreads, RealFilesReadTheSame) {
    if (!fs::is_directory(RESVIEW_REAL_DATA)) GTEST_SKIP() << "no " << RESVIEW_REAL_DATA;
    for (const auto& entry : fs::directory_iterator(RESVIEW_REAL_DATA)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".ins" && ext != ".res") continue;
        SCOPED_TRACE(entry.path().string());
        expectSameOnAnyThreads(fileBytes(entry.path()));
    }
}
