// Picking atoms with scripted clicks and keys: the pick radius, ties, the grown-atom quirk
// while names are edited, cancelling, view keys on the way, and the pointer's confinement.
#include "render/atom_picking.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "../ui/ui_test_support.h"
#include "edit/program_state.h"
#include "model/connectivity.h"
#include "render/structure_drawing.h"

namespace {

// Atoms with their view pixels set by hand, as the last drawing left them.
Atom& atAt(ProgramState& ps, const std::string& label, int vx, int vy, char grown = ' ') {
    Atom& atom = appendAtom(ps);
    atom.label = atom.labelAsRead = label;
    atom.element = "C ";
    ps.picture.atoms.resize(ps.atoms.size());
    ps.picture.atoms.back().viewX = vx;
    ps.picture.atoms.back().viewY = vy;
    atom.grownMark = grown;
    return atom;
}

struct PickResult {
    bool result;
    Atom* atom;
};

// The structure area is button 1, as on the main screen.
PickResult pick(TestUi& t, ProgramState& ps, std::string_view script) {
    defineButton(t.ui, 1, "", 0, 0, 750, 1000, 0, 7);
    t.play(script);
    Atom* atom = &ps.atoms.front();  // must be reset by the pick
    const bool result = pickAtom(ps, t.ui, atom);
    return {result, atom};
}

// Device pixel (300, 200) is view pixel (300, 200) after the round trip through world
// coordinates.
constexpr std::string_view kClick = "movepx 300 200\nclick\nwait 50\n";

const char* labelOf(const Atom* atom) {
    return atom ? atom->label.c_str() : "none";
}

TEST(AtomPickingSearch, PickRadiusIsSixPixelsStrict) {
    struct Case {
        int dx, dy;
        bool picked;
    };
    const Case cases[] = {
        {0, 0, true},  {5, 3, true},   {-3, -5, true}, {4, 4, true},
        {6, 0, false}, {0, -6, false}, {6, 1, false},  {-5, 4, false},  // 6.40
    };
    for (const Case& c : cases) {
        TestUi t;
        ProgramState ps;
        atAt(ps, "C1", 300 + c.dx, 200 + c.dy);
        const PickResult r = pick(t, ps, kClick);
        EXPECT_TRUE(r.result);
        EXPECT_EQ(r.atom != nullptr, c.picked) << c.dx << "," << c.dy;
    }
}

TEST(AtomPickingSearch, ConvertsThePointerToViewPixels) {
    struct Case {
        int px, py;  // device pixel of the click
        int vx, vy;  // view pixel it means
    };
    const Case cases[] = {
        {300, 200, 300, 200}, {0, 0, 0, 0},     {479, 479, 479, 479}, {100, 400, 100, 400},
        {250, 33, 250, 33},   {639, 0, 479, 0}, {1, 478, 1, 478},
    };
    for (const Case& c : cases) {
        TestUi t;
        ProgramState ps;
        // decoys on the eight neighbours come first: only the exact pixel beats them
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy) atAt(ps, "DECOY", c.vx + dx, c.vy + dy);
        atAt(ps, "C1", c.vx, c.vy);
        const PickResult r = pick(
            t, ps,
            "movepx " + std::to_string(c.px) + " " + std::to_string(c.py) + "\nclick\nwait 50\n");
        EXPECT_STREQ(labelOf(r.atom), "C1") << c.px << "," << c.py;
    }
}

TEST(AtomPickingSearch, NearestAtomWinsAndTiesKeepTheEarlier) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> offsets;  // of C1, C2, ... from the click
        const char* expected;
    };
    const Case cases[] = {
        {"nearer later atom", {{4, 0}, {0, 2}}, "C2"},
        {"nearer earlier atom", {{0, 2}, {4, 0}}, "C1"},
        {"same position", {{3, 1}, {3, 1}}, "C1"},
        {"same distance", {{0, 3}, {3, 0}}, "C1"},
        {"far one first", {{40, 0}, {1, 1}}, "C2"},
    };
    for (const Case& c : cases) {
        TestUi t;
        ProgramState ps;
        int n = 0;
        for (auto [dx, dy] : c.offsets) atAt(ps, "C" + std::to_string(++n), 300 + dx, 200 + dy);
        const PickResult r = pick(t, ps, kClick);
        EXPECT_STREQ(labelOf(r.atom), c.expected) << c.name;
    }
}

