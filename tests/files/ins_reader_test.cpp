// The instruction-file reader on small inline texts: atom lines, instructions, SFAC, the
// kept texts, DISPLAY.TMP, line classification, bad input.
#include "files/ins_reader.h"
#include "files/structure_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "../model/atom_named.h"
#include "edit/program_state.h"
#include "model/element_table.h"

namespace {

constexpr const char* kHead = "CELL 0.71073 10 10 10 90 90 90\nSFAC C H N O\n";

ProgramState read(std::string_view text, std::string* display = nullptr) {
    ProgramState ps;
    buildElementTable(ps.elements);
    readStructureText(ps, text, display);
    return ps;
}

std::string joined(const StructureSource& source) {
    std::string text;
    for (const SourceLine& line : source.lines) text.append(line.text()).append(line.lineEnd());
    return text + source.trailer;
}

std::string labels(const ProgramState& ps) {
    std::string out;
    for (const Atom& atom : ps.atoms) out += (out.empty() ? "" : " ") + atom.label;
    return out;
}

std::string errorNumbers(const ProgramState& ps) {
    std::string out;
    for (const ReaderError& e : ps.readerErrors)
        out += (out.empty() ? "" : " ") + std::to_string(e.number);
    return out;
}

std::string kinds(const ProgramState& ps) {
    static const char letter[] = {'I', 'A', 'C', 'R', 'U', 'E'};  // in SourceLineKind order
    std::string out;
    for (const SourceLine& line : ps.source.lines) out += letter[static_cast<int>(line.kind)];
    return out;
}

std::string slots(const ProgramState& ps) {
    std::string out;
    for (int slot = 1; slot <= ps.sfacCount; ++slot)
        out += (slot > 1 ? "," : "") + ps.sfacTable[slot].symbol;
    return out;
}

}  // namespace

// ---- atom lines

struct AtomCase {
    const char* name;
    const char* lines;  // after kHead
    const char* label;
    const char* element;
    float x, y, z;
    uint8_t fixedX, fixedY, fixedZ;
    float sof;
    float u11, u22, u33, u12, u13, u23;
    int kind;
};

