// The CIF reader: instruction text built from the CIF items, the embedded .res, block choice,
// bad files, LATT/SYMM derivation against gemmi's tables, and real CIF files.
#include "files/cif_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "../model/atom_named.h"
#include "edit/program_state.h"
#include "files/atom_names.h"
#include "files/file_bytes.h"
#include "files/ins_reader.h"
#include "files/structure_file.h"
#include "files/ins_writer.h"
#include "files/safe_output.h"
#include "gemmi_reference.h"
#include "model/connectivity.h"
#include "model/element_table.h"
#include "model/symmetry.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixture = fs::path(RESVIEW_TEST_DATA) / "cif" / "two_blocks.cif";
const fs::path kRealCif = fs::path(RESVIEW_REAL_DATA) / "cif";

ProgramState freshState() {
    ProgramState ps;
    buildElementTable(ps.elements);
    return ps;
}

std::string slurp(const fs::path& path) {
    std::string bytes, reason;
    readWholeFile(path.string(), bytes, reason);
    return bytes;
}

// Operators reduced into [0,1), as a set of texts, to compare lists in any order.
std::set<std::string> operatorSet(const SymOpList& ops) {
    std::set<std::string> out;
    for (const SymOp& op : ops) {
        std::ostringstream text;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) text << op.r[i][j] << ' ';
            double t = op.t[i] - std::floor(op.t[i] + 1e-4);
            text << std::lround(t * 24) << ';';
        }
        out.insert(text.str());
    }
    return out;
}

std::set<std::string> gemmiOperatorSet(const std::vector<GemmiOperator>& operators) {
    SymOpList ops;
    for (const GemmiOperator& op : operators) {
        SymOp mine;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) mine.r[i][j] = static_cast<int16_t>(op.rot[i][j]);
            mine.t[i] = static_cast<float>(op.tran[i]);
        }
        ops.push_back(mine);
    }
    return operatorSet(ops);
}

}  // namespace

TEST(CifReader, BuildsTheInstructionTextFromTheItems) {
    CifText cif = cifToInsText(slurp(kFixture), "two_blocks.cif", 0);
    ASSERT_TRUE(cif.ok) << cif.message;
    EXPECT_EQ(cif.blockName, "first");
    EXPECT_EQ(cif.blockCount, 2);
    EXPECT_FALSE(cif.embedded);
    for (const char* line : {"TITL first in P 1 21/c 1\n",
                             "CELL 1.54178 10.5086 20.9035 20.5072 90.0000 94.1300 90.0000\n",
                             "ZERR 4 0.0003 0.0005 0.0005 0.0000 0.0010 0.0000\n", "LATT 1\n",
                             "SYMM -X, Y+1/2, -Z+1/2\n", "SFAC Cl C O Fe\n", "UNIT 4 4 4 2\n",
                             "RESI 12 RES\n", "PART 1\n", "PART 2\n", "PART 0\n", "HKLF 4\nEND\n"})
        EXPECT_NE(cif.text.find(line), std::string::npos) << line << "in\n" << cif.text;
    EXPECT_EQ(cif.text.find("SYMM X, -Y+1/2"), std::string::npos) << "one card per coset";

    ProgramState ps = freshState();
    readStructureText(ps, cif.text, nullptr);
    EXPECT_TRUE(ps.readerErrors.empty()) << ps.readerErrors[0].message;
    // X9 has no x: left out; C1_12 keeps its label without the residue number
    ASSERT_EQ(ps.atoms.size(), 5u);
    const Atom& cl = atomNamed(ps, "Cl1");
    EXPECT_EQ(cl.element, "CL");
    EXPECT_EQ(cl.kind, 2);
    // B values become U: B = 8 pi^2 U; CIF order 12 13 23, SHELX order 23 13 12
    EXPECT_NEAR(cl.u11, 0.02, 1e-5);
    EXPECT_NEAR(cl.u33, 0.04, 1e-5);
    EXPECT_NEAR(cl.u23, 0.003, 1e-5);
    EXPECT_NEAR(cl.u12, 0.001, 1e-5);
    const Atom& c = atomNamed(ps, "C1");
    EXPECT_FLOAT_EQ(c.u11, 0.05f);  // "?" gives the default
    EXPECT_FLOAT_EQ(c.sof, 11.0f);
    EXPECT_FLOAT_EQ(atomNamed(ps, "O1A").sof, 10.6f);
    // on the inversion centre: half the site in the asymmetric unit
    EXPECT_FLOAT_EQ(atomNamed(ps, "Fe1").sof, 10.5f);
    EXPECT_EQ(atomNamed(ps, "Fe1").element, "FE");
    EXPECT_EQ(ps.symOps.size(), 4u);
    EXPECT_NEAR(ps.cell.wavelength, 1.54178, 1e-9);
}

