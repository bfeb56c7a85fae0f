// Hydrogen bonds and short contacts through symmetry on small structures of our own, the
// EQIV texts, the limits, and the HTAB lines for the next refinement.
#include "geometry/interactions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/text_format.h"
#include "edit/program_state.h"
#include "files/structure_file.h"
#include "geometry/packing.h"
#include "model/connectivity.h"
#include "model/symmetry.h"

namespace {

ProgramState loadFixture(const std::string& name) {
    ProgramState ps;
    buildElementTable(ps.elements);
    const std::string path = std::string(RESVIEW_TEST_DATA) + "/geometry/interactions/" + name;
    ReadOutcome outcome = readStructureFile(ps, path, "");
    EXPECT_TRUE(outcome.loaded) << outcome.message;
    EXPECT_TRUE(ps.readerErrors.empty()) << name;
    rebuildConnectivity(ps);
    centreStructure(ps);
    return ps;
}

// "D H A [op] dDH dHA dDA angle", the way a listing shows a bond.
std::string summary(const HydrogenBond& b) {
    return b.donor->label + " " + b.hydrogen->label + " " + b.acceptor->label + " [" + b.op + "] " +
           formatFixed(b.dDH, 3) + " " + formatFixed(b.dHA, 3) + " " + formatFixed(b.dDA, 3) + " " +
           formatFixed(b.angleDHA, 1);
}

std::vector<std::string> summaries(const std::vector<HydrogenBond>& bonds) {
    std::vector<std::string> lines;
    for (const HydrogenBond& b : bonds) lines.push_back(summary(b));
    return lines;
}

std::vector<std::string> summaries(const std::vector<ShortContact>& contacts) {
    std::vector<std::string> lines;
    for (const ShortContact& c : contacts)
        lines.push_back(c.atom1->label + " " + c.atom2->label + " [" + c.op + "] " +
                        formatFixed(c.distance, 3));
    return lines;
}

struct FixtureCase {
    const char* file;
    bool chDonors;
    std::vector<std::string> bonds;
};

TEST(InteractionsHydrogenBonds, FixturesGiveTheBondsBuiltIntoThem) {
    const FixtureCase cases[] = {
        // O-H...O=C across the inversion centre: one operator, the pair once
        {"acid_dimer_p-1.res", false, {"O2 H2 O1 [-x+1, -y+1, -z+1] 0.840 1.891 2.731 180.0"}},
        // the screw axis, then one cell along a and c
        {"nh_cl_p21.res", false, {"N1 H1 CL1 [-x+1, y+1/2, -z+1] 0.880 2.320 3.200 180.0"}},
        // each molecule gives to the next one along a
        {"chain_a_p1.res", false, {"O1 H1 O2 [x+1, y, z] 0.840 1.967 2.807 180.0"}},
        // within the molecule: no operator at all
        {"intramolecular_p1.res", false, {"O1 H1 O2 [] 0.840 1.850 2.583 145.0"}},
        {"ch_o_p1.res", false, {}},
        {"ch_o_p1.res", true, {"C1 H1 O1 [] 0.950 2.400 3.309 160.0"}},
    };
    for (const FixtureCase& c : cases) {
        ProgramState ps = loadFixture(c.file);
        InteractionLimits limits;
        limits.chDonors = c.chDonors;
        EXPECT_EQ(summaries(findHydrogenBonds(ps, limits)), c.bonds) << c.file;
    }
}

TEST(InteractionsHydrogenBonds, AcceptorImageLiesWhereTheCodeSays) {
    ProgramState ps = loadFixture("nh_cl_p21.res");
    std::vector<HydrogenBond> bonds = findHydrogenBonds(ps, {});
    ASSERT_EQ(bonds.size(), 1u);
    const HydrogenBond& b = bonds[0];
    EXPECT_EQ(b.code.op, 1);
    EXPECT_EQ(b.code.shift, (std::array<int, 3>{1, 0, 1}));
    // -x+1, y+1/2, -z+1 of CL1
    EXPECT_NEAR(b.position[0], 1 - b.acceptor->x, 1e-6);
    EXPECT_NEAR(b.position[1], b.acceptor->y + 0.5, 1e-6);
    EXPECT_NEAR(b.position[2], 1 - b.acceptor->z, 1e-6);
}

TEST(InteractionsShortContacts, PairsOnceAndNeverBondedOrOneThree) {
    ProgramState ps = loadFixture("acid_dimer_p-1.res");
    // the ring across the centre, and O1...H2 (1-4) within the molecule; the bonds, the 1-3
    // pairs (O1...O2, O2...C1...H1) and the inverse of each pair are left out
    InteractionLimits limits;
    limits.intramolecular = true;
    EXPECT_EQ(summaries(findShortContacts(ps, limits)),
              (std::vector<std::string>{"C1 H2 [-x+1, -y+1, -z+1] 2.741",
                                        "O1 H2 [-x+1, -y+1, -z+1] 1.891", "O1 H2 [] 2.349",
                                        "O1 O2 [-x+1, -y+1, -z+1] 2.731"}));
    ps = loadFixture("chain_a_p1.res");
    EXPECT_EQ(summaries(findShortContacts(ps, {})),
              (std::vector<std::string>{"O1 O2 [x+1, y, z] 2.807", "O2 H1 [x-1, y, z] 1.967"}));
}

TEST(InteractionsSelection, PeaksDeletedAndGrownAtomsTakeNoPart) {
    for (char what : {'Q', 'D', 'S'}) {
        ProgramState ps = loadFixture("chain_a_p1.res");
        for (Atom& atom : ps.atoms) {
            if (atom.label != "O2") continue;
            if (what == 'Q') atom.element = "Q ";
            if (what == 'D') atom.deleteMark = 'D';
            if (what == 'S') atom.grownMark = 'S';
        }
        EXPECT_TRUE(findHydrogenBonds(ps, {}).empty()) << what;
    }
}

// A cubic 10 Å P1 cell with atoms placed in code, so that distances and angles sit exactly on
// a limit.
struct Placed {
    const char* label;
    const char* element;
    double x, y, z;  // Å
};

ProgramState placedState(std::initializer_list<Placed> atoms) {
    ProgramState ps;
    buildElementTable(ps.elements);
    setCell(ps, 0.71073, 10, 10, 10, 90, 90, 90);
    addIdentityOp(ps);
    for (const Placed& p : atoms) {
        Atom& atom = appendAtom(ps);
        atom.label = atom.labelAsRead = p.label;
        atom.element = p.element;
        atom.x = static_cast<float>(p.x / 10);
        atom.y = static_cast<float>(p.y / 10);
        atom.z = static_cast<float>(p.z / 10);
    }
    centreStructure(ps);
    rebuildConnectivity(ps);
    return ps;
}

// O1-H1 along x, the acceptor O2 at `distance` from H1 and D-H...A of `angle` degrees.
ProgramState bondAt(double distance, double angle) {
    const double t = (180 - angle) * M_PI / 180;
    return placedState({{"O1", "O ", 4.16, 5, 5},
                        {"H1", "H ", 5, 5, 5},
                        {"O2", "O ", 5 + distance * std::cos(t), 5 + distance * std::sin(t), 5}});
}

TEST(InteractionsLimits, OnTheLimitIsOutsideAndTheSettingsMoveIt) {
    struct Case {
        double distance, angle, margin, minAngle;
        size_t bonds;
    } cases[] = {
        {2.62, 180, 0.0, 110, 0},    // H...O exactly 1.10 + 1.52
        {2.619, 180, 0.0, 110, 1},   // just inside
        {2.62, 180, 0.01, 110, 1},   // the margin takes it in
        {2.70, 180, 0.05, 110, 0},   // still beyond
        {2.00, 110, 0.0, 110, 0},    // angle exactly on the limit
        {2.00, 110.1, 0.0, 110, 1},  // just wider
        {2.00, 110, 0.0, 109.9, 1},  // a lower limit takes it in
        {2.00, 150, 0.0, 150.5, 0},
    };
    for (const Case& c : cases) {
        ProgramState ps = bondAt(c.distance, c.angle);
        InteractionLimits limits;
        limits.margin = c.margin;
        limits.minAngle = c.minAngle;
        EXPECT_EQ(findHydrogenBonds(ps, limits).size(), c.bonds)
            << c.distance << " " << c.angle << " " << c.margin << " " << c.minAngle;
    }
}

TEST(InteractionsLimits, ContactOnTheVanDerWaalsSumIsOutside) {
    struct Case {
        double distance, margin;
        size_t contacts;
    } cases[] = {{3.40, 0.0, 0}, {3.399, 0.0, 1}, {3.40, 0.01, 1}, {3.30, -0.2, 0}};
    for (const Case& c : cases) {
        ProgramState ps = placedState({{"C1", "C ", 3, 5, 5}, {"C2", "C ", 3 + c.distance, 5, 5}});
        InteractionLimits limits;
        limits.margin = c.margin;
        EXPECT_EQ(findShortContacts(ps, limits).size(), c.contacts)
            << c.distance << " " << c.margin;
    }
}

TEST(InteractionsHydrogenBonds, SortedByDonorInListOrderThenDistance) {
    // N1's only bond is longer than both of O1's; O3 comes before O2 in the list
    ProgramState ps = placedState({{"N1", "N ", 2, 2, 2},
                                   {"H1A", "H ", 2.9, 2, 2},
                                   {"O1", "O ", 4.16, 5, 5},
                                   {"H1", "H ", 5, 5, 5},
                                   {"O3", "O ", 7.2, 3.9, 5},
                                   {"O2", "O ", 6.9, 5.8, 5},
                                   {"O4", "O ", 5.3, 2, 2}});
    EXPECT_EQ(summaries(findHydrogenBonds(ps, {})),
              (std::vector<std::string>{"N1 H1A O4 [] 0.900 2.400 3.300 180.0",
                                        "O1 H1 O2 [] 0.840 2.062 2.854 157.2",
                                        "O1 H1 O3 [] 0.840 2.460 3.233 153.4"}));
}

TEST(InteractionsTexts, EqivTextAsShelxlWritesIt) {
    ProgramState ps;
    addIdentityOp(ps);
    parseSymmCard(ps, "-X, 1/2+Y, 1/2-Z");
    parseSymmCard(ps, "X-Y, X, 1/6+Z");
    parseSymmCard(ps, "-X, -Y, -Z");
    struct Case {
        int op;
        std::array<int, 3> shift;
        const char* text;
    } cases[] = {
        {0, {0, 0, 0}, ""},
        {0, {1, 0, -1}, "x+1, y, z-1"},
        {1, {0, 0, 0}, "-x, y+1/2, -z+1/2"},
        {1, {1, -1, 1}, "-x+1, y-1/2, -z+3/2"},
        {2, {0, 0, 0}, "x-y, x, z+1/6"},
        {3, {1, 2, 1}, "-x+1, -y+2, -z+1"},
    };
    for (const Case& c : cases) EXPECT_EQ(codeText(ps, {c.op, c.shift}), c.text) << c.op;
    EXPECT_DOUBLE_EQ(vanDerWaalsRadius("H "), 1.10);
    EXPECT_DOUBLE_EQ(vanDerWaalsRadius("CL"), 1.75);
    EXPECT_DOUBLE_EQ(vanDerWaalsRadius("Br"), 1.85);
    EXPECT_EQ(vanDerWaalsRadius("FE"), 0);
}

TEST(InteractionsHtab, OneEqivPerOperatorAndNoLineTwice) {
    ProgramState ps = loadFixture("acid_dimer_p-1.res");
    std::vector<HydrogenBond> bonds = findHydrogenBonds(ps, {});
    ASSERT_EQ(bonds.size(), 1u);
    // the same bond twice (two hydrogens of one donor give one HTAB) and one without operator
    std::vector<HydrogenBond> twice = {bonds[0], bonds[0]};
    HydrogenBond plain = bonds[0];
    plain.op = "";
    twice.push_back(plain);
    EXPECT_EQ(
        htabLines(ps.symOps, twice),
        (std::vector<std::string>{"EQIV $1 -x+1, -y+1, -z+1", "HTAB O2 O1_$1", "HTAB O2 O1"}));
    // the file's own lines: its $2 is the same operator written otherwise, its HTAB is kept
    EXPECT_EQ(
        htabLines(ps.symOps, twice, {"eqiv $2 1-X,1-Y,1-Z", "HTAB  o2  o1", "EQIV $5 x,y,z+1"}),
        (std::vector<std::string>{"HTAB O2 O1_$2"}));
    // a new operator after the file's: numbered after its highest
    EXPECT_EQ(htabLines(ps.symOps, {bonds[0]}, {"EQIV $5 x, y, z+1"}),
              (std::vector<std::string>{"EQIV $6 -x+1, -y+1, -z+1", "HTAB O2 O1_$6"}));
}

}  // namespace