TEST(InsReaderAtoms, FieldsOfOneAtomLine) {
    const AtomCase cases[] = {
        {"isotropic, sof kept as read", "C1 1 0.12345 0.23456 0.34567 11.00000 0.02345\n", "C1",
         "C ", 0.12345f, 0.23456f, 0.34567f, 0, 0, 0, 11.0f, 0.02345f, 0, 0, 0, 0, 0, 1},
        {"anisotropic over two lines: U12 of the file is its last number",
         "N1 3 0.1 0.2 0.3 11 0.011 0.022 =\n    0.033 0.023 0.013 0.012\n", "N1", "N ", 0.1f, 0.2f,
         0.3f, 0, 0, 0, 11, 0.011f, 0.022f, 0.033f, 0.012f, 0.013f, 0.023f, 2},
        {"all six U values on one line",
         "O1 4 0.1 0.2 0.3 11 0.011 0.022 0.033 0.023 0.013 0.012\n", "O1", "O ", 0.1f, 0.2f, 0.3f,
         0, 0, 0, 11, 0.011f, 0.022f, 0.033f, 0.012f, 0.013f, 0.023f, 2},
        {"a trailing blank alone keeps it isotropic", "H1 2 0.1 0.2 0.3 11 -1.2 \n", "H1", "H ",
         0.1f, 0.2f, 0.3f, 0, 0, 0, 11, -1.2f, 0, 0, 0, 0, 0, 1},
        {"10 taken off coordinates above 5, not off 5.0 itself", "C2 1 10.5 5.0 15.25 10.5 0.02\n",
         "C2", "C ", 0.5f, 5.0f, 5.25f, 10, 0, 10, 10.5f, 0.02f, 0, 0, 0, 0, 0, 1},
        {"peak: SFAC forced to 0, height skipped, first-word label",
         "Q1 1 0.3889 0.3889 0.3889 11 0.05 0.32\n", "Q1", "Q ", 0.3889f, 0.3889f, 0.3889f, 0, 0, 0,
         11, 0.05f, 0, 0, 0, 0, 0, 1},
        {"lower-case peak label", "q12 3 0.1 0.2 0.3 11 0.05 1.5\n", "q12", "Q ", 0.1f, 0.2f, 0.3f,
         0, 0, 0, 11, 0.05f, 0, 0, 0, 0, 0, 1},
        {"missing sof and U take 11 and 0.05", "C3 1 0.1 0.2 0.3\n", "C3", "C ", 0.1f, 0.2f, 0.3f,
         0, 0, 0, 11, 0.05f, 0, 0, 0, 0, 0, 1},
        {"missing U only", "C4 1 0.1 0.2 0.3 21.0\n", "C4", "C ", 0.1f, 0.2f, 0.3f, 0, 0, 0, 21,
         0.05f, 0, 0, 0, 0, 0, 1},
        {"label longer than 4 is cut; tabs separate", "C123456\t1\t0.1\t0.2\t0.3\t11\t0.03\n",
         "C123", "C ", 0.1f, 0.2f, 0.3f, 0, 0, 0, 11, 0.03f, 0, 0, 0, 0, 0, 1},
        {"comment after the numbers", "C5 1 0.1 0.2 0.3 11 0.03 ! riding later\n", "C5", "C ", 0.1f,
         0.2f, 0.3f, 0, 0, 0, 11, 0.03f, 0, 0, 0, 0, 0, 1},
        {"continuation mark followed by blanks and a comment",
         "C6 1 0.1 0.2 0.3 11 0.011 0.022 =   ! aniso\n 0.033 0.023 0.013 0.012\n", "C6", "C ",
         0.1f, 0.2f, 0.3f, 0, 0, 0, 11, 0.011f, 0.022f, 0.033f, 0.012f, 0.013f, 0.023f, 2},
        {"SFAC number without a name gives ?? (with error 9)", "X1 7 0.1 0.2 0.3 11 0.05\n", "X1",
         "??", 0.1f, 0.2f, 0.3f, 0, 0, 0, 11, 0.05f, 0, 0, 0, 0, 0, 1},
        {"SFAC number 0 on an ordinary label is the peak slot", "C7 0 0.1 0.2 0.3 11 0.05\n", "C7",
         "Q ", 0.1f, 0.2f, 0.3f, 0, 0, 0, 11, 0.05f, 0, 0, 0, 0, 0, 1},
        {"a plus sign and a leading point", "C8 1 +.5 -.25 1e-1 11 0.05\n", "C8", "C ", 0.5f,
         -0.25f, 0.1f, 0, 0, 0, 11, 0.05f, 0, 0, 0, 0, 0, 1},
    };
    for (const AtomCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramState ps = read(std::string(kHead) + c.lines);
        EXPECT_EQ(errorNumbers(ps), std::string(c.element) == "??" ? "9" : "");
        ASSERT_EQ(ps.atoms.size(), 1u);
        const Atom& a = ps.atoms.front();
        EXPECT_EQ(a.label, c.label);
        EXPECT_EQ(a.labelAsRead, c.label);
        EXPECT_EQ(a.element, c.element);
        EXPECT_EQ(a.x, c.x);
        EXPECT_EQ(a.y, c.y);
        EXPECT_EQ(a.z, c.z);
        EXPECT_EQ(a.fixedX, c.fixedX);
        EXPECT_EQ(a.fixedY, c.fixedY);
        EXPECT_EQ(a.fixedZ, c.fixedZ);
        EXPECT_EQ(a.sof, c.sof);
        EXPECT_EQ(a.u11, c.u11);
        EXPECT_EQ(a.u22, c.u22);
        EXPECT_EQ(a.u33, c.u33);
        EXPECT_EQ(a.u12, c.u12);
        EXPECT_EQ(a.u13, c.u13);
        EXPECT_EQ(a.u23, c.u23);
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.targetKind, c.kind);
        EXPECT_EQ(a.sourceLine, 2);
        EXPECT_FLOAT_EQ(a.orthX, 10 * a.x);  // cubic 10 Å cell
        EXPECT_FLOAT_EQ(a.orthZ, 10 * a.z);
    }
}

TEST(InsReaderAtoms, MalformedAtomLinesAreSkippedAndReported) {
    const char* cases[] = {
        "C1 1 0.1 0.2",        // no z
        "C1 1 0.1 0.2 1e309",  // out of range
        "C1 1 nan 0.2 0.3",    // not a number SHELXL writes
        "C1 1 inf 0.2 0.3",
        "C1 1 0.1 0.2 0.3 11 1e39",  // beyond a 4-byte real
        "C1 x 0.1 0.2 0.3",          // SFAC number not a number
        "C1 1.5 0.1 0.2 0.3",        // nor a whole number
        "C1 256 0.1 0.2 0.3",        // above 255
        "C1 -1 0.1 0.2 0.3",
        "C1 1 0.1 0.2 0.3 11 0.02 0.03",  // U22 without the rest of the tensor
        "C1 1 0.1 0.2 0.3 11 0.02 0.03 0.04 0.05 0.06",
        "C1 1 0.1 0.2 0.3 11 0.02 zz",
        "FOO 1 2 3",
        "C1",
    };
    for (const char* line : cases) {
        SCOPED_TRACE(line);
        ProgramState ps = read(std::string(kHead) + line + "\nC9 1 0.5 0.5 0.5 11 0.05\n");
        EXPECT_EQ(labels(ps), "C9");
        ASSERT_EQ(errorNumbers(ps), "2");
        EXPECT_EQ(ps.readerErrors[0].line, 3);
        // the message quotes the first 40 characters of the line
        std::string start = std::string(line).substr(0, 40);
        start.erase(start.find_last_not_of(' ') + 1);
        EXPECT_EQ(ps.readerErrors[0].message, "Line 3 not understood: " + start);
        EXPECT_EQ(ps.source.lines[2].kind, SourceLineKind::Unknown);
    }
}