TEST(AtomPickingSearch, GrownAtomsAreNotPickedWhileNamesAreEdited) {
    struct Case {
        const char* name;
        bool labelEdit;
        std::vector<std::pair<int, char>> atoms;  // distance along x, grown mark
        const char* expected;
    };
    const Case cases[] = {
        {"grown alone", true, {{1, 'S'}}, "none"},
        {"grown alone, no edit", false, {{1, 'S'}}, "C1"},
        {"eligible earlier stays", true, {{3, ' '}, {1, 'S'}}, "C1"},
        // the grown atom's distance becomes the best before it is found ineligible
        {"grown earlier shadows", true, {{1, 'S'}, {3, ' '}}, "none"},
        {"grown earlier, no edit", false, {{1, 'S'}, {3, ' '}}, "C1"},
        {"nearer eligible later", true, {{4, 'S'}, {2, ' '}}, "C2"},
    };
    for (const Case& c : cases) {
        TestUi t;
        ProgramState ps;
        ps.labelEditHighlight = c.labelEdit;
        int n = 0;
        for (auto [d, grown] : c.atoms) atAt(ps, "C" + std::to_string(++n), 300 + d, 200, grown);
        const PickResult r = pick(t, ps, kClick);
        EXPECT_TRUE(r.result) << c.name;
        EXPECT_STREQ(labelOf(r.atom), c.expected) << c.name;
    }
}

TEST(AtomPickingSearch, AHiddenDisorderComponentIsNotPicked) {
    // C1 (PART 2) under the pointer, C2 (PART 0) a little farther: with PART 1 shown alone
    // C1 is not drawn, so the pick takes C2, and nothing when C2 is too far
    for (const auto& [shownPart, far, expected] :
         {std::tuple{kEveryPart, 3, "C1"}, std::tuple<int16_t, int, const char*>{1, 3, "C2"},
          std::tuple<int16_t, int, const char*>{1, 40, "none"},
          std::tuple<int16_t, int, const char*>{2, 3, "C1"}}) {
        TestUi t;
        ProgramState ps;
        ps.shownPart = shownPart;
        atAt(ps, "C1", 300, 200).part = 2;
        atAt(ps, "C2", 300 + far, 200);
        const PickResult r = pick(t, ps, kClick);
        EXPECT_STREQ(labelOf(r.atom), expected) << shownPart << " " << far;
    }
}

TEST(AtomPickingSearch, PositionIsTakenWhereTheButtonIsReleased) {
    TestUi t;
    ProgramState ps;
    atAt(ps, "PRESS", 100, 100);
    atAt(ps, "RELEASE", 300, 200);
    const PickResult r = pick(
        t, ps, "movepx 100 100\ndown left\nwait 20\nmovepx 300 200\nwait 20\nup left\nwait 50\n");
    EXPECT_STREQ(labelOf(r.atom), "RELEASE");
}

TEST(AtomPickingSearch, AnyOtherKeyPicksAtThePointer) {
    TestUi t;
    ProgramState ps;
    atAt(ps, "C1", 300, 200);
    for (const char* key : {"x", "Enter", "F1", "7"}) {
        const PickResult r =
            pick(t, ps, std::string("movepx 300 200\nwait 5\nkey ") + key + "\nwait 50\n");
        EXPECT_TRUE(r.result) << key;
        EXPECT_STREQ(labelOf(r.atom), "C1") << key;
    }
}

TEST(AtomPickingPointer, ConfinedToTheStructureAreaThenReleased) {
    TestUi t;
    ProgramState ps;
    atAt(ps, "EDGE", 479, 200);
    const PickResult r = pick(t, ps, "movepx 620 200\nclick\nwait 50\n");
    EXPECT_STREQ(labelOf(r.atom), "EDGE");  // the pointer stopped at the area's right edge
    const MouseDriver& mouse = t.ui.dev->mouse;
    EXPECT_EQ(mouse.minX, 0);
    EXPECT_EQ(mouse.maxX, 639);
    EXPECT_EQ(mouse.minY, 0);
    EXPECT_EQ(mouse.maxY, 479);
    EXPECT_EQ(mouse.shape, pointerFromShape(ArrowCursor));
}

