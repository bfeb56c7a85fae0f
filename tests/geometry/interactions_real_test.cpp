// The hydrogen bonds of a real structure against its authors' _geom_hbond table: read from
// the shared folder when it is there.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "edit/program_state.h"
#include "files/structure_load.h"
#include "geometry/interactions.h"

namespace {

struct TableRow {
    std::string donor, hydrogen, acceptor, code;
    double dHA = 0, angle = 0;
};

// The rows of the _geom_hbond loop: eight columns, values with their esd in brackets.
std::vector<TableRow> hbondTable(const std::string& path) {
    std::ifstream in(path);
    std::vector<TableRow> rows;
    bool inLoop = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("_geom_hbond_angle_DHA", 0) == 0) {
            inLoop = true;
            continue;
        }
        if (!inLoop) continue;
        std::istringstream words(line);
        TableRow row;
        std::string dH, dHA, dDA, angle;
        if (!(words >> row.donor >> row.hydrogen >> row.acceptor >> row.code >> dH >> dHA >> dDA >>
              angle))
            break;
        row.dHA = std::stod(dHA);
        row.angle = std::stod(angle);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

TEST(InteractionsRealData, CodStructureGivesEveryBondOfItsTable) {
    const std::string path =
        std::string(RESVIEW_REAL_DATA) + "/cif/StructureFinder__COD_1000000.cif";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
    ProgramState ps;
    buildElementTable(ps.elements);
    ReadOutcome outcome = loadStructureFile(ps, path, "");
    ASSERT_TRUE(outcome.loaded) << outcome.message;
    const std::vector<TableRow> table = hbondTable(path);
    ASSERT_EQ(table.size(), 7u);
    const std::vector<HydrogenBond> found = findHydrogenBonds(ps, {});
    for (const TableRow& row : table) {
        SCOPED_TRACE(row.donor + " " + row.hydrogen + " " + row.acceptor + " " + row.code);
        int matches = 0;
        for (const HydrogenBond& b : found)
            if (b.donor->label == row.donor && b.hydrogen->label == row.hydrogen &&
                b.acceptor->label == row.acceptor && std::fabs(b.dHA - row.dHA) <= 0.01 &&
                std::fabs(b.angleDHA - row.angle) <= 1.0) {
                ++matches;
                // "." in the table is the identity, which has no EQIV
                EXPECT_EQ(b.op.empty(), row.code == ".") << b.op;
            }
        EXPECT_EQ(matches, 1);
    }
}

TEST(InteractionsRealData, DefaultContactsLieBetweenMolecules) {
    const std::string path = std::string(RESVIEW_REAL_DATA) + "/olex2__ZP2.ins";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
    ProgramState ps;
    buildElementTable(ps.elements);
    ReadOutcome outcome = loadStructureFile(ps, path, "");
    ASSERT_TRUE(outcome.loaded) << outcome.message;
    const std::vector<ShortContact> between = findShortContacts(ps, {});
    EXPECT_FALSE(between.empty());
    for (const ShortContact& c : between)
        EXPECT_FALSE(c.op.empty() && c.atom1->fragment == c.atom2->fragment)
            << c.atom1->label << "..." << c.atom2->label;
    // the pairs within one molecule come back when asked for, and only they
    InteractionLimits limits;
    limits.intramolecular = true;
    const std::vector<ShortContact> all = findShortContacts(ps, limits);
    size_t within = 0;
    for (const ShortContact& c : all)
        within += c.op.empty() && c.atom1->fragment == c.atom2->fragment;
    EXPECT_GT(within, 0u);
    EXPECT_EQ(all.size(), between.size() + within);
}
