// The instruction-file writer: round trips on every fixture and real file, and the edits made
// between two refinements, each checked by reading the written text back with the reader.
#include "files/ins_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "edit/delete_menu.h"
#include "files/ins_reader.h"
#include "model/element_table.h"
#include "model/sort_atoms.h"

namespace {

namespace fs = std::filesystem;

// RoundTripOnEveryFixture walks the whole test data folder, so a file added here for one test must
// also pass checkRoundTrip.
const fs::path kWriterData = fs::path(RESVIEW_TEST_DATA) / "writer";

// Binary mode keeps \r\n as it stands on disk, which the byte for byte comparisons need. A file
// that cannot be opened gives an empty string, and loadFixture turns that into a failure.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fills the element table on the same state before the text is read, so a test can start from a
// bare ProgramState. Reader errors stay in ps.readerErrors for the caller to judge, because some
// callers accept them.
void load(ProgramState& ps, std::string_view text) {
    buildElementTable(ps.elements);
    readStructureText(ps, text, nullptr);
}

// The ASSERT macros return from the function they stand in, which therefore has to be void; that
// is why the state comes in by reference. A failure here ends this helper only, and the calling
// test runs on.
void loadFixture(ProgramState& ps, const std::string& name) {
    std::string text = slurp(kWriterData / name);
    ASSERT_FALSE(text.empty()) << name;
    load(ps, text);
    // The streamed message is evaluated only when the assertion fails, so front() is never reached
    // while the list is empty.
    ASSERT_TRUE(ps.readerErrors.empty()) << ps.readerErrors.front().message;
}

struct Written {
    std::string text;
    std::vector<std::string> warnings;
};

// The state is const, so a test can write it before and after an edit, and can still compare it
// with what was read back afterwards.
Written write(const ProgramState& ps) {
    Written out;
    out.text = insText(ps, out.warnings);
    return out;
}

// Splits at \r\n, \n or a lone \r and drops the line ends, so comparisons of lines do not depend
// on them. Blank lines are kept: "a\r\n\rb" gives "a", "" and "b".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t n = 0; n < text.size(); ++n) {
        if (text[n] == '\r' || text[n] == '\n') {
            lines.push_back(line);
            line.clear();
            // The \n of a \r\n pair is stepped over here; otherwise each such line end would add a
            // blank line and shift the indexes the tests rely on.
            if (text[n] == '\r' && n + 1 < text.size() && text[n + 1] == '\n') ++n;
        } else {
            line += text[n];
        }
    }
    // Only text without a line end is left over at this point, so "END\n" gives one line and not a
    // second, empty one.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Looks for the whole line. When it is absent the result is lines.size(), so callers test for
// presence with a less-than and for absence with an equality.
size_t indexOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// Like indexOf, but matches the start of a line. Callers pass a label with its blank, such as "C8
// ", so that a longer label like C80 would not match.
size_t indexStarting(const std::vector<std::string>& lines, const std::string& start) {
    for (size_t n = 0; n < lines.size(); ++n)
        if (lines[n].rfind(start, 0) == 0) return n;
    return lines.size();
}

// Gives the first atom in list order when a label is repeated. The reference lets the tests edit
// the atom in place.
Atom& atomNamed(ProgramState& ps, const std::string& label) {
    for (Atom& atom : ps.atoms)
        if (atom.label == label) return atom;
    // This records a failure without ending the test. A reference still has to be returned, so the
    // first atom stands in, and the list must not be empty.
    ADD_FAILURE() << "no atom " << label;
    return ps.atoms.front();
}

// A peak: read as one and labelled Q; an atom line with SFAC number 0 and another label is
// the user's atom and is written.
bool isPeakLine(const Atom& atom) {
    // Element symbols are two characters wide, with a blank after a single letter, so the
    // comparison needs "Q " and not "Q".
    return atom.element == "Q " && !atom.label.empty() &&
           (atom.label[0] == 'Q' || atom.label[0] == 'q');
}

// One atom as the written file can give it back: coordinates to 6 decimals, the rest to 5.
std::string atomSummary(const Atom& atom) {
    // Comparing rounded text instead of floats makes two atoms equal exactly when their printed
    // digits agree: 0.188 read from "0.188000" matches, whatever the last bits of the float are.
    // The fixed flags, the occupancy and the kind are part of the text, so losing one of them
    // shows as a difference.
    char text[400];
    std::snprintf(text, sizeof text,
                  "%s:%s %.6f %.6f %.6f %d%d%d sof %.5f kind %d U %.5f %.5f %.5f %.5f %.5f %.5f",
                  atom.label.c_str(), atom.element.c_str(), atom.x, atom.y, atom.z, atom.fixedX,
                  atom.fixedY, atom.fixedZ, atom.sof, atom.kind, atom.u11, atom.u22, atom.u33,
                  atom.u12, atom.u13, atom.u23);
    return text;
}

// The atoms a written file should hold, in list order: no peaks, grown atoms or centroids.
std::vector<std::string> modelAtoms(const ProgramState& ps) {
    // List order is kept, so comparing two of these vectors checks the order of the atoms as well
    // as their values.
    std::vector<std::string> out;
    for (const Atom& atom : ps.atoms)
        if (!isPeakLine(atom) && atom.grownMark != 'S' && atom.element != "CC")
            out.push_back(atomSummary(atom));
    return out;
}