TEST(AtomPickingCancel, EscRightClickAndClosedWindowReturnFalse) {
    struct Case {
        const char* name;
        const char* script;
    };
    const Case cases[] = {
        {"Esc", "movepx 300 200\nwait 5\nkey Esc\nwait 50\n"},
        {"right click", "movepx 300 200\nclick right\nwait 50\n"},
        {"window closed", "movepx 300 200\n"},  // the script's end closes the window
    };
    for (const Case& c : cases) {
        TestUi t;
        ProgramState ps;
        atAt(ps, "C1", 300, 200);
        const PickResult r = pick(t, ps, c.script);
        EXPECT_FALSE(r.result) << c.name;
        EXPECT_EQ(r.atom, nullptr) << c.name;
        EXPECT_EQ(t.ui.dev->mouse.maxX, 639) << c.name;
        EXPECT_EQ(t.ui.dev->mouse.shape, pointerFromShape(ArrowCursor)) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------

// A loaded C-O pair, drawn.
ProgramState drawnPair(TestUi& t) {
    ProgramState ps;
    buildElementTable(ps.elements);
    setCell(ps, 0.71073, 10, 10, 10, 90, 90, 90);
    for (const auto& [label, element, x] : {std::tuple{"C1", "C ", 0.43f}, {"O1", "O ", 0.57f}}) {
        Atom& atom = appendAtom(ps);
        atom.label = atom.labelAsRead = label;
        atom.element = element;
        atom.x = x;
        atom.y = atom.z = 0.5f;
    }
    centreStructure(ps);
    rebuildConnectivity(ps);
    ps.structureLoaded = true;
    drawStructure(ps, t.ui, ps.drawColour);
    return ps;
}

std::vector<uint8_t> structurePicture(const TestUi& t) {
    return t.ui.gfx.fb.pixels;
}

TEST(AtomPickingViewKeys, ViewKeyIsHandledAndPicksNothing) {
    struct Case {
        const char* key;
        int scale;
        bool labels;
    };
    const Case cases[] = {{"+", 30, false}, {"-", 26, false}, {"l", 28, true}, {"L", 28, true}};
    for (const Case& c : cases) {
        TestUi t;
        ProgramState ps = drawnPair(t);
        // the pointer right on an atom: a view key still picks nothing
        const Atom& carbon = ps.atoms.front();
        const PickResult r = pick(t, ps,
                                  "movepx " + std::to_string(projectedOf(ps, carbon).viewX) + " " +
                                      std::to_string(projectedOf(ps, carbon).viewY) +
                                      "\nwait 5\nkey " + c.key + "\nwait 50\n");
        EXPECT_TRUE(r.result) << c.key;
        EXPECT_EQ(r.atom, nullptr) << c.key;
        EXPECT_EQ(ps.scale, c.scale) << c.key;
        EXPECT_EQ(ps.showLabels, c.labels) << c.key;
        // the new view is on screen, the old one gone
        const std::vector<uint8_t> shown = structurePicture(t);
        clearStructureArea(t.ui);
        drawStructure(ps, t.ui, ps.drawColour);
        EXPECT_EQ(shown, structurePicture(t)) << c.key;
    }
}

}  // namespace

// On EGA and the mono screen a click on an atom's own pixel picks it, as on VGA.
TEST(AtomPickingSearch, FollowsTheAdaptersViewSquare) {
    for (Adapter adapter : {Adapter::Vga, Adapter::Ega, Adapter::Mono}) {
        TestUi t(adapter);
        ProgramState ps;
        atAt(ps, "C1", 300, 300);
        atAt(ps, "C2", 300, 200);
        const PickResult r = pick(t, ps, kClick);
        EXPECT_TRUE(r.result);
        EXPECT_STREQ(labelOf(r.atom), "C2") << static_cast<int>(adapter);
    }
}
