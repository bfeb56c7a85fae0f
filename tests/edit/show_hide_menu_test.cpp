// The show/hide menu driven by scripts: the ellipsoid row toggles the outlines and names the
// atoms whose U is not positive definite on status line 1.
#include "edit/show_hide_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "../model/model_fixtures.h"
#include "edit_test_support.h"

TEST(ShowHideMenu, EllipsoidRowTogglesAndNamesTheNpdAtoms) {
    EditRig rig("chain.res");
    Atom& o1 = rig.atom("O1");
    o1.kind = 2;
    o1.u11 = o1.u22 = 0.03f;
    o1.u33 = -0.01f;
    const std::string ellipsoids = clickAt(879, 675), exitRow = clickAt(879, 825);
    rig.t.play("wait 20\nstate menu\n" + ellipsoids + "state on\n" + ellipsoids + "state off\n" +
               exitRow);
    showHideMenu(rig.ps, rig.t.ui);
    EXPECT_EQ(rig.snap("menu").buttons[7].caption, "Show Ellipsoids    ");
    const Snapshot& on = rig.snap("on");
    EXPECT_TRUE(on.ps.showEllipsoids);
    EXPECT_EQ(on.buttons[7].caption, "Hide Ellipsoids    ");
    EXPECT_EQ(on.status[1].text, "NPD: O1");
    EXPECT_EQ(on.status[1].colour, 12);
    // the cross of O1 in bright red where only the atom's marker was
    int red = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            red += rig.pixelAtView(on, projectedOf(rig.ps, o1).viewX + dx,
                                   projectedOf(rig.ps, o1).viewY + dy) == 12;
    EXPECT_GT(red, 6);
    const Snapshot& off = rig.snap("off");
    EXPECT_FALSE(off.ps.showEllipsoids);
    EXPECT_EQ(off.status[1].text, "");
    // erased by the redraw: the structure area as it was
    int changed = 0;
    for (int y = 0; y < 470; ++y)
        for (int x = 0; x < 470; ++x)
            changed += rig.pixelAtView(off, x, y) != rig.pixelAtView(rig.snap("menu"), x, y);
    EXPECT_EQ(changed, 0);
}

TEST(ShowHideMenu, OneDisorderComponentAtATimeThenAllAgain) {
    EditRig rig;
    rig.load(modelFixtureText("disorder_parts.ins"));
    const std::string partRow = clickAt(879, 645), exitRow = clickAt(879, 825);
    rig.t.play("wait 20\nstate all\n" + partRow + "state one\n" + partRow + "state two\n" +
               partRow + "state again\n" + exitRow);
    showHideMenu(rig.ps, rig.t.ui);
    // lit pixels around an atom's place in the picture
    const auto litAround = [&](const Snapshot& s, const char* label) {
        const ProjectedAtom at = projectedOf(rig.ps, rig.atom(label));
        int lit = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                lit += rig.pixelAtView(s, at.viewX + dx, at.viewY + dy) != 0;
        return lit;
    };
    struct Step {
        const char* state;
        const char* caption;
        bool a, b;  // PART 1's C2A and PART 2's C2B drawn
    };
    for (const Step& step : {Step{"all", "PART shown: all    ", true, true},
                             Step{"one", "PART shown: 1      ", true, false},
                             Step{"two", "PART shown: 2      ", false, true},
                             Step{"again", "PART shown: all    ", true, true}}) {
        SCOPED_TRACE(step.state);
        const Snapshot& s = rig.snap(step.state);
        EXPECT_EQ(s.buttons[8].caption, step.caption);
        EXPECT_EQ(litAround(s, "C2A") > 0, step.a);
        EXPECT_EQ(litAround(s, "C2B") > 0, step.b);
        EXPECT_GT(litAround(s, "C1"), 0);  // PART 0 always
    }
    EXPECT_EQ(rig.snap("one").ps.shownPart, 1);
    EXPECT_EQ(rig.ps.shownPart, kEveryPart);

    // nothing disordered: a tone, and every atom stays
    EditRig plain("chain.res");
    plain.t.play("wait 20\n" + partRow + "state tried\n" + exitRow);
    showHideMenu(plain.ps, plain.t.ui);
    EXPECT_EQ(plain.snap("tried").buttons[8].caption, "PART shown: all    ");
    EXPECT_EQ(plain.t.tones(), (std::vector<ToneRecord>{{500, 100}}));
}