TEST(InsReaderAtoms, NumbersAreNotReadAcrossLineEnds) {
    // The isotropic line ends; the next line is not its continuation.
    ProgramState ps =
        read(std::string(kHead) + "C1 1 0.1 0.2 0.3 11 0.05\n0.1 0.2 0.3 0.4\nC2 1 0.4 0.5 0.6\n");
    EXPECT_EQ(labels(ps), "C1 C2");
    EXPECT_EQ(ps.atoms.front().kind, 1);
    EXPECT_EQ(errorNumbers(ps), "2");
    EXPECT_EQ(ps.readerErrors[0].line, 4);
}

TEST(InsReaderAtoms, ContinuationLineNeedNotStartWithABlank) {
    ProgramState ps = read(std::string(kHead) +
                           "C1 1 0.1 0.2 0.3 11 0.011 0.022 =\n0.033 0.023 0.013 0.012\n"
                           "C2 1 0.4 0.5 0.6 11 0.05\n");
    EXPECT_EQ(errorNumbers(ps), "");
    EXPECT_EQ(labels(ps), "C1 C2");
    EXPECT_EQ(ps.atoms.front().kind, 2);
    EXPECT_EQ(ps.atoms.front().u12, 0.012f);
    EXPECT_EQ(kinds(ps),
              "IIAC"
              "A");
}

TEST(InsReaderAtoms, RidingHydrogensMarkTheirParent) {
    ProgramState ps = read(std::string(kHead) +
                           "H0 2 0.0 0.0 0.0 11 -1.2\n"  // before any parent: nothing
                           "C1 1 0.1 0.2 0.3 11 0.05\n"
                           "AFIX 43\n"
                           "H1 2 0.1 0.3 0.3 11 -1.2\n"
                           "AFIX 0\n"
                           "C2 1 0.2 0.2 0.3 11 0.05\n"
                           "AFIX 137\n"
                           "H2A 2 0.2 0.3 0.3 11 -1.5\n"
                           "AFIX 0\n"
                           "H2B 2 0.2 0.3 0.4 11 -1.5\n"  // under AFIX 0: overwrites with 0
                           "C3 1 0.3 0.2 0.3 11 0.05\n"
                           "AFIX 23\n"
                           "N4 3 0.4 0.2 0.3 11 0.05\n"  // a non-hydrogen ends the AFIX
                           "H4 2 0.4 0.3 0.3 11 -1.2\n");
    std::string codes;
    for (const Atom& atom : ps.atoms)
        codes += atom.label + "=" + std::to_string(atom.ridingAfix) + " ";
    EXPECT_EQ(codes, "H0=0 C1=43 H1=0 C2=0 H2A=0 H2B=0 C3=0 N4=0 H4=0 ");
}

// ---- SFAC

TEST(InsReaderSfac, NamesBecomeSlots) {
    const std::pair<const char*, const char*> cases[] = {
        {"SFAC C H N O", "C ,H ,N ,O "},
        {"SFAC C H CL", "C ,H ,CL"},
        {"sfac c h cl", "C ,H ,CL"},
        {"SFAC  Fe   Cl O  H  ", "FE,CL,O ,H "},
        {"SFAC C H N ! ligand", "C ,H ,N "},
        {"SFAC C\tH", "C ,H "},
        {"SFAC C D", "C ,D "},  // deuterium: hydrogen's row under its own symbol
        {"SFAC C 2.31 20.84 1.02 10.21 1.59 0.57 0.87 51.65 0.22 0.003 0.0016 1.15 0.77 12.0",
         "C "},                                 // the long form: one element
        {"SFAC C H\nSFAC N O", "C ,H ,N ,O "},  // a later line goes on numbering
        {"SFAC C H =\n N O", "C ,H ,N ,O "},    // a short list continued
        {"SFAC Fe 11.77 4.76 =\n  7.36 0.31\nSFAC O", "FE,O "},
        {"SFAC", ""},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        ProgramState ps = read(std::string(text) + "\n");
        EXPECT_EQ(slots(ps), expected);
        EXPECT_EQ(errorNumbers(ps), "");
        EXPECT_EQ(ps.sfacTable[0].symbol, "Q ");
    }
}

TEST(InsReaderSfac, DeuteriumRidesAndIsWrittenBackAsD) {
    ProgramState ps;
    buildElementTable(ps.elements);
    ReadOutcome outcome =
        readStructureFile(ps, std::string(RESVIEW_TEST_DATA) + "/reader/deuterium.res", "");
    ASSERT_TRUE(outcome.loaded) << outcome.message;
    EXPECT_EQ(errorNumbers(ps), "");
    EXPECT_EQ(atomNamed(ps, "D1A").element, "D ");
    EXPECT_EQ(ps.sfacTable[3].name, "Deuterium");
    EXPECT_EQ(ps.sfacTable[3].radius, ps.elements[1].radius);
    EXPECT_EQ(ps.sfacTable[3].colour, ps.elements[1].colour);
    // the D atoms after AFIX 137 ride on C1 as hydrogens would; O1 after AFIX 0 rides nothing
    EXPECT_EQ(atomNamed(ps, "C1").ridingAfix, 137);
    EXPECT_EQ(atomNamed(ps, "O1").ridingAfix, 0);
}