// Leaves out peaks only; grown atoms and centroids would appear here, unlike in modelAtoms. It
// serves to check order and repeated labels at a glance, as in "O1 N1 C1 C2 H2".
std::string joinedLabels(const ProgramState& ps) {
    std::string out;
    for (const Atom& atom : ps.atoms)
        if (!isPeakLine(atom)) out += (out.empty() ? "" : " ") + atom.label;
    return out;
}

// What must survive a round trip besides the atoms.
void expectSameInstructions(const ProgramState& read, const ProgramState& again) {
    // The table pairs each keyword with a pointer to its member in ParameterTexts, so a field
    // added to the table is compared here without a change to this test.
    for (const ParameterTextField& field : kParameterTextFields)
        EXPECT_EQ(read.texts.*field.text, again.texts.*field.text) << field.keyword;
    EXPECT_EQ(read.actaFlag, again.actaFlag);
    EXPECT_EQ(read.lattType, again.lattType);
    EXPECT_EQ(read.symOps, again.symOps);
    EXPECT_EQ(read.cell.wavelength, again.cell.wavelength);
    EXPECT_EQ(read.texts.cellText, again.texts.cellText);
    // The counts have to agree before the loop compares slots, hence ASSERT. Slots are numbered
    // from 1, like the SFAC numbers on the atom lines.
    ASSERT_EQ(read.sfacCount, again.sfacCount);
    for (int slot = 1; slot <= read.sfacCount; ++slot)
        EXPECT_EQ(read.sfacTable[slot].symbol, again.sfacTable[slot].symbol);
}

// The search goes on one character after each hit, so overlapping hits count too: "aaa" holds "aa"
// twice. For the line ends counted below this makes no difference.
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The cell that a CELL text (without its wavelength) describes.
UnitCell parsedCell(const std::string& text) {
    // The six numbers are the lengths and then the angles, and a number missing from the text
    // stays 0. They go through setCell like any other cell, so the result can be compared through
    // cellTextOf. The 0 passed first fills the place of the wavelength, which the text does not
    // hold.
    std::istringstream in(text);
    double v[6] = {};
    for (double& value : v) in >> value;
    ProgramState ps;
    setCell(ps, 0, v[0], v[1], v[2], v[3], v[4], v[5]);
    return ps.cell;
}

bool hasPeaks(const ProgramState& ps) {
    return std::any_of(ps.atoms.begin(), ps.atoms.end(), isPeakLine);
}

// Blanks and tabs after END do not count as content. One line with anything else there rules out
// the byte for byte comparison, because the writer drops such content.
bool onlyBlankAfterEnd(const ProgramState& ps) {
    for (const SourceLine& line : ps.source.lines)
        if (line.kind == SourceLineKind::AfterEnd &&
            line.text().find_first_not_of(" \t") != std::string::npos)
            return false;
    return true;
}

// Unchanged structure written and read back: an .ins without peaks and without anything
// after END comes back byte for byte; any file gives the same atoms minus its peaks and the
// same instructions.
void checkRoundTrip(const fs::path& path) {
    // The path goes into the trace because one test runs this over many files, and a failure would
    // otherwise not say which one.
    SCOPED_TRACE(path.filename().string());
    const std::string original = slurp(path);
    ProgramState ps;
    load(ps, original);
    Written written = write(ps);
    // an unchanged file can only be warned about labels it repeats itself
    for (const std::string& warning : written.warnings)
        EXPECT_EQ(warning.rfind("Duplicate label ", 0), 0u) << warning;

    // Lower case lets a file named .INS take the strict comparison as well.
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    if (extension == ".ins" && !hasPeaks(ps) && onlyBlankAfterEnd(ps)) {
        // Comparing the whole texts first catches differences that linesOf hides. If only the line
        // ends differ, the search below runs through all the lines and reports the number after
        // the last one, with two empty strings.
        if (written.text != original) {
            std::vector<std::string> a = linesOf(original), b = linesOf(written.text);
            size_t n = 0;
            while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
            ADD_FAILURE() << "not byte for byte; first difference at line " << n + 1 << ": '"
                          << (n < a.size() ? a[n] : "") << "' written as '"
                          << (n < b.size() ? b[n] : "") << "'";
        }
    }
    ProgramState again;
    load(again, written.text);
    // A file that already gave errors when first read may give them again, so only a clean first
    // read demands a clean second one. The atoms and instructions are compared in both cases.
    if (ps.readerErrors.empty()) {
        EXPECT_TRUE(again.readerErrors.empty()) << again.readerErrors.front().message;
    }
    EXPECT_EQ(modelAtoms(ps), modelAtoms(again));
    EXPECT_FALSE(hasPeaks(again));
    expectSameInstructions(ps, again);
}

