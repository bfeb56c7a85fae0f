// The structure drawn from its kept copy (structure_drawing_list.h) against the same pictures
// drawn from the atom list itself: every pixel, the colour left and the picture's entries,
// mono (copy mode) and stereo (exclusive-or), labels on and off, the erases, the view keys'
// redraw, and after each kind of change to the structure between two drawings.
#include "render/structure_drawing_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../ui/ui_test_support.h"
#include "placed_atom.h"
#include "base/parallel_parts.h"
#include "edit/program_state.h"
#include "model/connectivity.h"
#include "render/structure_drawing.h"
#include "render/view_fit.h"
#include "render/view_keys.h"
#include "ui/input.h"

namespace {

// Rings with hydrogens on a lattice; among them peaks (bonded to atoms and to each other),
// chlorines, lone oxygens, centroids, disorder parts, atoms marked for deletion (so partners
// are orphaned), grown, renamed, chosen for HFIX or anisotropy or a centroid, a few labels
// too long to be kept in a call, and a lone atom far off.
ProgramState mixedRings(int rings) {
    ProgramState ps;
    buildElementTable(ps.elements);
    setCell(ps, 0.71073, 200, 200, 200, 90, 90, 90);
    ps.structureLoaded = true;
    constexpr double kPi = 3.14159265358979323846;
    const int side = static_cast<int>(std::ceil(std::cbrt(rings)));
    int n = 0;
    for (int r = 0; r < rings; ++r) {
        const double cx = (r % side - side / 2.0) * 6.0, cy = (r / side % side - side / 2.0) * 6.0;
        const double cz = (r / (side * side) - side / 2.0) * 6.0, tilt = 0.3 * (r % 5);
        for (int k = 0; k < 6; ++k, ++n) {
            const double a = k * kPi / 3, c = std::cos(a), s = std::sin(a);
            place(ps, "C" + std::to_string(n % 999), r % 11 == 3 ? "N " : "C ", cx + 1.39 * c,
                  cy + 1.39 * s * std::cos(tilt), cz + 1.39 * s * std::sin(tilt));
            const char* element = n % 7 == 0 ? "Q " : n % 23 == 0 ? "CL" : "H ";
            Atom& outer = place(ps, (element[0] == 'Q' ? "Q" : "H") + std::to_string(n % 99),
                                element, cx + 2.47 * c, cy + 2.47 * s * std::cos(tilt),
                                cz + 2.47 * s * std::sin(tilt));
            if (n % 31 == 0) outer.label = "LONGLABEL" + std::to_string(n % 10);
        }
        if (r % 40 == 0) place(ps, "O" + std::to_string(r % 9), "O ", cx + 3.0, cy + 3.0, cz);
        if (r % 90 == 0) place(ps, "Q9", "Q ", cx - 3.0, cy + 2.9, cz);
        if (r % 90 == 0) place(ps, "Q8", "Q ", cx - 3.0, cy + 3.9, cz);
        if (r % 120 == 0) place(ps, "X" + std::to_string(r % 7), "CC", cx, cy, cz);
    }
    // last in the list, far out of the opened view: the pen a run leaves is a culled atom's
    place(ps, "O98", "O ", 80, 80, 80);
    centreStructure(ps);
    rebuildConnectivity(ps);
    int k = 0;
    for (Atom& atom : ps.atoms) {
        ++k;
        if (k % 997 == 0) atom.deleteMark = 'D';
        if (k % 13 == 0) atom.grownMark = 'S';
        if (k % 17 == 0) atom.part = static_cast<int16_t>(1 + k % 2);
        if (k % 19 == 0) atom.centroidMark = 'C';
        if (k % 29 == 0) atom.hfixCode = 43;
        if (k % 37 == 0) atom.targetKind = 2;
        if (k % 41 == 0) atom.label = "R" + std::to_string(k % 100);
    }
    return ps;
}

struct Outcome {
    std::vector<uint8_t> pixels;
    std::vector<std::array<int32_t, 5>> picture;  // each atom's entry
    int colour = 0;
};

Outcome outcomeOf(const TestUi& t, const ProgramState& ps) {
    Outcome o{t.ui.gfx.fb.pixels, {}, t.ui.gfx.colour};
    for (const ProjectedAtom& p : ps.picture.atoms)
        o.picture.push_back({p.viewX, p.viewY, p.stereoX, p.stereoY, p.colour});
    return o;
}

// A screen with something on it already, so that what the erases and exclusive-or leave shows.
void paintStart(TestUi& t) {
    std::vector<uint8_t>& pixels = t.ui.gfx.fb.pixels;
    for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint8_t>(k * 7 / 640 % 16);
}

// What steps() leaves, from the kept copy and from the list itself, from the same start.
void expectSame(TestUi& t, ProgramState& ps, const std::function<void()>& steps) {
    const ViewState view = ps;
    paintStart(t);
    drawStructureOneByOne() = false;
    steps();
    const Outcome kept = outcomeOf(t, ps);
    static_cast<ViewState&>(ps) = view;
    paintStart(t);
    drawStructureOneByOne() = true;
    steps();
    drawStructureOneByOne() = false;
    const Outcome plain = outcomeOf(t, ps);
    static_cast<ViewState&>(ps) = view;
    EXPECT_EQ(kept.pixels, plain.pixels);
    EXPECT_EQ(kept.picture, plain.picture);
    EXPECT_EQ(kept.colour, plain.colour);
    size_t differ = 0;
    for (size_t k = 0; k < kept.pixels.size(); ++k)
        differ += kept.pixels[k] != static_cast<uint8_t>(k * 7 / 640 % 16);
    EXPECT_GT(differ, 500u);  // the steps drew something
}

TEST(StructureDrawingKept, TheKeptCopyDrawsThePixelsOfTheList) {
    ProgramState ps = mixedRings(1700);  // more than 20 000 atoms: several runs
    ASSERT_GT(ps.atoms.size(), 20000u);
    struct Case {
        const char* name;
        bool stereo, labels, whole;
        bool showQ = true, showH = true;
        int16_t part = kEveryPart;
        bool editingNames = false, hfix = false, aniso = false, centroids = false;
    };
    const Case cases[] = {
        {"mono", false, false, false},
        {"mono, whole structure", false, false, true},
        {"mono, labels", false, true, false},
        {"stereo", true, false, true},
        {"stereo, labels", true, true, false},
        {"no peaks, no hydrogens", false, false, true, false, false},
        {"stereo, part 2 alone", true, false, true, true, true, 2},
        {"names edited, labels", false, true, true, true, true, kEveryPart, true},
        {"stereo, names edited", true, true, true, true, true, kEveryPart, true},
        {"HFIX highlight, part 1", false, false, true, true, true, 1, false, true},
        {"anisotropy and centroid highlights", false, false, true, true, false, kEveryPart,
         false, false, true, true},
    };
    TestUi t;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ps.stereo = c.stereo;
        ps.showLabels = c.labels;
        ps.showQ = c.showQ;
        ps.showH = c.showH;
        ps.shownPart = c.part;
        ps.labelEditHighlight = c.editingNames;
        ps.hfixHighlight = c.hfix;
        ps.anisoHighlight = c.aniso;
        ps.centroidSelectMode = c.centroids;
        ps.scale = 28;
        ps.offsetX = ps.offsetY = 0;
        if (c.whole) fitViewToAtoms(ps, ps);
        turnView(ps, 1, 7);
        // a picture and its erase
        expectSame(t, ps, [&] {
            drawStructure(ps, t.ui, ps.drawColour);
            drawStructure(ps, t.ui, 0);
            drawStructure(ps, t.ui, ps.drawColour);
        });
        // the view keys: erase, change, redraw from what the erase copied
        expectSame(t, ps, [&] {
            drawStructure(ps, t.ui, ps.drawColour);
            for (uint8_t key : {kKeyUp, kKeyRight, uint8_t{'+'}, uint8_t{'6'}, uint8_t{'C'},
                                uint8_t{'H'}, uint8_t{'Q'}, uint8_t{'L'}, kKeyPageDown})
                handleViewKey(shownStructure(ps), t.ui, key);
        });
        // one thread
        partLimit() = 1;
        expectSame(t, ps, [&] { drawStructure(ps, t.ui, ps.drawColour); });
        partLimit() = UINT32_MAX;
    }
}

