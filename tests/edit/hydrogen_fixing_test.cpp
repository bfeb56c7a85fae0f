// Hydrogen-fixing requests: the group types and their codes, who refuses a request, and the
// "Add hydrogens" command driven by scripts from the edit menu.
#include "edit/hydrogen_fixing.h"

#include <gtest/gtest.h>

#include <string>

#include "edit/edit_menu.h"
#include "edit_test_support.h"
#include "base/text_format.h"

namespace {

const std::string kAddHydrogens = clickAt(879, 900 - 30 * 7 - 15);
const std::string kExit = clickAt(879, 885);
// Group type k (0 for Ar-H) of the list.
std::string group(int k) {
    return clickAt(855, 585 - 30 * k);
}

constexpr const char* kChain = "chain.res";
const std::string kBarCh = std::string(1, kTripleBar) + "CH";

void run(EditRig& rig, const std::string& script) {
    rig.t.play(script);
    editMenu(rig.ps, rig.t.ui);
}

}  // namespace

TEST(HydrogenFixingRules, GroupTypesCodesAndStatusTexts) {
    struct Case {
        std::string caption;
        int code;
        std::string status;
    };
    const Case cases[] = {
        {"Ar-H", 43, "Current type: Ar-H"}, {"-CH3", 133, "Current type: -CH3"},
        {">CH2", 23, "Current type: >CH2"}, {"->CH", 13, "Current type: ->CH"},
        {"=CH2", 93, "Current type: =CH2"}, {kBarCh, 163, "Current type: " + kBarCh},
        {"-OH", 147, "Current type: -OH"},
    };
    ASSERT_EQ(kHydrogenGroups.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(kHydrogenGroups[i].caption, cases[i].caption);
        EXPECT_EQ(kHydrogenGroups[i].code, cases[i].code);
        EXPECT_EQ(hydrogenGroupStatus(kHydrogenGroups[i]), cases[i].status);
    }
}

TEST(HydrogenFixingRules, WhoRefusesARequest) {
    struct Case {
        const char* element;
        int16_t ridingAfix;
        char grown;
        bool takes;
    };
    const Case cases[] = {
        {"C ", 0, ' ', true},   {"N ", 0, ' ', true},    {"HG", 0, ' ', true},
        {"C ", 43, ' ', false}, {"C ", 137, ' ', false}, {"Q ", 0, ' ', false},
        {"H ", 0, ' ', false},  {"C ", 0, 'S', false},
    };
    for (const Case& c : cases) {
        Atom atom;
        atom.element = c.element;
        atom.ridingAfix = c.ridingAfix;
        atom.grownMark = c.grown;
        EXPECT_EQ(takesHydrogenRequest(atom), c.takes)
            << c.element << " " << c.ridingAfix << " " << c.grown;
    }
    Atom atom;
    for (int16_t expected : {23, 0, 147}) {
        toggleHydrogenRequest(atom, expected == 0 ? 147 : expected);
        EXPECT_EQ(atom.hfixCode, expected);
    }
}