TEST(CifReader, SecondBlockFromHallSymbolAndLabels) {
    CifText cif = cifToInsText(slurp(kFixture), "two_blocks.cif", 1);
    ASSERT_TRUE(cif.ok) << cif.message;
    EXPECT_EQ(cif.blockName, "second");
    EXPECT_EQ(cif.blockIndex, 1);
    ProgramState ps = freshState();
    readStructureText(ps, cif.text, nullptr);
    EXPECT_EQ(ps.lattType, 1);
    EXPECT_EQ(ps.symOps.size(), 2u);
    EXPECT_NEAR(ps.cell.wavelength, 0.71073, 1e-9);
    // no type symbols: elements from the labels; B iso as U
    EXPECT_EQ(atomNamed(ps, "N1").element, "N ");
    EXPECT_EQ(atomNamed(ps, "CL2").element, "CL");
    EXPECT_NEAR(atomNamed(ps, "N1").u11, 0.05, 1e-5);
    EXPECT_EQ(cif.text.find("ZERR"), std::string::npos) << "no uncertainties, no ZERR";
    // the index wraps round
    EXPECT_EQ(cifToInsText(slurp(kFixture), "f.cif", 2).blockName, "first");
}

TEST(CifReader, LabelsBecomeUniqueShelxLabels) {
    // cut to four characters, kept unique within the residue, ignoring case
    const std::string text =
        "data_l\n_cell_length_a 9\n_cell_length_b 9\n_cell_length_c 9\nloop_\n"
        "_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
        "H1031 0.1 0 0\nH1032 0.2 0 0\nH103 0.3 0 0\nh100 0.4 0 0\nC1_1 0.5 0 0\nC1_2 0.6 0 0\n"
        "C1_2 0.7 0 0\n";
    CifText cif = cifToInsText(text, "l.cif", 0);
    ASSERT_TRUE(cif.ok) << cif.message;
    ProgramState ps = freshState();
    readStructureText(ps, cif.text, nullptr);
    std::string labels;
    for (const Atom& atom : ps.atoms) labels += atom.label + " ";
    EXPECT_EQ(labels, "H101 H102 H103 h100 C1 C1 C10 ");
    EXPECT_NE(cif.text.find("REM label H1031 is H101\n"), std::string::npos) << cif.text;
    EXPECT_NE(cif.text.find("REM label C1 is C10\n"), std::string::npos) << cif.text;
}

TEST(CifReader, EmbeddedResIsTakenAsItStands) {
    const std::string res =
        "TITL x\nCELL 0.71073 5 5 5 90 90 90\nSFAC C\nC1 1 0.1 0.2 0.3 11 0.04\nEND";
    const std::string text = "data_x\n_cell_length_a 9\n_shelx_res_file\n;\n" + res +
                             "\n;\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
                             "_atom_site_fract_y\n_atom_site_fract_z\nC9 0 0 0\n";
    CifText cif = cifToInsText(text, "x.cif", 0);
    ASSERT_TRUE(cif.ok) << cif.message;
    EXPECT_TRUE(cif.embedded);
    EXPECT_EQ(cif.text, res);
}

TEST(CifReader, BadFilesGiveAMessageWithFileAndLine) {
    const std::string sites =
        "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
        "_atom_site_fract_z\nC1 0 0 0\n";
    struct Case {
        std::string text, message;
    };
    const Case cases[] = {
        {"data_a\n_cell_length_a 5\n_cell_volume\n_cell_length_b 5\n",
         "Cannot read bad.cif: line 3 in data_a: _cell_volume has no value"},
        {"# comment\n\ndata_nocell\n_cell_length_a ?\n" + sites,
         "Cannot read bad.cif: line 3: data_nocell has no cell (_cell_length_a, _b, _c)"},
        {"data_empty\n_cell_length_a 5\n",
         "Cannot read bad.cif: line 1: no data block with atom sites (_atom_site_fract_x)"},
        {"", "Cannot read bad.cif: no data block"},
        {"data_ops\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n"
         "loop_\n_symmetry_equiv_pos_as_xyz\n'x,y,q'\n" +
             sites,
         ""},  // gemmi's own words for a bad operator
    };
    for (const Case& c : cases) {
        CifText cif = cifToInsText(c.text, "bad.cif", 0);
        EXPECT_FALSE(cif.ok) << c.text;
        EXPECT_TRUE(cif.text.empty());
        if (!c.message.empty())
            EXPECT_EQ(cif.message, c.message);
        else
            EXPECT_EQ(cif.message.rfind("Cannot read bad.cif: ", 0), 0u) << cif.message;
    }
}

