// The view keys: the key set, rotation about the screen axes, scale and pan limits, the
// display switches, the main menu's mono/stereo button, and erase-and-redraw on screen.
#include "render/view_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "../ui/ui_test_support.h"
#include "edit/program_state.h"
#include "model/connectivity.h"
#include "render/structure_drawing.h"
#include "render/view_fit.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// C1 bonded to O1 and N1, with some depth, loaded and drawn.
ProgramState drawnMolecule(TestUi& t) {
    ProgramState ps;
    buildElementTable(ps.elements);
    setCell(ps, 0.71073, 10, 10, 10, 90, 90, 90);
    for (const auto& [label, element, x, y, z] : {std::tuple{"C1", "C ", -0.7, 0.0, 0.3},
                                                  {"O1", "O ", 0.6, 0.0, -0.3},
                                                  {"N1", "N ", -1.2, 1.2, 0.3},
                                                  {"H1", "H ", -2.0, -2.0, 0.0}}) {
        Atom& atom = appendAtom(ps);
        atom.label = atom.labelAsRead = label;
        atom.element = element;
        atom.x = static_cast<float>(x / 10 + 0.5);
        atom.y = static_cast<float>(y / 10 + 0.5);
        atom.z = static_cast<float>(z / 10 + 0.5);
    }
    centreStructure(ps);
    rebuildConnectivity(ps);
    ps.structureLoaded = true;
    drawStructure(ps, t.ui, ps.drawColour);
    return ps;
}

// The screen shows exactly what a fresh drawing of the current view gives.
void expectFreshPicture(TestUi& t, ProgramState& ps, const std::string& what) {
    const std::vector<uint8_t> shown = t.ui.gfx.fb.pixels;
    clearStructureArea(t.ui);
    drawStructure(ps, t.ui, ps.drawColour);
    EXPECT_EQ(shown, t.ui.gfx.fb.pixels) << what;
}

void press(ProgramState& ps, TestUi& t, uint8_t key, int times = 1) {
    for (int i = 0; i < times; ++i) handleViewKey(shownStructure(ps), t.ui, key);
}

Matrix3 turn(int axis, double degrees) {
    const double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
    if (axis == 1) return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
    if (axis == 2) return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
    return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

void expectMatrixNear(const Matrix3& actual, const Matrix3& expected, const std::string& what) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(actual[i][j], expected[i][j], 1e-6)
                << what << " [" << i << "][" << j << "]";
}

TEST(ViewKeysSet, ExactlyTheViewKeysAfterUpperCasing) {
    const std::string expected = "+-24568CEHLQSFMN[]";
    for (int code = 0; code < 256; ++code) {
        const auto key = static_cast<uint8_t>(code);
        const bool inSet =
            (code < 128 && expected.find(static_cast<char>(code)) != std::string::npos) ||
            code == 200 || code == 201 || code == 203 || code == 205 || code == 208 ||
            code == 209 || code == kKeyPointerView || code == kKeyDrop;
        EXPECT_EQ(isViewKey(key), inSet) << code;
    }
    for (char lower : std::string("chlqsf")) {
        EXPECT_FALSE(isViewKey(static_cast<uint8_t>(lower))) << lower;
        EXPECT_TRUE(isViewKey(upperCaseKey(static_cast<uint8_t>(lower)))) << lower;
    }
    EXPECT_EQ(upperCaseKey('a'), 'A');
    EXPECT_EQ(upperCaseKey('z'), 'Z');
    EXPECT_EQ(upperCaseKey('`'), '`');  // the mouse choice stays what it is
    EXPECT_EQ(upperCaseKey('{'), '{');
    EXPECT_EQ(upperCaseKey(0xE1), 0xE1);
}

TEST(ViewKeysRotate, EachKeyTurnsOnceAboutItsScreenAxis) {
    struct Case {
        uint8_t key;
        int axis;
        double degrees;
    };
    const Case cases[] = {{kKeyUp, 1, 5},     {kKeyDown, 1, -5},  {kKeyLeft, 2, 5},
                          {kKeyRight, 2, -5}, {kKeyPageUp, 3, 5}, {kKeyPageDown, 3, -5}};
    for (const Case& c : cases) {
        TestUi t;
        ProgramState ps = drawnMolecule(t);
        press(ps, t, c.key);
        const std::string what = "key " + std::to_string(c.key);
        expectMatrixNear(ps.viewMatrix, turn(c.axis, c.degrees), what);
        const Matrix3 turned = ps.viewMatrix;
        expectFreshPicture(t, ps, what);
        EXPECT_EQ(ps.viewMatrix, turned) << what;  // a picture does not turn again
    }
}

