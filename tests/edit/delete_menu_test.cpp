// The delete menu driven by scripts: marking atoms and fragments until Esc, the one-shot
// removals, the list head, re-centring, and a structure emptied to the last atom.
#include "edit/delete_menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "edit_test_support.h"

namespace {

constexpr int kButtonX = 879;
std::string deleteButton(int number) {
    return clickAt(kButtonX, 870 - 30 * (number - 2) - 15);
}
const std::string kExit = deleteButton(2);
const std::string kPickAtoms = deleteButton(3);
const std::string kPickFragments = deleteButton(4);
const std::string kAllPeaks = deleteButton(5);
const std::string kAllHydrogens = deleteButton(6);
const std::string kAllGrown = deleteButton(7);

// chain.res: C1 H1 C2 H2 O1 CL1 Q1; C1-C2 with both hydrogens and the peak is fragment 1.
constexpr const char* kChain = "chain.res";

void run(EditRig& rig, const std::string& script) {
    rig.t.play(script);
    deleteMenu(rig.ps, rig.t.ui);
}

// A grown copy of an atom, as the grow menu appends them.
Atom& grownCopy(EditRig& rig, const std::string& label, float dz) {
    Atom copy = rig.atom(label);
    copy.bondList.clear();
    copy.z += dz;
    copy.grownMark = 'S';
    rig.ps.atoms.push_back(copy);
    return rig.ps.atoms.back();
}

}  // namespace

TEST(DeleteMenuPicking, PickingTwiceBeforeEscKeepsTheAtom) {
    EditRig rig(kChain);
    const Atom& o1 = rig.atom("O1");
    const Atom& cl1 = rig.atom("CL1");
    run(rig, kPickAtoms + clickAtom(rig.ps, o1) + clickAtom(rig.ps, cl1) + "state marked\n" +
                 clickAtom(rig.ps, o1) + "state unmarked\n" + kEsc + "state done\n" + kExit);
    const Snapshot& marked = rig.snap("marked");
    EXPECT_EQ(marked.ps.atoms.size(), 7u);  // nothing goes before Esc
    int marks = 0;
    for (const Atom& a : marked.ps.atoms) marks += a.deleteMark == 'D';
    EXPECT_EQ(marks, 2);
    EXPECT_EQ(labelsOf(rig.snap("done").ps.atoms), "C1 H1 C2 H2 O1 Q1");
    for (const Atom& a : rig.ps.atoms) EXPECT_EQ(a.deleteMark, ' ') << a.label;
    EXPECT_EQ(rig.ps.atomCount, 6);
}

TEST(DeleteMenuPicking, MarkedAtomShowsAnOAndLosesItsBondsOnScreen) {
    EditRig rig(kChain);
    const Atom& c1 = rig.atom("C1");
    const Atom& c2 = rig.atom("C2");
    const int midX = (projectedOf(rig.ps, c1).viewX + projectedOf(rig.ps, c2).viewX) / 2,
              midY = (projectedOf(rig.ps, c1).viewY + projectedOf(rig.ps, c2).viewY) / 2;
    const int c2x = projectedOf(rig.ps, c2).viewX,
              c2y = projectedOf(rig.ps, c2).viewY;  // C2 is gone after the run
    run(rig, kPickAtoms + clickAtom(rig.ps, c2) + "state marked\n" + kEsc + kExit);
    const Snapshot& marked = rig.snap("marked");
    // the C1-C2 bond is gone from the picture; C2 carries its "o" while still in the list
    EXPECT_EQ(rig.pixelAtView(marked, midX, midY), 0);
    const Atom* shown = nullptr;
    for (const Atom& a : marked.ps.atoms)
        if (a.label == "C2") shown = &a;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->deleteMark, 'D');
    EXPECT_TRUE(shown->bondList.empty());
    int lit = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) lit += rig.pixelAtView(marked, c2x + dx, c2y + dy) != 0;
    EXPECT_GT(lit, 0);
}

