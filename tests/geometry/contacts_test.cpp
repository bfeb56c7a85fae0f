// Shortest contacts through symmetry and the texts that show them.
#include "geometry/contacts.h"

#include <gtest/gtest.h>

#include <cmath>

#include "edit/program_state.h"
#include "model/connectivity.h"
#include "model/symmetry.h"

namespace {

// Checks the search for the shortest contact between two atoms, and the status lines made from it,
// on structures small enough to work out by hand. A test hands a few sites to cubicCell, which
// sets up cell, operators and atoms before centring and bonding, then passes two atoms to
// shortestContact. The first atom stays where it is stored; the operator and translation in the
// result apply to the second. In a 10 Å cubic cell a step of 0.1 along an axis is 1 Å.
struct Site {
    const char* label;
    float x, y, z;
};

// A cubic 10 Å cell with carbon atoms at the given sites; centrosymmetric adds -X,-Y,-Z.
ProgramState cubicCell(bool centrosymmetric, std::initializer_list<Site> sites) {
    ProgramState ps;
    buildElementTable(ps.elements);
    setCell(ps, 0.71073, 10, 10, 10, 90, 90, 90);
    addIdentityOp(ps);
    // The sign says whether an inversion centre is present and 1 is a primitive lattice, so this
    // has to be set before expandLattice reads it.
    ps.lattType = centrosymmetric ? 1 : -1;
    expandLattice(ps);
    for (const Site& site : sites) {
        Atom& atom = appendAtom(ps);
        atom.label = atom.labelAsRead = site.label;
        atom.element = "C ";
        atom.x = site.x;
        atom.y = site.y;
        atom.z = site.z;
    }
    centreStructure(ps);
    rebuildConnectivity(ps);
    return ps;
}

const Atom& atomAt(const ProgramState& ps, size_t index) {
    // Walks from the front of the list, so index is the order in which the sites were given; it
    // must be below the number of atoms, as nothing checks it here.
    auto it = ps.atoms.begin();
    std::advance(it, index);
    return *it;
}

// One byte, compared as it stands in the expected texts; the two-byte UTF-8 form of the sign would
// not match.
const std::string kAngstrom = "\x8f";

TEST(ContactsShortestContact, FindsTheNeighbourAcrossTheCell) {
    ProgramState ps = cubicCell(false, {{"C1", 0.05f, 0.5f, 0.5f}, {"C2", 0.95f, 0.5f, 0.5f}});
    const Atom& c1 = atomAt(ps, 0);
    const Atom& c2 = atomAt(ps, 1);
    // C2 stays at x = 0.95 and C1 moves from 0.05 to 1.05, a gap of 0.1 or 1 Å, against 9 Å inside
    // the cell.
    Contact contact = shortestContact(ps, c2, c1);
    EXPECT_NEAR(contact.distance, 1.0, 1e-5);
    EXPECT_EQ(contact.opText, "X,Y,Z");
    EXPECT_EQ(contact.translationText, "+(1,0,0)");

    EXPECT_EQ(contactTexts(ps, c2, c1), (std::vector<StatusText>{
                                            {3, 2, " Shortest = 1.000 " + kAngstrom},
                                            {4, 3, " with C1 at:"},
                                            {5, 3, " X,Y,Z"},
                                            {6, 3, " +(1,0,0)"},
                                        }));
}

// The best translation may lie along any axis, not only a.
TEST(ContactsShortestContact, BestTranslationAlongBOrC) {
    struct Case {
        Site first, second;
        const char* translation;
    };
    // In the first row C2 goes from y = 0.95 to -0.05, 1 Å from C1 at 0.05; the last two rows swap
    // the places, which turns the sign round.
    const Case cases[] = {
        {{"C1", 0.5f, 0.05f, 0.5f}, {"C2", 0.5f, 0.95f, 0.5f}, "+(0,-1,0)"},
        {{"C1", 0.5f, 0.5f, 0.05f}, {"C2", 0.5f, 0.5f, 0.95f}, "+(0,0,-1)"},
        {{"C1", 0.5f, 0.95f, 0.5f}, {"C2", 0.5f, 0.05f, 0.5f}, "+(0,1,0)"},
        {{"C1", 0.5f, 0.5f, 0.95f}, {"C2", 0.5f, 0.5f, 0.05f}, "+(0,0,1)"},
    };
    for (const Case& c : cases) {
        ProgramState ps = cubicCell(false, {c.first, c.second});
        Contact contact = shortestContact(ps, atomAt(ps, 0), atomAt(ps, 1));
        EXPECT_NEAR(contact.distance, 1.0, 1e-5) << c.translation;
        EXPECT_EQ(contact.translationText, c.translation);
    }
}

TEST(ContactsShortestContact, SearchesTheCellsAroundTheFirstAtomsOwnCell) {
    // C1 is stored two cells along a; the copy of C2 next to it is two cells away from C2
    ProgramState ps = cubicCell(false, {{"C1", 2.3f, 0.5f, 0.5f}, {"C2", 0.2f, 0.5f, 0.5f}});
    // C2 moves from 0.2 to 2.2, 1 Å from C1 at 2.3. A search kept to the cells next to the origin
    // would end at 1.2, 11 Å away.
    Contact contact = shortestContact(ps, atomAt(ps, 0), atomAt(ps, 1));
    EXPECT_NEAR(contact.distance, 1.0, 1e-5);
    EXPECT_EQ(contact.translationText, "+(2,0,0)");
}

TEST(ContactsShortestContact, ContactThroughAnOperatorAloneShowsNoTranslationLine) {
    ProgramState ps = cubicCell(true, {{"C1", 0.1f, 0.1f, 0.1f}, {"C2", -0.2f, -0.2f, -0.2f}});
    const Atom& c1 = atomAt(ps, 0);
    const Atom& c2 = atomAt(ps, 1);
    // The inversion takes C2 to 0.2 on all three axes, 1 Å from C1 along each, so the distance is
    // √3 ≈ 1.732 Å; unmoved it would be 3√3 ≈ 5.196 Å.
    Contact contact = shortestContact(ps, c1, c2);
    EXPECT_NEAR(contact.distance, std::sqrt(3.0), 1e-5);
    EXPECT_EQ(contact.opText, "-X,-Y,-Z");
    // The contact still carries the zero translation as text; it is contactTexts that leaves the
    // line out.
    EXPECT_EQ(contact.translationText, "+(0,0,0)");
    EXPECT_EQ(contactTexts(ps, c1, c2), (std::vector<StatusText>{
                                            {3, 2, " Shortest = 1.732 " + kAngstrom},
                                            {4, 3, " with C2 at:"},
                                            {5, 3, " -X,-Y,-Z"},
                                        }));
}

TEST(ContactsShortestContact, BondedAtomsAddNothingToTheDisplay) {
    ProgramState ps = cubicCell(false, {{"C1", 0.45f, 0.5f, 0.5f}, {"C2", 0.6f, 0.5f, 0.5f}});
    const Atom& c1 = atomAt(ps, 0);
    const Atom& c2 = atomAt(ps, 1);
    // The sites are 1.5 Å apart. Without this bond the rest would not test the bonded case, hence
    // ASSERT.
    ASSERT_EQ(c1.bondList.size(), 1u);
    Contact contact = shortestContact(ps, c1, c2);
    EXPECT_DOUBLE_EQ(contact.distance, atomDistance(c1, c2));
    EXPECT_EQ(contact.opText, "X,Y,Z");
    EXPECT_EQ(contact.translationText, "+(0,0,0)");
    EXPECT_TRUE(contactTexts(ps, c1, c2).empty());
}

TEST(ContactsShortestContact, AmongEqualDistancesTheLastOneSearchedWins) {
    // C2 at x = 0 and its copy at x = 1 are both 5 Å from C1, under both operators; the
    // later operator and then the higher cell index win
    ProgramState ps = cubicCell(true, {{"C1", 0.5f, 0.5f, 0.5f}, {"C2", 0.0f, 0.5f, 0.5f}});
    const Atom& c1 = atomAt(ps, 0);
    const Atom& c2 = atomAt(ps, 1);
    Contact contact = shortestContact(ps, c1, c2);
    EXPECT_DOUBLE_EQ(contact.distance, 5.0);
    EXPECT_EQ(contact.opText, "-X,-Y,-Z");
    // The inversion puts C2 at (0, -0.5, -0.5). Adding (0,1,1) gives x = 0 and adding (1,1,1)
    // gives x = 1, both 5 Å from C1, and the second is searched later.
    EXPECT_EQ(contact.translationText, "+(1,1,1)");
    // no shorter than the direct distance: nothing to show
    EXPECT_TRUE(contactTexts(ps, c1, c2).empty());
}

}  // namespace

// Two residues with the same labels: the partner is named with its residue.
TEST(ContactsShortestContact, APartnerWhoseLabelRepeatsIsNamedWithItsResidue) {
    ProgramState ps = cubicCell(false, {{"C1", 0.05f, 0.5f, 0.5f}, {"C1", 0.95f, 0.5f, 0.5f}});
    auto it = ps.atoms.begin();
    (it++)->residue = 1;
    it->residue = 2;
    const std::vector<StatusText> texts = contactTexts(ps, atomAt(ps, 0), atomAt(ps, 1));
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[1].text, " with C1_2 at:");
}