TEST(InsReaderSfac, MoreThanTenNamesAreReportedOnce) {
    ProgramState ps = read(
        "SFAC C H N O F P S CL BR I\nSFAC NA K\nSFAC MG\n"
        "X1 11 0.1 0.2 0.3 11 0.05\n");
    EXPECT_EQ(ps.sfacCount, 10);
    EXPECT_EQ(ps.sfacTable[10].symbol, "I ");
    ASSERT_EQ(errorNumbers(ps), "4 9");
    EXPECT_EQ(ps.readerErrors[0].line, 2);
    EXPECT_EQ(ps.readerErrors[0].message, "More than 10 SFAC names - the rest ignored");
    EXPECT_EQ(ps.atoms.front().element, "??");
    // the atom shown as ?? is never silent
    EXPECT_EQ(ps.readerErrors[1].line, 4);
    EXPECT_EQ(ps.readerErrors[1].message,
              "1 atom is of no known element, shown as ?? (1 with an SFAC number past the SFAC "
              "names), the first on line 4");
}

TEST(InsReaderSfac, SlotsOfAnEarlierFileAreNotUsed) {
    ProgramState ps;
    buildElementTable(ps.elements);
    readStructureText(ps, "SFAC C H N O S\n", nullptr);
    readStructureText(ps, "SFAC C H\nS1 5 0.1 0.2 0.3 11 0.05\n", nullptr);
    EXPECT_EQ(ps.sfacCount, 2);
    EXPECT_EQ(ps.atoms.front().element, "??");
}

TEST(InsReaderSfac, ParseSfacLineAppendsAfterTheFilledSlots) {
    ProgramState ps;
    buildElementTable(ps.elements);
    EXPECT_EQ(parseSfacLine(ps, " c h"), 0);
    EXPECT_EQ(parseSfacLine(ps, "Zn 3 x"), 0);  // "3" is a long-form number: one name
    EXPECT_EQ(slots(ps), "C ,H ,ZN");
    EXPECT_EQ(ps.sfacTable[3].atomicNumber, 30);
    EXPECT_EQ(ps.sfacTable[3].name, "Zinc");
    EXPECT_EQ(parseSfacLine(ps, "A B C D E F G H I"), 2);
    EXPECT_EQ(ps.sfacCount, 10);
}

// ---- instructions and the kept texts

TEST(InsReaderTexts, DefaultsWhenAbsent) {
    ProgramState ps = read("CELL 0.71073 10.5 7.25 12.125 90 101.0625 90\n");
    const ParameterTexts& t = ps.texts;
    EXPECT_EQ(t.cellText, "10.5000 7.2500 12.1250 90.000 101.062 90.000");  // ties to even
    EXPECT_EQ(t.zerrText, "1  0.0  0.0  0.0  0.0  0.0  0.0");
    EXPECT_EQ(t.lsText, "4");
    EXPECT_EQ(t.cglsText, "-");
    EXPECT_EQ(t.fmapText, "2");
    EXPECT_EQ(t.planText, "-20");
    EXPECT_EQ(t.hklfText, "4");
    for (const std::string* text : {&t.tempText, &t.gridText, &t.extiText, &t.wghtText, &t.swatText,
                                    &t.fvarText, &t.titlText})
        EXPECT_EQ(*text, "-");
    EXPECT_FALSE(ps.actaFlag);
    EXPECT_EQ(ps.cell.wavelength, 0.71073);
    EXPECT_EQ(ps.cell.cellBeta, 101.0625);
}

TEST(InsReaderTexts, TextsAsRead) {
    std::string longWeight(100, '7');
    ProgramState ps = read(
        "TITL x ! not a comment in a title\n"
        "ZERR 4 0.001 0.002 0.003 0 0.01 0 ! esds\n"
        "TEMP -173\nGRID\nEXTI 0.01\nSWAT 1 2\nFVAR 0.5 0.3\n"
        "FMAP 3\n"
        "plan 10\nL.S. 10\nHKLF 5 !twin\nacta 52\n"
        "WGHT " +
        longWeight + "\nWGHT 0.1\nEND\nWGHT 0.2 0.3\n");
    const ParameterTexts& t = ps.texts;
    EXPECT_EQ(t.titlText, "x ! not a comment in a title");
    EXPECT_EQ(t.zerrText, "4 0.001 0.002 0.003 0 0.01 0");
    EXPECT_EQ(t.tempText, "-173");
    EXPECT_EQ(t.gridText, "");
    EXPECT_EQ(t.extiText, "0.01");
    EXPECT_EQ(t.swatText, "1 2");
    EXPECT_EQ(t.fvarText, "0.5 0.3");
    EXPECT_EQ(t.fmapText, "3");
    EXPECT_EQ(t.planText, "10");
    EXPECT_EQ(t.lsText, "10");
    EXPECT_EQ(t.hklfText, "5");
    EXPECT_EQ(t.wghtText, "0.1");  // the last before END; the one after is a suggestion
    EXPECT_EQ(ps.suggestedWghtText, "0.2 0.3");
    EXPECT_TRUE(ps.actaFlag);
    EXPECT_EQ(errorNumbers(ps), "");

    ProgramState cut = read("WGHT " + longWeight + "\n");
    EXPECT_EQ(cut.texts.wghtText, std::string(75, '7'));  // 76 after the keyword, one blank
}