// A folder that does not exist gives an empty list, which the tests on real files take as the sign
// to skip. The regular file check keeps out a folder that happens to be called something.ins.
std::vector<fs::path> structureFilesIn(const fs::path& folder, bool recursive) {
    std::vector<fs::path> files;
    auto take = [&](const fs::directory_entry& entry) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (entry.is_regular_file() && (ext == ".ins" || ext == ".res"))
            files.push_back(entry.path());
    };
    if (!fs::is_directory(folder)) return files;
    if (recursive)
        for (const auto& entry : fs::recursive_directory_iterator(folder)) take(entry);
    else
        for (const auto& entry : fs::directory_iterator(folder)) take(entry);
    // Directory iteration has no defined order; sorting makes the files run in the same sequence
    // each time.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(InsWriter, RoundTripOnEveryFixture) {
    std::vector<fs::path> files = structureFilesIn(RESVIEW_TEST_DATA, true);
    // Without a lower bound, a wrong data path would give few files or none, and the loop would
    // pass without checking anything.
    ASSERT_GE(files.size(), 8u);
    for (const fs::path& path : files) checkRoundTrip(path);
}

TEST(InsWriter, RoundTripOnRealFiles) {
    std::vector<fs::path> files = structureFilesIn(RESVIEW_REAL_DATA, false);
    if (files.empty()) GTEST_SKIP() << "no real files at " << RESVIEW_REAL_DATA;
    for (const fs::path& path : files) checkRoundTrip(path);
}

TEST(InsWriter, ResultsFileBecomesInstructionFile) {
    // Peaks and everything after END go; the weights before END stay (the suggested ones are
    // taken only on request); every other line stays as it stood.
    ProgramState ps;
    loadFixture(ps, "editing.res");
    const std::string original = slurp(kWriterData / "editing.res");
    // The 4 is the length of "END\n", so the expected text runs up to and including the END line.
    // This relies on the fixture having plain \n line ends.
    std::string expected = original.substr(0, original.find("END\n") + 4);
    // Shows that the reader did pick up the suggested weights, so their absence from the written
    // text is the writer's doing and not a failed read.
    EXPECT_EQ(ps.suggestedWghtText, "0.0480      0.2150");

    Written written = write(ps);
    EXPECT_EQ(written.text, expected);
    EXPECT_TRUE(written.warnings.empty());
}