TEST(CifReader, LattAndSymmGiveBackTheOperatorsOfTheGroup) {
    struct Case {
        const char* group;
        int latt;
    };
    const Case cases[] = {{"P -1", 1},        {"P 1 21/c 1", 1},   {"C 1 2/c 1", 7},
                          {"P b c a", 1},     {"R -3:H", 3},       {"F m -3 m", 4},
                          {"P 63/m m c", 1},  {"I 41/a m d:2", 2}, {"I 41/a m d:1", -2},
                          {"P 21 21 21", -1}, {"R 3 c:H", -3},     {"P 63", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        std::vector<GemmiOperator> group;
        ASSERT_TRUE(gemmiGroupOperators(c.group, group));
        std::vector<std::string> triplets;
        for (const GemmiOperator& op : group) triplets.push_back(op.triplet);
        LatticeCards cards;
        std::string error;
        ASSERT_TRUE(latticeCardsFor(triplets, cards, error)) << error;
        EXPECT_EQ(cards.latt, c.latt);
        EXPECT_EQ(cards.operatorCount, static_cast<int>(triplets.size()));
        ProgramState ps = freshState();
        addIdentityOp(ps);
        ps.lattType = static_cast<int16_t>(cards.latt);
        for (const std::string& card : cards.symm) ASSERT_TRUE(parseSymmCard(ps, card)) << card;
        expandLattice(ps);
        EXPECT_EQ(ps.symOps.size(), triplets.size());
        EXPECT_EQ(operatorSet(ps.symOps), gemmiOperatorSet(group));
    }
    // generators alone are completed; a bad triplet is refused
    LatticeCards cards;
    std::string error;
    ASSERT_TRUE(latticeCardsFor({"x,y,z", "-x,-y,-z", "-x,y+1/2,-z+1/2"}, cards, error));
    EXPECT_EQ(cards.operatorCount, 4);
    EXPECT_FALSE(latticeCardsFor({"x,y,w"}, cards, error));
    EXPECT_FALSE(error.empty());
}

TEST(CifReader, FileCommandOnTheSameFileOffersTheNextBlock) {
    ProgramState ps = freshState();
    for (const char* expected : {"first", "second", "first"}) {
        ReadOutcome outcome = readStructureFile(ps, kFixture.string(), "");
        ASSERT_TRUE(outcome.loaded) << outcome.message;
        EXPECT_EQ(ps.cifBlock.name, expected);
        EXPECT_EQ(ps.cifBlock.count, 2);
    }
    // another file starts again at the first block; a .res leaves no CIF choice behind
    ASSERT_TRUE(
        readStructureFile(ps, std::string(RESVIEW_TEST_DATA) + "/reader/p21c_mepy.res", "").loaded);
    EXPECT_TRUE(ps.cifBlock.path.empty());
    readStructureFile(ps, kFixture.string(), "");
    EXPECT_EQ(ps.cifBlock.name, "first");
    // a bad CIF loads nothing
    ReadOutcome bad = readStructureFile(ps, (kRealCif / "missing.cif").string(), "");
    EXPECT_FALSE(bad.loaded);
    EXPECT_TRUE(ps.atoms.empty());
    EXPECT_TRUE(ps.cifBlock.path.empty());
}

// ---------------------------------------------------------------------------------------
// Real CIF files (skipped where ../shared/testdata/real/cif is absent)

namespace {

std::vector<fs::path> realCifFiles() {
    std::vector<fs::path> files;
    if (!fs::is_directory(kRealCif)) return files;
    for (const auto& entry : fs::directory_iterator(kRealCif))
        if (isCifPath(entry.path().string())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// SHELX labels ignore case: SHELXL's .res says SI1 where its CIF says Si1.
bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return upper(a) == upper(b);
}

struct SiteText {
    std::string label;
    double x = 0, y = 0, z = 0;
};

size_t nonPeakAtoms(const ProgramState& ps) {
    size_t count = 0;
    for (const Atom& atom : ps.atoms) count += atom.element != "Q ";
    return count;
}

std::set<std::pair<std::string, std::string>> bondLabels(const ProgramState& ps) {
    std::set<std::pair<std::string, std::string>> bonds;
    for (const Atom& atom : ps.atoms)
        for (const Atom* partner : atom.bondList)
            bonds.insert(std::minmax(upper(atom.label), upper(partner->label)));
    return bonds;
}

}  // namespace

TEST(CifRealFiles, EveryFileLoadsWithTheAtomsOfItsSiteLoop) {
    std::vector<fs::path> files = realCifFiles();
    if (files.empty()) GTEST_SKIP() << "no real CIF files at " << kRealCif;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        ProgramState ps = freshState();
        ReadOutcome outcome = readStructureFile(ps, path.string(), "");
        if (path.filename() == "StructureFinder__breit_tb13_85.cif") {
            EXPECT_FALSE(outcome.loaded);
            EXPECT_NE(outcome.message.find(path.string() + ": line 55"), std::string::npos)
                << outcome.message;
            EXPECT_TRUE(ps.atoms.empty());
            continue;
        }
        ASSERT_TRUE(outcome.loaded) << outcome.message;
        EXPECT_TRUE(ps.readerErrors.empty()) << ps.readerErrors.front().message;
        EXPECT_EQ(nonPeakAtoms(ps), gemmiSiteRows(path.string()));
        EXPECT_GT(ps.symOps.size(), 0u);
    }
}

TEST(CifRealFiles, SameRefinementAsItsResFile) {
    const fs::path cifPath = kRealCif / "StructureFinder__051a_DK_NTD51a-final.cif";
    const fs::path resPath = fs::path(RESVIEW_REAL_DATA) / "StructureFinder__051a_p21c.res";
    if (!fs::exists(cifPath) || !fs::exists(resPath)) GTEST_SKIP() << "no 051a files";
    ProgramState fromCif = freshState(), fromRes = freshState();
    ASSERT_TRUE(readStructureFile(fromCif, cifPath.string(), "").loaded);
    ASSERT_TRUE(readStructureFile(fromRes, resPath.string(), "").loaded);
    EXPECT_FALSE(fromCif.cifBlock.embedded);
    std::vector<const Atom*> resAtoms;
    for (const Atom& atom : fromRes.atoms)
        if (atom.element != "Q ") resAtoms.push_back(&atom);
    ASSERT_EQ(fromCif.atoms.size(), resAtoms.size());
    size_t n = 0;
    for (const Atom& atom : fromCif.atoms) {
        const Atom& res = *resAtoms[n++];
        SCOPED_TRACE(res.label);
        EXPECT_TRUE(equalIgnoringCase(atom.label, res.label)) << atom.label;
        EXPECT_EQ(atom.element, res.element);
        EXPECT_NEAR(atom.x, res.x, 1e-4);
        EXPECT_NEAR(atom.y, res.y, 1e-4);
        EXPECT_NEAR(atom.z, res.z, 1e-4);
        EXPECT_EQ(atom.kind, res.kind);
    }
    EXPECT_EQ(fromCif.lattType, fromRes.lattType);
    EXPECT_EQ(operatorSet(fromCif.symOps), operatorSet(fromRes.symOps));
    // the peaks of the .res make bonds of their own: compare without them
    releaseBonds(fromRes);
    fromRes.atoms.remove_if([](const Atom& atom) { return atom.element == "Q "; });
    rebuildConnectivity(fromCif);
    rebuildConnectivity(fromRes);
    EXPECT_EQ(bondLabels(fromCif), bondLabels(fromRes));
    EXPECT_FALSE(bondLabels(fromCif).empty());
}

TEST(CifRealFiles, ShelxlCifReadsThroughItsEmbeddedRes) {
    const fs::path path = kRealCif / "StructureFinder__p21c.cif";
    if (!fs::exists(path)) GTEST_SKIP() << "no p21c CIF";
    ProgramState ps = freshState();
    ASSERT_TRUE(readStructureFile(ps, path.string(), "").loaded);
    EXPECT_TRUE(ps.cifBlock.embedded);
    EXPECT_EQ(ps.source.lines.front().text().rfind("TITL p21c", 0), 0u);
    EXPECT_EQ(ps.texts.hklfText.substr(0, 1), "4");
    EXPECT_GT(ps.atoms.size(), nonPeakAtoms(ps));  // its Q peaks come along
}

TEST(CifRealFiles, WrittenInsIsReadBackByOurReaderAndByCctbx) {
    std::vector<fs::path> files = realCifFiles();
    if (files.empty()) GTEST_SKIP() << "no real CIF files at " << kRealCif;
    const fs::path dir = fs::temp_directory_path() / ("resview_cif_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // per written file, its atoms as "LABEL x y z" in file order
    std::map<std::string, std::vector<SiteText>> written;
    for (const fs::path& path : files) {
        ProgramState ps = freshState();
        if (!readStructureFile(ps, path.string(), "").loaded || ps.cifBlock.embedded) continue;
        SCOPED_TRACE(path.filename().string());
        std::vector<std::string> warnings;
        const std::string text = insText(ps, warnings);
        ProgramState again = freshState();
        readStructureText(again, text, nullptr);
        EXPECT_TRUE(again.readerErrors.empty());
        ASSERT_EQ(again.atoms.size(), ps.atoms.size());
        EXPECT_EQ(operatorSet(again.symOps), operatorSet(ps.symOps));
        const fs::path out = dir / (path.stem().string() + ".ins");
        std::string reason;
        ASSERT_TRUE(replaceFile(out.string(), text, reason)) << reason;
        std::vector<SiteText>& sites = written[out.string()];
        for (const Atom& atom : again.atoms)
            sites.push_back({upper(atom.label), atom.x, atom.y, atom.z});
    }
    ASSERT_FALSE(written.empty());
    std::string python;
    for (const char* candidate : {"python3", "/usr/bin/python3"})
        if (python.empty() &&
            std::system(
                (std::string(candidate) + " -c 'import iotbx.shelx' >/dev/null 2>&1").c_str()) == 0)
            python = candidate;
    if (python.empty()) {
        fs::remove_all(dir);
        GTEST_SKIP() << "python3 cannot import iotbx (Debian: python3-cctbx)";
    }
    // cctbx's SHELX reader: "file label x y z" per scatterer
    std::string command =
        python +
        " -c 'import sys\nfrom cctbx import xray\nfor f in sys.argv[1:]:\n"
        "    for s in xray.structure.from_shelx(filename=f, strictly_shelxl=False).scatterers():\n"
        "        print(f, s.label, *s.site)'";
    for (const auto& entry : written) command += " '" + entry.first + "'";
    command += " > '" + (dir / "cctbx.txt").string() + "' 2>&1";
    std::system(command.c_str());
    std::istringstream result(slurp(dir / "cctbx.txt"));
    std::map<std::string, std::vector<SiteText>> read;
    std::string name;
    for (SiteText site; result >> name >> site.label >> site.x >> site.y >> site.z;) {
        site.label = upper(site.label);
        read[name].push_back(site);
    }
    ASSERT_EQ(read.size(), written.size()) << slurp(dir / "cctbx.txt");
    for (const auto& [file, sites] : written) {
        SCOPED_TRACE(file);
        const std::vector<SiteText>& theirs = read[file];
        ASSERT_EQ(theirs.size(), sites.size());
        for (size_t n = 0; n < sites.size(); ++n) {
            EXPECT_EQ(theirs[n].label, sites[n].label);
            EXPECT_NEAR(theirs[n].x, sites[n].x, 1e-4) << sites[n].label;
            EXPECT_NEAR(theirs[n].y, sites[n].y, 1e-4) << sites[n].label;
            EXPECT_NEAR(theirs[n].z, sites[n].z, 1e-4) << sites[n].label;
        }
    }
    fs::remove_all(dir);
}

namespace {

// A P1 block with the given _atom_site rows (label, type symbol), each atom at its own place.
std::string siteCif(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string text =
        "data_labels\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n"
        "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
        "_symmetry_space_group_name_H-M 'P 1'\n"
        "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
        "_atom_site_fract_y\n_atom_site_fract_z\n";
    for (size_t n = 0; n < rows.size(); ++n) {
        char place[64];
        std::snprintf(place, sizeof place, " %.5f %.5f %.5f\n", 0.01 * (n % 97),
                      0.01 * (n / 97 % 97), 0.01 * (n / 9409));
        text += rows[n].first + " " + rows[n].second + place;
    }
    return text;
}

}  // namespace

TEST(CifReader, EveryLabelBecomesAnAtomWhateverItSpells) {
    // instruction words, a Q label of an oxygen, names the reader takes for TIME and SIMU,
    // blanks, "!", an empty label, a continuation mark, and a repeat
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"C1", "C"},    {"END", "C"},   {"HKLF", "C"},   {"REM", "C"},   {"SFAC", "C"},
        {"CELL", "C"},  {"Q1", "O"},    {"TiM", "Ti"},   {"SiM", "Si"},  {"'Mo (1)'", "Mo"},
        {"'!x'", "C"},  {"''", "N"},    {"C1=", "C"},    {"C1", "C"},    {"SIMA", "C"}};
    CifText cif = cifToInsText(siteCif(rows), "labels.cif", 0);
    ASSERT_TRUE(cif.ok) << cif.message;
    ProgramState ps = freshState();
    readStructureText(ps, cif.text, nullptr);
    EXPECT_TRUE(ps.readerErrors.empty()) << ps.readerErrors[0].message << "\n" << cif.text;
    ASSERT_EQ(ps.atoms.size(), rows.size()) << cif.text;
    std::set<std::string> labels;
    std::map<std::string, int> elements;
    for (const Atom& atom : ps.atoms) {
        EXPECT_FALSE(isPeak(atom)) << atom.label;
        EXPECT_TRUE(labelProblem(atom.label).empty()) << atom.label;
        labels.insert(upper(atom.label));
        ++elements[atom.element];
    }
    EXPECT_EQ(labels.size(), rows.size());
    EXPECT_EQ(elements["O "], 1);
    EXPECT_EQ(elements["TI"], 1);
    EXPECT_EQ(elements["MO"], 1);
    EXPECT_EQ(elements["N "], 1);
    EXPECT_TRUE(labels.count("C1"));
    EXPECT_NE(cif.text.find("REM label END is "), std::string::npos);
    EXPECT_NE(cif.text.find("REM label Q1 is "), std::string::npos);
}

