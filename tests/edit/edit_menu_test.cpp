// The edit menu driven by scripts: renaming and retyping picked atoms, the SFAC slot lists,
// the element-record editor, the rotation step and bond tolerance fields, the displacement
// kinds, peaks to carbon, and the highlight colours while atoms are picked.
#include "edit/edit_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "edit/atom_editor.h"
#include "edit_test_support.h"
#include "model/undo.h"

namespace {

std::string editButton(int number) {
    return clickAt(879, 900 - 30 * (number - 2) - 15);
}
const std::string kExit = editButton(2);
const std::string kAtomName = editButton(3);
const std::string kAtomType = editButton(4);
const std::string kElementRecord = editButton(5);
const std::string kRotation = editButton(6);
const std::string kTolerance = editButton(7);
const std::string kIsoAniso = editButton(8);
const std::string kPeaksToCarbon = editButton(10);
// SFAC slot i of the lists; chain.res has C H O CL in slots 1 to 4.
std::string slot(int i) {
    return clickAt(879, 615 - 30 * i);
}
const std::string kRadius = clickAt(800, 525);
const std::string kColour = clickAt(800, 485);
const std::string kRecordExit = clickAt(800, 445);

constexpr const char* kChain = "chain.res";
using Tones = std::vector<ToneRecord>;
const Tones kBadNumber{{600, 20}, {300, 10}};

void run(EditRig& rig, const std::string& script) {
    rig.t.play(script);
    editMenu(rig.ps, rig.t.ui);
}

int bondCount(const AtomList& atoms) {
    int n = 0;
    for (const Atom& a : atoms) n += static_cast<int>(a.bondList.size());
    return n;
}

std::string padded(std::string caption) {
    caption.resize(19, ' ');
    return caption;
}

// Lit pixels of the colour in the 9 × 9 box around a view position.
int colourNear(const EditRig& rig, const Snapshot& s, const Atom& atom, int colour) {
    int n = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
            n += rig.pixelAtView(s, projectedOf(rig.ps, atom).viewX + dx,
                                 projectedOf(rig.ps, atom).viewY + dy) == colour;
    return n;
}

}  // namespace

TEST(EditMenuLayout, ButtonsAndTheShownValues) {
    EditRig rig(kChain);
    run(rig, "state menu\n" + kExit);
    const Snapshot& menu = rig.snap("menu");
    const std::string captions[] = {
        "EXIT",           "Atom name",        "Atom type",     "Element record",   "Rotn. angle",
        "\xe4(Cov. R) x", "Isotropic/Aniso.", "Add hydrogens", "Change Q's to C's"};
    for (int n = 2; n <= 10; ++n) {
        EXPECT_EQ(menu.buttons[n].caption, padded(captions[n - 2])) << n;
        EXPECT_EQ(menu.buttons[n].y2, 900 - 30 * (n - 2));
        EXPECT_EQ(menu.buttons[n].textColour, n == 2 ? 4 : 2);
    }
    EXPECT_EQ(textDifferences(rig.t, menu.pixels, 930, 765, 7, "5.0\xf8", 5), 0);
    EXPECT_EQ(textDifferences(rig.t, menu.pixels, 930, 735, 7, "1.10", 5), 0);
    // EXIT clears the status lines and the menu's buttons, the structure area included
    for (int n = 1; n <= 9; ++n) EXPECT_FALSE(rig.t.ui.buttons[n].defined) << n;
}

TEST(EditMenuLayout, OtherKeysDoNotLeaveTheMenuAndEscActsAsExit) {
    EditRig rig(kChain);
    run(rig, "key x\nwait 20\n" + kPeaksToCarbon + kEsc + kPeaksToCarbon + "wait 500\n");
    EXPECT_EQ(rig.ps.atoms.back().label, "C1");  // Q1 changed after the x
    EXPECT_EQ(undoDepth(rig.ps), 1u);            // and once only: Esc left
    EXPECT_LT(rig.t.backend.next, rig.t.backend.script.commands.size());
}

