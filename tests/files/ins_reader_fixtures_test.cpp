// The instruction-file reader on the small structure files in tests/data/reader.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../model/atom_named.h"
#include "edit/program_state.h"
#include "files/structure_file.h"
#include "model/element_table.h"

namespace {

const std::string kDir = std::string(RESVIEW_TEST_DATA) + "/reader/";

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Loaded {
    ProgramState ps;
    std::string display;
};

// Read as the File command does, DISPLAY.TMP included; the structure file must read cleanly.
void load(const std::string& name, Loaded& out) {
    buildElementTable(out.ps.elements);
    std::string displayPath = (std::filesystem::temp_directory_path() /
                               ("resview_display_" + name + "_" + std::to_string(::getpid())))
                                  .string();
    ReadOutcome outcome = readStructureFile(out.ps, kDir + name, displayPath);
    ASSERT_TRUE(outcome.loaded) << outcome.message;
    ASSERT_EQ(outcome.displayTmpError, "");
    out.display = slurp(displayPath);
    std::filesystem::remove(displayPath);
    for (const ReaderError& e : out.ps.readerErrors)
        ADD_FAILURE() << name << ": ERROR #" << e.number << " : " << e.message;
}

std::string summary(const ProgramState& ps) {
    std::string out;
    for (const Atom& atom : ps.atoms)
        out +=
            (out.empty() ? "" : " ") + atom.label + ":" + atom.element + std::to_string(atom.kind);
    return out;
}

std::string slots(const ProgramState& ps) {
    std::string out;
    for (int slot = 1; slot <= ps.sfacCount; ++slot)
        out += (slot > 1 ? "," : "") + ps.sfacTable[slot].symbol;
    return out;
}

}  // namespace

TEST(InsReaderFixtures, EveryFixtureKeepsItsBytes) {
    for (const auto& entry : std::filesystem::directory_iterator(kDir)) {
        std::string ext = entry.path().extension().string();
        if (ext != ".ins" && ext != ".res") continue;
        SCOPED_TRACE(entry.path().filename().string());
        Loaded loaded;
        load(entry.path().filename().string(), loaded);
        std::string joined;
        for (const SourceLine& line : loaded.ps.source.lines)
            joined.append(line.text()).append(line.lineEnd());
        EXPECT_EQ(joined + loaded.ps.source.trailer, slurp(entry.path().string()));
    }
}

TEST(InsReaderFixtures, BenzeneOnAnInversionCentre) {
    Loaded f;
    load("p1bar_benzene.ins", f);
    const ProgramState& ps = f.ps;
    EXPECT_EQ(summary(ps), "C1:C 2 H1:H 1 C2:C 2 H2:H 1 C3:C 2 H3:H 1");
    EXPECT_EQ(ps.symOps.size(), 2u);  // LATT 1: the identity and the inversion
    for (const char* carbon : {"C1", "C2", "C3"}) EXPECT_EQ(atomNamed(ps, carbon).ridingAfix, 43);
    EXPECT_EQ(atomNamed(ps, "H1").u11, -1.2f);
    EXPECT_EQ(atomNamed(ps, "C2").u11, 0.0442f);
    EXPECT_EQ(atomNamed(ps, "C2").u12, 0.0013f);
    EXPECT_EQ(ps.texts.titlText, "benzene in P-1 on an inversion centre");
    EXPECT_EQ(ps.texts.cellText, "6.5000 7.2000 8.1000 92.300 101.500 97.800");
    EXPECT_EQ(ps.texts.lsText, "4");
    EXPECT_EQ(ps.texts.planText, "5");
    EXPECT_EQ(ps.texts.wghtText, "0.050000");
    EXPECT_EQ(f.display, "LATT 1\r\nSFAC C H\r\nUNIT 6 6\r\nBOND\r\n");
}