TEST(ViewKeysRotate, FourRightPressesTurnMinusTwentyDegreesWithoutDrift) {
    TestUi t;
    ProgramState ps = drawnMolecule(t);
    ps.rotationStep = 5;
    press(ps, t, kKeyRight, 4);
    expectMatrixNear(ps.viewMatrix, turn(2, -20), "four presses");
    const Matrix3 after = ps.viewMatrix;
    drawStructure(ps, t.ui, 0);
    drawStructure(ps, t.ui, ps.drawColour);
    EXPECT_EQ(ps.viewMatrix, after);
    expectFreshPicture(t, ps, "after four turns");

    ps.rotationStep = 90;
    press(ps, t, kKeyUp);
    expectMatrixNear(
        ps.viewMatrix,
        [&] {
            const Matrix3 r = turn(1, 90), m = turn(2, -20);
            Matrix3 p{};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    for (int k = 0; k < 3; ++k) p[i][j] += r[i][k] * m[k][j];
            return p;
        }(),
        "then a quarter turn about the horizontal axis");
}

TEST(ViewKeysRotate, TheKeysChangeTurnsTheViewAtOnceWithoutDrawing) {
    TestUi t;
    ProgramState ps = drawnMolecule(t);
    const std::vector<uint8_t> before = t.ui.gfx.fb.pixels;
    const ViewKey* row = findViewKey(kKeyUp);
    ASSERT_NE(row, nullptr);
    row->change(ps, ps, *t.ui.dev);
    expectMatrixNear(ps.viewMatrix, turn(1, 5), "the row's change");
    EXPECT_EQ(t.ui.gfx.fb.pixels, before);  // nothing drawn yet
    clearStructureArea(t.ui);
    drawStructure(ps, t.ui, ps.drawColour);
    press(ps, t, '+');  // the erase takes the turned picture away
    expectMatrixNear(ps.viewMatrix, turn(1, 5), "after +");
    expectFreshPicture(t, ps, "after the turn and +");
    EXPECT_EQ(findViewKey('a'), nullptr);
}

TEST(ViewKeysScaleAndPan, StopAtTheirLimits) {
    struct Case {
        uint8_t key;
        int scale;  // at the start
        int presses;
        int expectedScale, expectedX, expectedY;
    };
    const Case cases[] = {
        {'+', 28, 17, 60, 0, 0},   {'+', 60, 1, 60, 0, 0},     {'-', 28, 13, 2, 0, 0},
        {'-', 2, 3, 2, 0, 0},      {'-', 5, 2, 3, 0, 0},       {'8', 28, 81, 28, 0, -800},
        {'2', 28, 81, 28, 0, 800}, {'4', 28, 81, 28, -800, 0}, {'6', 28, 81, 28, 800, 0},
        {'8', 28, 3, 28, 0, -30},
    };
    for (const Case& c : cases) {
        TestUi t;
        ProgramState ps = drawnMolecule(t);
        ps.scale = static_cast<uint8_t>(c.scale);
        clearStructureArea(t.ui);
        drawStructure(ps, t.ui, ps.drawColour);
        const std::string what = std::string(1, static_cast<char>(c.key)) + " x" +
                                 std::to_string(c.presses) + " from " + std::to_string(c.scale);
        press(ps, t, c.key, c.presses);
        EXPECT_EQ(ps.scale, c.expectedScale) << what;
        EXPECT_EQ(ps.offsetX, c.expectedX) << what;
        EXPECT_EQ(ps.offsetY, c.expectedY) << what;
        expectFreshPicture(t, ps, what);
    }
}