TEST(EditMenuAtomName, SuffixRoomFollowsTheElement) {
    struct Case {
        const char* label;
        std::string typing;
        const char* expected;
        Tones tones;
    };
    const Case cases[] = {
        // the field takes two characters after CL and three after C: the key after them is
        // dropped, so Backspace then takes back the last one the field kept
        {"CL1", "type 123\nkey Backspace\n" + typed(""), "CL1", {}},
        {"C1", "type 1234\nkey Backspace\n" + typed(""), "C12", {}},
        {"C1", typed("123"), "C123", {}},
        {"C1", typed("12a"), "C12A", {}},                      // upper-cased
        {"O1", typed(""), "O1", {}},                           // empty: unchanged
        {"C2", typed("a1") + typed("5"), "C5", {{500, 100}}},  // must start with a digit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label + std::string(" ") + c.typing);
        EditRig rig(kChain);
        const Atom& atom = rig.atom(c.label);
        run(rig, kAtomName + clickAtom(rig.ps, atom) + "state asked\n" + c.typing +
                     "state renamed\n" + kEsc + kExit);
        EXPECT_EQ(atom.label, c.expected);
        EXPECT_EQ(rig.t.tones(), c.tones);
        const Snapshot& asked = rig.snap("asked");
        EXPECT_TRUE(asked.ps.labelEditHighlight);
        EXPECT_EQ(asked.status[1].text, " Atom type : " + atom.element);
        EXPECT_EQ(asked.status[2].text, " Atom suffix : " + labelSuffix(c.label));
        EXPECT_EQ(asked.status[3].text, " New suffix  :");
        // ready for the next atom
        EXPECT_EQ(rig.snap("renamed").status[1].text, "Pick the atoms to");
        EXPECT_FALSE(rig.ps.labelEditHighlight);
    }
}

TEST(EditMenuAtomName, SeveralAtomsInOnePickingRound) {
    EditRig rig(kChain);
    const Atom& c1 = rig.atom("C1");
    const Atom& c2 = rig.atom("C2");
    run(rig, kAtomName + clickAtom(rig.ps, c1) + typed("7") + clickAt(300, 990) +
                 clickAtom(rig.ps, c2) + typed("8") + kEsc + kExit);
    EXPECT_EQ(labelsOf(rig.ps.atoms), "C7 H1 C8 H2 O1 CL1 Q1");
}

TEST(EditMenuAtomType, RetypedAtomsKeepTheirSuffix) {
    EditRig rig(kChain);
    Atom& ha = rig.atom("H1");
    ha.label = "HA";
    Atom& c12a = rig.atom("C1");
    c12a.label = "C12A";
    run(rig, kAtomType + "state list\n" + slot(1) + "state picking\n" + clickAtom(rig.ps, ha) +
                 kEsc + kAtomType + slot(4) + clickAtom(rig.ps, c12a) + kEsc + kExit);
    EXPECT_EQ(ha.label, "C");
    EXPECT_EQ(ha.element, "C ");
    EXPECT_EQ(c12a.label, "CL12");
    EXPECT_EQ(c12a.element, "CL");
    EXPECT_FLOAT_EQ(c12a.covalentRadius, 0.99f);  // rebuilt with the new element
    EXPECT_EQ(projectedOf(rig.ps, c12a).colour, 5);

    const Snapshot& list = rig.snap("list");
    const char* names[] = {"SHELX Peak", "Carbon", "Hydrogen", "Oxygen", "Chlorine"};
    const int colours[] = {7, 2, 3, 4, 5};
    for (int i = 0; i <= 4; ++i) {
        EXPECT_EQ(list.buttons[10 + i].caption, padded(names[i]));
        EXPECT_EQ(list.buttons[10 + i].textColour, colours[i]);
        EXPECT_EQ(list.buttons[10 + i].y1, 600 - 30 * i);
    }
    EXPECT_FALSE(list.buttons[15].defined);
    const Snapshot& picking = rig.snap("picking");
    EXPECT_EQ(picking.status[1].text, " Current element : ");
    EXPECT_EQ(picking.status[2].text, " Carbon");
    EXPECT_EQ(picking.status[2].colour, 2);
    EXPECT_TRUE(picking.ps.labelEditHighlight);
    EXPECT_FALSE(rig.ps.labelEditHighlight);
    EXPECT_EQ(rig.t.ui.status[2].text, " ");
}