TEST(CifReader, ThousandsOfOneLabelEachGetTheirOwn) {
    // 60 000 atoms all labelled C: the variants of C run out and every atom still gets a
    // label no other has
    const std::vector<std::pair<std::string, std::string>> rows(60000, {"C", "C"});
    CifText cif = cifToInsText(siteCif(rows), "many.cif", 0);
    ASSERT_TRUE(cif.ok) << cif.message;
    ProgramState ps = freshState();
    readStructureText(ps, cif.text, nullptr);
    ASSERT_EQ(ps.atoms.size(), rows.size());
    std::set<std::string> labels;
    for (const Atom& atom : ps.atoms) labels.insert(upper(atom.label));
    EXPECT_EQ(labels.size(), rows.size());
}

// ---------------------------------------------------------------------------------------
// Symmetry, elements and cells of blocks from the wild (fixtures in tests/data/cif)

namespace {

const fs::path kCifData = fs::path(RESVIEW_TEST_DATA) / "cif";

// The CIF notices (error 10) of the last read, joined.
std::string cifNotices(const ProgramState& ps) {
    std::string text;
    for (const ReaderError& error : ps.readerErrors)
        if (error.number == kErrorCifNotice) text += error.message + "\n";
    return text;
}

struct SymmetryCase {
    const char* file;
    const char* group;   // gemmi's name of the group the block must give
    const char* notice;  // part of the notice, "" for none
};

// Every way a block names its group, and the fallbacks: each loads its two atoms.
const SymmetryCase kSymmetryCases[] = {
    {"hm_underscore_p21n.cif", "P 1 21/n 1", ""},
    {"hm_brackets_p21c.cif", "P 1 21/c 1", ""},
    {"hm_blanks_p21c.cif", "P 1 21/c 1", ""},
    {"hm_old_cubic_pm3m.cif", "P m -3 m", ""},
    {"hm_no_origin_fd3m.cif", "F d -3 m:2", ""},
    {"decimal_operators.cif", "P 1 21/c 1", ""},
    {"decimal_rhombohedral.cif", "R 3:H", ""},
    {"it_number_only.cif", "P 1 21/c 1",
     "line 8: only the space-group number 14 given: its standard setting P 1 21/c 1 taken"},
    {"bad_operator_with_hm.cif", "P 1 21/c 1",
     "line 12: operator '-x,y+1/7,-z' cannot be read: Wrong denominator 7 in: y+1/7; the group "
     "P 1 21/c 1 taken (line 8)"},
    {"no_symmetry.cif", "P 1", "line 1: data_nosym gives no symmetry: read as P1"},
};

}  // namespace

