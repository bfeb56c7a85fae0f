// EQIV and HTAB lines from the hydrogen bonds, written into the next .ins: their place, no
// line twice, and files that our reader and cctbx's read back with the operators listed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "edit/program_state.h"
#include "files/ins_reader.h"
#include "files/ins_writer.h"
#include "files/structure_load.h"
#include "geometry/interactions.h"
#include "model/connectivity.h"
#include "text_lines.h"

namespace fs = std::filesystem;

namespace {

const std::string kDimer = std::string(RESVIEW_TEST_DATA) + "/geometry/interactions/";

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The fixture as the File command loads it, after "Write HTAB".
ProgramState withHtab(const std::string& text) {
    ProgramState ps;
    buildElementTable(ps.elements);
    readStructureText(ps, text, nullptr);
    rebuildConnectivity(ps);
    centreStructure(ps);
    queueHtabLines(ps);  // what "Write HTAB" does
    return ps;
}

// The lines from the first starting with `from` up to the first atom line (C1 here).
std::vector<std::string> headTail(const std::string& text, const std::string& from) {
    std::vector<std::string> all = linesOf(text), part;
    bool on = false;
    for (const std::string& line : all) {
        if (line.rfind("C1 ", 0) == 0) break;
        on = on || line.rfind(from, 0) == 0;
        if (on) part.push_back(line);
    }
    return part;
}

std::string insertBefore(std::string text, const std::string& before, const std::string& what) {
    text.insert(text.find(before), what);
    return text;
}

}  // namespace

TEST(HtabWriting, LinesGoBeforeTheFirstAtomAndReadBack) {
    const std::string file = slurp(kDimer + "acid_dimer_p-1.res");
    ProgramState ps = withHtab(file);
    std::vector<std::string> warnings;
    const std::string written = insText(ps, warnings);
    EXPECT_EQ(
        headTail(written, "FVAR"),
        (std::vector<std::string>{"FVAR 1.00000", "EQIV $1 -x+1, -y+1, -z+1", "HTAB O2 O1_$1"}));
    ProgramState back;
    buildElementTable(back.elements);
    readStructureText(back, written, nullptr);
    EXPECT_TRUE(back.readerErrors.empty());
    EXPECT_EQ(back.atoms.size(), ps.atoms.size());
    // written again from what was written: the lines are the file's own now, none added
    rebuildConnectivity(back);
    centreStructure(back);
    EXPECT_TRUE(
        htabLines(back.symOps, findHydrogenBonds(back, {}), fileHtabLines(back.source)).empty());
}

TEST(HtabWriting, FileOwnLinesKeptFirstAndNeverRepeated) {
    const std::string file = slurp(kDimer + "acid_dimer_p-1.res");
    struct Case {
        std::string own;
        std::vector<std::string> head;  // from the file's first own line to the first atom
    } cases[] = {
        // the same bond already asked for, in other spelling
        {"EQIV $1 1-X,1-Y,1-Z\nHTAB o2 o1_$1\n",
         {"EQIV $1 1-X,1-Y,1-Z", "HTAB o2 o1_$1", "FVAR 1.00000"}},
        // another operator of the file's own: ours numbered after it, before the first atom
        {"EQIV $3 x, y, z+1\nHTAB O2 O2_$3\n",
         {"EQIV $3 x, y, z+1", "HTAB O2 O2_$3", "FVAR 1.00000", "EQIV $4 -x+1, -y+1, -z+1",
          "HTAB O2 O1_$4"}},
        // the file's operator is ours: only the HTAB is new
        {"EQIV $2 -x+1, -y+1, -z+1\n",
         {"EQIV $2 -x+1, -y+1, -z+1", "FVAR 1.00000", "HTAB O2 O1_$2"}},
    };
    for (const Case& c : cases) {
        ProgramState ps = withHtab(insertBefore(file, "FVAR", c.own));
        std::vector<std::string> warnings;
        EXPECT_EQ(headTail(insText(ps, warnings), "EQIV"), c.head) << c.own;
    }
    // lines queued twice, or already in the file, are written once
    ProgramState ps = withHtab(insertBefore(file, "FVAR", "HTAB O2 O1\n"));
    ps.addedInstructions = {"HTAB O2  O1", "EQIV $7 x, y, z", "eqiv $7 x, y, z"};
    std::vector<std::string> warnings;
    EXPECT_EQ(headTail(insText(ps, warnings), "HTAB"),
              (std::vector<std::string>{"HTAB O2 O1", "FVAR 1.00000", "EQIV $7 x, y, z"}));
}

