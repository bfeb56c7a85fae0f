// Defining centroids with scripted clicks: the selection with its prompt and tones, the
// pseudo-atom at the head of the list, a centroid as a member, and the running labels.
#include "edit/centroids_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../model/atom_named.h"
#include "../ui/ui_test_support.h"
#include "model/connectivity.h"
#include "render/structure_drawing.h"
#include "shell/main_screen.h"

namespace {

constexpr const char* kEnd = "key Esc\nwait 20\n";
constexpr const char* kSnap = "state s.json\n";
const ToneRecord kMemberTone{200, 10};

struct Snapshot {
    StatusLine prompt;
    std::string members;  // labels with centroidMark 'C'
    bool selectMode = false;
    std::vector<ToneRecord> tones;
};

struct CentroidRig {
    TestUi t;
    ProgramState ps;
    std::vector<Snapshot> snaps;
    std::string path = std::string(RESVIEW_TEST_DATA) + "/geometry/benzene_ring.res";

    CentroidRig() {
        buildElementTable(ps.elements);
        t.backend.stateHook = [this](const std::string&) {
            Snapshot s{t.ui.status[1], "", ps.centroidSelectMode, t.tones()};
            for (const Atom& a : ps.atoms)
                if (a.centroidMark == 'C') s.members += (s.members.empty() ? "" : " ") + a.label;
            snaps.push_back(s);
        };
        load();
    }
    void load() {
        ASSERT_TRUE(loadStructure(ps, t.ui, ShellPaths{}, path));
        drawMainScreen(ps, t.ui);
        drawStructure(ps, t.ui, ps.drawColour);
    }
    Atom& atom(const std::string& label) { return atomNamed(ps, label); }
    std::string click(const std::string& label) {
        const Atom& a = atom(label);
        return "movepx " + std::to_string(projectedOf(ps, a).viewX) + " " +
               std::to_string(projectedOf(ps, a).viewY) + "\nclick\nwait 20\n";
    }
    std::string clickAll(std::initializer_list<const char*> labels) {
        std::string script;
        for (const char* label : labels) script += click(label);
        return script;
    }
    void run(const std::string& script) {
        t.play("wait 20\n" + script);
        defineCentroids(ps, t.ui);
        t.tones();
    }
};

std::string listing(const AtomList& atoms) {
    std::string text;
    for (const Atom& a : atoms) text += (text.empty() ? "" : " ") + a.label;
    return text;
}

bool inSomeBond(const ProgramState& ps, const Atom& atom) {
    if (!atom.bondList.empty()) return true;
    for (const Atom& a : ps.atoms)
        for (const Atom* partner : a.bondList)
            if (partner == &atom) return true;
    return false;
}

TEST(CentroidsDefine, BenzeneRingGivesCC1AtTheRingCentre) {
    CentroidRig rig;
    rig.run(rig.clickAll({"C1", "C2"}) + kSnap + rig.clickAll({"C3", "C4", "C5", "C6"}) + kEnd +
            kSnap + kEnd);
    ASSERT_EQ(rig.snaps.size(), 2u);
    const Snapshot& two = rig.snaps[0];
    EXPECT_EQ(two.prompt.text, "Select atom # 3");
    EXPECT_EQ(two.prompt.colour, 10);
    EXPECT_EQ(two.members, "C1 C2");
    EXPECT_TRUE(two.selectMode);
    EXPECT_EQ(two.tones, std::vector<ToneRecord>(2, kMemberTone));

    // made at once; a new selection starts with its prompt, no member chosen
    const Snapshot& next = rig.snaps[1];
    EXPECT_EQ(next.prompt.text, "Select atom # 1");
    EXPECT_EQ(next.members, "");
    EXPECT_EQ(next.tones, std::vector<ToneRecord>(4, kMemberTone));

    EXPECT_EQ(listing(rig.ps.atoms), "CC1 C1 C2 C3 C4 C5 C6");
    EXPECT_EQ(rig.ps.atomCount, 7);
    const Atom& cc = rig.ps.atoms.front();
    EXPECT_NEAR(cc.x, 0.5, 1e-6);
    EXPECT_NEAR(cc.y, 0.5, 1e-6);
    EXPECT_NEAR(cc.z, 0.5, 1e-6);
    for (const char* label : {"C1", "C2", "C3", "C4", "C5", "C6"})
        EXPECT_NEAR(atomDistance(cc, rig.atom(label)), 1.39, 1e-4) << label;
    EXPECT_EQ(cc.element, "CC");
    EXPECT_EQ(cc.labelAsRead, "CC1");
    EXPECT_EQ(projectedOf(rig.ps, cc).colour, 14);
    EXPECT_EQ(cc.covalentRadius, 0.0f);
    EXPECT_FALSE(inSomeBond(rig.ps, cc));
    EXPECT_EQ(cc.bonded, 0);
    EXPECT_EQ(cc.kind, 1);
    EXPECT_EQ(cc.targetKind, 1);
    EXPECT_FLOAT_EQ(cc.u11, 0.05f);
    EXPECT_FLOAT_EQ(cc.sof, 11.0f);
    EXPECT_EQ(cc.grownMark, ' ');
    EXPECT_EQ(rig.ps.centroidCounter, 1);

    // the command has ended: marks, prompt and selection mode are cleared
    EXPECT_FALSE(rig.ps.centroidSelectMode);
    EXPECT_EQ(rig.t.ui.status[1].text, " ");
    for (const Atom& a : rig.ps.atoms) EXPECT_EQ(a.centroidMark, ' ') << a.label;
}

TEST(CentroidsDefine, PickingAMemberAgainTakesItOut) {
    CentroidRig rig;
    rig.run(rig.click("C1") + kSnap + rig.click("C1") + kSnap + rig.click("C4") + kEnd);
    ASSERT_EQ(rig.snaps.size(), 2u);
    EXPECT_EQ(rig.snaps[0].prompt.text, "Select atom # 2");
    EXPECT_EQ(rig.snaps[0].members, "C1");
    EXPECT_EQ(rig.snaps[1].prompt.text, "Select atom # 1");
    EXPECT_EQ(rig.snaps[1].members, "");
    EXPECT_EQ(rig.snaps[1].tones, std::vector<ToneRecord>{kMemberTone});
    // one member left when the selection ends: no centroid, and C4 loses its mark
    EXPECT_EQ(listing(rig.ps.atoms), "C1 C2 C3 C4 C5 C6");
    EXPECT_EQ(rig.atom("C4").centroidMark, ' ');
    EXPECT_EQ(rig.ps.centroidCounter, 0);
}

TEST(CentroidsDefine, CentroidIsAMemberOfTheNextAndLabelsRunOnUntilTheNextLoad) {
    CentroidRig rig;
    // para positions: the midpoint of C1 and C4 is the ring centre again
    rig.run(rig.clickAll({"C1", "C4"}) + kEnd + kEnd);
    EXPECT_EQ(listing(rig.ps.atoms), "CC1 C1 C2 C3 C4 C5 C6");
    drawStructure(rig.ps, rig.t.ui, rig.ps.drawColour);
    // CC1 shares its pixel with nothing; with C1 it gives a point a quarter of the way
    rig.run(rig.clickAll({"CC1", "C1"}) + kEnd + kEnd);
    EXPECT_EQ(listing(rig.ps.atoms), "CC2 CC1 C1 C2 C3 C4 C5 C6");
    const Atom& cc2 = rig.ps.atoms.front();
    EXPECT_NEAR(cc2.x, 0.5 + 0.139 / 2, 1e-6);
    EXPECT_NEAR(atomDistance(cc2, rig.atom("CC1")), 0.695, 1e-4);

    rig.load();
    rig.run(rig.clickAll({"C2", "C5"}) + kEnd + kEnd);
    EXPECT_EQ(listing(rig.ps.atoms), "CC1 C1 C2 C3 C4 C5 C6");
}

TEST(CentroidsAdd, LabelsRunFromTheCounterAndAreCutToFourCharacters) {
    struct Case {
        uint8_t counterBefore;
        const char* label;
    };
    const Case cases[] = {{0, "CC1"}, {98, "CC99"}, {99, "CC10"}, {255, "CC0"}};
    for (const Case& c : cases) {
        ProgramState ps;
        buildElementTable(ps.elements);
        setCell(ps, 0.71073, 10, 10, 10, 90, 90, 90);
        ps.structureCentre = {1, 2, 3};
        ps.centroidCounter = c.counterBefore;
        Atom& cc = addCentroid(ps, {1.0f, 1.5f, 0.5f}, 4);
        EXPECT_EQ(cc.label, c.label);
        EXPECT_EQ(cc.labelAsRead, c.label);
        EXPECT_EQ(&cc, &ps.atoms.front());
        EXPECT_FLOAT_EQ(cc.x, 0.25f);
        EXPECT_FLOAT_EQ(cc.y, 0.375f);
        EXPECT_FLOAT_EQ(cc.orthX, 2.5f - 1);  // in the view frame
        EXPECT_FLOAT_EQ(cc.orthZ, 1.25f - 3);
    }
}

}  // namespace
