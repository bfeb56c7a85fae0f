// The GROW MENU driven by scripted clicks: its buttons, the three pick loops, re-centring,
// and Escape or a closed window during a fragment growth.
#include "render/view_fit.h"
#include "edit/grow_menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../geometry/growth_fixture.h"
#include "../geometry/long_chain_fixture.h"
#include "../ui/ui_test_support.h"
#include "edit/delete_menu.h"
#include "geometry/growing.h"
#include "geometry/packing.h"
#include "model/connectivity.h"
#include "model/symmetry.h"
#include "model/undo.h"
#include "render/structure_drawing.h"
#include "shell/main_screen.h"

namespace {

// Centres of the menu's buttons (world).
constexpr const char* kExit = "move 879 795\nclick\nwait 20\n";
constexpr const char* kAttach = "move 879 765\nclick\nwait 20\n";
constexpr const char* kGrowAtom = "move 879 735\nclick\nwait 20\n";
constexpr const char* kGrowFragment = "move 879 705\nclick\nwait 20\n";
constexpr const char* kPackAtoms = "move 879 675\nclick\nwait 20\n";
constexpr const char* kPackMolecules = "move 879 645\nclick\nwait 20\n";
constexpr const char* kEnd = "key Esc\nwait 20\n";
constexpr const char* kSnap = "state s.json\n";

struct MenuSnapshot {
    std::vector<std::string> captions;  // buttons 1..8, "-" when not defined
    size_t atoms = 0;
    std::string line2, line3;
};

// A structure loaded and drawn on the main screen, as the command loop leaves it.
struct GrowRig {
    TestUi t;
    ProgramState ps;
    std::vector<MenuSnapshot> snaps;