namespace {

std::string pythonWithIotbx() {
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        std::string command = std::string(python) + " -c 'import iotbx.shelx' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) return python;
    }
    return {};
}

}  // namespace

// cctbx reads every written file, and the operator of each EQIV it reads is the one we list.
TEST(HtabWriting, WrittenFilesAreReadByCctbxWithTheListedOperators) {
    const std::string python = pythonWithIotbx();
    if (python.empty()) GTEST_SKIP() << "python3 cannot import iotbx (Debian: python3-cctbx)";
    const fs::path dir = fs::temp_directory_path() / ("resview_htab_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "check.py")
        << "import sys\n"
           "from iotbx.shelx import lexer\n"
           "from cctbx import xray, sgtbx\n"
           "path, ops = sys.argv[1], sys.argv[2:]\n"
           "xs = xray.structure.from_shelx(filename=path, strictly_shelxl=False)\n"
           "eqivs = [c[1] for c, l in lexer.command_stream(filename=path) if c[0] == 'EQIV']\n"
           "same = len(eqivs) == len(ops) and all(sgtbx.rt_mx(e[1]) == sgtbx.rt_mx(o)\n"
           "                                      for e, o in zip(eqivs, ops))\n"
           "print('OK' if same else 'DIFFERENT', xs.scatterers().size(), len(eqivs))\n";
    int checked = 0;
    for (const char* name : {"acid_dimer_p-1.res", "nh_cl_p21.res", "chain_a_p1.res"}) {
        SCOPED_TRACE(name);
        ProgramState ps = withHtab(slurp(kDimer + name));
        std::vector<std::string> warnings;
        const fs::path ins = dir / "written.ins";
        std::ofstream(ins, std::ios::binary) << insText(ps, warnings);
        std::string command =
            python + " '" + (dir / "check.py").string() + "' '" + ins.string() + "'";
        size_t eqivs = 0;
        for (const HydrogenBond& bond : findHydrogenBonds(ps, {})) {
            command += " '" + bond.op + "'";
            ++eqivs;
        }
        command += " > '" + (dir / "out.txt").string() + "' 2>&1";
        std::system(command.c_str());
        EXPECT_EQ(slurp((dir / "out.txt").string()),
                  "OK " + std::to_string(ps.atoms.size()) + " " + std::to_string(eqivs) + "\n");
        ++checked;
    }
    EXPECT_EQ(checked, 3);
    fs::remove_all(dir);
}

TEST(HtabWriting, WriteHtabTwiceQueuesOnceAndANewReadForgetsThem) {
    ProgramState ps;
    buildElementTable(ps.elements);
    readStructureText(ps, slurp(kDimer + "ch_o_p1.res"), nullptr);
    rebuildConnectivity(ps);
    centreStructure(ps);
    EXPECT_EQ(queueHtabLines(ps), 0u);  // no donor but C-H
    ps.interactionLimits.chDonors = true;
    EXPECT_EQ(queueHtabLines(ps), 1u);
    EXPECT_EQ(queueHtabLines(ps), 1u);
    EXPECT_EQ(ps.addedInstructions, std::vector<std::string>{"HTAB C1 O1"});
    readStructureText(ps, slurp(kDimer + "acid_dimer_p-1.res"), nullptr);
    EXPECT_TRUE(ps.addedInstructions.empty());
}
