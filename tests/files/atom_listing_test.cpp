// The atom listing and the fragment file: columns, Cartesian coordinates and which atoms go in.
#include "files/atom_listing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/ins_writer.h"
#include "model/element_table.h"

#include "edit/program_state.h"
#include "text_lines.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

Atom& add(ProgramState& ps, const char* label, const char* element, float x, float y, float z,
          int32_t fragment) {
    Atom& atom = ps.atoms.emplace_back();
    atom.label = label;
    atom.element = element;
    atom.x = x, atom.y = y, atom.z = z;
    atom.sof = 11.0f;
    atom.u11 = 0.04f;
    atom.fragment = fragment;
    atom.orthX = atom.orthY = atom.orthZ = 999.0f;  // the centred picture coordinates: not used
    return atom;
}

// A monoclinic cell (a 10, b 12, c 14, beta 100) where Cartesian coordinates are easy by hand:
// X = a x + c cos(beta) z, Y = b y, Z = c sin(beta) z.
void fixture(ProgramState& ps) {
    buildElementTable(ps.elements);
    setCell(ps, 0.71073, 10, 12, 14, 90, 100, 90);
    ps.sfacCount = 2;
    ps.sfacTable[1] = ps.elements[6];
    ps.sfacTable[2] = ps.elements[8];
    ps.structureFileName = "/data/run1/abc.res";
    ps.structureLoaded = true;
    Atom& carbon = add(ps, "C1", "C ", 0.1f, 0.2f, 0.3f, 1);
    carbon.kind = 2;
    carbon.u22 = 0.03f, carbon.u33 = 0.05f, carbon.u13 = 0.006f;
    add(ps, "O1", "O ", 0.2f, 0.25f, 0.35f, 1);
    add(ps, "C1", "C ", 0.6f, 0.7f, 0.8f, 2).grownMark = 'S';
    add(ps, "Q1", "Q ", 0.5f, 0.5f, 0.5f, 3);
    add(ps, "X1", "CC", 0.15f, 0.225f, 0.325f, 4).centroidMark = 'C';
}

constexpr double kCosBeta = -0.17364817766693033, kSinBeta = 0.98480775301220802;

}  // namespace

TEST(AtomListing, OneLinePerAtomWithFractionalAndCartesianCoordinates) {
    ProgramState ps;
    fixture(ps);
    std::vector<std::string> lines = linesOf(atomListText(ps));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(wordsOf(lines[0]), (std::vector<std::string>{"Label", "El", "x", "y", "z", "X", "Y",
                                                           "Z", "sof", "Ueq", "Frag", "Marks"}));
    std::vector<std::string> carbon = wordsOf(lines[1]);
    ASSERT_EQ(carbon.size(), 11u);
    EXPECT_EQ(carbon[0], "C1");
    EXPECT_EQ(carbon[1], "C");
    EXPECT_EQ(carbon[2], "0.10000");
    EXPECT_EQ(carbon[4], "0.30000");
    EXPECT_NEAR(std::stod(carbon[5]), 1.0 + 14 * kCosBeta * 0.3, 1e-4);
    EXPECT_NEAR(std::stod(carbon[6]), 2.4, 1e-4);
    EXPECT_NEAR(std::stod(carbon[7]), 14 * kSinBeta * 0.3, 1e-4);
    EXPECT_EQ(carbon[8], "11.00000");
    char ueq[16];
    std::snprintf(ueq, sizeof ueq, "%.5f", equivalentU(ps.cell, ps.atoms.front()));
    EXPECT_EQ(carbon[9], ueq);
    EXPECT_NE(carbon[9], "0.04000");  // Ueq, not U11
    EXPECT_EQ(carbon[10], "1");
    EXPECT_EQ(wordsOf(lines[2])[9], "0.04000");  // Uiso

    // grown atoms, peaks and centroids are listed with their marks
    EXPECT_EQ(wordsOf(lines[3]).back(), "S");
    EXPECT_EQ(wordsOf(lines[4])[1], "Q");
    EXPECT_EQ(wordsOf(lines[5])[1], "CC");
    EXPECT_EQ(wordsOf(lines[5]).back(), "C");
}

TEST(AtomListing, FragmentFileHasOneFragBlockPerFragment) {
    ProgramState ps;
    fixture(ps);
    std::vector<std::string> lines = linesOf(frgText(ps));
    // peaks and centroids are no part of a fragment file
    ASSERT_EQ(lines.size(), 8u) << frgText(ps);
    EXPECT_EQ(lines[0], "REM Fragments of abc.res");
    EXPECT_EQ(lines[1], "FRAG 17 1 1 1 90 90 90");
    std::vector<std::string> carbon = wordsOf(lines[2]);
    ASSERT_EQ(carbon.size(), 5u);
    EXPECT_EQ(carbon[0], "C1");
    EXPECT_EQ(carbon[1], "1");
    EXPECT_NEAR(std::stod(carbon[2]), 1.0 + 14 * kCosBeta * 0.3, 1e-5);
    EXPECT_NEAR(std::stod(carbon[3]), 2.4, 1e-5);
    EXPECT_NEAR(std::stod(carbon[4]), 14 * kSinBeta * 0.3, 1e-5);
    EXPECT_EQ(wordsOf(lines[3])[1], "2");  // oxygen's SFAC number
    EXPECT_EQ(lines[4], "FEND");
    EXPECT_EQ(lines[5], "FRAG 18 1 1 1 90 90 90");
    EXPECT_EQ(wordsOf(lines[6])[0], "C1");
    EXPECT_EQ(lines[7], "FEND");
}

TEST(AtomListing, FilesGoToTheStartDirectoryUnderTheStructureName) {
    fs::path dir =
        fs::temp_directory_path() / ("resview_atom_listing_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ProgramState ps;
    fixture(ps);
    ps.startDirectory = dir.string();
    std::string message;
    EXPECT_EQ(writeAtomListFile(ps, ps.startDirectory, message), "abc_atoms.txt");
    EXPECT_EQ(message, "Written: abc_atoms.txt");
    EXPECT_EQ(slurp(dir / "abc_atoms.txt"), atomListText(ps));
    EXPECT_EQ(writeFrgFile(ps, ps.startDirectory, message), "abc.frg");
    EXPECT_EQ(message, "Written: abc.frg");
    EXPECT_EQ(slurp(dir / "abc.frg"), frgText(ps));

    ProgramState empty;
    empty.startDirectory = dir.string();
    EXPECT_EQ(writeFrgFile(empty, empty.startDirectory, message), "");
    EXPECT_EQ(message, "No structure loaded");
    fs::remove_all(dir);
}