// Between two drawings the structure changes; the second drawing must see the change.
TEST(StructureDrawingKept, AChangedStructureIsCopiedAgain) {
    ProgramState ps = mixedRings(1200);
    ps.stereo = false;
    fitViewToAtoms(ps, ps);
    auto nth = [&ps](size_t n) -> Atom& {
        auto at = ps.atoms.begin();
        std::advance(at, static_cast<std::ptrdiff_t>(n % ps.atoms.size()));
        return *at;
    };
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"atom moved", [&] { nth(100).orthX += 2.0f; }},
        {"element changed", [&] { nth(5000).element = "O "; }},
        {"marked for deletion", [&] { nth(7001).deleteMark = 'D'; }},
        {"grown, renamed", [&] {
             nth(9000).grownMark = 'S';
             nth(9001).label = "ZZ9";
         }},
        {"radius changed", [&] { nth(12000).covalentRadius = 2.5f; }},
        {"bond taken off one atom", [&] { nth(3).bondList.clear(); }},
        {"bonds rebuilt after a move", [&] {
             nth(4321).orthY += 1.0f;
             rebuildConnectivity(ps);
         }},
        {"atom removed", [&] {
             auto at = ps.atoms.begin();
             std::advance(at, 20);
             for (Atom& a : ps.atoms)
                 std::erase(a.bondList, &*at);
             ps.atoms.erase(at);
         }},
        {"atom added at the front and bonded", [&] {
             Atom& added = ps.atoms.emplace_front(nth(50));
             added.bondList.clear();
             nth(51).bondList.push_back(&added);
         }},
        {"element colour changed", [&] {
             for (ElementInfo& e : ps.elements)
                 if (e.symbol == "C ") e.colour = static_cast<uint8_t>((e.colour + 5) % 16);
         }},
        {"stereo after the change", [&] { ps.stereo = true; }},
    };
    TestUi t;
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        drawStructureOneByOne() = false;
        drawStructure(ps, t.ui, ps.drawColour);  // the copy made before the change
        change();
        expectSame(t, ps, [&] {
            drawStructure(ps, t.ui, ps.drawColour);
            handleViewKey(shownStructure(ps), t.ui, kKeyLeft);
        });
    }
}

}  // namespace