TEST(HydrogenFixingCommand, RidingHydrogensUnderAfixRefuseAfixZeroAccepts) {
    EditRig rig(kChain);
    // C1 carries H1 read under AFIX 43, C2 carries H2 read under AFIX 0
    Atom& c1 = rig.atom("C1");
    Atom& c2 = rig.atom("C2");
    ASSERT_EQ(c1.ridingAfix, 43);
    ASSERT_EQ(c2.ridingAfix, 0);
    Atom& cl1 = rig.atom("CL1");
    cl1.grownMark = 'S';
    std::string clicks;
    for (const char* label : {"C1", "C2", "O1", "O1", "Q1", "H1", "H2", "CL1"})
        clicks += clickAtom(rig.ps, rig.atom(label));
    run(rig, kAddHydrogens + "state list\n" + group(1) + "state picking\n" + clicks + kEsc +
                 "state done\n" + kExit);
    EXPECT_EQ(c1.hfixCode, 0);
    EXPECT_EQ(c2.hfixCode, 133);
    for (const Atom& a : rig.ps.atoms)  // O1 twice: withdrawn
        EXPECT_EQ(a.hfixCode, a.label == "C2" ? 133 : 0) << a.label;

    const Snapshot& list = rig.snap("list");
    for (size_t i = 0; i < kHydrogenGroups.size(); ++i) {
        const MenuButton& b = list.buttons[11 + i];
        std::string caption(kHydrogenGroups[i].caption);
        caption.resize(7, ' ');
        EXPECT_EQ(b.caption, caption);
        EXPECT_EQ(b.x1, 800);
        EXPECT_EQ(b.x2, 910);
        EXPECT_EQ(b.y2, 600 - 30 * static_cast<int>(i));
        EXPECT_EQ(b.textColour, 3);
    }
    const Snapshot& picking = rig.snap("picking");
    EXPECT_EQ(picking.status[1].text, "Current type: -CH3");
    EXPECT_EQ(picking.status[1].colour, 3);
    EXPECT_TRUE(picking.ps.hfixHighlight);
    const Snapshot& done = rig.snap("done");
    EXPECT_FALSE(done.ps.hfixHighlight);
    EXPECT_EQ(done.status[1].text, " ");
    EXPECT_EQ(done.buttons[9].caption.substr(0, 13), "Add hydrogens");
    EXPECT_FALSE(done.buttons[11].defined);
}

TEST(HydrogenFixingCommand, AnotherTypeWithdrawsFirstThenGivesTheNewOne) {
    EditRig rig(kChain);
    Atom& c2 = rig.atom("C2");
    const std::string click = clickAtom(rig.ps, c2);
    run(rig, kAddHydrogens + group(0) + click + kEsc + "state first\n" + kAddHydrogens + group(5) +
                 "state bar\n" + click + "state withdrawn\n" + click + kEsc + kExit);
    auto codeOf = [&](const std::string& state) {
        for (const Atom& a : rig.snap(state).ps.atoms)
            if (a.label == "C2") return a.hfixCode;
        return int16_t{-1};
    };
    EXPECT_EQ(codeOf("first"), 43);
    EXPECT_EQ(codeOf("withdrawn"), 0);
    EXPECT_EQ(c2.hfixCode, 163);
    EXPECT_EQ(rig.snap("bar").status[1].text, "Current type: " + kBarCh);
}

TEST(HydrogenFixingCommand, EscInTheTypeListChangesNothing) {
    EditRig rig(kChain);
    run(rig, kAddHydrogens + kEsc + "state back\n" + clickAtom(rig.ps, rig.atom("C2")) + kExit);
    for (const Atom& a : rig.ps.atoms) EXPECT_EQ(a.hfixCode, 0) << a.label;
    const Snapshot& back = rig.snap("back");
    EXPECT_FALSE(back.ps.hfixHighlight);
    EXPECT_EQ(back.status[1].text, " ");  // the list's prompt gone, no type shown
    for (int n = 2; n <= 10; ++n) EXPECT_TRUE(back.buttons[n].defined) << n;
    for (int n = 11; n <= 17; ++n) EXPECT_FALSE(back.buttons[n].defined) << n;
}

TEST(HydrogenFixingCommand, RequestedAtomsAreBrightWhileChosen) {
    EditRig rig(kChain);
    Atom& c2 = rig.atom("C2");
    Atom& o1 = rig.atom("O1");
    run(rig, kAddHydrogens + group(6) + clickAtom(rig.ps, o1) + "state picking\n" + kEsc + kExit);
    EXPECT_EQ(o1.hfixCode, 147);
    const Snapshot& picking = rig.snap("picking");
    int bright = 0, plain = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            bright += rig.pixelAtView(picking, projectedOf(rig.ps, o1).viewX + dx,
                                      projectedOf(rig.ps, o1).viewY + dy) == 12;
            plain += rig.pixelAtView(picking, projectedOf(rig.ps, c2).viewX + dx,
                                     projectedOf(rig.ps, c2).viewY + dy) == 2;
        }
    EXPECT_GT(bright, 0);  // oxygen 4 + 8
    EXPECT_GT(plain, 0);   // C2 has no request
}
