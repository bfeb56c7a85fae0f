// The structure drawing on the framebuffer: markers, split bonds, highlight colours, the
// exclusive-or stereo pair, the cell, labels on top, and erasing by drawing again in colour 0.
#include "render/structure_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../model/atom_named.h"
#include "../ui/ui_test_support.h"
#include "placed_atom.h"
#include "base/parallel_parts.h"
#include "edit/program_state.h"
#include "model/connectivity.h"
#include "render/projection.h"
#include "render/view_fit.h"

namespace {

using Pixel = std::pair<int, int>;

constexpr double kEdge = 10.0;

// A loaded structure in a cubic cell; atoms are placed by Cartesian position around the cell
// centre and finished with centreStructure and rebuildConnectivity.
ProgramState loadedState(double edge = kEdge) {
    ProgramState ps;
    buildElementTable(ps.elements);
    setCell(ps, 0.71073, edge, edge, edge, 90, 90, 90);
    ps.structureLoaded = true;
    return ps;
}

void finish(ProgramState& ps) {
    centreStructure(ps);
    rebuildConnectivity(ps);
}

// Screen pixel of a view pixel: view pixels start at the structure viewport's corner.
Pixel screenOf(const Ui& ui, int vx, int vy) {
    return {worldToColumn(ui, 2) + vx, worldToRow(ui, 996) + vy};
}

// Where a centred text lands, as the library draws it into an empty structure viewport.
std::vector<Pixel> textPixels(const Ui& ui, int vx, int vy, std::string_view text) {
    GraphicsDevice g;
    gfxOpen(g, ui.gfx.fb.adapter);
    gfxSetViewport(g, worldToColumn(ui, 2), worldToRow(ui, 996), worldToColumn(ui, 748),
                   worldToRow(ui, 2), true);
    gfxSetTextJustify(g, HorizontalJustify::Centre, VerticalJustify::Centre);
    gfxSetColour(g, 15);
    gfxOutTextXY(g, vx, vy, text);
    std::vector<Pixel> lit;
    for (int y = 0; y < g.fb.height; ++y)
        for (int x = 0; x < g.fb.width; ++x)
            if (g.fb.pixels[static_cast<size_t>(y) * g.fb.width + x]) lit.push_back({x, y});
    return lit;
}

// Colours of the "+" glyph's pixels at an atom, leaving out the atom's own row, where a
// horizontal bond may run.
std::multiset<int> markerColours(const TestUi& t, const ProjectedAtom& atom) {
    std::multiset<int> colours;
    const int bondRow = screenOf(t.ui, atom.viewX, atom.viewY).second;
    for (const auto& [x, y] : textPixels(t.ui, atom.viewX, atom.viewY, "+"))
        if (y != bondRow) colours.insert(t.pixel(x, y));
    return colours;
}

bool markerIn(const TestUi& t, const ProjectedAtom& atom, int colour) {
    const std::multiset<int> colours = markerColours(t, atom);
    return !colours.empty() && colours.count(colour) == colours.size();
}
bool noMarker(const TestUi& t, const ProjectedAtom& atom) {
    const std::multiset<int> colours = markerColours(t, atom);
    return colours.count(0) == colours.size();
}

// Colours in a square of the given half-width around an atom.
std::multiset<int> coloursAround(const TestUi& t, int vx, int vy, int half) {
    std::multiset<int> colours;
    const auto [cx, cy] = screenOf(t.ui, vx, vy);
    for (int y = cy - half; y <= cy + half; ++y)
        for (int x = cx - half; x <= cx + half; ++x) colours.insert(t.pixel(x, y));
    return colours;
}

bool screenBlack(const TestUi& t) {
    for (uint8_t p : t.ui.gfx.fb.pixels)
        if (p) return false;
    return true;
}

// Benzene with its hydrogens, a peak bonded to C1, an isolated oxygen, two peaks bonded
// only to each other; C6 is marked for deletion after the bonds were found, so H6 is left
// with no bond of its own; H2 is a grown atom.
ProgramState benzeneScene() {
    ProgramState ps = loadedState();
    constexpr double kPi = 3.14159265358979323846;
    for (int k = 0; k < 6; ++k) {
        const double a = k * kPi / 3;
        place(ps, "C" + std::to_string(k + 1), "C ", 1.39 * std::cos(a), 1.39 * std::sin(a), 0);
    }
    for (int k = 0; k < 6; ++k) {
        const double a = k * kPi / 3;
        place(ps, "H" + std::to_string(k + 1), "H ", 2.47 * std::cos(a), 2.47 * std::sin(a), 0);
    }
    place(ps, "Q1", "Q ", 1.39, 0, 1.2);
    place(ps, "O1", "O ", -3.5, 3.0, 0);
    place(ps, "Q2", "Q ", 3.0, -3.0, 0);
    place(ps, "Q3", "Q ", 3.0, -2.0, 0);
    finish(ps);
    atomNamed(ps, "C6").deleteMark = 'D';
    atomNamed(ps, "H2").grownMark = 'S';
    return ps;
}

// ---------------------------------------------------------------------------------------------

TEST(StructureDrawingErase, DrawingInColourZeroLeavesTheScreenBlack) {
    struct Case {
        const char* name;
        bool stereo, labels, cell, labelEdit;
        int offsetX;
        int scale;
        Adapter adapter = Adapter::Vga;
    };
    const Case cases[] = {
        {"mono", false, false, false, false, 0, 28},
        {"mono labels cell", false, true, true, false, 0, 28},
        {"mono highlight", false, true, true, true, 0, 40},
        {"stereo", true, false, false, false, 0, 28},
        {"stereo labels cell", true, true, true, false, 0, 28},
        {"stereo highlight", true, true, true, true, 0, 40},
        {"clipped at the edge", false, true, true, false, 230, 60},
        {"stereo clipped", true, true, true, false, -230, 60},
        {"EGA", false, true, true, false, 0, 40, Adapter::Ega},
        {"two-colour stereo", true, true, true, false, 0, 40, Adapter::Mono},
    };
    for (const Case& c : cases) {
        TestUi t(c.adapter);
        ProgramState ps = benzeneScene();
        ps.stereo = c.stereo;
        ps.showLabels = c.labels;
        ps.showCell = c.cell;
        ps.labelEditHighlight = c.labelEdit;
        ps.hfixHighlight = c.labelEdit;
        ps.offsetX = c.offsetX;
        ps.scale = static_cast<uint8_t>(c.scale);
        // a turned view, so that depth shows in the stereo pair
        turnView(ps, 1, 30);
        drawStructure(ps, t.ui, c.stereo ? 3 : 7);
        const int w = t.ui.gfx.fb.width - 1, h = t.ui.gfx.fb.height - 1;
        EXPECT_GT(t.lit(0, 0, w, h), 250) << c.name;
        drawStructure(ps, t.ui, 0);
        EXPECT_TRUE(screenBlack(t)) << c.name << ": " << t.lit(0, 0, w, h) << " pixels left";
    }
}

TEST(StructureDrawingErase, NothingIsDrawnWithoutAStructure) {
    TestUi t;
    ProgramState ps = benzeneScene();
    ps.structureLoaded = false;
    ps.showCell = true;
    ps.showLabels = true;
    const Matrix3 before = ps.viewMatrix;
    drawStructure(ps, t.ui, 7);
    ps.stereo = true;
    drawStructure(ps, t.ui, 3);
    EXPECT_TRUE(screenBlack(t));
    EXPECT_TRUE(ps.picture.atoms.empty());  // not even projected
    EXPECT_EQ(ps.viewMatrix, before);
}

TEST(StructureDrawingErase, ClearStructureAreaClearsOnlyTheStructureViewport) {
    TestUi t;
    ProgramState ps = benzeneScene();
    ps.showCell = true;
    drawStructure(ps, t.ui, 7);
    setPenColour(t.ui, 4);
    drawLine(t.ui, 0, 500, 1000, 500);  // across the structure area and the menu panel
    clearStructureArea(t.ui);
    const int left = worldToColumn(t.ui, 2), top = worldToRow(t.ui, 996);
    const int right = worldToColumn(t.ui, 748), bottom = worldToRow(t.ui, 2);
    EXPECT_EQ(t.lit(left, top, right, bottom), 0);
    const int row = worldToRow(t.ui, 500);
    EXPECT_EQ(t.pixel(left - 1, row), 4);
    EXPECT_EQ(t.pixel(right + 1, row), 4);
    EXPECT_EQ(t.ui.gfx.viewport.left, 0);
    EXPECT_EQ(t.ui.gfx.viewport.right, 639);
}

// ---------------------------------------------------------------------------------------------

// A carbon and an oxygen 1.4 Å apart along x, drawn at scale 60.
struct CoBond {
    ProgramState ps = loadedState();
    explicit CoBond(bool oxygenFirst) {
        if (oxygenFirst) place(ps, "O1", "O ", 0.7, 0, 0);
        place(ps, "C1", "C ", -0.7, 0, 0);
        if (!oxygenFirst) place(ps, "O1", "O ", 0.7, 0, 0);
        finish(ps);
        ps.scale = 60;
    }
};

TEST(StructureDrawingMono, BondIsSplitInProportionToTheCovalentRadii) {
    for (bool oxygenFirst : {false, true}) {
        TestUi t;
        CoBond s(oxygenFirst);
        drawStructure(s.ps, t.ui, 7);
        const Atom& c = atomNamed(s.ps, "C1");
        const Atom& o = atomNamed(s.ps, "O1");
        ASSERT_EQ(projectedOf(s.ps, c).viewY, projectedOf(s.ps, o).viewY);
        ASSERT_EQ(projectedOf(s.ps, o).viewX - projectedOf(s.ps, c).viewX, 84);
        // 0.77 / 1.43 of 84 pixels is 45.2: the split pixel is 45 past the carbon and takes
        // the colour of the half drawn second, the one towards the later atom.
        const auto [cx, row] =
            screenOf(t.ui, projectedOf(s.ps, c).viewX, projectedOf(s.ps, c).viewY);
        for (int i = 0; i <= 84; ++i) {
            const int expected = i < 45 ? 2 : i > 45 ? 4 : oxygenFirst ? 2 : 4;
            EXPECT_EQ(t.pixel(cx + i, row), expected)
                << "pixel " << i << " from the carbon, oxygen first " << oxygenFirst;
        }
        EXPECT_EQ(t.pixel(cx - 1, row), 0);
        EXPECT_EQ(t.pixel(cx + 85, row), 0);
        // both ends are bonded to a non-peak: no markers
        EXPECT_TRUE(noMarker(t, projectedOf(s.ps, c)));
        EXPECT_TRUE(noMarker(t, projectedOf(s.ps, o)));
    }
}

TEST(StructureDrawingMono, BondHalvesFollowTheHighlightOfTheirAtom) {
    TestUi t;
    CoBond s(false);
    s.ps.hfixHighlight = true;
    atomNamed(s.ps, "C1").hfixCode = 43;
    drawStructure(s.ps, t.ui, 7);
    const Atom& c = atomNamed(s.ps, "C1");
    const auto [cx, row] = screenOf(t.ui, projectedOf(s.ps, c).viewX, projectedOf(s.ps, c).viewY);
    EXPECT_EQ(t.pixel(cx + 10, row), 10);
    EXPECT_EQ(t.pixel(cx + 70, row), 4);
}

TEST(StructureDrawingMono, PlusMarkerRules) {
    // Pairs 1.2 Å apart along x, each pair far from the others.
    TestUi t;
    ProgramState ps = loadedState(20.0);
    place(ps, "C1", "C ", -5, 5, 0);   // alone
    place(ps, "N1", "N ", -5, -5, 0);  // bonded only to a peak
    place(ps, "Q1", "Q ", -3.8, -5, 0);
    place(ps, "Q2", "Q ", 5, -5, 0);  // peaks bonded only to each other
    place(ps, "Q3", "Q ", 6.2, -5, 0);
    place(ps, "H1", "H ", 5, 5, 0);  // hydrogen bonded only to a peak
    place(ps, "Q4", "Q ", 6.1, 5, 0);
    place(ps, "Q5", "Q ", 0, 0, 0);  // a lone peak
    finish(ps);
    ps.scale = 20;
    drawStructure(ps, t.ui, 7);
    EXPECT_TRUE(markerIn(t, projectedOf(ps, atomNamed(ps, "C1")), 2));
    EXPECT_TRUE(markerIn(t, projectedOf(ps, atomNamed(ps, "N1")), 1));
    EXPECT_TRUE(noMarker(t, projectedOf(ps, atomNamed(ps, "Q1"))));
    EXPECT_TRUE(noMarker(t, projectedOf(ps, atomNamed(ps, "Q2"))));
    EXPECT_TRUE(noMarker(t, projectedOf(ps, atomNamed(ps, "Q3"))));
    EXPECT_TRUE(noMarker(t, projectedOf(ps, atomNamed(ps, "H1"))));
    EXPECT_TRUE(markerIn(t, projectedOf(ps, atomNamed(ps, "Q5")), 7));

    // With the peaks hidden their bonds go; N1 keeps its marker, H1 is left with none.
    clearStructureArea(t.ui);
    ps.showQ = false;
    drawStructure(ps, t.ui, 7);
    EXPECT_TRUE(markerIn(t, projectedOf(ps, atomNamed(ps, "N1")), 1));
    EXPECT_TRUE(noMarker(t, projectedOf(ps, atomNamed(ps, "H1"))));
    EXPECT_TRUE(noMarker(t, projectedOf(ps, atomNamed(ps, "Q5"))));
    const Atom& n1 = atomNamed(ps, "N1");
    const auto [nx, row] = screenOf(t.ui, projectedOf(ps, n1).viewX, projectedOf(ps, n1).viewY);
    EXPECT_EQ(t.lit(nx + 6, row, nx + 30, row), 0);  // the N1-Q1 bond is gone

    // Hydrogens hidden: H1 and its bond are not drawn.
    clearStructureArea(t.ui);
    ps.showQ = true;
    ps.showH = false;
    drawStructure(ps, t.ui, 7);
    const Atom& h1 = atomNamed(ps, "H1");
    EXPECT_EQ(
        coloursAround(t, projectedOf(ps, h1).viewX + 4, projectedOf(ps, h1).viewY, 4).count(0),
        81u);
}

TEST(StructureDrawingMono, AtomColourRulesLastOneWins) {
    struct Case {
        const char* name;
        const char* element;
        bool labelEdit, hfix, aniso, centroidMode;
        char grown, centroid;
        bool renamed;
        int16_t hfixCode;
        uint8_t targetKind;
        int colour;  // element colour to force, -1 for the table's
        int expected;
    };
    const Case cases[] = {
        {"plain carbon", "C ", false, false, false, false, ' ', ' ', false, 0, 1, -1, 2},
        {"grown, label edit", "C ", true, false, false, false, 'S', ' ', false, 0, 1, -1, 8},
        {"grown, hfix", "C ", false, true, false, false, 'S', ' ', false, 0, 1, -1, 8},
        {"grown, aniso", "C ", false, false, true, false, 'S', ' ', false, 0, 1, -1, 8},
        {"grown, no edit mode", "C ", false, false, false, false, 'S', ' ', false, 0, 1, -1, 2},
        {"peak, label edit", "Q ", true, false, false, false, ' ', ' ', false, 0, 1, -1, 15},
        {"renamed peak", "Q ", true, false, false, false, ' ', ' ', true, 0, 1, -1, 7},
        {"grown peak", "Q ", true, false, false, false, 'S', ' ', false, 0, 1, -1, 8},
        {"carbon, label edit", "C ", true, false, false, false, ' ', ' ', false, 0, 1, -1, 2},
        {"centroid member", "C ", false, false, false, true, ' ', 'C', false, 0, 1, -1, 10},
        {"member, mode off", "C ", false, false, false, false, ' ', 'C', false, 0, 1, -1, 2},
        {"grown member wins", "C ", true, false, false, true, 'S', 'C', false, 0, 1, -1, 10},
        {"hfix request", "C ", false, true, false, false, ' ', ' ', false, 43, 1, -1, 10},
        {"hfix on a peak", "Q ", false, true, false, false, ' ', ' ', false, 43, 1, -1, 7},
        {"grown hfix", "C ", false, true, false, false, 'S', ' ', false, 43, 1, -1, 8},
        {"anisotropic", "C ", false, false, true, false, ' ', ' ', false, 0, 2, -1, 10},
        {"aniso peak", "Q ", false, false, true, false, ' ', ' ', false, 0, 2, -1, 7},
        {"isotropic", "C ", false, false, true, false, ' ', ' ', false, 0, 1, -1, 2},
        {"bright of 12", "C ", false, false, false, true, ' ', 'C', false, 0, 1, 12, 4},
    };
    for (const Case& c : cases) {
        TestUi t;
        ProgramState ps = loadedState();
        place(ps, "A1", c.element, 0, 0, 0);
        finish(ps);
        Atom& a = ps.atoms.front();
        if (c.colour >= 0)
            ps.elements[findElement(ps.elements, c.element)].colour =
                static_cast<uint8_t>(c.colour);
        a.grownMark = c.grown;
        a.centroidMark = c.centroid;
        if (c.renamed) a.label = "X1";
        a.hfixCode = c.hfixCode;
        a.targetKind = c.targetKind;
        ps.labelEditHighlight = c.labelEdit;
        ps.hfixHighlight = c.hfix;
        ps.anisoHighlight = c.aniso;
        ps.centroidSelectMode = c.centroidMode;
        drawStructure(ps, t.ui, 7);
        EXPECT_TRUE(markerIn(t, projectedOf(ps, a), c.expected)) << c.name;
    }
}

TEST(StructureDrawingMono, DeletedAtomShowsRingAndNoBonds) {
    TestUi t;
    CoBond s(false);
    Atom& c = atomNamed(s.ps, "C1");
    Atom& o = atomNamed(s.ps, "O1");
    c.deleteMark = 'D';  // marked, connectivity not rebuilt yet
    o.targetKind = 2;
    s.ps.anisoHighlight = true;  // the oxygen's "+" ignores the highlight rules
    for (bool labels : {false, true}) {
        clearStructureArea(t.ui);
        s.ps.showLabels = labels;
        drawStructure(s.ps, t.ui, 7);
        const auto [cx, row] =
            screenOf(t.ui, projectedOf(s.ps, c).viewX, projectedOf(s.ps, c).viewY);
        EXPECT_EQ(t.lit(cx + 12, row, cx + 72, row), 0) << "labels " << labels;
        // the ring in the carbon's colour, and the oxygen, left without a bond of its own,
        // shows "+" in its plain colour even with labels on
        EXPECT_GT(
            coloursAround(t, projectedOf(s.ps, c).viewX, projectedOf(s.ps, c).viewY, 4).count(2),
            labels ? 0u : 11u)
            << "labels " << labels;
        if (!labels) {
            EXPECT_TRUE(markerIn(t, projectedOf(s.ps, o), 4));
        } else {
            EXPECT_GT(coloursAround(t, projectedOf(s.ps, o).viewX, projectedOf(s.ps, o).viewY, 6)
                          .count(4),
                      0u);
            EXPECT_GT(coloursAround(t, projectedOf(s.ps, c).viewX, projectedOf(s.ps, c).viewY, 8)
                          .count(10),
                      0u);  // C1's label
        }
    }
}

TEST(StructureDrawingMono, LabelsReplaceMarkersAndAreBright) {
    TestUi t;
    ProgramState ps = loadedState();
    place(ps, "C1", "C ", 0, 0, 0);
    place(ps, "O9", "O ", 4, 0, 0);
    place(ps, "Q1", "Q ", -4, 0, 0);
    place(ps, "H1", "H ", 0, 3, 0);
    finish(ps);
    ps.showLabels = true;
    ps.showQ = false;
    ps.showH = false;
    drawStructure(ps, t.ui, 7);
    // hidden atoms get no label either
    for (const char* hidden : {"Q1", "H1"}) {
        const Atom& a = atomNamed(ps, hidden);
        EXPECT_EQ(coloursAround(t, projectedOf(ps, a).viewX, projectedOf(ps, a).viewY, 12).count(0),
                  25u * 25u)
            << hidden;
    }
    for (const auto& [label, plain, bright] : {std::tuple{"C1", 2, 10}, {"O9", 4, 12}}) {
        const Atom& a = atomNamed(ps, label);
        const std::multiset<int> colours =
            coloursAround(t, projectedOf(ps, a).viewX, projectedOf(ps, a).viewY, 12);
        EXPECT_EQ(colours.count(plain), 0u) << label;
        EXPECT_GT(colours.count(bright), 5u) << label;
        EXPECT_EQ(colours.count(0) + colours.count(bright), colours.size()) << label;
    }
    // the font is back to the default one, the layout stays centred
    EXPECT_EQ(t.ui.currentFont, t.ui.defaultFont);
    EXPECT_EQ(t.ui.gfx.text.font, kBitmapFont);
    EXPECT_EQ(t.ui.gfx.text.horizontal, HorizontalJustify::Centre);
    EXPECT_EQ(t.ui.gfx.text.vertical, VerticalJustify::Centre);
}

TEST(StructureDrawingMono, LabelsLieOnTopOfBondsAndGrownOnesAreDimmed) {
    TestUi t;
    CoBond s(false);
    s.ps.showLabels = true;
    drawStructure(s.ps, t.ui, 7);
    const Atom& c = atomNamed(s.ps, "C1");
    EXPECT_GT(coloursAround(t, projectedOf(s.ps, c).viewX, projectedOf(s.ps, c).viewY, 6).count(10),
              5u);
    // no label pixel was drawn over by the bond: the label of a fresh screen is all there
    TestUi alone;
    ProgramState labelOnly = loadedState();
    place(labelOnly, "C1", "C ", 0, 0, 0);
    finish(labelOnly);
    labelOnly.showLabels = true;
    labelOnly.scale = 60;
    labelOnly.offsetX = projectedOf(s.ps, c).viewX - 240;
    drawStructure(labelOnly, alone.ui, 7);
    const std::multiset<int> own =
        coloursAround(alone, projectedOf(s.ps, c).viewX, projectedOf(s.ps, c).viewY, 6);
    EXPECT_EQ(coloursAround(t, projectedOf(s.ps, c).viewX, projectedOf(s.ps, c).viewY, 6).count(10),
              own.count(10));

    clearStructureArea(t.ui);
    atomNamed(s.ps, "C1").grownMark = 'S';
    s.ps.labelEditHighlight = true;
    drawStructure(s.ps, t.ui, 7);
    const std::multiset<int> colours =
        coloursAround(t, projectedOf(s.ps, c).viewX, projectedOf(s.ps, c).viewY, 6);
    EXPECT_EQ(colours.count(10), 0u);
    EXPECT_GT(colours.count(8), 5u);
}

TEST(StructureDrawingMono, ClippedAtTheStructureViewport) {
    TestUi t;
    CoBond s(false);
    s.ps.offsetX = 230;  // the oxygen lies beyond the right edge
    s.ps.showLabels = true;
    drawStructure(s.ps, t.ui, 7);
    const int right = worldToColumn(t.ui, 748);
    EXPECT_EQ(t.lit(right + 1, 0, 639, 479), 0);
    // the oxygen's half runs up to the edge
    const int row = screenOf(t.ui, 0, projectedOf(s.ps, atomNamed(s.ps, "C1")).viewY).second;
    EXPECT_EQ(t.pixel(right, row), 4);
}

// ---------------------------------------------------------------------------------------------

TEST(StructureDrawingStereo, CyanAndRedCrossToLightGrey) {
    // A C-C bond from front-bottom to back-top: the left image is vertical, the right one
    // leans across it.
    TestUi t;
    ProgramState ps = loadedState();
    place(ps, "C1", "C ", 0, -0.5, 0.5);
    place(ps, "C2", "C ", 0, 0.5, -0.5);
    finish(ps);
    ps.scale = 60;
    ps.stereo = true;
    const uint8_t layerMode = t.ui.currentWriteMode;
    drawStructure(ps, t.ui, 3);
    const Atom& a = atomNamed(ps, "C1");
    const Atom& b = atomNamed(ps, "C2");
    ASSERT_EQ(projectedOf(ps, a).viewX, projectedOf(ps, b).viewX);
    ASSERT_EQ(projectedOf(ps, a).stereoX, 237);
    ASSERT_EQ(projectedOf(ps, b).stereoX, 243);
    // Light grey only where the leaning red line runs down the cyan column, around the
    // middle of the bond; cyan above and below, red where the red line is on its own.
    const auto [x, top] = screenOf(t.ui, projectedOf(ps, a).viewX, projectedOf(ps, b).viewY);
    int grey = 0;
    for (int py = 0; py < 480; ++py)
        for (int px = 0; px < 640; ++px) {
            const int p = t.pixel(px, py);
            EXPECT_TRUE(p == 0 || p == 3 || p == 4 || p == 7) << px << "," << py;
            if (p == 7) {
                ++grey;
                EXPECT_EQ(px, x);
            }
        }
    EXPECT_GE(grey, 5);
    EXPECT_EQ(t.pixel(x, top + 30), 7);  // the middle of the bond
    EXPECT_EQ(t.pixel(x, top + 2), 3);
    EXPECT_EQ(t.pixel(x, top + 58), 3);
    EXPECT_EQ(t.pixel(x + 3, top), 4);  // the right image's top end
    EXPECT_EQ(t.pixel(x - 3, top + 60), 4);
    // exclusive-or set on the device only; the layer's remembered mode is untouched, and
    // the device is back to copy
    EXPECT_EQ(t.ui.currentWriteMode, layerMode);
    EXPECT_EQ(t.ui.gfx.writeMode, WriteMode::Copy);
}

TEST(StructureDrawingStereo, MarkersAndLabelsInBothImages) {
    TestUi t;
    ProgramState ps = loadedState();
    place(ps, "C1", "C ", -3, 0, 4);  // in front: its right image lies farther left
    place(ps, "O1", "O ", 3, 0, -4);
    finish(ps);
    ps.scale = 60;
    ps.stereo = true;
    drawStructure(ps, t.ui, 3);
    Atom& a = atomNamed(ps, "C1");
    ASSERT_LT(projectedOf(ps, a).stereoX, projectedOf(ps, a).viewX - 20);
    EXPECT_TRUE(markerIn(t, projectedOf(ps, a), 3));
    ProjectedAtom right = projectedOf(ps, a);
    right.viewX = right.stereoX;
    EXPECT_TRUE(markerIn(t, right, 4));

    clearStructureArea(t.ui);
    ps.showLabels = true;
    drawStructure(ps, t.ui, 3);
    const std::multiset<int> left =
        coloursAround(t, projectedOf(ps, a).viewX, projectedOf(ps, a).viewY, 8);
    const std::multiset<int> rightSide =
        coloursAround(t, projectedOf(ps, a).stereoX, projectedOf(ps, a).viewY, 8);
    EXPECT_GT(left.count(3), 5u);
    EXPECT_GT(rightSide.count(4), 5u);
    EXPECT_EQ(left.count(0) + left.count(3) + left.count(4), left.size());
    EXPECT_EQ(rightSide.count(0) + rightSide.count(3) + rightSide.count(4), rightSide.size());
}

TEST(StructureDrawingStereo, GrownAtomsDimmedWhileNamesAreEdited) {
    TestUi t;
    ProgramState ps = loadedState();
    place(ps, "C1", "C ", 0, 0, 0);
    place(ps, "C2", "C ", 1.4, 0, 0);
    finish(ps);
    ps.scale = 60;
    ps.stereo = true;
    ps.labelEditHighlight = true;
    atomNamed(ps, "C2").grownMark = 'S';
    drawStructure(ps, t.ui, 3);
    // both images on the same row at zero depth: cyan and red coincide, except that the
    // bond to the grown atom is dark grey in both, which cancels in exclusive-or
    const Atom& c1 = atomNamed(ps, "C1");
    const auto [x, row] = screenOf(t.ui, projectedOf(ps, c1).viewX, projectedOf(ps, c1).viewY);
    ASSERT_EQ(projectedOf(ps, c1).viewX, projectedOf(ps, c1).stereoX);
    EXPECT_EQ(t.lit(x, row, x + 84, row), 0);
    ps.labelEditHighlight = false;
    clearStructureArea(t.ui);
    drawStructure(ps, t.ui, 3);
    EXPECT_EQ(t.count(x, row, x + 84, row, 7), 85);  // cyan over red
}

TEST(StructureDrawingCell, EdgesAndCornerLabels) {
    TestUi t;
    ProgramState ps = loadedState(5.0);
    place(ps, "C1", "C ", 0, 0, 0);
    finish(ps);
    ps.showCell = true;
    // a general view, so that no two corners or edges fall together
    const double c = std::cos(0.5), s = std::sin(0.5), c2 = std::cos(0.35), s2 = std::sin(0.35);
    ps.viewMatrix = {{{c, s * s2, s * c2}, {0, c2, -s2}, {-s, c * s2, c * c2}}};
    drawStructure(ps, t.ui, 7);
    const auto& k = ps.picture.corners;
    // corner 3 carries no label: its pixel is the end of three light grey edges
    const Pixel corner3 = screenOf(t.ui, k[2].viewX, k[2].viewY);
    EXPECT_EQ(t.pixel(corner3.first, corner3.second), 7);
    EXPECT_GT(t.count(0, 0, 639, 479, 7), 400);
    for (int corner : {0, 1, 3, 4})
        EXPECT_GT(coloursAround(t, k[corner].viewX, k[corner].viewY, 4).count(15), 3u)
            << "corner " << corner + 1;
    for (int corner : {2, 5, 6, 7})
        EXPECT_EQ(coloursAround(t, k[corner].viewX, k[corner].viewY, 4).count(15), 0u)
            << "corner " << corner + 1;
    // the glyphs exactly: "0" on corner 1, "c" on corner 5
    for (const auto& [x, y] : textPixels(t.ui, k[0].viewX, k[0].viewY, "0"))
        EXPECT_EQ(t.pixel(x, y), 15);
    for (const auto& [x, y] : textPixels(t.ui, k[4].viewX, k[4].viewY, "c"))
        EXPECT_EQ(t.pixel(x, y), 15);

    // stereo: edges and labels in each image's colour, nothing white
    clearStructureArea(t.ui);
    ps.stereo = true;
    drawStructure(ps, t.ui, 3);
    EXPECT_EQ(t.count(0, 0, 639, 479, 15), 0);
    const std::multiset<int> left = coloursAround(t, k[1].viewX, k[1].viewY, 4);
    const std::multiset<int> right = coloursAround(t, k[1].stereoX, k[1].viewY, 4);
    EXPECT_GT(left.count(3) + left.count(7), 3u);
    EXPECT_GT(right.count(4) + right.count(7), 3u);
}

// ---------------------------------------------------------------------------------------------
// A large structure is drawn on several threads: the picture must be the one a single thread
// draws, for every kind of atom and every way of showing it.

// Rings of six carbons with hydrogens on a lattice, every seventh hydrogen a peak, some atoms
// marked for deletion or grown, a few isolated oxygens; labels repeat as in a real file.
ProgramState manyRings(int rings) {
    ProgramState ps = loadedState(200.0);
    constexpr double kPi = 3.14159265358979323846;
    const int side = static_cast<int>(std::ceil(std::cbrt(rings)));
    int n = 0;
    for (int r = 0; r < rings; ++r) {
        const double cx = (r % side - side / 2.0) * 6.0, cy = (r / side % side - side / 2.0) * 6.0;
        const double cz = (r / (side * side) - side / 2.0) * 6.0, tilt = 0.3 * (r % 5);
        for (int k = 0; k < 6; ++k, ++n) {
            const double a = k * kPi / 3;
            place(ps, "C" + std::to_string(n % 999), "C ", cx + 1.39 * std::cos(a),
                  cy + 1.39 * std::sin(a) * std::cos(tilt),
                  cz + 1.39 * std::sin(a) * std::sin(tilt));
            const bool peak = n % 7 == 0;
            place(ps, (peak ? "Q" : "H") + std::to_string(n % 99), peak ? "Q " : "H ",
                  cx + 2.47 * std::cos(a), cy + 2.47 * std::sin(a) * std::cos(tilt),
                  cz + 2.47 * std::sin(a) * std::sin(tilt));
        }
        if (r % 50 == 0) place(ps, "O" + std::to_string(r % 9), "O ", cx + 3.0, cy + 3.0, cz);
    }
    finish(ps);
    int k = 0;
    for (Atom& atom : ps.atoms) {
        if (++k % 997 == 0) atom.deleteMark = 'D';
        if (k % 13 == 0) atom.grownMark = 'S';
    }
    return ps;
}

TEST(StructureDrawingThreads, LargeStructureDrawnAsOneThreadDrawsIt) {
    ProgramState ps = manyRings(2000);  // 24 000 atoms and more
    ASSERT_GT(ps.atoms.size(), 24000u);
    struct Case {
        const char* name;
        bool stereo, labels, whole, editingNames, showQ;
    };
    const Case cases[] = {
        {"mono", false, false, false, false, true},
        {"mono, labels, whole structure", false, true, true, false, true},
        {"stereo", true, false, true, false, true},
        {"stereo, labels", true, true, false, false, true},
        {"names edited, no peaks", false, true, true, true, false},
        {"stereo, names edited", true, true, true, true, true},
    };
    TestUi t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ps.stereo = c.stereo;
        ps.showLabels = c.labels;
        ps.labelEditHighlight = c.editingNames;
        ps.showQ = c.showQ;
        ps.scale = 28;
        ps.offsetX = ps.offsetY = 0;
        if (c.whole) fitViewToAtoms(ps, ps);
        turnView(ps, 1, 7);  // the turn is the view's, the same for every picture
        clearStructureArea(t.ui);
        drawStructure(ps, t.ui, ps.drawColour);
        const std::vector<uint8_t> threaded = t.ui.gfx.fb.pixels;
        drawStructure(ps, t.ui, 0);
        EXPECT_TRUE(screenBlack(t));

        partLimit() = 1;
        clearStructureArea(t.ui);
        drawStructure(ps, t.ui, ps.drawColour);
        partLimit() = UINT32_MAX;
        EXPECT_EQ(threaded, t.ui.gfx.fb.pixels);
        size_t lit = 0;
        for (uint8_t p : threaded) lit += p != 0;
        EXPECT_GT(lit, 5000u);
    }
}

}  // namespace
