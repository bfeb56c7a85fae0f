// HTAB lines for atoms of residues: written with their residue suffixes, outside residues,
// so that SHELXL reads each name as the atom meant (SHELXL manual, RESI, HTAB).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/ins_reader.h"
#include "files/ins_writer.h"
#include "geometry/interactions.h"
#include "model/connectivity.h"
#include "../model/model_fixtures.h"
#include "residue_names.h"

TEST(ResidueHtab, TheWrittenLinesNameTheBondedDonorAndTheListedAcceptor) {
    // O1 of residue 1 gives H1 to O1 of residue 2; the file's own HTAB sits in residue 2
    Structure ps;
    buildElementTable(ps.elements);
    readStructureText(ps, modelFixtureText("residues_htab.ins"), nullptr);
    rebuildConnectivity(ps);
    centreStructure(ps);
    const std::vector<HydrogenBond> bonds = findHydrogenBonds(ps, ps.interactionLimits);
    ASSERT_EQ(bonds.size(), 1u);
    queueHtabLines(ps);
    EXPECT_EQ(ps.addedInstructions, std::vector<std::string>{"HTAB O1_1 O1_2"});
    std::vector<std::string> warnings;
    const std::string written = insText(ps, warnings);
    const std::vector<ResolvedHtab> htabs = resolvedHtabLines(written);
    ASSERT_EQ(htabs.size(), 2u);  // the file's own and ours
    for (const ResolvedHtab& htab : htabs) {
        SCOPED_TRACE(htab.line);
        EXPECT_TRUE(htab.resolved);
    }
    // ours goes before RESI 1, with the requests, the file's own stays in residue 2
    EXPECT_EQ(htabs.back().line, "HTAB O1_2 O1_1_$1");
    const ResolvedHtab& ours = htabs.front();
    EXPECT_EQ(ours.line, "HTAB O1_1 O1_2");
    EXPECT_EQ(ours.donor.label, "O1");
    EXPECT_EQ(ours.donor.residue, bonds[0].donor->residue);
    EXPECT_EQ(ours.acceptor.label, "O1");
    EXPECT_EQ(ours.acceptor.residue, bonds[0].acceptor->residue);
    EXPECT_NE(ours.donor.residue, ours.acceptor.residue);
}
