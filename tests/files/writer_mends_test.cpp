// The writer never writes what SHELXL cannot read back: renames reach the instructions that
// name the atom, requests read from the file are not repeated, riding groups stay balanced,
// SFAC and UNIT grow with a new element, and nothing after END changes the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "../model/atom_named.h"
#include "edit/atom_editor.h"
#include "edit/delete_menu.h"
#include "files/atom_names.h"
#include "files/ins_reader.h"
#include "files/ins_writer.h"
#include "files/parameter_checks.h"
#include "model/element_table.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void loadText(ProgramState& ps, const std::string& text) {
    buildElementTable(ps.elements);
    readStructureText(ps, text, nullptr);
}

void loadFixture(ProgramState& ps, const std::string& name) {
    loadText(ps, slurp(fs::path(RESVIEW_TEST_DATA) / "writer" / name));
    ASSERT_FALSE(ps.atoms.empty()) << name;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

size_t linesStarting(const std::vector<std::string>& lines, const std::string& start) {
    return static_cast<size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
}

std::string written(const ProgramState& ps, std::vector<std::string>* warnings = nullptr) {
    std::vector<std::string> kept;
    return insText(ps, warnings ? *warnings : kept);
}

ProgramState readBack(const std::string& text) {
    ProgramState again;
    loadText(again, text);
    return again;
}

}  // namespace

TEST(LabelChecks, ReadableLabels) {
    const std::pair<const char*, bool> cases[] = {
        {"C1", true},     {"CL12", true}, {"C1A", true},  {"H2'", true},   {"", false},
        {"C123A", false}, {"9C", false},  {"C9!", false}, {"C1 =", false}, {"C1_2", false},
        {"C$1", false},   {"C^", false},  {"C(1", false}, {"C,1", false},  {"C;1", false},
        {"C*", false},    {"C=", false},  {"C)", false},
    };
    for (const auto& [label, readable] : cases)
        EXPECT_EQ(labelProblem(label).empty(), readable) << label << ": " << labelProblem(label);
}

TEST(LabelChecks, RenameAndRetypeRefusals) {
    ProgramState ps;
    loadFixture(ps, "restraints.ins");
    Atom& c1 = atomNamed(ps, "C1");  // residue 1
    EXPECT_EQ(renameProblem(ps, c1, "9!"), "Label may not hold \"!\"");
    EXPECT_EQ(renameProblem(ps, c1, "1 ="), "Label may not hold \" \"");
    EXPECT_EQ(renameProblem(ps, c1, "2"), "Label C2 is taken");  // C2 of the same residue
    EXPECT_EQ(renameProblem(ps, c1, "7"), "");
    EXPECT_EQ(renameProblem(ps, atomNamed(ps, "O1"), "1"), "");  // its own label
    EXPECT_EQ(renameProblem(ps, atomNamed(ps, "CL1"), "2"), "Label CL2 is taken");
    EXPECT_EQ(retypeProblem(ps, atomNamed(ps, "O1"), "C "), "");  // C1 only in residues 1, 2
    EXPECT_EQ(retypeProblem(ps, atomNamed(ps, "O1"), "CL"), "Label CL1 is taken");
    EXPECT_EQ(retypeProblem(ps, atomNamed(ps, "C2"), "CL"), "");  // CL2 is in residue 0
    EXPECT_EQ(retypeProblem(ps, c1, "Q "), kPeakTypeRefused);
    EXPECT_EQ(retypeProblem(ps, c1, "N "), "");
}

