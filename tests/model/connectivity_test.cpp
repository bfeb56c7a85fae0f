// Bonds, neighbour counts, fragments and the fragment listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/connectivity.h"
#include "model_fixtures.h"

namespace {

// The bonds as "C1-C2" texts, in the order they are stored and walked.
std::string bondTexts(const ProgramState& ps) {
    std::string text;
    for (const Atom& atom : ps.atoms)
        for (const Atom* partner : atom.bondList)
            text += (text.empty() ? "" : " ") + atom.label + "-" + partner->label;
    return text;
}

std::string fragments(const ProgramState& ps) {
    std::string text;
    for (const Atom& atom : ps.atoms) text += std::to_string(atom.fragment);
    return text;
}

}  // namespace

TEST(Connectivity, BondsAreStrictlyBelowTheLimit) {
    // radius 0.5 Å each (row 1, hydrogen) and tolerance 1: the limit is exactly 1 Å
    ProgramState ps = cubicState(10);
    ps.bondTolerance = 1.0f;
    addAtom(ps, "H1", "H ", 0.0f, 0, 0);
    addAtom(ps, "H2", "H ", 0.1f, 0, 0);     // 1.000 Å from H1: not bonded
    addAtom(ps, "H3", "H ", 0.1f, 0.0999f, 0);  // 0.999 Å from H2: bonded
    rebuildConnectivity(ps);
    EXPECT_EQ(bondTexts(ps), "H2-H3");
    EXPECT_EQ(fragments(ps), "122");
    EXPECT_EQ(ps.atoms.front().bonded, 0);
}

TEST(Connectivity, BondListOrderAndCounts) {
    // a carbon with three neighbours and a peak; every bond stored on the earlier atom,
    // newest in front
    ProgramState ps = cubicState(10);
    addAtom(ps, "C1", "C ", 0.5f, 0.5f, 0.5f);
    addAtom(ps, "O1", "O ", 0.64f, 0.5f, 0.5f);
    addAtom(ps, "N1", "N ", 0.5f, 0.64f, 0.5f);
    addAtom(ps, "Q1", "Q ", 0.5f, 0.5f, 0.62f);
    addAtom(ps, "Q2", "Q ", 0.5f, 0.5f, 0.72f);  // 1 Å from Q1
    rebuildConnectivity(ps);
    EXPECT_EQ(bondTexts(ps), "C1-Q1 C1-N1 C1-O1 Q1-Q2");
    auto it = ps.atoms.begin();
    EXPECT_EQ(it->nonPeakBonds, 2);  // the peak does not count
    EXPECT_EQ((++it)->nonPeakBonds, 1);
    EXPECT_EQ(std::next(ps.atoms.begin(), 3)->nonPeakBonds, 1);  // Q1: C1 only
    EXPECT_EQ(ps.atoms.back().nonPeakBonds, 0);
    EXPECT_EQ(ps.atoms.back().bonded, 1);
    EXPECT_EQ(fragments(ps), "11111");
    EXPECT_EQ(ps.atoms.front().colour, 2);
    EXPECT_FLOAT_EQ(ps.atoms.front().covalentRadius, 0.77f);
}

TEST(Connectivity, DeletedAtomsAndCentroidsTakeNoBondButFragmentsUseDistanceAlone) {
    ProgramState ps = cubicState(10);
    addAtom(ps, "C1", "C ", 0.50f, 0.5f, 0.5f);
    addAtom(ps, "C2", "C ", 0.65f, 0.5f, 0.5f);
    addAtom(ps, "CC1", "CC", 0.575f, 0.5f, 0.5f);  // between them, radius 0
    addAtom(ps, "C3", "C ", 0.80f, 0.5f, 0.5f);
    addAtom(ps, "CC2", "CC", 0.1f, 0.1f, 0.1f);
    std::next(ps.atoms.begin())->deleteMark = 'D';
    rebuildConnectivity(ps);
    EXPECT_EQ(bondTexts(ps), "");
    // C2 still joins C1 and C3; the centroid lies within C1's radius × tolerance
    EXPECT_EQ(fragments(ps), "11112");
    EXPECT_EQ(ps.atoms.back().colour, 14);
}

TEST(Connectivity, FragmentsFollowListOrderAndToleranceMerges) {
    ProgramState ps = cubicState(10);
    addAtom(ps, "C1", "C ", 0.10f, 0.1f, 0.1f);
    addAtom(ps, "C5", "C ", 0.50f, 0.5f, 0.5f);
    addAtom(ps, "C2", "C ", 0.25f, 0.1f, 0.1f);
    addAtom(ps, "C6", "C ", 0.67f, 0.5f, 0.5f);  // 1.7 Å from C5
    rebuildConnectivity(ps);
    EXPECT_EQ(fragments(ps), "1213");
    ps.bondTolerance = 1.2f;
    rebuildConnectivity(ps);
    EXPECT_EQ(fragments(ps), "1212");
}

TEST(Connectivity, UnknownElementGetsFallbackRadiusAndColour) {
    ProgramState ps = cubicState(10);
    clearElementTable(ps.elements);
    addAtom(ps, "X1", "C ", 0, 0, 0);
    rebuildConnectivity(ps);
    EXPECT_FLOAT_EQ(ps.atoms.front().covalentRadius, 1.0f);
    EXPECT_EQ(ps.atoms.front().colour, 8);
}

TEST(Connectivity, LongChainNumbersWithoutDeepRecursion) {
    // one long chain: a recursive spread would go as deep as the chain is long
    ProgramState ps = cubicState(1000000);
    for (int n = 0; n < 20000; ++n) addAtom(ps, "C", "C ", n * 1.4e-6f, 0, 0);
    for (Atom& atom : ps.atoms) atom.covalentRadius = 0.77f;
    numberFragments(ps);
    EXPECT_EQ(ps.atoms.back().fragment, 1);
}

TEST(Connectivity, FragmentListingFile) {
    ProgramState ps = cubicState(10);
    addAtom(ps, "C1", "C ", 0.10f, 0.1f, 0.1f);
    addAtom(ps, "O12", "O ", 0.5f, 0.5f, 0.5f);
    rebuildConnectivity(ps);  // no path: nothing written
    EXPECT_EQ(fragmentListing(ps.atoms), "C1         1\r\nO12         2\r\n");
    auto dir = std::filesystem::temp_directory_path() / "resview_connectivity_test";
    std::filesystem::create_directories(dir);
    ps.fragmentListingPath = (dir / "xxx.dat").string();
    rebuildConnectivity(ps);
    std::ifstream in(ps.fragmentListingPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "C1         1\r\nO12         2\r\n");
    // an unwritable place is reported once and the rebuild still completes
    ps.fragmentListingPath = (dir / "missing" / "xxx.dat").string();
    rebuildConnectivity(ps);
    EXPECT_TRUE(ps.fragmentListingFailed);
    EXPECT_NE(ps.fragmentListingError.find("xxx.dat"), std::string::npos);
    EXPECT_EQ(fragments(ps), "12");
    std::filesystem::remove_all(dir);
}