namespace {

std::string grownLabels(const ProgramState& ps) {
    std::string text;
    for (const Atom& atom : ps.atoms)
        text += (text.empty() ? "" : " ") + atom.label + (atom.grownMark == 'S' ? "'" : "");
    return text;
}

}  // namespace

TEST(InteractionsImages, PartnersAddedAsGrownAtomsOnceAndInTheirPlace) {
    ProgramState ps = loadFixture("acid_dimer_p-1.res");
    std::vector<HydrogenBond> bonds = findHydrogenBonds(ps, {});
    EXPECT_EQ(addAcceptorImages(ps, bonds), 1);
    EXPECT_EQ(grownLabels(ps), "C1 O1 O1' O2 H2 H1");
    EXPECT_EQ(ps.atomCount, 6);
    const Atom& image = *std::next(ps.atoms.begin(), 2);
    EXPECT_NEAR(image.x, 1 - bonds[0].acceptor->x, 1e-6);
    EXPECT_TRUE(image.bondList.empty());
    // the same place again, and the images of the contacts where O1' already sits
    EXPECT_EQ(addAcceptorImages(ps, bonds), 0);
    rebuildConnectivity(ps);
    // the contacts of the asymmetric unit are the same with the grown atom present
    std::vector<ShortContact> contacts = findShortContacts(ps, {});
    ASSERT_EQ(contacts.size(), 3u);
    EXPECT_EQ(addPartnerImages(ps, contacts), 2);  // C1 and O2 opposite, O1' already there
    EXPECT_EQ(grownLabels(ps), "C1 O1 O1' O2 O2' H2 H2' H1");
    // the identity adds nothing: the intramolecular bond's acceptor is the atom itself
    ps = loadFixture("intramolecular_p1.res");
    EXPECT_EQ(addAcceptorImages(ps, findHydrogenBonds(ps, {})), 0);
}