TEST(ViewKeysScaleAndPan, FiveCentresThePictureAgain) {
    TestUi t;
    ProgramState ps = drawnMolecule(t);
    press(ps, t, '6', 7);
    press(ps, t, '8', 4);
    EXPECT_EQ(ps.offsetX, 70);
    EXPECT_EQ(ps.offsetY, -40);
    press(ps, t, '5');
    EXPECT_EQ(ps.offsetX, 0);
    EXPECT_EQ(ps.offsetY, 0);
    expectFreshPicture(t, ps, "centred");
}

TEST(ViewKeysSwitch, LettersToggleTheDisplayFlags) {
    struct Case {
        uint8_t key;
        bool ProgramState::*flag;
    };
    const Case cases[] = {{'C', &ProgramState::showCell},
                          {'H', &ProgramState::showH},
                          {'L', &ProgramState::showLabels},
                          {'Q', &ProgramState::showQ},
                          {'S', &ProgramState::stereo}};
    for (const Case& c : cases) {
        TestUi t;
        ProgramState ps = drawnMolecule(t);
        const std::string what(1, static_cast<char>(c.key));
        const bool before = ps.*c.flag;
        press(ps, t, c.key);
        EXPECT_EQ(ps.*c.flag, !before) << what;
        EXPECT_EQ(ps.drawColour, 7) << what;  // stereo is drawn with whatever non-zero colour
        expectFreshPicture(t, ps, what);
        press(ps, t, c.key);
        EXPECT_EQ(ps.*c.flag, before) << what;
        expectFreshPicture(t, ps, what + " twice");
    }
}

TEST(ViewKeysSwitch, StereoRenamesTheMainMenuButtonOnlyWhileItIsShown) {
    TestUi t;
    ProgramState ps = drawnMolecule(t);
    ps.mainMenuShown = true;
    defineButton(t.ui, 12, "Stereo             ", 760, 630, 998, 660, 3, 0);
    drawButton(t.ui, 12);
    const int left = worldToColumn(t.ui, 760), right = worldToColumn(t.ui, 998);
    const int top = worldToRow(t.ui, 660), bottom = worldToRow(t.ui, 630);
    const int stereoPixels = t.count(left, top, right, bottom, 3);
    ASSERT_GT(stereoPixels, 0);

    press(ps, t, 'S');
    const MenuButton& b = t.ui.buttons[12];
    EXPECT_TRUE(b.defined);
    EXPECT_EQ(b.caption, "Mono               ");
    EXPECT_EQ(std::tuple(b.x1, b.y1, b.x2, b.y2), std::tuple(760, 630, 998, 660));
    EXPECT_EQ(b.textColour, 3);
    EXPECT_EQ(b.frameColour, 0);
    const int monoPixels = t.count(left, top, right, bottom, 3);
    EXPECT_GT(monoPixels, 0);
    EXPECT_NE(monoPixels, stereoPixels);  // the new caption is on screen
    press(ps, t, 'S');
    EXPECT_EQ(t.ui.buttons[12].caption, "Stereo             ");
    EXPECT_EQ(t.count(left, top, right, bottom, 3), stereoPixels);

    // A sub-menu is open: its button 12 and the panel stay as they are.
    ps.mainMenuShown = false;
    defineButton(t.ui, 12, "Sub-menu button     ", 760, 300, 998, 330, 2, 0);
    const std::vector<uint8_t> before = t.ui.gfx.fb.pixels;
    press(ps, t, 'S');
    EXPECT_TRUE(ps.stereo);
    EXPECT_EQ(t.ui.buttons[12].caption, "Sub-menu button     ");
    EXPECT_EQ(t.ui.buttons[12].y1, 300);
    const int panel = worldToColumn(t.ui, 752);
    for (int y = 0; y < 480; ++y)
        for (int x = panel; x < 640; ++x)
            ASSERT_EQ(t.pixel(x, y), before[static_cast<size_t>(y) * 640 + x]) << x << "," << y;
}