TEST(InsReaderFixtures, ResultsFileWithPeaksAfterEnd) {
    Loaded f;
    load("p21c_mepy.res", f);
    const ProgramState& ps = f.ps;
    EXPECT_EQ(summary(ps),
              "N1:N 2 C2:C 2 C3:C 2 H3:H 1 C4:C 2 H4:H 1 C5:C 2 H5:H 1 C6:C 2 H6:H 1 O7:O 2 "
              "C8:C 2 H8A:H 1 H8B:H 1 H8C:H 1 Q1:Q 1 Q2:Q 1 Q3:Q 1");
    EXPECT_EQ(ps.symOps.size(), 4u);
    EXPECT_EQ(atomNamed(ps, "C8").ridingAfix, 137);
    EXPECT_EQ(atomNamed(ps, "C6").ridingAfix, 43);
    EXPECT_EQ(atomNamed(ps, "C2").ridingAfix, 0);
    EXPECT_EQ(atomNamed(ps, "Q2").u11, 0.05f);
    const Atom& q3 = atomNamed(ps, "Q3");
    EXPECT_EQ(ps.source.lines[q3.sourceLine].kind, SourceLineKind::AfterEnd);
    EXPECT_EQ(ps.source.lines[atomNamed(ps, "C8").sourceLine].kind, SourceLineKind::Atom);
    EXPECT_EQ(ps.source.lines[atomNamed(ps, "C8").sourceLine + 1].kind,
              SourceLineKind::Continuation);
    EXPECT_EQ(ps.suggestedWghtText, "0.0410      0.3612 ");  // the one after END
    EXPECT_EQ(ps.texts.tempText, "-173");
    EXPECT_EQ(ps.texts.lsText, "8");
    EXPECT_EQ(ps.texts.fmapText, "2");
    EXPECT_EQ(ps.texts.hklfText, "4");
    EXPECT_TRUE(ps.actaFlag);
    EXPECT_EQ(f.display,
              "LATT 1\r\nSYMM -X, 0.5+Y, 0.5-Z\r\nSFAC C H N O\r\nUNIT 28 36 4 4\r\nBOND $H\r\n"
              "LIST 4 ! for checkcif\r\nEXYZ C2 N1\r\nSADI 0.02 C1 C2 C2 C3 =\r\n");  // CONF is no CONN
}

TEST(InsReaderFixtures, CentredMonoclinic) {
    Loaded f;
    load("c2c_zinc.ins", f);
    const ProgramState& ps = f.ps;
    EXPECT_EQ(summary(ps), "Zn1:ZN2 Cl1:CL2 N1:N 2 C1:C 2 H1:H 1");
    EXPECT_EQ(slots(ps), "C ,H ,CL,N ,ZN");
    EXPECT_EQ(ps.lattType, 7);
    EXPECT_EQ(ps.symOps.size(), 8u);
    EXPECT_EQ(atomNamed(ps, "Zn1").sof, 10.5f);
}

TEST(InsReaderFixtures, HexagonalCellWithDifferenceCards) {
    Loaded f;
    load("p63_hexagonal.ins", f);
    const ProgramState& ps = f.ps;
    EXPECT_EQ(summary(ps), "S1:S 2 O1:O 2 O2:O 2 K1:K 2");
    ASSERT_EQ(ps.symOps.size(), 6u);
    EXPECT_EQ(ps.symOps[1].r[0][0], 0);  // -Y, X-Y, Z
    EXPECT_EQ(ps.symOps[1].r[0][1], -1);
    EXPECT_EQ(ps.symOps[1].r[1][0], 1);
    EXPECT_EQ(ps.symOps[1].r[1][1], -1);
    EXPECT_EQ(atomNamed(ps, "S1").sof, 10.33333f);
}

TEST(InsReaderFixtures, RhombohedralInLowerCaseWithCarriageReturnsOnly) {
    Loaded f;
    load("r3c_lower_case.ins", f);
    const ProgramState& ps = f.ps;
    EXPECT_EQ(summary(ps), "fe1:FE2 Cl1:CL2 O1:O 2 H1:H 1");
    EXPECT_EQ(slots(ps), "FE,CL,O ,H ");  // long form over two lines, then a second line
    EXPECT_EQ(ps.symOps.size(), 36u);
    const Atom& iron = atomNamed(ps, "fe1");
    EXPECT_EQ(iron.sof, 10.16667f);
    EXPECT_EQ(iron.u33, 0.01302f);
    EXPECT_EQ(iron.u12, 0.00785f);
    EXPECT_EQ(ps.texts.titlText, "iron chloride hydrate in R-3c");
    EXPECT_EQ(ps.texts.cglsText, "10");
    EXPECT_EQ(ps.texts.lsText, "-");
    EXPECT_EQ(ps.texts.fmapText, "2");
    EXPECT_EQ(ps.texts.tempText, "-123.5");
    EXPECT_TRUE(ps.actaFlag);
    EXPECT_EQ(ps.source.lines[0].lineEnd(), "\r");
    EXPECT_EQ(f.display.substr(0, 32), "LATT 3\r\nSYMM -Y, X-Y, Z\r\nSYMM Y,");
}