    GrowRig() {
        buildElementTable(ps.elements);
        t.backend.stateHook = [this](const std::string&) {
            MenuSnapshot s;
            for (int n = 1; n <= 8; ++n)
                s.captions.push_back(t.ui.buttons[n].defined ? t.ui.buttons[n].caption : "-");
            s.atoms = ps.atoms.size();
            s.line2 = t.ui.status[2].text;
            s.line3 = t.ui.status[3].text;
            snaps.push_back(s);
        };
    }
    void load(const std::string& name) {
        const std::string path = std::string(RESVIEW_TEST_DATA) + "/geometry/" + name;
        ASSERT_TRUE(loadStructure(ps, t.ui, ShellPaths{}, path));
        show();
    }
    void show() {
        drawMainScreen(ps, t.ui);
        drawStructure(ps, t.ui, ps.drawColour);
    }
    Atom& atom(const std::string& label, char grown = ' ') {
        for (Atom& a : ps.atoms)
            if (a.label == label && a.grownMark == grown) return a;
        ADD_FAILURE() << "no atom " << label << grown;
        return ps.atoms.front();
    }
    std::string click(const std::string& label, char grown = ' ') {
        const Atom& a = atom(label, grown);
        return "movepx " + std::to_string(projectedOf(ps, a).viewX) + " " +
               std::to_string(projectedOf(ps, a).viewY) + "\nclick\nwait 20\n";
    }
    // Runs the menu; true when it left through EXIT before the script ran out.
    bool run(const std::string& script) {
        t.play("wait 20\n" + script + "wait 20\n");
        growMenu(ps, t.ui);
        return !quitRequested(*t.ui.dev);
    }
};

// Mean orthogonal position; zero right after a re-centring.
double offCentre(const AtomList& atoms) {
    double sum[3] = {0, 0, 0};
    for (const Atom& a : atoms) {
        sum[0] += a.orthX;
        sum[1] += a.orthY;
        sum[2] += a.orthZ;
    }
    return std::hypot(sum[0], sum[1], sum[2]) / static_cast<double>(atoms.size());
}

bool bonded(const Atom& a, const Atom& b) {
    for (const Atom* partner : a.bondList)
        if (partner == &b) return true;
    for (const Atom* partner : b.bondList)
        if (partner == &a) return true;
    return false;
}

TEST(GrowMenuFragment, CompletesTheMoleculeAndASecondPickAddsNothing) {
    GrowRig rig;
    rig.load("inversion_molecule.res");
    // view keys do not leave the menu
    ASSERT_TRUE(rig.run(std::string(kSnap) + kGrowFragment + rig.click("C1") + "wait 100\n" +
                        kSnap + "key +\nwait 20\n" + kExit));
    ASSERT_EQ(rig.snaps.size(), 2u);
    EXPECT_EQ(rig.snaps[0].captions,
              (std::vector<std::string>{"", "EXIT               ", "Attach from a.s.u  ",
                                        "Grow atom          ", "Grow fragment      ",
                                        "Pack cell: atoms   ", "Pack cell:molecules", "-"}));
    EXPECT_EQ(rig.ps.scale, 30);

    EXPECT_EQ(grownListing(rig.ps.atoms), "C1 C1' C2 C2' C3 C3' C4 C4' Q1");
    EXPECT_EQ(rig.ps.atomCount, 9);
    EXPECT_EQ(closePairs(rig.ps.atoms), 0);
    EXPECT_LT(offCentre(rig.ps.atoms), 1e-5);
    EXPECT_TRUE(bonded(rig.atom("C1"), rig.atom("C1", 'S')));  // rebuilt after growing
    EXPECT_EQ(rig.t.ui.status[2].text, "");
    EXPECT_EQ(rig.t.ui.status[2].colour, 3);
    // on leaving, the menu's buttons are gone and the pointer is free
    for (int n = 2; n <= 7; ++n) EXPECT_FALSE(rig.t.ui.buttons[n].defined) << n;

    // the molecule is whole: neither the stored nor a grown atom adds anything
    rig.show();
    rig.snaps.clear();
    ASSERT_TRUE(rig.run(std::string(kGrowFragment) + rig.click("C1") + "wait 100\n" + kSnap +
                        kGrowFragment + rig.click("C3", 'S') + "wait 100\n" + kExit));
    EXPECT_EQ(rig.ps.atoms.size(), 9u);
    // and says so
    ASSERT_EQ(rig.snaps.size(), 1u);
    EXPECT_EQ(rig.snaps[0].line3, " Added 0 atoms");
}

TEST(GrowMenuAttach, MovesTheNeighbourNextToThePickedAtom) {
    GrowRig rig;
    rig.load("attach_neighbour.res");
    ASSERT_FALSE(bonded(rig.atom("C1"), rig.atom("C2")));
    ASSERT_TRUE(rig.run(std::string(kAttach) + rig.click("C1") + kEnd + kExit));
    EXPECT_EQ(grownListing(rig.ps.atoms), "C1 C2 C3");
    const Atom& c2 = rig.atom("C2");
    EXPECT_NEAR(c2.x, 0.34, 1e-5);
    EXPECT_NEAR(c2.y, 0.30, 1e-5);
    EXPECT_NEAR(c2.z, 0.45, 1e-5);
    EXPECT_TRUE(bonded(rig.atom("C1"), c2));
    EXPECT_LT(offCentre(rig.ps.atoms), 1e-5);  // re-centred once picking ended
}

TEST(GrowMenuAtom, AddsDirectNeighboursOnlyAndKeepsPickingWithoutRecentring) {
    GrowRig rig;
    rig.load("inversion_molecule.res");
    // C1 twice in one pick loop: the picture is not re-centred between, so the second
    // click still finds it; it adds nothing the second time
    ASSERT_TRUE(rig.run(std::string(kGrowAtom) + rig.click("C1") + kSnap + rig.click("C1") + kSnap +
                        kEnd + kExit));
    ASSERT_EQ(rig.snaps.size(), 2u);
    EXPECT_EQ(rig.snaps[0].atoms, 6u);
    EXPECT_EQ(rig.snaps[1].atoms, 6u);
    EXPECT_EQ(grownListing(rig.ps.atoms), "C1 C1' C2 C3 C4 Q1");
    EXPECT_LT(offCentre(rig.ps.atoms), 1e-5);

    // from the grown atom: its two neighbours, not C3' two bonds away
    rig.show();
    ASSERT_TRUE(rig.run(std::string(kGrowAtom) + rig.click("C1", 'S') + kEnd + kExit));
    EXPECT_EQ(grownListing(rig.ps.atoms), "C1 C1' C2 C2' C3 C4 C4' Q1");
}

TEST(GrowMenuFragment, OneDimensionalChainStopsWithinTwoCells) {
    GrowRig rig;
    rig.load("chain_1d.res");
    ASSERT_TRUE(rig.run(std::string(kGrowFragment) + rig.click("C1") + "wait 100\n" + kExit));
    // the scan of C1 reaches x = -1.5; completing the molecule from C2 then reaches x = 2,
    // cell 2 either way, where the growth limit stops the chain
    EXPECT_EQ(grownListing(rig.ps.atoms), "C1 C1' C1' C1' C2 C2' C2' C2'");
    EXPECT_EQ(closePairs(rig.ps.atoms), 0);
    for (const Atom& a : rig.ps.atoms) {
        EXPECT_GE(a.x, -2.0f) << a.label;
        EXPECT_LT(a.x, 3.0f) << a.label;
    }
}

// Carbons 1.5 Å apart leading away from an inversion centre, drawn small enough that C1 is on
// the screen: a fragment growth from C1 takes one step per atom.
void loadLongChain(GrowRig& rig, int n) {
    ProgramState& ps = rig.ps;
    addLongChain(ps, n);
    ps.scale = 2;
    rig.show();
}

int grownCount(const AtomList& atoms) {
    int n = 0;
    for (const Atom& a : atoms) n += a.grownMark == 'S';
    return n;
}

TEST(GrowMenuFragment, EscapeOrAClosedWindowStopsTheGrowth) {
    constexpr int kAtoms = 40;
    {
        GrowRig rig;
        loadLongChain(rig, kAtoms);
        ASSERT_TRUE(rig.run(std::string(kGrowFragment) + rig.click("C1") + "wait 5\n" + kSnap +
                            kEnd + "wait 100\n" + kExit));
        ASSERT_EQ(rig.snaps.size(), 1u);
        EXPECT_EQ(rig.snaps[0].line2, " Growing fragment ..");  // 21 characters, cut to 20
        EXPECT_GT(rig.snaps[0].atoms, static_cast<size_t>(kAtoms));
        const int grown = grownCount(rig.ps.atoms);
        EXPECT_GT(grown, 0);
        EXPECT_LT(grown, kAtoms);
        EXPECT_TRUE(rig.ps.growAbort);
        EXPECT_LT(offCentre(rig.ps.atoms), 1e-3);  // re-centred after the stop
        EXPECT_EQ(rig.t.ui.status[2].text, "");
    }
    {
        GrowRig rig;
        loadLongChain(rig, kAtoms);
        // the script ends with the click: the window closes as the growth begins
        const Atom& c1 = rig.atom("C1");
        rig.t.play("wait 20\n" + std::string(kGrowFragment) + "movepx " +
                   std::to_string(projectedOf(rig.ps, c1).viewX) + " " +
                   std::to_string(projectedOf(rig.ps, c1).viewY) + "\nclick\n");
        growMenu(rig.ps, rig.t.ui);
        EXPECT_LT(grownCount(rig.ps.atoms), kAtoms);
    }
    {
        GrowRig rig;  // undisturbed, the whole chain is grown
        loadLongChain(rig, kAtoms);
        ASSERT_TRUE(rig.run(std::string(kGrowFragment) + rig.click("C1") + "wait 200\n" + kExit));
        EXPECT_EQ(grownCount(rig.ps.atoms), kAtoms);
        EXPECT_FALSE(rig.ps.growAbort);
    }
}

}  // namespace