TEST(ViewKeysNoStructure, NothingHappensAndTypedKeysStay) {
    TestUi t;
    ProgramState ps = drawnMolecule(t);
    ps.structureLoaded = false;
    clearStructureArea(t.ui);
    feedKey(*t.ui.dev, 'a');
    feedKey(*t.ui.dev, 'b');
    for (uint8_t key : {uint8_t('+'), uint8_t('8'), uint8_t('S'), kKeyUp}) press(ps, t, key);
    EXPECT_EQ(ps.scale, 28);
    EXPECT_EQ(ps.offsetY, 0);
    EXPECT_FALSE(ps.stereo);
    EXPECT_EQ(ps.viewMatrix, kIdentityMatrix);
    EXPECT_EQ(t.lit(0, 0, 639, 479), 0);
    EXPECT_EQ(t.ui.dev->keys.size(), 2u);

    // with a structure the typed-ahead keys are dropped
    ps.structureLoaded = true;
    press(ps, t, '+');
    EXPECT_EQ(ps.scale, 30);
    EXPECT_TRUE(t.ui.dev->keys.empty());
}

// ---------------------------------------------------------------------------------------------
// The pointer: wheel, middle-button drag, Shift-drag, drops

void drag(ProgramState& ps, TestUi& t, int dx, int dy, bool shift = false) {
    Device& dev = *t.ui.dev;
    feedShift(dev, shift);
    feedMiddleButton(dev, true);
    feedDrag(dev, dx, dy);
    feedMiddleButton(dev, false);
    feedShift(dev, false);
    press(ps, t, kKeyPointerView);
}

TEST(ViewPointer, WheelNotchesActAsPlusAndMinusWithTheirLimits) {
    struct Case {
        int start, notches, expected;
    };
    for (const Case& c :
         {Case{28, 1, 30}, {28, -1, 26}, {28, 3, 34}, {58, 5, 60}, {5, -4, 3}, {28, -20, 2}}) {
        TestUi t;
        ProgramState ps = drawnMolecule(t);
        ps.scale = static_cast<uint8_t>(c.start);
        clearStructureArea(t.ui);
        drawStructure(ps, t.ui, ps.drawColour);
        feedWheel(*t.ui.dev, c.notches);
        EXPECT_EQ(gestureKey(t.ui), kKeyPointerView);
        press(ps, t, kKeyPointerView);
        const std::string what = std::to_string(c.notches) + " from " + std::to_string(c.start);
        EXPECT_EQ(ps.scale, c.expected) << what;
        EXPECT_EQ(gestureKey(t.ui), 0) << what;  // taken
        expectFreshPicture(t, ps, what);
    }
}

TEST(ViewPointer, MiddleDragTurnsAsTheCursorKeysDo) {
    // 10 window pixels are 5 degrees, one key turn: right and down as Left and Up
    struct Case {
        std::vector<std::array<int, 2>> moves;  // each taken before the next
        std::vector<uint8_t> keys;
    };
    const Case cases[] = {
        {{{10, 0}}, {kKeyLeft}},
        {{{0, 10}}, {kKeyUp}},
        {{{-20, 0}, {0, -10}}, {kKeyRight, kKeyRight, kKeyDown}},
        {{{10, 10}}, {kKeyLeft, kKeyUp}},  // both at once: the horizontal turn first
    };
    for (const Case& c : cases) {
        TestUi t;
        ProgramState byDrag = drawnMolecule(t);
        for (const auto& m : c.moves) drag(byDrag, t, m[0], m[1]);
        ProgramState byKeys = drawnMolecule(t);
        for (uint8_t key : c.keys) press(byKeys, t, key);
        expectMatrixNear(byDrag.viewMatrix, byKeys.viewMatrix, "drag");
    }
    // one pixel at a time adds up to the same turns
    TestUi t;
    ProgramState byDrag = drawnMolecule(t);
    for (int i = 0; i < 30; ++i) drag(byDrag, t, 1, 0);
    for (int i = 0; i < 10; ++i) drag(byDrag, t, 0, -1);
    expectFreshPicture(t, byDrag, "after small drags");
    ProgramState byKeys = drawnMolecule(t);
    for (uint8_t key : {kKeyLeft, kKeyLeft, kKeyLeft, kKeyDown}) press(byKeys, t, key);
    expectMatrixNear(byDrag.viewMatrix, byKeys.viewMatrix, "pixel by pixel");
}