TEST(InsReaderTexts, LeastSquaresAndConjugateGradients) {
    struct Case {
        const char* text;
        const char* ls;
        const char* cgls;
        const char* errors;
    };
    const Case cases[] = {
        {"", "4", "-", ""},
        {"CGLS 10\n", "-", "10", ""},
        {"L.S. 8\n", "8", "-", ""},
        {"L.S. 8\nCGLS 10\n", "8", "-", "1"},
        {"CGLS 10\nL.S. 8\n", "8", "-", "1"},
        {"L.S. 8\nCGLS 10\nCGLS 12\n", "8", "-", "1 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ProgramState ps = read(c.text);
        EXPECT_EQ(ps.texts.lsText, c.ls);
        EXPECT_EQ(ps.texts.cglsText, c.cgls);
        EXPECT_EQ(errorNumbers(ps), c.errors);
        for (const ReaderError& e : ps.readerErrors)
            EXPECT_EQ(e.message, "Both L.S. and CGLS encountered - CGLS ignored");
    }
    EXPECT_EQ(read("L.S. 8\nCGLS 10\n").readerErrors[0].line, 2);
}

TEST(InsReaderTexts, CellIsKeptWhenTheFileHasNone) {
    ProgramState ps;
    buildElementTable(ps.elements);
    readStructureText(ps, "CELL 1.54178 5 6 7 90 95 90\n", nullptr);
    readStructureText(ps, "SFAC C\nC1 1 0.1 0.1 0.1\n", nullptr);
    EXPECT_EQ(ps.cell.cellB, 6);
    EXPECT_EQ(ps.texts.cellText, "5.0000 6.0000 7.0000 90.000 95.000 90.000");
    EXPECT_FLOAT_EQ(ps.atoms.front().orthY, 0.6f);
}

TEST(InsReaderTexts, BadArgumentsOfTableInstructions) {
    // Each line is reported; the values before it stay.
    ProgramState ps = read(
        "CELL 0.7 10 10 10 90 90 90\nCELL 0.7 1 2 3\nCELL 0.7 1 2 3 90 90 x\n"
        "LATT\nLATT 99999\nAFIX\nLATT -7\n");
    EXPECT_EQ(ps.cell.cellA, 10);
    EXPECT_EQ(ps.lattType, -7);
    EXPECT_EQ(errorNumbers(ps), "2 3");
    EXPECT_EQ(ps.readerErrors[0].message, "Line 2 not understood: CELL 0.7 1 2 3");
    EXPECT_EQ(ps.readerErrors[1].message, "4 more lines not understood");
}

TEST(InsReaderTexts, CellTextRounding) {
    UnitCell cell;
    cell.cellA = 10.5;
    cell.cellB = 9.87654;
    cell.cellC = 123.45678;
    cell.cellAlpha = 90;
    cell.cellBeta = 100.0625;  // ties go to even
    cell.cellGamma = 119.9999;
    EXPECT_EQ(cellTextOf(cell), "10.5000 9.8765 123.4568 90.000 100.062 120.000");
}

// ---- symmetry

TEST(InsReaderSymmetry, LattAndSymmCards) {
    const std::pair<const char*, size_t> cases[] = {
        {"", 2},                                 // P-1
        {"LATT -1\n", 1},                        // P1
        {"LATT 1\nSYMM -X, 1/2+Y, 1/2-Z\n", 4},  // P21/c
        {"LATT 7\nSYMM -X, Y, 1/2-Z\n", 8},      // C2/c
        {"latt -2\n", 2},                        // I1
        {"LATT 3\n", 6},
        {"LATT -1 ! P\nSYMM -Y, X-Y, Z ! three-fold\nSYMM -X+Y, -X, Z\n", 3},
        {"SYMM X, Y, Z\n", 2},                              // the identity again is dropped
        {"LATT 4\nSYMM -1 0 0 0 1 0 0 0 -1 0 0.5 0\n", 2},  // the numeric form sets LATT -1
    };
    for (const auto& [text, count] : cases) {
        SCOPED_TRACE(text);
        ProgramState ps = read(text);
        EXPECT_EQ(ps.symOps.size(), count);
        EXPECT_EQ(errorNumbers(ps), "");
    }
    ProgramState ps = read("LATT 1\nSYMM -X, 1/2+Y, 1/2-Z ! screw\n");
    ASSERT_EQ(ps.symOps.size(), 4u);
    EXPECT_EQ(ps.symOps[1].r[0][0], -1);
    EXPECT_EQ(ps.symOps[1].t[1], 0.5f);
    EXPECT_EQ(ps.symOps[1].t[2], 0.5f);
    // decimals are the nearest twenty-fourth: 0.6667 is 2/3, .3333 is 1/3, 0.125 stays
    ProgramState decimals = read("LATT -1\nSYMM -Y, 0.6667+X-Y, .3333+Z\nSYMM X, Y, 0.125+Z\n");
    ASSERT_EQ(decimals.symOps.size(), 3u);
    EXPECT_EQ(decimals.symOps[1].t[1], static_cast<float>(2.0 / 3));
    EXPECT_EQ(decimals.symOps[1].t[2], static_cast<float>(1.0 / 3));
    EXPECT_EQ(decimals.symOps[2].t[2], 0.125f);
}

// ---- DISPLAY.TMP

TEST(InsReaderDisplay, SelectedInstructionsWithCanonicalKeywords) {
    std::string display;
    read(
        "TITL x\nSYMM  -X, 0.5+Y, 0.5-Z\nLATT -1 ! P\nSFAC C H\nUNIT 6 6\nconn\nCONN 5 C1\n"
        "EXYZ C1 C2\nDFIX_CCF3 1.44 0.02 O1 C1\nBOND$H\nSADI 0.02 C1 C2 =\n  C2 C3\n"
        "DANG 2.5 C1 C3\nREM SYMM X, Y, Z\nL.S. 4\nC1 1 0.1 0.2 0.3\n",
        &display);
    EXPECT_EQ(display,
              "SYMM  -X, 0.5+Y, 0.5-Z\r\n"
              "LATT -1\r\n"
              "SFAC C H\r\n"
              "UNIT 6 6\r\n"
              "CONN\r\n"
              "CONN 5 C1\r\n"
              "EXYZ C1 C2\r\n"
              "DFIX_CCF3 1.44 0.02 O1 C1\r\n"
              "BOND$H\r\n"
              "SADI 0.02 C1 C2 =\r\n");
}

TEST(InsReaderDisplay, LongArgumentIsCutTo255) {
    std::string display;
    read("SYMM " + std::string(300, ' ') + "\n", &display);
    EXPECT_EQ(display, "SYMM" + std::string(255, ' ') + "\r\n");
}

// ---- which line is what

TEST(InsReaderLines, KindsOfLines) {
    ProgramState ps = read(
        "TITL t\n"                           // I
        "REM remark\n"                       // R (comment)
        "\n"                                 // R
        "   \t \n"                           // R
        "  created by someone\n"             // C
        "+include.dfx\n"                     // I
        "! a comment\n"                      // R
        "SFAC C H\n"                         // I
        "DANG 2.4 C1 C2\n"                   // I, silently skipped
        "htab\n"                             // I
        "PART 1 21\n"                        // I
        "C1 1 0.1 0.2 0.3 11 0.01 0.02 =\n"  // A
        "   0.03 0.04 0.05 0.06\n"           // C
        "FOO bar\n"                          // U
        "SADI C1 C2 =\n"                     // I
        "C2 C3\n"                            // C: after "="
        "END\n"                              // I
        "Q1 1 0.5 0.5 0.5 11 0.05 1.2\n"     // E
        "REM after\n");                      // E
    EXPECT_EQ(kinds(ps), "IRRRCIRIIIIACUICIEE");
    EXPECT_EQ(labels(ps), "C1 Q1");
    EXPECT_EQ(ps.atoms.back().sourceLine, 17);
    EXPECT_EQ(errorNumbers(ps), "2");
}

TEST(InsReaderLines, SkippedNames) {
    // the whole name counts, of a longer word its first four characters; REM takes any end
    const std::pair<const char*, bool> cases[] = {
        {"", false},      {" ", false},     {"   ", false},  {"\t", false},   {"REM", false},
        {"rem", false},   {"REMARK", false}, {"END", false}, {"BIND", false}, {"Resi", false},
        {"HFIX", false},  {"TREF", false},  {"PARTS", false}, {"CELL", true},  {"C1 ", true},
        {"Q", true},      {"REN", true},    {"BIN", true},   {"Res", true},   {"HFI", true},
        {"ENDX", true},   {"PARX", true},   {"REM1", true},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(isInstructionLine(name), expected) << name;
}

TEST(InsReaderLines, AnInstructionIsKnownByItsWholeName) {
    // atoms SHELXL reads, whose first three letters are those of an instruction; TEMC is no
    // TEMP, FMAX no FMAP, CONF no CONN (another SHELXL instruction, skipped); a longer word
    // is taken by its first four characters (TITLE)
    std::string display;
    ProgramState ps = read(std::string(kHead) +
                               "TITLE four\nTEMC 2\nFMAX 3\nCONF\n"
                               "TIM 1 0.1 0.2 0.3\nSIMA 1 0.2 0.2 0.3\nCEL 1 0.3 0.2 0.3\n"
                               "HKL 2 0.4 0.2 0.3\nENDS 3 0.5 0.2 0.3\nPAR 4 0.6 0.2 0.3\n"
                               "TIME 9\nL.S. 5\nREMARK TIM 1 0 0 0\n",
                           &display);
    EXPECT_EQ(labels(ps), "TIM SIMA CEL HKL ENDS PAR");
    EXPECT_EQ(atomNamed(ps, "SIMA").element, "C ");
    EXPECT_EQ(atomNamed(ps, "PAR").element, "O ");
    EXPECT_EQ(ps.texts.titlText, "E four");
    EXPECT_EQ(ps.texts.tempText, "-");
    EXPECT_EQ(ps.texts.fmapText, "2");
    EXPECT_EQ(ps.texts.lsText, "5");
    // TEMC 2 and FMAX 3 are lines of no instruction and no atom
    EXPECT_EQ(errorNumbers(ps), "2 3");
    EXPECT_EQ(ps.readerErrors[0].message, "Line 4 not understood: TEMC 2");
    EXPECT_EQ(display, "SFAC C H N O\r\nTIME 9\r\n");
}

TEST(InsReaderLines, ALabelWithADigitIsNeverAnInstruction) {
    ProgramState ps = read("SFAC C N\nCON1 2 0.1 0.2 0.3\nRES1 1 0.2 0.2 0.3\n");
    EXPECT_EQ(labels(ps), "CON1 RES1");
}

TEST(InsReaderLines, UnknownLinesAreCountedAfterTheFirst) {
    ProgramState ps = read("SFAC C\nFOO 1\nC1 1 0.1 0.2 0.3\nBAR\nBAZ 1 2\nQUUX\n");
    ASSERT_EQ(errorNumbers(ps), "2 3");
    EXPECT_EQ(ps.readerErrors[0].line, 2);
    EXPECT_EQ(ps.readerErrors[0].message, "Line 2 not understood: FOO 1");
    EXPECT_EQ(ps.readerErrors[1].message, "3 more lines not understood");
    EXPECT_EQ(labels(ps), "C1");
    EXPECT_EQ(read("FOO\nBAR\n").readerErrors[1].message, "1 more line not understood");
}

TEST(InsReaderLines, ErrorsAreClearedByTheNextRead) {
    ProgramState ps;
    buildElementTable(ps.elements);
    readStructureText(ps, "FOO\n", nullptr);
    readStructureText(ps, "TITL fine\n", nullptr);
    EXPECT_TRUE(ps.readerErrors.empty());
}

// ---- the lines kept for writing the file again, and input that is not a SHELX file

TEST(InsReaderSource, LinesAndLineEndsReproduceTheInput) {
    const std::string cases[] = {
        "",
        "TITL",
        "TITL\n",
        "TITL\r\nCELL 1 2 3 4 90 90 90\rSFAC C\nC1 1 0.1 0.2 0.3",
        "\r\r\n\n\r",
        "TITL\r\nEND\r\n\x1a",
        "TITL\x1a junk after the end\r\nC1 1 0.1 0.2 0.3\r\n",
        "\x1a",
        std::string("A\0B\n", 4),
    };
    for (const std::string& text : cases) {
        ProgramState ps = read(text);
        EXPECT_EQ(joined(ps.source), text);
    }
    ProgramState ps = read("A\r\nB\rC\nD");
    ASSERT_EQ(ps.source.lines.size(), 4u);
    EXPECT_EQ(ps.source.lines[0].lineEnd(), "\r\n");
    EXPECT_EQ(ps.source.lines[1].lineEnd(), "\r");
    EXPECT_EQ(ps.source.lines[2].lineEnd(), "\n");
    EXPECT_EQ(ps.source.lines[3].lineEnd(), "");
    ProgramState ended = read(
        "SFAC C\r\n\x1a"
        "C1 1 0.1 0.2 0.3\r\n");
    EXPECT_TRUE(ended.atoms.empty());  // nothing after ^Z is read
    EXPECT_EQ(ended.source.trailer,
              "\x1a"
              "C1 1 0.1 0.2 0.3\r\n");
}

TEST(InsReaderSource, JunkNeverBreaksTheReader) {
    // Deterministic pseudo-random bytes, some of them runs of digits and keywords.
    uint32_t state = 12345;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    const char* pieces[] = {"SFAC ", "CELL ", "SYMM ", "C1 1 ", "=\n",   " 1e309 ", "-", "0.5 ",
                            "\r",    "\n",    "\t",    "!",     "LATT ", "AFIX ",   "Q", "\x1a"};
    for (int round = 0; round < 200; ++round) {
        std::string text;
        for (int n = 0; n < 400; ++n) {
            uint32_t r = next();
            if (r % 3 == 0)
                text += pieces[(r >> 8) % 16];
            else
                text += static_cast<char>(r >> 24);
        }
        ProgramState ps = read(text);
        EXPECT_EQ(joined(ps.source), text);
        for (const Atom& atom : ps.atoms) {
            EXPECT_TRUE(std::isfinite(atom.x) && std::isfinite(atom.u11));
            EXPECT_LE(atom.label.size(), 4u);
            EXPECT_LE(atom.element.size(), 2u);
        }
    }
}

TEST(InsReaderSource, HugeLinesAndAbsurdNumbers) {
    std::string longLine = "C1 1 0.1 0.2 0.3 11" + std::string(100000, ' ') + "0.04\n";
    ProgramState ps = read(std::string(kHead) + longLine + "REM" + std::string(100000, 'x') +
                           "\nC2 1 1e30 -1e30 3e38 1e38 1e38\n");
    EXPECT_EQ(labels(ps), "C1 C2");
    EXPECT_EQ(ps.atoms.front().u11, 0.04f);
    EXPECT_TRUE(ps.readerErrors.empty());

    ProgramState zeroCell = read("CELL 0 0 0 0 0 0 0\nSFAC C\nC1 1 0.1 0.2 0.3\n");
    EXPECT_EQ(zeroCell.atoms.size(), 1u);
    ProgramState noCell = read("CELL 1 10 10 10 170 170 170\nSFAC C\nC1 1 0.1 0.2 0.3\n");
    EXPECT_EQ(noCell.atoms.size(), 1u);
}

TEST(InsReaderSource, HundredThousandAtoms) {
    std::string text = "CELL 0.71073 50 50 50 90 90 90\nSFAC C H\n";
    for (int n = 0; n < 100000; ++n)
        text += "C" + std::to_string(n % 1000) +
                " 1 0.1 0.2 0.3 11.00000 0.01 0.02 =\n"
                "    0.03 0.001 0.002 0.003\n";
    ProgramState ps = read(text);
    EXPECT_EQ(ps.atoms.size(), 100000u);
    EXPECT_EQ(ps.atomCount, 100000);
    EXPECT_EQ(ps.atoms.back().kind, 2);
    EXPECT_EQ(ps.atoms.back().sourceLine, 2 + 2 * 99999);
    EXPECT_TRUE(ps.readerErrors.empty());
}

// ---- files on disk

class InsReaderFile : public ::testing::Test {
protected:
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("resview_reader_" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A structure already in memory, so a failed read shows what it leaves.
    static ProgramState loaded() {
        ProgramState ps = read(std::string(kHead) + "C1 1 0.1 0.2 0.3\nFOO\n");
        EXPECT_EQ(ps.atoms.size(), 1u);
        return ps;
    }
};

TEST_F(InsReaderFile, ReadsAFileAndWritesDisplayTmp) {
    std::string path = write(
        "a.ins", "TITL a\r\nCELL 0.7 5 6 7 90 90 90\r\nSYMM -X, -Y, Z\r\nSFAC C\r\nC1 1 0.1 0.2 0.3\r\n");
    std::string displayPath = (dir / "DISPLAY.TMP").string();
    write("DISPLAY.TMP", "old contents\r\n");
    ProgramState ps = loaded();
    ReadOutcome outcome = readStructureFile(ps, path, displayPath);
    EXPECT_TRUE(outcome.loaded);
    EXPECT_EQ(outcome.message, "");
    EXPECT_EQ(outcome.displayTmpError, "");
    EXPECT_EQ(labels(ps), "C1");
    EXPECT_EQ(ps.symOps.size(), 4u);
    EXPECT_EQ(slurp(displayPath), "SYMM -X, -Y, Z\r\nSFAC C\r\n");
}

TEST_F(InsReaderFile, FilesThatCannotBeReadLoadNothing) {
    const std::string kNoCell = std::string(RESVIEW_TEST_DATA) + "/refused/no_cell.res";
    std::string missing = (dir / "missing.res").string();
    std::string binary = write("picture.res", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {missing, "No such file or directory: " + missing},
        {dir.string(), "not a regular file: " + dir.string()},
        {binary, "not a SHELX instruction file: " + binary},
        // a cell is needed to place the atoms
        {kNoCell, "Cannot read " + kNoCell + ": no cell: the file has no CELL line"},
        {write("flat.res", "CELL 0.7 5 6 7 120 120 120\nSFAC C\nC1 1 0 0 0\n"),
         "Cannot read " + (dir / "flat.res").string() +
             ": line 1: cell angles 120 120 120 give no volume (V/abc under 0.01)"},
        {write("wide.ins", "TITL\nCELL 0.7 5 6 7 90 180 90\nSFAC C\nC1 1 0 0 0\n"),
         "Cannot read " + (dir / "wide.ins").string() +
             ": line 2: cell angle beta 180 is not between 0 and 180"},
        {write("huge.ins", "CELL 0.7 1e300 6 7 90 90 90\nSFAC C\nC1 1 0 0 0\n"),
         "Cannot read " + (dir / "huge.ins").string() +
             ": line 1: cell edge a 1e+300 A is not between 0.1 and 10000 A"},
    };
    std::string displayPath = (dir / "DISPLAY.TMP").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ProgramState ps = loaded();
        ReadOutcome outcome = readStructureFile(ps, c.path, displayPath);
        EXPECT_FALSE(outcome.loaded);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_TRUE(ps.atoms.empty());
        EXPECT_TRUE(ps.symOps.empty());
        EXPECT_TRUE(ps.readerErrors.empty());
        EXPECT_TRUE(ps.source.lines.empty());
        EXPECT_EQ(slurp(displayPath), "");
    }
}

TEST_F(InsReaderFile, DisplayTmpThatCannotBeWrittenStillLoads) {
    std::string path = write("a.ins", "CELL 1 5 6 7 90 90 90\nSYMM -X, -Y, Z\nSFAC C\nC1 1 0.1 0.2 0.3\n");
    std::string displayPath = (dir / "no such dir" / "DISPLAY.TMP").string();
    ProgramState ps;
    buildElementTable(ps.elements);
    ReadOutcome outcome = readStructureFile(ps, path, displayPath);
    EXPECT_TRUE(outcome.loaded);
    EXPECT_EQ(outcome.displayTmpError, "No such file or directory: " + displayPath);
    EXPECT_EQ(labels(ps), "C1");
}