TEST(ParameterChecks, TextsThatMakeReadableInstructions) {
    struct Case {
        const char* keyword;
        const char* text;
        const char* problem;
    };
    const Case cases[] = {
        {"CELL", "10 11 12 90 90 90", ""},
        {"CELL", "0.71073 10 11 12 90 90 90", ""},
        {"CELL", "", "CELL cannot be left out"},
        {"CELL", "10 11 12", "CELL needs six numbers"},
        {"ZERR", "4 0.001 0.001 0.001 0 0 0", ""},
        {"ZERR", "4 0.001", "ZERR needs seven numbers"},
        {"ZERR", "-", ""},
        {"LATT", "-1", ""},
        {"LATT", "1.5", "LATT needs an integer"},
        {"HKLF", "4", ""},
        {"HKLF", "", "HKLF cannot be left out"},
        {"HKLF", "4.5", "HKLF needs an integer"},
        {"WGHT", "0.1 0.2", ""},
        {"WGHT", "1 2 3 4 5 6 7", "WGHT needs one to six numbers"},
        {"WGHT", "0.1-0.2", "WGHT needs one to six numbers"},
        {"L.S.", "10", ""},
        {"L.S.", "10.5", "L.S. needs an integer"},
        {"CGLS", "x", "CGLS needs an integer"},
        {"FVAR", "0.5 0.3", ""},
        {"FVAR", "", ""},
        {"GRID", "", ""},
        {"TITL", "anything at all ! =", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parameterTextProblem(c.keyword, c.text), c.problem) << c.keyword << " " << c.text;
    EXPECT_EQ(keptParameterText("ZERR", ""), "-");  // an empty ZERR leaves it out
    EXPECT_EQ(keptParameterText("FMAP", ""), "");   // FMAP alone takes its defaults
}

TEST(ParameterChecks, SevenCellNumbersBringTheirOwnWavelength) {
    ProgramState ps;
    loadFixture(ps, "riding.res");
    ps.texts.cellText = "1.54178 8.1 9.0 10.0 90 90 90";
    EXPECT_TRUE(hasLine(linesOf(written(ps)), "CELL 1.54178 8.1 9.0 10.0 90 90 90"));
    ps.texts.cellText = "8.1 9.0 10.0 90 90 90";
    EXPECT_TRUE(hasLine(linesOf(written(ps)), "CELL 0.71073 8.1 9.0 10.0 90 90 90"));
}

TEST(WriterRenames, InstructionsFollowTheRenamedAtom) {
    struct Case {
        const char* name;
        std::function<void(ProgramState&)> edit;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"CL1 to CL9, outside residues",
         [](ProgramState& ps) { atomNamed(ps, "CL1").label = "CL9"; },
         {"REM Cl1 is named here and stays", "EADP CL9 Cl2", "HTAB O1 CL9",
          "DANG 2.5 CL9_$1 C1 ! Cl1 in a comment", "DFIX 1.54 C1 C2 C1_2 C2_2"}},
        {"C1 of residue 2 to C7",
         [](ProgramState& ps) { atomNamed(ps, "C1", 1).label = "C7"; },
         {"DFIX 1.54 C1 C2 C7_2 C2_2", "SADI_2 C7 C2 C1_1 C2", "HFIX 43 C1_1 C7_2",
          "DANG 2.5 Cl1_$1 C1 ! Cl1 in a comment", "EADP Cl1 Cl2"}},
        {"two atoms swap labels",
         [](ProgramState& ps) {
             atomNamed(ps, "CL1").label = "CLX";
             atomNamed(ps, "CL2").label = "CL1";
             atomNamed(ps, "CLX").label = "CL2";
         },
         {"EADP CL2 CL1", "HTAB O1 CL2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramState ps;
        loadFixture(ps, "restraints.ins");
        c.edit(ps);
        const std::string text = written(ps);
        const std::vector<std::string> lines = linesOf(text);
        for (const std::string& line : c.expected) EXPECT_TRUE(hasLine(lines, line)) << line;
        EXPECT_TRUE(readBack(text).readerErrors.empty());
    }
}

TEST(WriterRequests, HfixAndAnisLinesAreReadAsRequests) {
    ProgramState ps;
    loadFixture(ps, "restraints.ins");
    EXPECT_EQ(atomNamed(ps, "C1", 0).hfixCode, 43);
    EXPECT_EQ(atomNamed(ps, "C1", 1).hfixCode, 43);
    EXPECT_EQ(atomNamed(ps, "C2").hfixCode, 0);
    EXPECT_EQ(atomNamed(ps, "O1").targetKind, 2);
    EXPECT_EQ(atomNamed(ps, "CL2").targetKind, 2);
    EXPECT_EQ(atomNamed(ps, "CL1").targetKind, 1);

    ProgramState counted;
    loadText(counted,
             "CELL 0.7 9 9 9 90 90 90\nSFAC C H\nANIS 2\nC1 1 .1 .1 .1 11 .05\n"
             "H1 2 .2 .1 .1 11 .05\nC2 1 .3 .1 .1 11 .05\nC3 1 .4 .1 .1 11 .05\n"
             "HFIX 137 $C\nEND\n");
    std::string kinds, codes;
    for (const Atom& atom : counted.atoms) {
        kinds += std::to_string(atom.targetKind);
        codes += std::to_string(atom.hfixCode) + " ";
    }
    EXPECT_EQ(kinds, "2121");  // the next two non-hydrogen atoms
    EXPECT_EQ(codes, "137 0 137 137 ");
}

TEST(WriterRequests, RequestsFromTheFileAreNeverWrittenTwice) {
    struct Case {
        const char* name;
        std::function<void(ProgramState&)> edit;
        std::vector<std::string> present, absent;
    };
    const std::vector<Case> cases{
        {"unchanged", [](ProgramState&) {}, {"HFIX 43 C1_1 C1_2", "ANIS O1 CL2"}, {}},
        {"one HFIX withdrawn",
         [](ProgramState& ps) { atomNamed(ps, "C1").hfixCode = 0; },
         {"HFIX 43 C1_2"},
         {"HFIX 43 C1_1 C1_2"}},
        {"every HFIX withdrawn, a new one elsewhere",
         [](ProgramState& ps) {
             atomNamed(ps, "C1", 0).hfixCode = 0;
             atomNamed(ps, "C1", 1).hfixCode = 0;
             atomNamed(ps, "C2").hfixCode = 23;
         },
         {"HFIX 23 C2_1"},
         {"HFIX 43 C1_1 C1_2", "HFIX 43"}},
        {"a code changed",
         [](ProgramState& ps) { atomNamed(ps, "C1", 1).hfixCode = 93; },
         {"HFIX 43 C1_1", "HFIX 93 C1_2"},
         {}},
        {"isotropic again",
         [](ProgramState& ps) { atomNamed(ps, "O1").targetKind = 1; },
         {"ANIS CL2"},
         {"ANIS O1 CL2"}},
        {"an atom of the line deleted",
         [](ProgramState& ps) {
             ps.atoms.remove_if([](const Atom& atom) { return atom.label == "CL2"; });
         },
         {"ANIS O1", "EADP Cl1 Cl2"},
         {"ANIS O1 CL2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramState ps;
        loadFixture(ps, "restraints.ins");
        c.edit(ps);
        const std::string text = written(ps);
        const std::vector<std::string> lines = linesOf(text);
        for (const std::string& line : c.present) EXPECT_TRUE(hasLine(lines, line)) << line;
        for (const std::string& line : c.absent) EXPECT_FALSE(hasLine(lines, line)) << line;
        EXPECT_LE(linesStarting(lines, "HFIX 43"), 1u);
        EXPECT_LE(linesStarting(lines, "ANIS"), 1u);
        // and the read gives back the requests the model holds
        ProgramState again = readBack(text);
        std::string want, got;
        for (const Atom& atom : ps.atoms)
            want += atom.label + ":" + std::to_string(atom.hfixCode) +
                    std::to_string(atom.targetKind) + " ";
        for (const Atom& atom : again.atoms)
            got += atom.label + ":" + std::to_string(atom.hfixCode) +
                   std::to_string(atom.targetKind) + " ";
        EXPECT_EQ(got, want);
    }
}

TEST(WriterRiding, RidersGoWithTheirParent) {
    const std::pair<const char*, int> cases[] = {
        {"C1", 1}, {"C2", 3}, {"O1", 0}, {"C3", 0}, {"H2A", 0}};
    for (const auto& [label, riders] : cases) {
        ProgramState ps;
        loadFixture(ps, "riding.res");
        atomNamed(ps, label).deleteMark = 'D';
        EXPECT_EQ(markRiders(ps), riders) << label;
    }
}

TEST(WriterRiding, EmptiedGroupsLeaveNoAfixBehind) {
    struct Case {
        std::vector<const char*> deleted;
        size_t afixLines;  // AFIX lines written
        const char* parentOfC2Group;
    };
    const Case cases[] = {
        {{}, 4, "C2"},
        {{"C1", "H1"}, 2, "C2"},  // the parent with its riders
        {{"H1"}, 2, "C2"},        // the lone hydrogen
        {{"H2A"}, 4, "C2"},       // a group that keeps atoms keeps its lines
        {{"C2", "H2A", "H2B", "H2C"}, 2, ""},
    };
    for (const Case& c : cases) {
        ProgramState ps;
        loadFixture(ps, "riding.res");
        for (const char* label : c.deleted) atomNamed(ps, label).deleteMark = 'D';
        removeAtoms(ps, DeleteTarget::Marked);
        const std::string text = written(ps);
        const std::vector<std::string> lines = linesOf(text);
        EXPECT_EQ(linesStarting(lines, "AFIX"), c.afixLines) << text;
        ProgramState again = readBack(text);
        EXPECT_TRUE(again.readerErrors.empty());
        for (Atom& atom : again.atoms) {
            if (atom.element == "H ") continue;
            const bool h1Kept = std::none_of(c.deleted.begin(), c.deleted.end(),
                                             [](const char* l) { return std::string(l) == "H1"; });
            int expected = *c.parentOfC2Group && atom.label == c.parentOfC2Group ? 137 : 0;
            if (atom.label == "C1" && h1Kept) expected = 43;
            EXPECT_EQ(atom.ridingAfix, expected) << atom.label << "\n" << text;
        }
    }
}

TEST(WriterSfac, PeaksToCarbonWithoutCarbonInSfac) {
    ProgramState ps;
    loadFixture(ps, "nacl_peaks.res");
    ps.atoms.remove_if([](const Atom& atom) { return atom.label == "C2"; });  // SFAC number 0
    peaksToCarbon(ps.atoms);
    std::vector<std::string> warnings;
    const std::string text = written(ps, &warnings);
    const std::vector<std::string> lines = linesOf(text);
    EXPECT_EQ(warnings, std::vector<std::string>{"Added C to SFAC and UNIT"});
    EXPECT_TRUE(hasLine(lines, "SFAC NA CL C"));
    EXPECT_TRUE(hasLine(lines, "UNIT 4 4 32")) << text;  // two atoms, sixteen operators
    ProgramState again = readBack(text);
    EXPECT_TRUE(again.readerErrors.empty());
    int carbons = 0;
    for (const Atom& atom : again.atoms) carbons += atom.element == "C ";
    EXPECT_EQ(carbons, 2);  // not chlorine, as the first SFAC slot would have made them
}

TEST(WriterSfac, LongFormGetsALineOfItsOwn) {
    ProgramState ps;
    loadText(ps,
             "TITL x\nCELL 0.7 9 9 9 90 90 90\nLATT -1\n"
             "SFAC NA 4.7626 3.2850 3.1736 8.8422 1.2674 0.3136 1.1128 129.424 0.6760 =\n"
             "   0 0 0 0 1 1 1\nUNIT 4\nNA1 1 .1 .1 .1 11 .05\nHKLF 4\nEND\n"
             "Q1 1 .2 .2 .2 11 .05 1.0\n");
    peaksToCarbon(ps.atoms);
    const std::vector<std::string> lines = linesOf(written(ps));
    EXPECT_TRUE(hasLine(lines, "SFAC C"));
    EXPECT_TRUE(hasLine(lines, "UNIT 4 1"));
    EXPECT_EQ(atomNamed(ps, "C1").element, "C ");
    EXPECT_EQ(readBack(written(ps)).atoms.back().element, "C ");
}

TEST(WriterAfterEnd, OnlyPeaksAndSuggestedWeightsAreTaken) {
    ProgramState ps;
    loadFixture(ps, "nacl_peaks.res");
    EXPECT_EQ(ps.sfacCount, 2);  // the SFAC after END adds nothing
    std::string labels;
    for (const Atom& atom : ps.atoms) labels += atom.label + " ";
    EXPECT_EQ(labels, "NA1 CL1 C2 Q1 Q2 ");  // O1 after END is no atom
    EXPECT_EQ(ps.suggestedWghtText, "0.1 0.2");
    EXPECT_EQ(ps.texts.wghtText, "-");
    EXPECT_TRUE(ps.readerErrors.empty());
}

TEST(WriterAtoms, LineWithSfacZeroAndAnAtomLabelIsWritten) {
    ProgramState ps;
    loadFixture(ps, "nacl_peaks.res");
    const std::vector<std::string> lines = linesOf(written(ps));
    EXPECT_TRUE(
        hasLine(lines, "C2    0    0.250000    0.250000    0.250000    11.00000    0.05000"));
    atomNamed(ps, "C2").x = 0.3f;  // changed, it is written anew with its number 0
    const std::vector<std::string> changed = linesOf(written(ps));
    EXPECT_EQ(linesStarting(changed, "C2    0    0.300000"), 1u);
}

TEST(WriterAtoms, WideNumbersStaySeparated) {
    ProgramState ps;
    loadFixture(ps, "nacl_peaks.res");
    peaksToCarbon(ps.atoms);
    const std::string text = written(ps);
    EXPECT_NE(text.find("11.00000 -1234.50000"), std::string::npos) << text;
    ProgramState again = readBack(text);
    EXPECT_TRUE(again.readerErrors.empty());
    EXPECT_FLOAT_EQ(again.atoms.back().u11, -1234.5f);
}