TEST(ViewPointer, ShiftDragMovesThePictureWithTheHand) {
    TestUi t;
    ProgramState ps = drawnMolecule(t);
    drag(ps, t, 37, -12, true);
    EXPECT_EQ(ps.offsetX, 37);
    EXPECT_EQ(ps.offsetY, -12);
    EXPECT_EQ(ps.viewMatrix, kIdentityMatrix);
    expectFreshPicture(t, ps, "moved");
    drag(ps, t, 5000, 5000, true);
    EXPECT_EQ(ps.offsetX, 800);
    EXPECT_EQ(ps.offsetY, 800);
    // a window at twice the scale: two window pixels per device pixel, fractions kept
    t.ui.dev->gestures.devicePerWindowX = t.ui.dev->gestures.devicePerWindowY = 0.5;
    ps.offsetX = ps.offsetY = 0;
    for (int i = 0; i < 5; ++i) drag(ps, t, 1, -1, true);
    EXPECT_EQ(ps.offsetX, 2);
    EXPECT_EQ(ps.offsetY, -2);
}

TEST(ViewPointer, DragWithoutTheMiddleButtonAndDropsOutsideTheMainMenu) {
    TestUi t;
    ProgramState ps = drawnMolecule(t);
    feedDrag(*t.ui.dev, 40, 40);  // no button held: a plain move
    EXPECT_EQ(gestureKey(t.ui), 0);
    feedDrop(*t.ui.dev, "/tmp/x.res");
    ASSERT_EQ(gestureKey(t.ui), kKeyDrop);
    t.tones();
    press(ps, t, kKeyDrop);
    EXPECT_EQ(t.tones().size(), 1u);
    EXPECT_EQ(gestureKey(t.ui), 0);
    EXPECT_EQ(ps.structureFileName, "");
}

// ---------------------------------------------------------------------------------------------
// F: fit to the view square

TEST(ViewFit, EveryShownAtomLandsInsideTheSquareWithItsMargin) {
    TestUi t;
    ProgramState ps;
    buildElementTable(ps.elements);
    setCell(ps, 0.71073, 90, 60, 45, 90, 100, 90);
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / static_cast<float>(1 << 24);
    };
    for (int i = 0; i < 20000; ++i) {
        Atom& atom = appendAtom(ps);
        atom.label = atom.labelAsRead = "C" + std::to_string(i + 1);
        atom.element = i % 7 == 0 ? "H " : "C ";
        atom.x = next();
        atom.y = next();
        atom.z = next();
    }
    centreStructure(ps);
    ps.structureLoaded = true;
    ps.offsetX = 300;
    press(ps, t, kKeyLeft, 3);
    press(ps, t, kKeyUp, 2);
    ASSERT_FALSE(shownAtomsInView(ps, ps));
    for (bool hydrogens : {true, false}) {
        ps.showH = hydrogens;
        press(ps, t, 'F');
        EXPECT_GE(ps.scale, 2);
        EXPECT_TRUE(shownAtomsInView(ps, ps));
        int lowX = 480, highX = -1, lowY = 480, highY = -1;
        size_t place = 0;
        for (const Atom& atom : ps.atoms) {
            const ProjectedAtom& a = ps.picture.atoms.at(place++);
            if (!hydrogens && atom.element == "H ") continue;
            lowX = std::min(lowX, a.viewX), highX = std::max(highX, a.viewX);
            lowY = std::min(lowY, a.viewY), highY = std::max(highY, a.viewY);
        }
        EXPECT_GE(std::min(lowX, lowY), 24) << hydrogens;
        EXPECT_LE(std::max(highX, highY), 456) << hydrogens;
        // as large as it may be: one step more would spill over the margin
        EXPECT_GE(std::max(highX - lowX, highY - lowY), 430 - 430 / ps.scale - 2) << hydrogens;
    }
}

TEST(ViewFit, StaysWithinTheScaleLimits) {
    TestUi t;
    ProgramState ps = drawnMolecule(t);
    press(ps, t, 'F');
    EXPECT_EQ(ps.scale, 60);  // a small molecule: the largest scale
    ProgramState lone;
    Atom& atom = appendAtom(lone);
    atom.element = "C ";
    lone.structureLoaded = true;
    const ViewFit fit = fitView(lone, lone);
    EXPECT_EQ(fit.scale, 60);
    EXPECT_EQ(fit.offsetX, 0);
    ProgramState huge = lone;
    Atom& far = appendAtom(huge);
    far.element = "C ";
    far.orthX = 5000;
    EXPECT_EQ(fitView(huge, huge).scale, 2);
}

}  // namespace