TEST(DeleteMenuPicking, FragmentTakesItsPeaksAndHydrogensAlong) {
    EditRig rig(kChain);
    ASSERT_EQ(rig.atom("Q1").fragment, rig.atom("C1").fragment);
    ASSERT_EQ(rig.atom("H2").fragment, rig.atom("C1").fragment);
    run(rig, kPickFragments + clickAtom(rig.ps, rig.atom("C2")) + "state marked\n" + kEsc + kExit);
    std::string marked;
    for (const Atom& a : rig.snap("marked").ps.atoms)
        if (a.deleteMark == 'D') marked += a.label + " ";
    EXPECT_EQ(marked, "C1 H1 C2 H2 Q1 ");
    EXPECT_EQ(labelsOf(rig.ps.atoms), "O1 CL1");
}

TEST(DeleteMenuPicking, FragmentPickedAgainIsUnmarked) {
    EditRig rig(kChain);
    run(rig, kPickFragments + clickAtom(rig.ps, rig.atom("C1")) +
                 clickAtom(rig.ps, rig.atom("H2")) + clickAtom(rig.ps, rig.atom("O1")) + kEsc +
                 kExit);
    EXPECT_EQ(labelsOf(rig.ps.atoms), "C1 H1 C2 H2 CL1 Q1");
}