// A label SHELXL could not read back, or one its residue already has, and a retype to the
// peak slot are refused where they are entered: the reason on a status line in the failure
// colour, the refusal tone, and nothing changed.
TEST(EditMenuRefusals, LabelsAndThePeakSlotAreRefusedWithTheReason) {
    struct Case {
        const char* label;
        int retypeSlot;       // -1: renamed
        std::string command;  // after the atom is picked
        const char* reason;
    };
    const Case cases[] = {
        {"C1", -1, typed("2") + "state refused\n" + typed(""), "Label C2 is taken"},
        {"C1", -1, typed("9!") + "state refused\n" + typed(""), "Label may not hold \"!\""},
        {"O1", 4, "state refused\n", "Label CL1 is taken"},
        {"C1", -1, typed("1 =") + "state refused\n" + typed(""), "Label may not hold \" \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EditRig rig(kChain);
        const Atom& atom = rig.atom(c.label);
        const std::string pick = c.retypeSlot < 0
                                     ? kAtomName + clickAtom(rig.ps, atom)
                                     : kAtomType + slot(c.retypeSlot) + clickAtom(rig.ps, atom);
        run(rig, pick + c.command + kEsc + kExit);
        const Snapshot& refused = rig.snap("refused");
        // over lines 4 and 5 where it needs both, so that the reason at its end shows
        std::string shown = refused.status[4].text;
        if (refused.status[5].text != " ") shown += " " + refused.status[5].text;
        EXPECT_EQ(shown, c.reason);
        EXPECT_EQ(refused.status[4].colour, 4);
        EXPECT_EQ(labelsOf(rig.ps.atoms), "C1 H1 C2 H2 O1 CL1 Q1");
        EXPECT_EQ(undoDepth(rig.ps), 0u);
        const Tones tones = rig.t.tones();
        EXPECT_NE(std::find(tones.begin(), tones.end(), ToneRecord{500, 100}), tones.end());
    }
    EditRig rig(kChain);
    run(rig, kAtomType + slot(0) + "state refused\n" + kExit);
    EXPECT_EQ(rig.snap("refused").status[1].text, kPeakTypeRefused);
    EXPECT_EQ(rig.snap("refused").status[1].colour, 4);
    EXPECT_EQ(rig.t.tones(), (Tones{{500, 100}}));
    EXPECT_EQ(labelsOf(rig.ps.atoms), "C1 H1 C2 H2 O1 CL1 Q1");
}

TEST(EditMenuRefusals, EscAfterARefusedLabelKeepsTheLabelAndGoesOnPicking) {
    EditRig rig(kChain);
    // C1 -> C2 is refused; Esc in the field asked again leaves C1 as it is, and the next
    // pick renames C2 to C7
    const std::string script = kAtomName + clickAtom(rig.ps, rig.atom("C1")) + typed("2") + kEsc +
                               "state kept\n" + clickAtom(rig.ps, rig.atom("C2")) + typed("7") +
                               kEsc + kExit;
    run(rig, script);
    const Snapshot& kept = rig.snap("kept");
    EXPECT_EQ(labelsOf(kept.ps.atoms), "C1 H1 C2 H2 O1 CL1 Q1");
    EXPECT_EQ(kept.status[1].text, "Pick the atoms to");
    EXPECT_EQ(labelsOf(rig.ps.atoms), "C1 H1 C7 H2 O1 CL1 Q1");
    EXPECT_EQ(undoDepth(rig.ps), 1u);
}

TEST(EditMenuAtomType, EscInTheListChangesNothing) {
    EditRig rig(kChain);
    run(rig, kAtomType + kEsc + "state back\n" + kExit);
    EXPECT_EQ(labelsOf(rig.ps.atoms), "C1 H1 C2 H2 O1 CL1 Q1");
    const Snapshot& back = rig.snap("back");
    EXPECT_EQ(back.buttons[10].caption, padded("Change Q's to C's"));
    EXPECT_FALSE(back.buttons[11].defined);
    EXPECT_FALSE(back.ps.labelEditHighlight);
}

TEST(EditMenuElementRecord, ColourOnlyOneToSevenAndShownAtOnce) {
    EditRig rig(kChain);
    const Atom& c1 = rig.atom("C1");
    run(rig, kElementRecord + slot(1) + "state editor\n" + kColour + typed("0") + typed("8") +
                 typed("5") + "state coloured\n" + kRecordExit + kAtomType + "state list\n" + kEsc +
                 kExit);
    EXPECT_EQ(rig.t.tones(), (Tones{{600, 20}, {300, 10}, {600, 20}, {300, 10}}));
    EXPECT_EQ(rig.ps.elements[6].colour, 5);
    EXPECT_EQ(rig.ps.sfacTable[1].colour, 5);
    EXPECT_EQ(projectedOf(rig.ps, c1).colour, 5);
    const Snapshot& editor = rig.snap("editor");
    EXPECT_EQ(editor.buttons[11].caption, padded("Cov. Rad. :"));
    EXPECT_EQ(editor.buttons[12].caption, padded("CPK Color :"));
    EXPECT_EQ(editor.buttons[13].caption, padded("EXIT"));
    EXPECT_EQ(textDifferences(rig.t, editor.pixels, 920, 525, 10, "0.77", 4), 0);
    EXPECT_EQ(textDifferences(rig.t, editor.pixels, 920, 485, 2, "2", 4), 0);
    const Snapshot& coloured = rig.snap("coloured");
    EXPECT_EQ(textDifferences(rig.t, coloured.pixels, 920, 485, 5, "5", 4), 0);
    EXPECT_GT(colourNear(rig, coloured, c1, 5), 0);  // the picture is redrawn at once
    EXPECT_EQ(colourNear(rig, coloured, c1, 2), 0);
    EXPECT_EQ(rig.snap("list").buttons[11].textColour, 5);
}

TEST(EditMenuElementRecord, RadiusInHundredthsReachesEveryAtomOfTheElement) {
    EditRig rig(kChain);
    const int bondsBefore = bondCount(rig.ps.atoms);
    run(rig, kElementRecord + slot(4) + kRadius + typed("3.6") + typed("3.5") + "state set\n" +
                 kRecordExit + kExit);
    EXPECT_EQ(rig.t.tones(), kBadNumber);
    EXPECT_EQ(rig.ps.elements[17].radius, 350);
    EXPECT_FLOAT_EQ(rig.atom("CL1").covalentRadius, 3.5f);
    EXPECT_GT(bondCount(rig.ps.atoms), bondsBefore);
    EXPECT_EQ(textDifferences(rig.t, rig.snap("set").pixels, 920, 525, 10, "3.50", 4), 0);
}

TEST(EditMenuElementRecord, EscInTheEditorLeavesLikeExit) {
    for (const std::string& leave : {std::string(kEsc), kRecordExit}) {
        EditRig rig(kChain);
        run(rig, kElementRecord + slot(1) + leave + "state back\n" + kPeaksToCarbon + kExit);
        const Snapshot& back = rig.snap("back");
        for (int n = 2; n <= 10; ++n) EXPECT_TRUE(back.buttons[n].defined) << n;
        EXPECT_EQ(back.buttons[10].caption, padded("Change Q's to C's"));
        for (int n = 11; n <= 20; ++n) EXPECT_FALSE(back.buttons[n].defined) << n;
        EXPECT_EQ(rig.ps.atoms.back().element, "C ");  // the menu went on
    }
    // Esc in the slot list leaves the command as well
    EditRig rig(kChain);
    run(rig, kElementRecord + kEsc + "state back\n" + kExit);
    EXPECT_EQ(rig.snap("back").buttons[5].caption, padded("Element record"));
    EXPECT_FALSE(rig.snap("back").buttons[11].defined);
}

TEST(EditMenuFields, RotationStepBounds) {
    EditRig rig(kChain);
    run(rig, kRotation + typed("0.1") + typed("90.5") + typed("0.2") + "state low\n" + kRotation +
                 typed("90") + "state high\n" + kExit);
    EXPECT_EQ(rig.t.tones(), (Tones{{600, 20}, {300, 10}, {600, 20}, {300, 10}}));
    EXPECT_DOUBLE_EQ(rig.snap("low").ps.rotationStep, 0.2);
    EXPECT_EQ(textDifferences(rig.t, rig.snap("low").pixels, 930, 765, 7, "0.2\xf8", 5), 0);
    EXPECT_DOUBLE_EQ(rig.ps.rotationStep, 90.0);
    EXPECT_EQ(textDifferences(rig.t, rig.snap("high").pixels, 930, 765, 7, "90.0\xf8", 5), 0);
}

TEST(EditMenuFields, BondToleranceRebuildsAndRedraws) {
    EditRig rig(kChain);
    const int bondsBefore = bondCount(rig.ps.atoms);
    const Atom& h1 = rig.atom("H1");
    const Atom& h2 = rig.atom("H2");
    run(rig, kTolerance + typed("2.1") + typed("0.4") + typed("2") + "state wide\n" + kExit);
    EXPECT_EQ(rig.t.tones(), (Tones{{600, 20}, {300, 10}, {600, 20}, {300, 10}}));
    EXPECT_FLOAT_EQ(rig.ps.bondTolerance, 2.0f);
    EXPECT_GT(bondCount(rig.ps.atoms), bondsBefore);
    const Snapshot& wide = rig.snap("wide");
    EXPECT_EQ(textDifferences(rig.t, wide.pixels, 930, 735, 7, "2.00", 5), 0);
    // H1-H2 (1.5 Å) is now a bond, and on the screen halfway between them
    EXPECT_EQ(
        rig.pixelAtView(wide, (projectedOf(rig.ps, h1).viewX + projectedOf(rig.ps, h2).viewX) / 2,
                        (projectedOf(rig.ps, h1).viewY + projectedOf(rig.ps, h2).viewY) / 2),
        3);
}

TEST(EditMenuIsoAniso, TogglesOnlyAtomsThatTakeIt) {
    EditRig rig(kChain);
    Atom& c1 = rig.atom("C1");
    Atom& c2 = rig.atom("C2");
    Atom& o1 = rig.atom("O1");
    Atom& cl1 = rig.atom("CL1");
    Atom& q1 = rig.atom("Q1");
    Atom& h2 = rig.atom("H2");
    o1.element = "CC";  // a centroid
    cl1.grownMark = 'S';
    c2.targetKind = 2;
    run(rig, kIsoAniso + clickAtom(rig.ps, c1) + "state one\n" + clickAtom(rig.ps, c2) +
                 clickAtom(rig.ps, o1) + clickAtom(rig.ps, cl1) + clickAtom(rig.ps, q1) +
                 clickAtom(rig.ps, h2) + clickAtom(rig.ps, c1) + clickAtom(rig.ps, c1) + kEsc +
                 kExit);
    EXPECT_EQ(c1.targetKind, 2);
    EXPECT_EQ(c2.targetKind, 1);
    for (const Atom* a : {&o1, &cl1, &q1, &h2}) EXPECT_EQ(a->targetKind, 1) << a->label;
    for (const Atom& a : rig.ps.atoms) EXPECT_EQ(a.kind, 1) << a.label;
    const Snapshot& one = rig.snap("one");
    EXPECT_TRUE(one.ps.anisoHighlight);
    EXPECT_GT(colourNear(rig, one, c1, 10), 0);  // C1 bright, C2 (also 2 then) too
    EXPECT_GT(colourNear(rig, one, c2, 10), 0);
    EXPECT_GT(colourNear(rig, one, cl1, 8), 0);  // the grown atom dark grey
    EXPECT_FALSE(rig.ps.anisoHighlight);
    // after the command the plain colours are back
    const Snapshot now{rig.ps, rig.t.ui.buttons, rig.t.ui.status, rig.t.ui.gfx.fb.pixels};
    EXPECT_EQ(colourNear(rig, now, c1, 10), 0);
    EXPECT_EQ(colourNear(rig, now, cl1, 8), 0);
}

TEST(EditMenuHighlight, PeaksBrightAndGrownAtomsGreyWhileNamesAreEdited) {
    EditRig rig(kChain);
    Atom& cl1 = rig.atom("CL1");
    cl1.grownMark = 'S';
    const Atom& q1 = rig.atom("Q1");
    run(rig, kAtomName + clickAtom(rig.ps, cl1) + "state picking\n" + kEsc + kExit);
    EXPECT_EQ(cl1.label, "CL1");  // a grown atom cannot be renamed
    const Snapshot& picking = rig.snap("picking");
    EXPECT_EQ(picking.status[1].text, "Pick the atoms to");  // no question was asked
    EXPECT_GT(colourNear(rig, picking, q1, 15), 0);
    EXPECT_GT(colourNear(rig, picking, cl1, 8), 0);
}

TEST(EditMenuPeaks, ChangeQsToCs) {
    EditRig rig(kChain);
    Atom& q1 = rig.atom("Q1");
    q1.label = "Q12";
    run(rig, kPeaksToCarbon + kExit);
    EXPECT_EQ(q1.label, "C12");
    EXPECT_EQ(q1.element, "C ");
    EXPECT_EQ(projectedOf(rig.ps, q1).colour, 2);  // rebuilt
    EXPECT_FLOAT_EQ(q1.covalentRadius, 0.77f);
    // without peaks nothing changes
    EditRig none(kChain);
    none.ps.atoms.pop_back();
    run(none, kPeaksToCarbon + kExit);
    EXPECT_EQ(labelsOf(none.ps.atoms), "C1 H1 C2 H2 O1 CL1");
}

TEST(EditMenuLayout, ClosedWindowEndsEveryWait) {
    const std::string kAddHydrogens = editButton(9);
    struct Case {
        const char* where;
        std::string script;  // the script runs out there
    };
    const Case cases[] = {
        {"menu", ""},
        {"slot list", kAtomType},
        {"retyping", kAtomType + slot(1)},
        {"record editor", kElementRecord + slot(2)},
        {"radius field", kElementRecord + slot(2) + kRadius + "type 9\n"},
        {"hydrogen list", kAddHydrogens},
        {"hydrogen picking", kAddHydrogens + clickAt(855, 585)},
        {"suffix field", ""},  // a click on C1 and a letter, added below
        {"rotation field", kRotation + "type 1\n"},
        {"kind picking", kIsoAniso},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        EditRig rig(kChain);
        std::string script = c.script;
        if (script.empty() && std::string(c.where) == "suffix field")
            script = kAtomName + clickAtom(rig.ps, rig.atom("C1")) + "type x\n";
        run(rig, script);
        EXPECT_FALSE(rig.ps.labelEditHighlight);
        EXPECT_FALSE(rig.ps.hfixHighlight);
        EXPECT_FALSE(rig.ps.anisoHighlight);
    }
}

TEST(EditMenuFields, EllipsoidProbabilityTakesOnlyTheOfferedLevels) {
    EditRig rig(kChain);
    const std::string probability = clickAt(879, 615);
    EXPECT_EQ(rig.ps.ellipsoidProbability, 50);
    run(rig, "state shown\n" + probability + typed("40") + typed("70") + "state seventy\n" +
                 probability + typed("95") + typed("30") + kExit);
    EXPECT_EQ(textDifferences(rig.t, rig.snap("shown").pixels, 930, 615, 7, "50%", 4), 0);
    EXPECT_EQ(rig.snap("shown").buttons[21].caption, padded("Ellipsoids"));
    // 40 is in bounds but not offered: a tone and asked again; 95 is out of bounds
    EXPECT_EQ(rig.t.tones(), (Tones{{500, 100}, {600, 20}, {300, 10}}));
    EXPECT_EQ(rig.snap("seventy").ps.ellipsoidProbability, 70);
    EXPECT_EQ(textDifferences(rig.t, rig.snap("seventy").pixels, 930, 615, 7, "70%", 4), 0);
    EXPECT_EQ(rig.ps.ellipsoidProbability, 30);
}