TEST(CifSymmetry, EveryWayABlockGivesItsGroup) {
    for (const SymmetryCase& c : kSymmetryCases) {
        SCOPED_TRACE(c.file);
        ProgramState ps = freshState();
        ReadOutcome outcome = readStructureFile(ps, (kCifData / c.file).string(), "");
        ASSERT_TRUE(outcome.loaded) << outcome.message;
        EXPECT_EQ(ps.atoms.size(), 2u);
        std::vector<GemmiOperator> group;
        ASSERT_TRUE(gemmiGroupOperators(c.group, group));
        EXPECT_EQ(ps.symOps.size(), group.size());
        EXPECT_EQ(operatorSet(ps.symOps), gemmiOperatorSet(group));
        const std::string notices = cifNotices(ps);
        if (*c.notice == '\0')
            EXPECT_EQ(notices, "");
        else
            EXPECT_NE(notices.find(c.notice), std::string::npos) << notices;
    }
    // a list that cannot be read, with nothing else to go by, is refused with its line
    ProgramState ps = freshState();
    const fs::path alone = kCifData / "bad_operator_alone.cif";
    ReadOutcome outcome = readStructureFile(ps, alone.string(), "");
    EXPECT_FALSE(outcome.loaded);
    EXPECT_EQ(outcome.message, "Cannot read " + alone.string() +
                                   ": line 11: operator '-x,y+1/7,-z' cannot be read: Wrong "
                                   "denominator 7 in: y+1/7");
}