TEST(DeleteMenuRemoval, FirstAtomGoneMovesTheListHead) {
    struct Case {
        const char* name;
        const char* element;  // given to C1, the first atom
        char grown;
        std::string script;
        const char* head;
    };
    EditRig probe(kChain);
    const std::string clickFirst = clickAtom(probe.ps, probe.atom("C1"));
    const Case cases[] = {
        {"pick atom", "C ", ' ', kPickAtoms + clickFirst + kEsc, "C2"},  // H1 rides on C1
        {"all peaks", "Q ", ' ', kAllPeaks, "H1"},
        {"all hydrogens", "H ", ' ', kAllHydrogens, "C2"},  // H1 goes too
        {"all grown", "C ", 'S', kAllGrown, "H1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditRig rig(kChain);
        Atom& first = rig.ps.atoms.front();
        first.element = c.element;
        first.grownMark = c.grown;
        run(rig, c.script + kExit);
        ASSERT_FALSE(rig.ps.atoms.empty());
        EXPECT_EQ(rig.ps.atoms.front().label, c.head);
    }
    // a fragment whose atoms lead the list
    EditRig rig(kChain);
    run(rig, kPickFragments + clickFirst + kEsc + kExit);
    EXPECT_EQ(rig.ps.atoms.front().label, "O1");
}

TEST(DeleteMenuRemoval, OneShotCommandsCompareElementsExactly) {
    struct Case {
        const char* name;
        std::string button;
        const char* expected;
        const char* count;  // on status lines 2 and 3
        const char* noun;
    };
    const Case cases[] = {
        {"peaks", kAllPeaks, "C1 H1 C2 H2 O1 CL1 Q7 HG1 X1 D1", "Deleted 1", "peaks"},
        {"hydrogens", kAllHydrogens, "C1 C2 O1 CL1 Q1 Q7 HG1 X1", "Deleted 3", "H atoms"},
        {"grown", kAllGrown, "C1 H1 C2 H2 O1 CL1 Q1 Q7 HG1 D1", "Deleted 1", "grown atoms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditRig rig(kChain);
        // a carbon that is labelled like a peak, mercury, and a grown oxygen
        rig.atom("O1").label = "O1";
        Atom& q7 = grownCopy(rig, "C1", 0.2f);
        q7.label = "Q7";
        q7.grownMark = ' ';
        Atom& hg = grownCopy(rig, "C1", -0.2f);
        hg.label = "HG1";
        hg.element = "HG";
        hg.grownMark = ' ';
        Atom& x1 = grownCopy(rig, "O1", 0.3f);
        x1.label = "X1";
        // deuterium goes with the hydrogens
        Atom& d1 = grownCopy(rig, "O1", -0.3f);
        d1.label = "D1";
        d1.element = "D ";
        d1.grownMark = ' ';
        run(rig, c.button + "state done\n" + kExit);
        EXPECT_EQ(labelsOf(rig.ps.atoms), c.expected);
        EXPECT_EQ(rig.snap("done").status[2].text, c.count);
        EXPECT_EQ(rig.snap("done").status[3].text, c.noun);
    }
}

TEST(DeleteMenuRemoval, RemovalRecentresOnTheRemainingAtoms) {
    EditRig rig(kChain);
    const Atom& cl1 = rig.atom("CL1");
    run(rig, kPickAtoms + clickAtom(rig.ps, cl1) + kEsc + kExit);
    // mean of the six atoms left, in Å of the 10 Å cubic cell
    double sum[3] = {0, 0, 0};
    for (const Atom& a : rig.ps.atoms) {
        sum[0] += a.x * 10.0;
        sum[1] += a.y * 10.0;
        sum[2] += a.z * 10.0;
    }
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(rig.ps.structureCentre[k], sum[k] / 6, 1e-4) << k;
    EXPECT_EQ(rig.ps.atomCount, 6);
    double orthSum = 0;
    for (const Atom& a : rig.ps.atoms) orthSum += a.orthX;
    EXPECT_NEAR(orthSum, 0, 1e-4);
}

TEST(DeleteMenuRemoval, EmptyingTheStructureLeavesADrawableNothing) {
    EditRig rig(kChain);
    // the three fragments one after the other, then the commands once more on nothing
    run(rig, kPickFragments + clickAtom(rig.ps, rig.atom("C1")) +
                 clickAtom(rig.ps, rig.atom("O1")) + clickAtom(rig.ps, rig.atom("CL1")) + kEsc +
                 "state empty\n" + kAllPeaks + kPickAtoms + clickAt(300, 500) + kEsc + kExit);
    EXPECT_TRUE(rig.ps.atoms.empty());
    EXPECT_EQ(rig.ps.atomCount, 0);
    for (double c : rig.ps.structureCentre) EXPECT_TRUE(std::isfinite(c));
    for (const Atom& corner : rig.ps.cellCorners) EXPECT_TRUE(std::isfinite(corner.orthX));
    // nothing but black in the structure area
    EXPECT_EQ(rig.t.lit(worldToColumn(rig.t.ui, 2) + 1, worldToRow(rig.t.ui, 996) + 1,
                        worldToColumn(rig.t.ui, 748) - 1, worldToRow(rig.t.ui, 2) - 1),
              0);
    rig.ps.showCell = true;
    clearStructureArea(rig.t.ui);
    drawStructure(rig.ps, rig.t.ui, rig.ps.drawColour);  // the cell alone, around the origin
}

TEST(DeleteMenuLoop, EscLeavesAsExitDoes) {
    EditRig rig(kChain);
    run(rig, std::string(kEsc) + kAllPeaks + kExit + "wait 500\n");
    EXPECT_EQ(labelsOf(rig.ps.atoms), "C1 H1 C2 H2 O1 CL1 Q1");  // the peaks were kept
    // left at the Esc, before the script ran out
    EXPECT_LT(rig.t.backend.next, rig.t.backend.script.commands.size());
    for (int n = 1; n <= 9; ++n) EXPECT_FALSE(rig.t.ui.buttons[n].defined) << n;
    EXPECT_EQ(rig.t.ui.status[1].text, " ");
}

TEST(DeleteMenuLoop, MenuCaptionsAndAClosedWindow) {
    EditRig rig(kChain);
    // the script runs out while atoms are picked: the menu returns, the marks applied
    run(rig, "state menu\n" + kPickAtoms + clickAtom(rig.ps, rig.atom("O1")));
    const Snapshot& menu = rig.snap("menu");
    const char* captions[] = {"EXIT",        "Pick atoms",  "Pick Fragments",
                              "All Q-Atoms", "All H-Atoms", "All grown atoms"};
    for (int n = 2; n <= 7; ++n) {
        std::string expected = captions[n - 2];
        expected.resize(19, ' ');
        EXPECT_EQ(menu.buttons[n].caption, expected);
        EXPECT_EQ(menu.buttons[n].textColour, n == 2 ? 4 : 2);
    }
    EXPECT_EQ(labelsOf(rig.ps.atoms), "C1 H1 C2 H2 CL1 Q1");
}