TEST(InsWriter, EditedAtomsAreReadBackAsEdited) {
    struct Case {
        const char* name;
        std::function<void(ProgramState&)> edit;
        const char* newLine;  // the one line written anew, "" when none
    };
    // The number after the label is the element's place in the SFAC list. This fixture has C H N
    // O, so a carbon line carries 1, nitrogen 3 and oxygen 4.
    const Case cases[] = {
        {"rename", [](ProgramState& ps) { atomNamed(ps, "C2").label = "C7"; },
         "C7    1    0.188000    0.071000    0.311000    11.00000    0.03300"},
        {"retype",
         [](ProgramState& ps) {
             // Changing both fields moves the SFAC number from 1 to 3 while the coordinates,
             // occupancy and U stay as they were.
             Atom& atom = atomNamed(ps, "C2");
             atom.element = "N ";
             atom.label = "N2";
         },
         "N2    3    0.188000    0.071000    0.311000    11.00000    0.03300"},
        {"moved from the asymmetric unit",
         [](ProgramState& ps) { atomNamed(ps, "C2").x = -0.812f; },
         "C2    1   -0.812000    0.071000    0.311000    11.00000    0.03300"},
        {"fixed coordinate kept when another one moves",
         [](ProgramState& ps) { atomNamed(ps, "N1").z = 0.802f; },
         "N1    3    0.251000   10.250000    0.802000    10.50000    0.02500    0.02400 ="},
        {"deleted atom",
         [](ProgramState& ps) {
             ps.atoms.remove_if([](const Atom& atom) { return atom.label == "C2"; });
         },
         ""},
        {"deleted peaks",
         [](ProgramState& ps) {
             // Peaks are not in the text written before the edit either, so deleting them must
             // leave the output unchanged.
             ps.atoms.remove_if([](const Atom& atom) { return isPeakLine(atom); });
         },
         ""},
        {"peak turned into carbon",
         [](ProgramState& ps) {
             // With another element the atom no longer counts as a peak, so it gets a line that
             // the text written before did not have.
             Atom& atom = atomNamed(ps, "Q2");
             atom.element = "C ";
             atom.label = "C9";
         },
         "C9    1    0.150000    0.440000    0.350000    11.00000    0.05000"},
        {"grown atom and centroid left out",
         [](ProgramState& ps) {
             // The copy has the grown mark and no source line of its own, and it is shifted by
             // half a cell so that it could not pass for C3. The centroid goes to the front of the
             // list, where it would disturb the order of the atom lines if it had any effect on
             // them.
             Atom grown = atomNamed(ps, "C3");
             grown.grownMark = 'S';
             grown.sourceLine = -1;
             grown.x += 0.5f;
             ps.atoms.push_back(grown);
             Atom centroid;
             centroid.element = "CC";
             centroid.label = "X1";
             ps.atoms.push_front(centroid);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramState ps;
        loadFixture(ps, "editing.res");
        // The comparison starts from the written text of the unedited state and not from the
        // fixture, so the dropped peaks and the lines after END do not show up as changes.
        const std::vector<std::string> before = linesOf(write(ps).text);
        c.edit(ps);
        Written written = write(ps);
        ProgramState again;
        load(again, written.text);
        EXPECT_TRUE(again.readerErrors.empty());
        EXPECT_EQ(modelAtoms(again), modelAtoms(ps));

        // exactly the edited atom's line is new; every other line stands as before
        std::vector<std::string> after = linesOf(written.text);
        // A line counts as added when it occurs more often than before, so an atom written twice
        // is caught. When N1 moves, its first line is replaced while the continuation after the =
        // must come back unchanged, which leaves one added line.
        std::vector<std::string> added, removed;
        for (const std::string& line : after)
            if (std::count(before.begin(), before.end(), line) <
                std::count(after.begin(), after.end(), line))
                added.push_back(line);
        for (const std::string& line : before)
            if (std::find(after.begin(), after.end(), line) == after.end()) removed.push_back(line);
        if (*c.newLine) {
            // Has to stop the case here, since the next line reads added[0].
            ASSERT_EQ(added.size(), 1u);
            EXPECT_EQ(added[0], c.newLine);
        } else {
            EXPECT_TRUE(added.empty()) << added.front();
        }
        EXPECT_LE(removed.size(), 2u);  // the old line, and its continuation
    }
}

TEST(InsWriter, PeakTurnedIntoCarbonGoesBeforeHklf) {
    ProgramState ps;
    loadFixture(ps, "editing.res");
    // In this fixture the peaks stand after END, where no atom may be written, so the converted
    // one cannot keep its place. It has to follow the last model atom, C3, and come before HKLF.
    Atom& atom = atomNamed(ps, "Q1");
    atom.element = "C ";
    atom.label = "C8";
    std::vector<std::string> lines = linesOf(write(ps).text);
    size_t carbon = indexStarting(lines, "C8 ");
    ASSERT_LT(carbon, lines.size());
    EXPECT_EQ(lines[carbon + 1], "HKLF 4");
    EXPECT_EQ(lines[carbon - 1].rfind("         0.04100", 0), 0u);  // after C3's second line
}

TEST(InsWriter, ConvertedPeaksThatRepeatALabelAreWrittenWithAWarning) {
    ProgramState ps;
    loadFixture(ps, "editing.res");
    for (Atom& atom : ps.atoms)
        if (isPeakLine(atom)) {
            atom.element = "C ";
            atom.label = "C" + atom.label.substr(1);  // Q1 -> C1, as "peaks to carbon" names them
        }
    Written written = write(ps);
    // A repeated label is reported but does not stop the writing: the read below finds both the
    // old C1 and C2 and the converted ones, which come last.
    EXPECT_EQ(written.warnings,
              (std::vector<std::string>{"Duplicate label C1", "Duplicate label C2"}));
    ProgramState again;
    load(again, written.text);
    EXPECT_EQ(joinedLabels(again), "O1 N1 C1 H1 C2 C3 C1 C2");
}

TEST(InsWriter, HydrogenRequestsAndAnisBeforeTheFirstAtom) {
    ProgramState ps;
    loadFixture(ps, "editing.res");
    // hfixCode and targetKind are requests kept on the atoms, and the writer gathers them into
    // instructions. Atoms with the same code share a line, so C2 and C3 come out as one HFIX 43,
    // and targetKind 2 becomes ANIS.
    atomNamed(ps, "C2").hfixCode = 43;
    atomNamed(ps, "C3").hfixCode = 43;
    atomNamed(ps, "O1").hfixCode = 147;
    atomNamed(ps, "C2").targetKind = 2;
    Written written = write(ps);
    std::vector<std::string> lines = linesOf(written.text);
    size_t first = indexStarting(lines, "O1 ");
    // The indexes below go back four lines. With an unsigned index, a smaller value would wrap
    // round to a huge one.
    ASSERT_GE(first, 4u);
    EXPECT_EQ(lines[first - 4], "FVAR       0.81234");
    EXPECT_EQ(lines[first - 3], "HFIX 147 O1");
    EXPECT_EQ(lines[first - 2], "HFIX 43 C2 C3");
    EXPECT_EQ(lines[first - 1], "ANIS C2");
    // the isotropic line stays; the refinement makes it anisotropic
    EXPECT_LT(indexOf(lines, "C2    1    0.188000    0.071000    0.311000    11.00000    0.03300"),
              lines.size());
    ProgramState again;
    load(again, written.text);
    EXPECT_TRUE(again.readerErrors.empty());
    EXPECT_EQ(modelAtoms(again), modelAtoms(ps));
}

TEST(InsWriter, LongRequestListsAreContinued) {
    ProgramState ps;
    loadFixture(ps, "residues.ins");
    std::string text = slurp(kWriterData / "residues.ins");
    // twenty carbon atoms with the same request
    std::string atoms;
    // Makes the labels C10 to C29. In one piece the request would take 7 characters for "HFIX 23"
    // and 20 times 4 for the labels, 87 in all, which is over the limit of 80 checked below.
    for (int n = 10; n < 30; ++n)
        atoms += "C" + std::to_string(n) +
                 "   1    0.100000    0.200000    0.300000    11.00000    0.03000\n";
    // The new atoms must stand before HKLF to belong to the atom list.
    text.insert(text.find("HKLF"), atoms);
    load(ps, text);
    // The label length picks out the atoms just added; a label of three characters in the fixture
    // itself would join the request.
    for (Atom& atom : ps.atoms)
        if (atom.label.size() == 3) atom.hfixCode = 23;
    std::vector<std::string> lines = linesOf(write(ps).text);
    size_t hfix = indexStarting(lines, "HFIX 23 C10 C11");
    ASSERT_LT(hfix + 1, lines.size());
    // The limit covers the whole line with its continuation mark. The next line must start with a
    // blank to be read as a continuation, and finding C29 on it shows that the list was not cut
    // short.
    EXPECT_LE(lines[hfix].size(), 80u);
    EXPECT_EQ(lines[hfix].substr(lines[hfix].size() - 2), " =");
    EXPECT_EQ(lines[hfix + 1][0], ' ');
    EXPECT_NE(lines[hfix + 1].find("C29"), std::string::npos);
}

TEST(InsWriter, IsotropicRequestWritesUeq) {
    ProgramState ps;
    loadFixture(ps, "editing.res");
    Atom& oxygen = atomNamed(ps, "O1");
    oxygen.targetKind = 1;
    // Worked out from the anisotropic values before the write. The %11.5f below gives it the same
    // column width as the U values on the other atom lines.
    const float ueq = equivalentU(ps.cell, oxygen);
    Written written = write(ps);
    char expected[120];
    std::snprintf(expected, sizeof expected,
                  "O1    4    0.412000    0.288000    0.151000    11.00000%11.5f", ueq);
    std::vector<std::string> lines = linesOf(written.text);
    size_t line = indexOf(lines, expected);
    ASSERT_LT(line, lines.size()) << expected;
    EXPECT_EQ(lines[line + 1].rfind("N1 ", 0), 0u);  // no continuation line left behind

    ProgramState again;
    load(again, written.text);
    const Atom& read = atomNamed(again, "O1");
    EXPECT_EQ(read.kind, 1);
    // The file holds five decimals, so the value read back may be off by half a unit in the fifth,
    // which is 5e-6.
    EXPECT_NEAR(read.u11, ueq, 5e-6);
    EXPECT_EQ(read.u22, 0.0f);
}

TEST(InsWriter, EquivalentUIsAThirdOfTheCartesianTrace) {
    // Ucart = A N U N A^T with A the orthogonalisation matrix and N = diag(a*, b*, c*)
    ProgramState ps;
    // All three angles differ from 90 degrees, so the off-diagonal terms contribute and a formula
    // meant for a simpler cell would fail.
    setCell(ps, 0.71073, 7.5, 9.2, 10.1, 84.0, 98.5, 103.0);
    const UnitCell& cell = ps.cell;
    Atom atom;
    atom.kind = 2;
    atom.u11 = 0.031f, atom.u22 = 0.028f, atom.u33 = 0.035f;
    atom.u12 = -0.001f, atom.u13 = 0.010f, atom.u23 = 0.002f;

    // The columns are the three cell axes in Cartesian coordinates, with a along x and b in the xy
    // plane. That makes the matrix upper triangular.
    const double a[3][3] = {{cell.cellA, cell.cellB * cell.cosGamma, cell.cellC * cell.cosBeta},
                            {0, cell.cellB * cell.sinGamma, cell.cellC * cell.yFromZ},
                            {0, 0, cell.cellC * cell.zFromZ}};
    const double volume = cell.cellA * cell.cellB * cell.cellC * cell.volumeFactor;
    // Taking the positive root is right here because the sine of an angle between 0 and 180
    // degrees is not negative.
    auto sine = [](double c) { return std::sqrt(1 - c * c); };
    // These are the reciprocal axis lengths, for instance a* = b c sin(alpha) / V. They scale the
    // U values, which refer to the reciprocal axes, before the matrix takes them to Cartesian
    // axes.
    const double n[3] = {cell.cellB * cell.cellC * sine(cell.cosAlpha) / volume,
                         cell.cellA * cell.cellC * sine(cell.cosBeta) / volume,
                         cell.cellA * cell.cellB * sine(cell.cosGamma) / volume};
    const double u[3][3] = {{atom.u11, atom.u12, atom.u13},
                            {atom.u12, atom.u22, atom.u23},
                            {atom.u13, atom.u23, atom.u33}};
    // Only the diagonal of the Cartesian tensor is needed, so one index i serves both outer
    // factors while k and l run over the full tensor.
    double trace = 0;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l) trace += a[i][k] * n[k] * u[k][l] * n[l] * a[i][l];
    EXPECT_NEAR(equivalentU(cell, atom), trace / 3, 1e-7);

    // With right angles the off-diagonal terms drop out and the mean of the diagonal remains:
    // 0.094 / 3, about 0.03133.
    setCell(ps, 0.71073, 10, 11, 12, 90, 90, 90);
    EXPECT_NEAR(equivalentU(ps.cell, atom), (0.031 + 0.028 + 0.035) / 3, 1e-8);
    // An isotropic atom holds its U in u11, which must come back untouched even though the other
    // five values are still set.
    atom.kind = 1;
    EXPECT_EQ(equivalentU(ps.cell, atom), 0.031f);
}

TEST(InsWriter, SortIsWrittenOnlyWithoutGroups) {
    {
        SCOPED_TRACE("no AFIX, PART or RESI: the new order");
        ProgramState ps;
        loadFixture(ps, "no_groups.ins");
        sortAtoms(ps);
        Written written = write(ps);
        EXPECT_TRUE(written.warnings.empty());
        ProgramState again;
        load(again, written.text);
        EXPECT_EQ(joinedLabels(again), "O1 N1 C1 C2 H2");
        EXPECT_EQ(modelAtoms(again), modelAtoms(ps));
        // the other lines keep their places among the atom lines
        std::vector<std::string> lines = linesOf(written.text);
        // The remark stood directly before the nitrogen line and must still do so after the sort.
        EXPECT_EQ(indexOf(lines, "REM the nitrogen"), indexStarting(lines, "N1 ") - 1);
        // The last 7 characters are END with its line end and one blank line after it, so the end
        // of the file survives the sort.
        EXPECT_EQ(written.text.substr(written.text.size() - 7), "END\r\n\r\n");
    }
    {
        SCOPED_TRACE("AFIX groups: the file order");
        ProgramState ps;
        loadFixture(ps, "editing.res");
        // Written before sortAtoms, as the text that the sorted state must still give. An AFIX
        // line applies to the atoms after it, so moving atom lines would change which atoms belong
        // to a group.
        const std::string unsorted = write(ps).text;
        sortAtoms(ps);
        Written written = write(ps);
        EXPECT_EQ(written.warnings, std::vector<std::string>{kAtomOrderKept});
        EXPECT_EQ(written.text, unsorted);
    }
}

TEST(InsWriter, KeptInstructionsAreWrittenAsTheScreenShowsThem) {
    struct Case {
        const char* name;
        const char* fixture;
        std::function<void(ProgramState&)> edit;
        std::vector<std::string> expectedAround;  // consecutive lines that must appear
        const char* absent;                       // a line that must be gone, "" for none
    };
    // Two values are special: "-" takes the line out, while an empty text leaves the bare keyword,
    // as in "L.S.". An instruction the file lacked goes in before the first atom, except HKLF,
    // which belongs after the atoms.
    const Case cases[] = {
        {"changed text in place",
         "no_groups.ins",
         [](ProgramState& ps) { ps.texts.wghtText = "0.0712 0.4"; },
         {"PLAN 10", "WGHT 0.0712 0.4", "FVAR 1.00000 0.50000"},
         "WGHT 0.1"},
        {"cell keeps its wavelength",
         "no_groups.ins",
         [](ProgramState& ps) { ps.texts.cellText = "6.2 7.3 8.2 85 79.5 88.2"; },
         {"TITL sorting test in P-1", "CELL 0.71073 6.2 7.3 8.2 85 79.5 88.2"},
         ""},
        {"instruction the file lacked, changed by the user",
         "no_groups.ins",
         [](ProgramState& ps) { ps.texts.tempText = "-100"; },
         {"FVAR 0.25000", "TEMP -100",
          "C2    1    0.210000    0.350000    0.410000    11.00000"
          "    0.03000    0.03100 ="},
         ""},
        {"left out when its text is '-'",
         "no_groups.ins",
         [](ProgramState& ps) { ps.texts.fmapText = "-"; },
         {"L.S. 4", "PLAN 10"},
         "FMAP 2"},
        {"the last FVAR line holds the text shown",
         "no_groups.ins",
         [](ProgramState& ps) { ps.texts.fvarText = "0.30000"; },
         {"FVAR 1.00000 0.50000", "FVAR 0.30000",
          "C2    1    0.210000    0.350000    0.410000"
          "    11.00000    0.03000    0.03100 ="},
         "FVAR 0.25000"},
        {"ACTA added",
         "no_groups.ins",
         [](ProgramState& ps) { ps.actaFlag = true; },
         {"FVAR 0.25000", "ACTA"},
         ""},
        {"ACTA left out",
         "editing.res",
         [](ProgramState& ps) { ps.actaFlag = false; },
         {"L.S. 10", "BOND $H"},
         "ACTA"},
        {"empty text keeps the keyword",
         "editing.res",
         [](ProgramState& ps) { ps.texts.lsText = ""; },
         {"UNIT 16 20 4 4", "L.S.", "ACTA"},
         ""},
        {"HKLF added after the atoms",
         "residues.ins",
         [](ProgramState& ps) {
             // Relies on the fixture ending with exactly the HKLF and END lines, so the last but
             // one is HKLF.
             ps.source.lines.erase(ps.source.lines.end() - 2);  // as if the file had no HKLF
             ps.texts.hklfText = "4 1";
         },
         {"O1    3    0.600000    0.500000    0.500000    11.00000    0.03000", "HKLF 4 1", "END"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramState ps;
        loadFixture(ps, c.fixture);
        c.edit(ps);
        Written written = write(ps);
        std::vector<std::string> lines = linesOf(written.text);
        size_t at = indexOf(lines, c.expectedAround[0]);
        // Stops both when the first line is missing, since the index is then lines.size(), and
        // when the expected run would go past the end.
        ASSERT_LT(at + c.expectedAround.size() - 1, lines.size()) << written.text;
        for (size_t n = 1; n < c.expectedAround.size(); ++n)
            EXPECT_EQ(lines[at + n], c.expectedAround[n]);
        if (*c.absent) {
            EXPECT_EQ(indexOf(lines, c.absent), lines.size());
        }

        // read back, the instructions are what the screen showed (a left-out one takes the
        // reader's default, the cell is rebuilt from its numbers)
        ProgramState again;
        load(again, written.text);
        for (const ParameterTextField& field : kParameterTextFields) {
            if (ps.texts.*field.text != "-" && field.text != &ParameterTexts::cellText) {
                EXPECT_EQ(again.texts.*field.text, ps.texts.*field.text) << field.keyword;
            }
        }
        EXPECT_EQ(again.actaFlag, ps.actaFlag);
        // The numbers may be formatted differently from what the user typed, so both sides go
        // through a cell and cellTextOf before they are compared.
        EXPECT_EQ(cellTextOf(again.cell), cellTextOf(parsedCell(ps.texts.cellText)));
        // new lines take the file's own line ends
        if (std::string(c.fixture) == "no_groups.ins") {
            // Equal counts mean that each \n has a \r before it, so a line written anew with a
            // bare \n is caught.
            EXPECT_EQ(count(written.text, "\n"), count(written.text, "\r\n"));
        }
    }
}

TEST(InsWriter, LabelsRepeatedInOtherResiduesAreNoDuplicates) {
    ProgramState ps;
    loadFixture(ps, "residues.ins");
    atomNamed(ps, "O1").hfixCode = 147;
    int carbons = 0;
    // The counter goes up only when the label matches, because && stops at a false left side, so
    // the second atom called C is the one that gets the request.
    for (Atom& atom : ps.atoms)
        if (atom.label == "C" && ++carbons == 2) atom.hfixCode = 23;
    Written written = write(ps);
    // C occurs in more than one residue and gives no warning, whereas O1 is repeated and does.
    EXPECT_EQ(written.warnings, std::vector<std::string>{"Duplicate label O1"});
    std::vector<std::string> lines = linesOf(written.text);
    // requests name the residue of an atom that lies in one
    EXPECT_EQ(indexOf(lines, "HFIX 23 C_2") + 1, indexOf(lines, "HFIX 147 O1"));
    EXPECT_EQ(indexOf(lines, "HFIX 147 O1") + 1, indexOf(lines, "RESI 1 GLY"));
}

TEST(InsWriter, ElementMissingFromSfacIsAddedToSfacAndUnit) {
    ProgramState ps;
    loadFixture(ps, "editing.res");
    Atom& atom = atomNamed(ps, "C3");
    atom.element = "CL";
    atom.label = "CL3";
    Written written = write(ps);
    // The new element goes to the end of SFAC, so the numbers on the other atom lines stay valid.
    // Its UNIT value is the atoms in the whole cell: one atom times four operators gives 4.
    EXPECT_EQ(written.warnings, std::vector<std::string>{"Added CL to SFAC and UNIT"});
    std::vector<std::string> lines = linesOf(written.text);
    EXPECT_LT(indexOf(lines, "SFAC C H N O CL"), lines.size());
    EXPECT_LT(indexOf(lines, "UNIT 16 20 4 4 4"), lines.size());  // one atom, four operators
    ProgramState again;
    load(again, written.text);
    EXPECT_EQ(atomNamed(again, "CL3").element, "CL");
}

namespace {

// A Python that can import cctbx's SHELX reader, or empty.
std::string pythonWithIotbx() {
    // The two names may be different installations, and the package may be present in just one of
    // them. The exit status is 0 only if the import worked.
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        std::string command = std::string(python) + " -c 'import iotbx.shelx' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) return python;
    }
    return {};
}

// "OK name count" or "FAIL name reason" per file, from cctbx's reader.
std::map<std::string, std::string> readWithIotbx(const std::string& python,
                                                 const std::vector<fs::path>& files,
                                                 const fs::path& dir) {
    // The stream is a temporary that closes at the end of its statement, so the script is complete
    // on disk before the command runs it.
    const fs::path script = dir / "read_shelx.py";
    std::ofstream(script) << "import sys, os\n"
                             "from cctbx import xray\n"
                             "for f in sys.argv[1:]:\n"
                             "    name = os.path.basename(f)\n"
                             "    try:\n"
                             "        xs = xray.structure.from_shelx(filename=f, "
                             "strictly_shelxl=False)\n"
                             "        print('OK', name, xs.scatterers().size())\n"
                             "    except Exception as e:\n"
                             "        print('FAIL', name, type(e).__name__, "
                             "str(e).replace(chr(10), ' ')[:100])\n";
    std::string command = python + " " + script.string();
    for (const fs::path& file : files) command += " '" + file.string() + "'";
    // Each call overwrites out.txt, so its results are read before the function returns. Error
    // output goes to the same file, and the loop below keeps only lines whose first word is OK or
    // FAIL.
    command += " > '" + (dir / "out.txt").string() + "' 2>&1";
    std::system(command.c_str());
    std::map<std::string, std::string> results;
    std::istringstream out(slurp(dir / "out.txt"));
    for (std::string line; std::getline(out, line);) {
        std::istringstream words(line);
        std::string status, name;
        words >> status >> name;
        // The base name is the key and the whole line the value, so the caller can compare the
        // atom count and show the reason for a failure.
        if (status == "OK" || status == "FAIL") results[name] = line;
    }
    return results;
}

}  // namespace

// The peaks deleted and the first atom renamed (with the instructions that name it), as a user
// would before the next refinement.
void editAsAUserWould(ProgramState& ps) {
    removeAtoms(ps, DeleteTarget::Peaks);
    settleAfterRemoval(ps);
    // Only the first atom that is not a peak is renamed. If there is none, the state stays as it
    // was after the removal.
    for (Atom& atom : ps.atoms)
        if (!isPeak(atom)) {
            atom.label = "ZQ9";
            break;
        }
}

// Each real file written as read and written after the edits: cctbx reads every file whose
// original it reads, with the atoms written; our reader reads it with no error where it read
// the original with none.
TEST(InsWriter, RealFilesWrittenAreReadByCctbx) {
    std::vector<fs::path> files = structureFilesIn(RESVIEW_REAL_DATA, false);
    if (files.empty()) GTEST_SKIP() << "no real files at " << RESVIEW_REAL_DATA;
    const std::string python = pythonWithIotbx();
    if (python.empty()) GTEST_SKIP() << "python3 cannot import iotbx (Debian: python3-cctbx)";

    // The process id keeps test runs going on at the same time out of each other's files.
    const fs::path dir =
        fs::temp_directory_path() / ("resview_iotbx_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "written");
    std::vector<fs::path> written;
    std::map<std::string, size_t> atomCounts;
    std::map<std::string, std::string> sourceOf;
    for (const fs::path& path : files) {
        // The empty suffix means written as read. Each round loads a fresh state, so the edits
        // cannot reach the unedited file.
        for (const char* suffix : {"", "_edited"}) {
            ProgramState ps;
            load(ps, slurp(path));
            // Noted before the edits, because it describes the file as it came and decides whether
            // the written text must also read without errors.
            const bool readCleanly = ps.readerErrors.empty();
            if (*suffix) editAsAUserWould(ps);
            std::vector<std::string> warnings;
            const std::string text = insText(ps, warnings);
            const std::string name = path.stem().string() + suffix + ".ins";
            // The temporary stream closes at once, so the file is complete when cctbx opens it
            // later, and binary mode keeps the line ends that the writer chose.
            std::ofstream(dir / "written" / name, std::ios::binary) << text;
            written.push_back(dir / "written" / name);
            atomCounts[name] = modelAtoms(ps).size();
            sourceOf[name] = path.filename().string();
            ProgramState again;
            load(again, text);
            if (readCleanly) {
                EXPECT_TRUE(again.readerErrors.empty()) << name;
            }
            EXPECT_EQ(modelAtoms(again).size(), modelAtoms(ps).size()) << name;
        }
    }
    std::map<std::string, std::string> originals = readWithIotbx(python, files, dir);
    std::map<std::string, std::string> results = readWithIotbx(python, written, dir);
    // Each real file must have a line of its own, OK or FAIL. A smaller number means that the
    // script did not get through the list.
    ASSERT_EQ(originals.size(), files.size());
    int compared = 0;
    for (const auto& [name, count] : atomCounts) {
        SCOPED_TRACE(name);
        // where cctbx cannot read the original either, its reader is the limit, not the file
        if (originals[sourceOf[name]].rfind("OK", 0) != 0) continue;
        const std::string& result = results[name];
        ASSERT_EQ(result.rfind("OK", 0), 0u) << result;
        // Compares the status, the name and the number of atoms at once, so an atom that cctbx
        // drops or adds fails here even though the file was readable.
        EXPECT_EQ(result, "OK " + name + " " + std::to_string(count));
        ++compared;
    }
    // If cctbx could read none of the originals, the loop would skip everything and pass without a
    // single comparison.
    EXPECT_GT(compared, 0);
    // An ASSERT that fails earlier returns before this line, which leaves the written files in
    // place to look at.
    fs::remove_all(dir);
}

TEST(InsWriter, StructureWithoutSourceLinesGivesItsAtoms) {
    // atoms the program made, with no file behind them, are still written and read back
    ProgramState ps;
    // Reading an empty text leaves no source lines but fills the element table, which the SFAC
    // entry below is taken from.
    load(ps, "");
    ps.sfacCount = 1;
    // Slot 1 holds carbon, matching the atom's element "C ", so the atom line carries the number
    // 1.
    ps.sfacTable[1] = ps.elements[6];
    Atom& atom = appendAtom(ps);
    atom.label = "C1";
    atom.element = "C ";
    atom.x = 0.25f;
    atom.sof = 11.0f;
    atom.u11 = 0.04f;
    Written written = write(ps);
    // With no file to take line ends from, the writer uses \r\n. The atom line is the whole
    // output; no header, SFAC or END is made up around it.
    EXPECT_EQ(written.text,
              "C1    1    0.250000    0.000000    0.000000    11.00000    0.04000\r\n");
}