TEST(GrowMenuPack, AddsTheImagesAsOneUndoStepWithTheCellShown) {
    for (PackKind kind : {PackKind::Atoms, PackKind::Molecules}) {
        SCOPED_TRACE(kind == PackKind::Atoms ? "atoms" : "molecules");
        GrowRig expected;
        expected.load("pack_p21c.res");
        const std::string stored = grownListing(expected.ps.atoms);
        const size_t added = packCell(expected.ps, kind);
        ASSERT_GT(added, 0u);

        GrowRig rig;
        rig.load("pack_p21c.res");
        ASSERT_FALSE(rig.ps.showCell);
        const char* row = kind == PackKind::Atoms ? kPackAtoms : kPackMolecules;
        // a second pack finds every place taken and records nothing
        ASSERT_TRUE(rig.run(std::string(row) + kSnap + row + kSnap + kExit));
        EXPECT_EQ(grownListing(rig.ps.atoms), grownListing(expected.ps.atoms));
        EXPECT_EQ(rig.snaps.at(0).line3, " Added " + std::to_string(added) + " atoms");
        EXPECT_EQ(rig.snaps.at(1).line3, " Added 0 atoms");
        EXPECT_EQ(rig.snaps.at(0).atoms, rig.ps.atoms.size());
        EXPECT_TRUE(rig.ps.showCell);
        EXPECT_LT(offCentre(rig.ps.atoms), 1e-5);
        EXPECT_EQ(undoDepth(rig.ps), 1u);

        std::string message;
        ASSERT_TRUE(undoChange(rig.ps, message));
        EXPECT_EQ(message, "Undone: pack of " + std::to_string(added) + " atoms");
        EXPECT_EQ(grownListing(rig.ps.atoms), stored);
        ASSERT_TRUE(redoChange(rig.ps, message));
        EXPECT_EQ(rig.ps.atoms.size(), expected.ps.atoms.size());

        // "All grown atoms" takes the packing away again
        rig.show();
        rig.t.play("wait 20\nmove 879 705\nclick\nwait 20\nmove 879 855\nclick\nwait 20\n");
        deleteMenu(rig.ps, rig.t.ui);
        EXPECT_EQ(grownListing(rig.ps.atoms), stored);
    }
}

