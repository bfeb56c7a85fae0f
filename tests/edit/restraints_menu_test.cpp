// The Restraints menu driven by scripted clicks on a fixture: a restraint added by picking as
// one undo step, the question before a DFIX on atoms not bonded, refusals in red with their
// tone, pairs for SADI, the listing's pages and removal one restraint at a time.
#include "edit/restraints_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit_test_support.h"
#include "model/undo.h"
#include "restraints_fixture.h"

namespace {

using Lines = std::vector<std::vector<std::string>>;

const std::string kExitRow = clickAt(879, 885);
const std::string kListRow = clickAt(879, 855);
const std::string kRemoveRow = clickAt(879, 825);
// the kinds two to a row from the fourth row down, left then right
std::string kindRow(const std::string& kind) {
    const std::vector<RestraintRule>& rules = restraintRules();
    for (size_t n = 0; n < rules.size(); ++n)
        if (kind == rules[n].kind)
            return clickAt(n % 2 == 0 ? 819 : 939, 900 - 30 * static_cast<int>(3 + n / 2) - 15);
    ADD_FAILURE() << kind;
    return "";
}
std::string key(const std::string& k) {
    return "key " + k + "\nwait 20\n";
}

struct MenuRig : EditRig {
    MenuRig() { load(restraintsFixtureText()); }
    std::string pick(const std::vector<std::string>& labels) {
        std::string script;
        for (const std::string& label : labels) script += clickAtom(ps, atom(label));
        return script;
    }
    void run(const std::string& script) {
        t.play(script + kExitRow);
        restraintsMenu(ps, t.ui);
    }
    std::string line(const std::string& snap, int n) {
        return this->snap(snap).status[static_cast<size_t>(n)].text;
    }
    int colour(const std::string& snap, int n) {
        return this->snap(snap).status[static_cast<size_t>(n)].colour;
    }
};

TEST(RestraintsMenu, ARestraintAddedByPickingIsOneStepToUndo) {
    MenuRig r;
    r.run(kindRow("DFIX") + r.pick({"C1", "C2"}) + typed("1.53") + typed("") + "state added\n" +
          key("U") + "state undone\n" + key("Y") + "state redone\n");
    EXPECT_EQ(r.snap("added").ps.addedRestraints, (Lines{{"DFIX 1.53 C1 C2"}}));
    EXPECT_EQ(r.line("added", 1), "DFIX for next .INS");
    EXPECT_EQ(r.colour("added", 1), 10);
    EXPECT_EQ(r.line("added", 2), "DFIX 1.53 C1 C2");
    EXPECT_TRUE(r.snap("undone").ps.addedRestraints.empty());
    EXPECT_EQ(r.ps.addedRestraints, (Lines{{"DFIX 1.53 C1 C2"}}));
    EXPECT_TRUE(hasUnsavedChanges(r.ps));
}

TEST(RestraintsMenu, ADfixOnAtomsNotBondedIsAskedNotRefused) {
    struct Case {
        const char* answer;
        Lines added;
    } cases[] = {{"n", {}}, {"y", {{"DFIX 1.974 C1 O1"}}}};
    for (const Case& c : cases) {
        MenuRig r;
        // the distance offered is taken with an empty entry
        r.run(kindRow("DFIX") + r.pick({"C1", "O1"}) + typed("") + typed("") + "state asked\n" +
              key(c.answer));
        EXPECT_EQ(r.line("asked", 2), "C1-O1 1.974");
        EXPECT_EQ(r.line("asked", 3), "Not bonded");
        EXPECT_EQ(r.ps.addedRestraints, c.added) << c.answer;
        EXPECT_EQ(undoDepth(r.ps), c.added.size()) << c.answer;
    }
}

TEST(RestraintsMenu, RefusalsAreShownInRedWithTheirTone) {
    MenuRig r;
    r.run(kindRow("ISOR") + r.pick({"O1"}) + kEsc + "state refused\n");
    EXPECT_EQ(r.line("refused", 8), "No anisotropic atom");
    EXPECT_EQ(r.colour("refused", 8), 4);
    EXPECT_TRUE(r.ps.addedRestraints.empty());
    EXPECT_EQ(undoDepth(r.ps), 0u);
}

TEST(RestraintsMenu, SadiTakesPairsInTurnAndNamesResidueAtoms) {
    MenuRig r;
    // C5 again in its own pair is passed over; in the next pair it counts
    r.run(kindRow("SADI") + r.pick({"C5", "C5", "F1", "C5", "F2"}) + kEsc + typed(""));
    EXPECT_EQ(r.ps.addedRestraints, (Lines{{"SADI C5_1 F1_1 C5_1 F2_1"}}));
}

TEST(RestraintsMenu, TheListingShowsEachRestraintWithItsLine) {
    MenuRig r;
    r.run(kListRow + kEsc + "state first\n" + key("Space") + "state second\n" + key("Esc"));
    EXPECT_EQ(r.line("first", 1), "1/5 DFIX 1.54");
    EXPECT_EQ(r.line("first", 2), "C1 C2");
    EXPECT_EQ(r.line("first", 3), "line 11");
    EXPECT_EQ(r.line("first", 4), "2/5 SADI_CCF 0.02");
    EXPECT_EQ(r.line("first", 5), "C5 F1 C5 F2 C5 F3");
    EXPECT_EQ(r.line("first", 6), "line 12");
}

TEST(RestraintsMenu, RemovalAsksForEachRestraintOfThePickedAtoms) {
    MenuRig r;
    r.run(kRemoveRow + r.pick({"C5"}) + kEsc + "state asked\n" + key("y") + key("n") +
          "state done\n");
    EXPECT_EQ(r.line("asked", 1), "1/2 SADI_CCF 0.02");
    EXPECT_EQ(r.line("asked", 7), "Remove? Y/N Esc");
    EXPECT_EQ(r.ps.removedRestraints, std::vector<int32_t>{11});
    EXPECT_EQ(r.line("done", 1), "Removed: 1");
    EXPECT_EQ(undoDepth(r.ps), 1u);
    const std::vector<std::string> lines = writtenLines(r.ps);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("SADI", 0) == 0; }),
              0);
    EXPECT_EQ(lines.size(), linesOf(restraintsFixtureText()).size() - 2);
}

}  // namespace
