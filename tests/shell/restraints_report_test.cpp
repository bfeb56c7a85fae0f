// The report's restraints and free variables (--restraints), and the state dump's: the file's
// own as written, those added and removed in a session, a DFIX picked in the whole program;
// and, where cctbx is there, a written file's restraints read back by its SHELX parser.
#include "shell/restraints_report.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../edit/restraints_fixture.h"
#include "edit/disorder_commands.h"
#include "edit/restraint_commands.h"
#include "program_session.h"
#include "shell/report.h"

using nlohmann::json;

namespace {

namespace fs = std::filesystem;

json report(bool restraints) {
    ReportOptions options;
    options.file = restraintsFixturePath();
    options.restraints = restraints;
    std::ostringstream out, err;
    EXPECT_EQ(runReport(options, out, err), 0) << err.str();
    return json::parse(out.str());
}

TEST(RestraintsReport, TheFilesRestraintsAndFreeVariablesOnRequest) {
    EXPECT_FALSE(report(false).contains("restraints"));
    const json doc = report(true);
    ASSERT_EQ(doc["restraints"].size(), 5u);
    EXPECT_EQ(doc["restraints"][1], json::parse(R"({"kind": "SADI", "suffix": "CCF",
        "values": ["0.02"], "atoms": ["C5", "F1", "C5", "F2", "C5", "F3"], "line": 12,
        "text": "SADI_CCF 0.02 C5 F1 C5 F2 C5 F3", "added": false})"));
    EXPECT_EQ(doc["restraints"][3]["atoms"], json::parse(R"(["C1", ">", "C4"])"));
    EXPECT_EQ(doc["freeVariables"], json::parse(R"([
        {"number": 1, "value": 1.0, "atoms": [], "complement": []},
        {"number": 2, "value": 0.6, "atoms": ["C3"], "complement": ["C4"]}])"));
}

TEST(RestraintsReport, AddedAndRemovedOnesAsTheNextInsHoldsThem) {
    ProgramState ps;
    loadRestraintsFixture(ps);
    removeRestraint(ps, listedRestraints(ps)[0]);
    addRestraint(ps, *restraintRule("DFIX"), {"1.5"}, {&atomNamed(ps, "C1"), &atomNamed(ps, "O1")});
    const json listed = restraintsJson(ps);
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_EQ(listed[0]["kind"], "SADI");
    EXPECT_EQ(listed[4], json::parse(R"({"kind": "DFIX", "suffix": "", "values": ["1.5"],
        "atoms": ["C1", "O1"], "line": 0, "text": "DFIX 1.5 C1 O1", "added": true})"));
}

// What dir/check.py prints on the files of dir named.
std::string pythonOutput(const std::string& python, const fs::path& dir,
                         const std::vector<std::string>& files) {
    std::string command = python + " '" + (dir / "check.py").string() + "'";
    for (const std::string& file : files) command += " '" + (dir / file).string() + "'";
    command += " > '" + (dir / "out.txt").string() + "' 2>&1";
    std::system(command.c_str());
    std::ifstream in(dir / "out.txt");
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string pythonWithIotbx() {
    const std::string command = "/usr/bin/python3 -c 'import iotbx.shelx' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? "/usr/bin/python3" : "";
}

// cctbx's restraint parser takes DFIX/DANG as bonds, SADI as bond similarities, FLAT, CHIV,
// DELU, SIMU, RIGU, ISOR; every restraint added is one more of its kind there, the image's
// through its EQIV, the residue's names resolved.
TEST(RestraintsReportCctbx, WrittenRestraintsAreReadBackByCctbx) {
    const std::string python = pythonWithIotbx();
    if (python.empty()) GTEST_SKIP() << "/usr/bin/python3 cannot import iotbx (python3-cctbx)";
    const fs::path dir = fs::temp_directory_path() / ("resview_rst_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "check.py")
        << "import sys\n"
           "import iotbx.builders\n"
           "from iotbx.shelx import lexer, parsers\n"
           "for path in sys.argv[1:]:\n"
           "  b = iotbx.builders.restrained_crystal_structure_builder()\n"
           "  s = parsers.crystal_symmetry_parser(lexer.command_stream(filename=path), b)\n"
           "  s = parsers.afix_parser(s.filtered_commands(), b)\n"
           "  s = parsers.atom_parser(s.filtered_commands(), b)\n"
           "  s = parsers.restraint_parser(s.filtered_commands(), b)\n"
           "  s.parse()\n"
           "  print(' '.join('%s=%d' % (k, v.size()) for k, v in sorted(b.proxies().items())))\n";
    ProgramState before;
    loadRestraintsFixture(before);
    ProgramState ps;
    loadRestraintsFixture(ps);
    const Atom& image = addInvertedImage(ps, "C2", 1);
    const auto add = [&](const char* kind, std::vector<std::string> labels) {
        std::vector<const Atom*> atoms;
        for (const std::string& label : labels) atoms.push_back(&atomNamed(ps, label));
        addRestraint(ps, *restraintRule(kind), {}, atoms);
    };
    addRestraint(ps, *restraintRule("DANG"), {"2.5"}, {&atomNamed(ps, "C1"), &image});
    addRestraint(ps, *restraintRule("DFIX"), {"1.5"}, {&atomNamed(ps, "C1"), &atomNamed(ps, "O1")});
    add("SADI", {"C5", "F1", "C5", "F2"});
    add("FLAT", {"C1", "C2", "O1", "C3"});
    add("DELU", {"C1", "C2"});
    add("SIMU", {"C1", "C2"});
    add("ISOR", {"C1"});
    std::vector<std::string> warnings;
    std::ofstream(dir / "before.ins", std::ios::binary) << insText(before, warnings);
    std::ofstream(dir / "after.ins", std::ios::binary) << insText(ps, warnings);
    EXPECT_EQ(pythonOutput(python, dir, {"before.ins", "after.ins"}),
              "bond=1 bond_similarity=1 rigu=16\n"
              "adp_similarity=1 bond=3 bond_similarity=2 isotropic_adp=1 planarity=1 "
              "rigid_bond=1 rigu=16\n");
    fs::remove_all(dir);
}

}  // namespace

namespace {

// The whole program: the Restraints row of the main menu, a DFIX picked in the picture, the
// state dump's restraints and free variables, and U undoing it.
TEST(RestraintsProgram, ADfixPickedInTheProgramShowsInTheStateDump) {
    program_test::Session s("restraints");
    fs::copy_file(restraintsFixturePath(), s.dir / "rst.res");
    s.run("wait 50\nstate s0.json\n", "rst.res");
    const json s0 = s.state("s0.json");
    EXPECT_EQ(s0["restraints"].size(), 5u);
    EXPECT_EQ(s0["freeVariables"][1]["complement"], json::parse(R"(["C4"])"));
    const auto clickOn = [&](const std::string& label) {
        for (const json& atom : s0["atoms"])
            if (atom["label"] == label) {
                const double vx = atom["viewX"], vy = atom["viewY"];
                return "move " + std::to_string(std::lround(vx * 750.0 / 479)) + " " +
                       std::to_string(std::lround(1000 - vy * 1000.0 / 479)) + "\nclick\nwait 40\n";
            }
        ADD_FAILURE() << label;
        return std::string();
    };
    const std::string click = "click\nwait 40\n";
    s.run("wait 50\nmove 879 525\n" + click + "move 819 795\n" + click + clickOn("C1") +
              clickOn("C2") + "type 1.53\nkey Enter\nwait 100\nkey Enter\nwait 100\n" +
              "state s1.json\nkey U\nwait 40\nstate s2.json\n",
          "rst.res");
    const json s1 = s.state("s1.json"), s2 = s.state("s2.json");
    ASSERT_EQ(s1["restraints"].size(), 6u);
    EXPECT_EQ(s1["restraints"][5]["text"], "DFIX 1.53 C1 C2");
    EXPECT_EQ(s1["state"]["addedRestraints"], json::parse(R"([["DFIX 1.53 C1 C2"]])"));
    EXPECT_EQ(s1["state"]["unsavedChanges"], true);
    EXPECT_EQ(s2["restraints"].size(), 5u);
    EXPECT_EQ(s2["state"]["undoDepth"], 0);
}

}  // namespace

namespace {

// cctbx reads a split atom's halves with the occupancies of the new free variable (0.5 each)
// and the fixture's own pair on free variable 2 (0.6 and 0.4).
TEST(RestraintsReportCctbx, ASplitAtomIsReadBackWithItsFreeVariable) {
    const std::string python = pythonWithIotbx();
    if (python.empty()) GTEST_SKIP() << "/usr/bin/python3 cannot import iotbx (python3-cctbx)";
    const fs::path dir =
        fs::temp_directory_path() / ("resview_split_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "check.py")
        << "import sys\n"
           "from cctbx import xray\n"
           "xs = xray.structure.from_shelx(filename=sys.argv[1], strictly_shelxl=False)\n"
           "print(' '.join('%s=%.2f' % (s.label, s.occupancy) for s in xs.scatterers()))\n";
    ProgramState ps;
    loadRestraintsFixture(ps);
    splitAtom(ps, atomNamed(ps, "O1"));
    std::vector<std::string> warnings;
    std::ofstream(dir / "split.ins", std::ios::binary) << insText(ps, warnings);
    EXPECT_EQ(pythonOutput(python, dir, {"split.ins"}),
              "C1=1.00 C2=1.00 O1A=0.50 O1B=0.50 C3=0.60 C4=0.40 C5=1.00 F1=1.00 F2=1.00 "
              "F3=1.00\n");
    fs::remove_all(dir);
}

}  // namespace