// A packing or a growth that stops at the list's bound says so on status line 2.
TEST(GrowMenu, SaysSoWhenItStopsAtTheAtomLimit) {
    for (const bool grow : {false, true})
        for (const bool full : {false, true}) {
            SCOPED_TRACE(std::string(grow ? "grow fragment" : "pack cell") +
                         (full ? " at the limit" : " with room"));
            GrowRig rig;
            rig.load(grow ? "inversion_molecule.res" : "pack_p21c.res");
            const size_t start = rig.ps.atoms.size();
            if (full) {
                // peaks a cell apart, far off, fill the list up to just below the limit;
                for (int i = 0; rig.ps.atoms.size() < kGrowAtomLimit - (grow ? 1 : 3); ++i) {
                    Atom& peak = appendAtom(rig.ps);
                    peak.label = "Q1";
                    peak.element = "Q ";
                    // on both sides, so that the centre and the picked atom stay in view
                    const float side = i % 2 ? 1.0f : -1.0f;
                    const int n = i / 2;
                    peak.x = side * (10.0f + static_cast<float>(n % 64));
                    peak.y = side * (10.0f + static_cast<float>(n / 64 % 64));
                    peak.z = side * (10.0f + static_cast<float>(n / 4096));
                }
            }
            rig.show();
            const std::string command =
                grow ? std::string(kGrowFragment) + rig.click("C1") + "wait 100\n"
                     : std::string(kPackAtoms);
            ASSERT_TRUE(rig.run(command + kSnap + kExit));
            EXPECT_GT(rig.ps.atoms.size(), start);
            EXPECT_EQ(rig.ps.atoms.size() == kGrowAtomLimit, full);
            ASSERT_EQ(rig.snaps.size(), 1u);
            EXPECT_EQ(rig.snaps[0].line2, full ? " Limit 200000 atoms" : "");
        }
}

// The menu adds each new atom's bonds and redraws at most every 30 ms; the old way re-centred
// and rebuilt after every atom. Both give the same atoms in the same order, and the picture
// after the growth is the one a plain redraw of the result gives.
TEST(GrowMenuFragment, SameAtomsAsARebuildAfterEveryAtom) {
    constexpr int kAtoms = 200;
    GrowRig rig;
    loadLongChain(rig, kAtoms);
    rig.ps.scale = 1;  // C1 on the screen
    rig.show();
    ASSERT_TRUE(rig.run(std::string(kGrowFragment) + rig.click("C1") + "wait 1000\n" + kExit));
    EXPECT_EQ(grownCount(rig.ps.atoms), kAtoms);

    ProgramState old;
    buildElementTable(old.elements);
    addLongChain(old, kAtoms);
    GrowHooks hooks;
    hooks.fragmentStepDone = [&old](Atom&) {
        centreStructure(old);
        rebuildConnectivity(old);
    };
    old.growOrigin.taken = false;
    growMolecule(old, old.atoms.front(), hooks);
    rebuildConnectivity(old);
    centreStructure(old);
    auto text = [](const AtomList& atoms) {
        std::string s;
        char line[120];
        for (const Atom& a : atoms) {
            std::snprintf(line, sizeof line, "%s%c %.9g %.9g %.9g %.9g %.9g %.9g %zu\n",
                          a.label.c_str(), a.grownMark, a.x, a.y, a.z, a.orthX, a.orthY, a.orthZ,
                          a.bondList.size());
            s += line;
        }
        return s;
    };
    EXPECT_EQ(text(rig.ps.atoms), text(old.atoms));

    const Framebuffer shown = rig.t.ui.gfx.fb;
    clearStructureArea(rig.t.ui);
    drawStructure(rig.ps, rig.t.ui, rig.ps.drawColour);
    EXPECT_TRUE(shown.pixels == rig.t.ui.gfx.fb.pixels);
}

TEST(GrowMenuPack, ThePictureIsFittedWhenThePackedAtomsLeaveIt) {
    // the images at the cell's corners lie outside the view at the scale the file opened with
    GrowRig plain;
    plain.load("pack_far_images_p-1.res");
    const uint8_t opened = plain.ps.scale;
    packCell(plain.ps, PackKind::Atoms);
    centreStructure(plain.ps);
    ASSERT_FALSE(shownAtomsInView(plain.ps, plain.ps));

    GrowRig rig;
    rig.load("pack_far_images_p-1.res");
    ASSERT_TRUE(rig.run(std::string(kPackAtoms) + kExit));
    EXPECT_TRUE(shownAtomsInView(rig.ps, rig.ps));
    EXPECT_LT(rig.ps.scale, opened);
    // what stays inside is left as it was
    GrowRig inside;
    inside.load("inversion_molecule.res");
    const uint8_t scale = inside.ps.scale;
    ASSERT_TRUE(inside.run(std::string(kPackMolecules) + kExit));
    ASSERT_TRUE(shownAtomsInView(inside.ps, inside.ps));
    EXPECT_EQ(inside.ps.scale, scale);
}
