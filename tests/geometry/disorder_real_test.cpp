// The disorder rules on a real structure of many PARTs, residues and BIND lines (optional:
// skipped without the file): no bond between two PARTs but those BIND asks for, hydrogen bonds
// only from real D-H bonds, HTAB lines that name the donor and acceptor meant.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/ins_writer.h"
#include "files/structure_file.h"
#include "geometry/interactions.h"
#include "model/connectivity.h"
#include "model/free_variables.h"
#include "residue_names.h"

namespace {

const std::filesystem::path kFile =
    std::filesystem::path(RESVIEW_REAL_DATA) / "crystals__wf5140.ins";

}  // namespace

TEST(DisorderReal, BondsHydrogenBondsAndHtabFollowThePartsAndResidues) {
    if (!std::filesystem::exists(kFile)) GTEST_SKIP() << "no " << kFile;
    Structure ps;
    buildElementTable(ps.elements);
    ASSERT_TRUE(readStructureFile(ps, kFile.string(), "").loaded);
    ps.structureLoaded = true;
    rebuildConnectivity(ps);
    centreStructure(ps);
    const BondInstructions& rules = ps.bondInstructions;
    EXPECT_EQ(rules.atomPairs.size(), 7u);  // three BIND_1, four BIND_3
    int crossing = 0;
    for (const Atom& atom : ps.atoms)
        for (const Atom* partner : atom.bondList) {
            if (atom.part == 0 || partner->part == 0 || atom.part == partner->part) continue;
            ++crossing;
            EXPECT_TRUE(mayBondInList(rules, atom, *partner))
                << atom.label << "-" << partner->label;
            bool named = false;
            for (const AtomPairRule& rule : rules.atomPairs)
                named = named ||
                        (rule.bind &&
                         ((rule.first.label == atom.label && rule.second.label == partner->label) ||
                          (rule.second.label == atom.label && rule.first.label == partner->label)));
            EXPECT_TRUE(named) << atom.label << "-" << partner->label;
        }
    EXPECT_GT(crossing, 0);  // the file's BIND lines join PARTs on purpose

    const std::vector<HydrogenBond> bonds = findHydrogenBonds(ps, ps.interactionLimits);
    EXPECT_FALSE(bonds.empty());
    for (const HydrogenBond& bond : bonds)
        EXPECT_LT(bond.dDH, 1.1) << bond.donor->label << "-" << bond.hydrogen->label << "..."
                                 << bond.acceptor->label;

    queueHtabLines(ps);
    std::vector<std::string> warnings;
    const std::string written = insText(ps, warnings);
    int checked = 0;
    for (const ResolvedHtab& htab : resolvedHtabLines(written)) {
        for (const HydrogenBond& bond : bonds) {
            const std::string acceptor = htabName(*bond.acceptor);
            if (htab.line.rfind("HTAB " + htabName(*bond.donor) + " " + acceptor, 0) != 0) continue;
            SCOPED_TRACE(htab.line);
            EXPECT_TRUE(htab.resolved);
            EXPECT_EQ(htab.donor.residue, bond.donor->residue);
            EXPECT_EQ(htab.acceptor.residue, bond.acceptor->residue);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

// Its overall scale and 25 free variables stand on four FVAR lines: a PART's occupancy is the variable of the
// first line, not the number in that place of the last.
TEST(DisorderReal, FreeVariablesOfEveryFvarLine) {
    if (!std::filesystem::exists(kFile)) GTEST_SKIP() << "no " << kFile;
    Structure ps;
    buildElementTable(ps.elements);
    ASSERT_TRUE(readStructureFile(ps, kFile.string(), "").loaded);
    const std::vector<double> fv = freeVariablesOf(ps.texts);
    ASSERT_EQ(fv.size(), 26u);
    EXPECT_DOUBLE_EQ(fv[1], 0.75186);
    EXPECT_DOUBLE_EQ(fv[25], 0.07730);
    EXPECT_NEAR(occupancyOf(21.0, fv), 0.75186, 1e-9);
    EXPECT_NEAR(occupancyOf(-21.0, fv), 1 - 0.75186, 1e-9);
    std::vector<std::string> warnings;
    const std::string written = insText(ps, warnings);
    EXPECT_NE(written.find("FVAR       0.05908   0.75186"), std::string::npos);
    EXPECT_NE(written.find("FVAR       0.06329   0.20256"), std::string::npos);
}
