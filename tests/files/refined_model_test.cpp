// An engine's CIF sites merged into the instruction file it was given, and a refined model
// taken over by the open structure label by label.
#include "files/refined_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "files/ins_reader.h"
#include "files/ins_writer.h"
#include "model/element_table.h"
#include "text_lines.h"

namespace {

namespace fs = std::filesystem;

Structure readTiny(const std::string& text) {
    Structure s;
    buildElementTable(s.elements);
    readStructureText(s, text, nullptr);
    s.structureLoaded = true;
    return s;
}

std::string tinyIns() {
    return fileBytes(fs::path(RESVIEW_TEST_DATA) / "refine" / "tiny.ins");
}

const Atom& atomOf(const Structure& s, const std::string& label) {
    for (const Atom& atom : s.atoms)
        if (atom.label == label) return atom;
    throw std::runtime_error("no atom " + label);
}

// smtbx.refine's CIF layout, with lower-case labels and a site the file does not have.
constexpr const char* kEngineCif = R"(data_global
loop_
  _atom_site_label
  _atom_site_type_symbol
  _atom_site_fract_x
  _atom_site_fract_y
  _atom_site_fract_z
  _atom_site_U_iso_or_equiv
  _atom_site_adp_type
  _atom_site_occupancy
  c1  C  0.110000  0.210000  0.310000  0.030000  Uani  1.000000
  O1  O  0.320000  0.220000  0.520000  0.035000  Uiso  0.500000
  H1  H  0.060000  0.260000  0.410000  0.036000  Uiso  1.000000
  X9  C  0.5 0.5 0.5 0.02 Uiso 1
loop_
  _atom_site_aniso_label
  _atom_site_aniso_U_11
  _atom_site_aniso_U_22
  _atom_site_aniso_U_33
  _atom_site_aniso_U_12
  _atom_site_aniso_U_13
  _atom_site_aniso_U_23
  c1  0.021  0.031  0.041  0.0012  0.0022  0.0032
)";

TEST(RefinedModelTest, TheEnginesCifReadAsPlainSites) {
    std::vector<RefinedSite> sites;
    std::string error;
    ASSERT_TRUE(readRefinedSites(kEngineCif, sites, error)) << error;
    ASSERT_EQ(sites.size(), 4u);
    EXPECT_EQ(sites[0].label, "c1");
    EXPECT_TRUE(sites[0].aniso);
    // SHELX order U11 U22 U33 U23 U13 U12
    EXPECT_EQ(sites[0].u, (std::array<double, 6>{0.021, 0.031, 0.041, 0.0032, 0.0022, 0.0012}));
    EXPECT_FALSE(sites[1].aniso);
    EXPECT_EQ(sites[1].occupancy, 0.5);
    EXPECT_EQ(sites[2].uIso, 0.036);
    for (const char* bad : {"data_x\n_cell_length_a 5\n", "not a cif ' at all"}) {
        EXPECT_FALSE(readRefinedSites(bad, sites, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(RefinedModelTest, MergeTakesWhatWasRefinedAndKeepsFixingsAndEveryOtherLine) {
    Structure s = readTiny(tinyIns());
    std::vector<RefinedSite> sites;
    std::string error;
    ASSERT_TRUE(readRefinedSites(kEngineCif, sites, error));
    std::vector<std::string> notes;
    EXPECT_EQ(mergeRefinedSites(s, sites, notes), 3);
    EXPECT_TRUE(notes.empty());
    const Atom &c1 = atomOf(s, "C1"), &o1 = atomOf(s, "O1"), &h1 = atomOf(s, "H1");
    EXPECT_FLOAT_EQ(c1.x, 0.11f);
    EXPECT_FLOAT_EQ(c1.u23, 0.0032f);
    EXPECT_FLOAT_EQ(c1.u12, 0.0012f);
    EXPECT_FLOAT_EQ(o1.x, 0.32f);
    EXPECT_FLOAT_EQ(o1.z, 0.5f);  // 10.5: fixed
    EXPECT_EQ(o1.fixedZ, 10);
    EXPECT_FLOAT_EQ(o1.u11, 0.035f);
    EXPECT_FLOAT_EQ(o1.sof, 11.0f);  // occupancies are not the engine's to change
    EXPECT_FLOAT_EQ(h1.x, 0.06f);
    EXPECT_FLOAT_EQ(h1.u11, -1.2f);  // riding U stays
    std::vector<std::string> warnings;
    const std::vector<std::string> written = linesOf(insText(s, warnings));
    const std::vector<std::string> before = linesOf(tinyIns());
    // the atom lines are new, every other line is the file's
    ASSERT_EQ(written.size(), before.size());
    for (size_t n = 0; n < written.size(); ++n) {
        const bool atomLine = before[n].rfind("C1 ", 0) == 0 || before[n].rfind("O1 ", 0) == 0 ||
                              before[n].rfind("H1 ", 0) == 0 || before[n].rfind("  ", 0) == 0;
        if (!atomLine) {
            EXPECT_EQ(written[n], before[n]);
        }
    }
    const Structure back = readTiny(insText(s, warnings));
    EXPECT_FLOAT_EQ(atomOf(back, "C1").y, 0.21f);
    EXPECT_FLOAT_EQ(atomOf(back, "O1").z, 0.5f);
    EXPECT_EQ(atomOf(back, "O1").fixedZ, 10);
    // an atom the engine left out is named
    sites.erase(sites.begin() + 2);
    notes.clear();
    mergeRefinedSites(s, sites, notes);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "Not in the engine's result: H1");
    EXPECT_EQ(instructionsOpenEngineIgnores(s), std::vector<std::string>{"EXTI"});
}

TEST(RefinedModelTest, TheOpenStructureTakesTheResultByLabel) {
    Structure open = readTiny(tinyIns());
    // a peak of an older run, which the result's peaks replace
    Atom& old = appendAtom(open);
    old.element = "Q ";
    old.label = "Q1";
    std::string result = tinyIns();
    result.replace(result.find("0.30000    0.20000   10.5"), 25, "0.31000    0.20000   10.5");
    result.replace(result.find("H1    2    0.05000"), 18, "h1    2    0.05200");
    result.replace(result.find("AFIX 0"), 6,
                   "AFIX 0\nN2    1    0.7 0.7 0.7 11.0 0.05\n"
                   "Q1    1   0.4608  0.7632  0.1128  11.00000  0.05    0.20\n"
                   "Q2    1   0.4986  0.2875  0.3239  11.00000  0.05    0.18");
    result.replace(result.find("FVAR 1.0"), 8, "FVAR 0.987");
    const Structure refined = readTiny(result);
    const AdoptedChange change = adoptRefinedModel(open, refined);
    EXPECT_EQ(change.atoms, 3);
    EXPECT_EQ(change.added, 1);
    EXPECT_EQ(change.peaks, 2);
    EXPECT_EQ(change.movedMostLabel, "O1");  // 0.05 A along a
    EXPECT_NEAR(change.movedMostDistance, 0.05, 1e-5);
    EXPECT_FLOAT_EQ(atomOf(open, "H1").x, 0.052f);  // the label's case is the open one's
    EXPECT_EQ(atomOf(open, "N2").sourceLine, -1);
    int peaks = 0;
    for (const Atom& atom : open.atoms) peaks += isPeak(atom) ? 1 : 0;
    EXPECT_EQ(peaks, 2);
    EXPECT_FLOAT_EQ(atomOf(open, "Q2").x, 0.4986f);
    EXPECT_EQ(open.texts.fvarText, "0.987");
}

}  // namespace