TEST(CifSymmetry, GroupsEqualThoseCctbxReads) {
    const char* python = "/usr/bin/python3";
    if (std::system((std::string(python) + " -c 'import iotbx.cif' >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "/usr/bin/python3 cannot import iotbx.cif (Debian: python3-cctbx)";
    // cctbx's CIF reader; where it takes no group from the block, cctbx's group of the H-M
    // symbol or number the block names
    const std::string script =
        "import sys\nimport iotbx.cif\nfrom iotbx.cif import builders\nfrom cctbx import sgtbx\n"
        "for f in sys.argv[1:]:\n"
        "    block = list(iotbx.cif.reader(file_path=f).model().values())[0]\n"
        "    group = None\n"
        "    try:\n"
        "        group = builders.crystal_symmetry_builder(block).crystal_symmetry.space_group()\n"
        "    except Exception:\n"
        "        pass\n"
        "    for tag in ('_space_group_name_H-M_alt', '_symmetry_space_group_name_H-M',\n"
        "                '_space_group_IT_number', '_symmetry_Int_Tables_number'):\n"
        "        if group is None and block.get(tag) not in (None, '?', '.'):\n"
        "            group = sgtbx.space_group_info(str(block[tag])).group()\n"
        "    print(f, ';'.join(op.as_xyz() for op in group.all_ops()) if group else 'none')\n";
    const fs::path out = fs::temp_directory_path() / ("resview_cctbx_" + std::to_string(::getpid()));
    std::string command = std::string(python) + " -c \"" + script + "\"";
    for (const SymmetryCase& c : kSymmetryCases) command += " '" + (kCifData / c.file).string() + "'";
    std::system((command + " > '" + out.string() + "' 2>&1").c_str());
    std::istringstream lines(slurp(out));
    fs::remove(out);
    size_t compared = 0;
    std::string file, ops;
    while (lines >> file >> ops) {
        SCOPED_TRACE(file);
        ProgramState ps = freshState();
        ASSERT_TRUE(readStructureFile(ps, file, "").loaded);
        if (ops == "none") {
            EXPECT_EQ(ps.symOps.size(), 1u);  // cctbx has no group either: P1
            continue;
        }
        ProgramState theirs = freshState();
        addIdentityOp(theirs);
        theirs.symOps.clear();
        std::istringstream each(ops);
        for (std::string op; std::getline(each, op, ';');)
            ASSERT_TRUE(parseSymmCard(theirs, op)) << op;
        EXPECT_EQ(operatorSet(ps.symOps), operatorSet(theirs.symOps));
        ++compared;
    }
    EXPECT_EQ(compared, std::size(kSymmetryCases) - 1) << "cctbx read too few:\n" << ops;
}

TEST(CifReader, DeuteriumTypeSymbolsAndLabelsOfNoElement) {
    ProgramState ps = freshState();
    ReadOutcome outcome = readStructureFile(ps, (kCifData / "deuterium.cif").string(), "");
    ASSERT_TRUE(outcome.loaded) << outcome.message;
    ASSERT_EQ(ps.atoms.size(), 9u);
    std::map<std::string, std::string> element;  // CIF label -> element
    ASSERT_EQ(ps.cifBlock.siteLabels.size(), 9u);
    std::map<int32_t, std::string> cifLabel(ps.cifBlock.siteLabels.begin(),
                                            ps.cifBlock.siteLabels.end());
    for (const Atom& atom : ps.atoms) {
        element[cifLabel[atom.sourceLine]] = atom.element;
        // what SHELXL and cctbx refuse in a label is gone
        EXPECT_EQ(atom.label.find_first_of("()'-"), std::string::npos) << atom.label;
        EXPECT_TRUE(labelProblem(atom.label).empty()) << atom.label;
    }
    EXPECT_EQ(element["D1"], "D ");
    EXPECT_EQ(element["D2"], "D ");  // D0
    EXPECT_EQ(element["O2"], "O ");  // no type symbol: the label says O
    EXPECT_EQ(element["Cl1"], "CL");
    EXPECT_EQ(element["Wat1"], "??");  // not tungsten
    EXPECT_EQ(cifNotices(ps),
              "line 7: 1 site without a type symbol, of a label that names no element (Wat1) "
              "read as ??\n");
    // deuterium bonds as hydrogen does and is written back as D
    rebuildConnectivity(ps);
    EXPECT_FLOAT_EQ(atomNamed(ps, "D1").covalentRadius, elementRadius(ps.elements, "H "));
    EXPECT_EQ(atomNamed(ps, "O1").bondList.size() + atomNamed(ps, "D1").bondList.size(), 2u);
    std::vector<std::string> warnings;
    const std::string written = insText(ps, warnings);
    EXPECT_NE(written.find("SFAC O D C"), std::string::npos) << written;
}

TEST(CifReader, BlocksThatMakeNoCrystalAreRefused) {
    struct Case {
        std::string cell;     // the cell items
        std::string message;  // after "Cannot read bad.cif: "
    };
    const std::string a = "_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n";
    const Case cases[] = {
        {a + "_cell_angle_alpha 120\n_cell_angle_beta 120\n_cell_angle_gamma 120\n",
         "line 2: cell angles 120 120 120 give no volume (V/abc under 0.01)"},
        {a + "_cell_angle_beta 180\n", "line 2: cell angle beta 180 is not between 0 and 180"},
        {a + "_cell_angle_alpha 400\n", "line 2: cell angle alpha 400 is not between 0 and 180"},
        {a + "_cell_angle_alpha 60\n_cell_angle_beta 60\n_cell_angle_gamma 150\n",
         "line 2: cell angles 60 60 150 give no volume (V/abc under 0.01)"},
        {"_cell_length_a 1e300\n_cell_length_b 6\n_cell_length_c 7\n",
         "line 2: cell edge a 1e+300 A is not between 0.1 and 10000 A"},
        {"_cell_length_a 5\n_cell_length_b 0.01\n_cell_length_c 7\n",
         "line 2: cell edge b 0.01 A is not between 0.1 and 10000 A"},
    };
    const std::string sites =
        "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
        "C1 0 0 0\n";
    for (const Case& c : cases) {
        CifText cif = cifToInsText("data_cell\n" + c.cell + sites, "bad.cif", 0);
        EXPECT_FALSE(cif.ok) << c.cell;
        EXPECT_EQ(cif.message, "Cannot read bad.cif: " + c.message);
    }
    // more elements than the SFAC table holds
    CifText many = cifToInsText(slurp(kCifData / "many_elements.cif"), "many.cif", 0);
    EXPECT_FALSE(many.ok);
    EXPECT_EQ(many.message, "Cannot read many.cif: line 6: 12 elements; at most 10 are supported");
}