TEST(InteractionsLimits, TypedLimitsTakenOrRefusedWithTheReason) {
    struct Case {
        const char* text;
        bool margin;
        const char* problem;
        double value;  // after the entry; 9 when left as it was
    } cases[] = {
        {"0.25", true, "", 0.25},
        {"-5", true, "", -5},
        {" 1.5 ", true, "", 1.5},
        {"5.01", true, "Margin: -5 to 5 A", 9},
        {"1.2.3", true, "Margin: not a number", 9},
        {"-", true, "Margin: not a number", 9},
        {"", true, "Margin: not a number", 9},
        {"0", false, "", 0},
        {"179.9", false, "", 179.9},
        {"180", false, "Angle: 0 to <180 deg", 9},
        {"-1", false, "Angle: 0 to <180 deg", 9},
        {".", false, "Angle: not a number", 9},
    };
    for (const Case& c : cases) {
        double value = 9;
        EXPECT_EQ(c.margin ? marginProblem(c.text, value) : minAngleProblem(c.text, value),
                  c.problem)
            << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
}

namespace {

// Every operator text of the contacts empty: pairs of atoms where they stand.
bool allAsStored(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        if (line.find(" [] ") == std::string::npos) return false;
    return true;
}

}  // namespace

TEST(InteractionsShortContacts, WithinOneMoleculeOnlyWhenAsked) {
    // O1-H1 and a lone O2: two molecules side by side in the asymmetric unit
    const ProgramState pair =
        placedState({{"O1", "O ", 3, 5, 5}, {"H1", "H ", 3.84, 5, 5}, {"O2", "O ", 5.8, 5, 5}});
    struct Case {
        const ProgramState* ps;
        const char* file;
        bool intramolecular;
        std::vector<std::string> contacts;
    } cases[] = {
        // O1...H2 lies within the molecule at x,y,z; across the centre it is another one
        {nullptr,
         "acid_dimer_p-1.res",
         false,
         {"C1 H2 [-x+1, -y+1, -z+1] 2.741", "O1 H2 [-x+1, -y+1, -z+1] 1.891",
          "O1 O2 [-x+1, -y+1, -z+1] 2.731"}},
        // different molecules at x,y,z stay: C1-O1-H1 and O2-C2 are two fragments
        {nullptr, "intramolecular_p1.res", false, {"O1 O2 [] 2.583", "H1 O2 [] 1.850"}},
        {&pair, "", false, {"O1 O2 [] 2.800", "H1 O2 [] 1.960"}},
    };
    for (const Case& c : cases) {
        const ProgramState loaded = c.ps ? ProgramState{} : loadFixture(c.file);
        const ProgramState& ps = c.ps ? *c.ps : loaded;
        InteractionLimits limits;
        limits.intramolecular = c.intramolecular;
        EXPECT_EQ(summaries(findShortContacts(ps, limits)), c.contacts)
            << c.file << " " << c.intramolecular;
    }
    // hydrogen bonds keep theirs
    EXPECT_EQ(findHydrogenBonds(loadFixture("intramolecular_p1.res"), {}).size(), 1u);
}

TEST(InteractionsScope, AmongShownAtomsOnceGrownAtomsAreThere) {
    ProgramState ps = loadFixture("chain_a_p1.res");
    EXPECT_EQ(interactionScope(ps), InteractionScope::AsymmetricUnit);
    const std::vector<HydrogenBond> throughSymmetry = findHydrogenBonds(ps, {});
    ASSERT_EQ(addAcceptorImages(ps, throughSymmetry), 1);
    rebuildConnectivity(ps);
    EXPECT_EQ(interactionScope(ps), InteractionScope::ShownAtoms);
    // the bond to the grown O2, and no image: the acceptor is in the list
    const std::vector<HydrogenBond> shown = findHydrogenBonds(ps, {}, InteractionScope::ShownAtoms);
    EXPECT_EQ(summaries(shown), (std::vector<std::string>{"O1 H1 O2 [] 0.840 1.967 2.807 180.0"}));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].acceptor->grownMark, 'S');
    EXPECT_EQ(addAcceptorImages(ps, shown), 0);
    // drawn where the image's line already is: not a second line
    EXPECT_EQ(addInteractionLines(ps, hydrogenBondLines(throughSymmetry)), 1u);
    EXPECT_EQ(addInteractionLines(ps, hydrogenBondLines(shown)), 0u);
    // the asymmetric unit's search is as it was
    EXPECT_EQ(summaries(findHydrogenBonds(ps, {})), summaries(throughSymmetry));
    // contacts among the shown atoms: O1...O2' and O2'...H1 (O2' lies before H1 in the
    // list); nothing is searched for beyond what is shown
    EXPECT_EQ(summaries(findShortContacts(ps, {}, InteractionScope::ShownAtoms)),
              (std::vector<std::string>{"O1 O2 [] 2.807", "O2 H1 [] 1.967"}));
    // a grown atom deleted or a peak is not shown
    for (Atom& atom : ps.atoms)
        if (atom.grownMark == 'S') atom.deleteMark = 'D';
    EXPECT_EQ(interactionScope(ps), InteractionScope::AsymmetricUnit);
}

TEST(InteractionsScope, PackedCellGivesEveryPairAmongItsAtoms) {
    ProgramState ps = loadFixture("acid_dimer_p-1.res");
    packCell(ps, PackKind::Molecules);
    rebuildConnectivity(ps);
    ASSERT_EQ(interactionScope(ps), InteractionScope::ShownAtoms);
    const std::vector<HydrogenBond> bonds = findHydrogenBonds(ps, {}, InteractionScope::ShownAtoms);
    const std::vector<std::string> lines = summaries(bonds);
    EXPECT_TRUE(allAsStored(lines));
    // both halves of each dimer held in the cell, with the asymmetric unit's geometry
    ASSERT_FALSE(bonds.empty());
    EXPECT_EQ(bonds.size() % 2, 0u);
    for (const HydrogenBond& b : bonds) EXPECT_NEAR(b.dHA, 1.891, 1e-3);
    EXPECT_EQ(addAcceptorImages(ps, bonds), 0);
    EXPECT_TRUE(allAsStored(summaries(findShortContacts(ps, {}, InteractionScope::ShownAtoms))));
}
