// Ellipsoid drawing on the framebuffer: the principal ellipses projected with the view, the
// circle of an isotropic atom, the NPD cross and its status text, the stereo pair, nothing for
// peaks, and erasing by drawing again in colour 0.
#include "render/ellipsoid_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "../ui/ui_test_support.h"
#include "edit/program_state.h"
#include "geometry/adp.h"
#include "model/connectivity.h"
#include "render/figure_export.h"
#include "render/projection.h"
#include "render/structure_drawing.h"
#include "render/view_keys.h"

namespace {

// C1 a cylinder along c (radii 0.46 and 0.15 Å at 50 %), C2 isotropic (0.31 Å), C3 not
// positive definite, Q1 a peak; all far enough apart to stay single.
ProgramState ellipsoidState() {
    ProgramState ps;
    buildElementTable(ps.elements);
    setCell(ps, 0.71073, 10, 10, 10, 90, 90, 90);
    ps.structureLoaded = true;
    auto place = [&](const char* label, const char* element, float x, float y) -> Atom& {
        Atom& atom = appendAtom(ps);
        atom.label = atom.labelAsRead = label;
        atom.element = element;
        atom.x = x;
        atom.y = y;
        atom.z = 0.5f;
        atom.u11 = 0.04f;
        return atom;
    };
    Atom& c1 = place("C1", "C ", 0.5f, 0.5f);
    c1.kind = 2;
    c1.u11 = c1.u22 = 0.01f;
    c1.u33 = 0.09f;
    place("C2", "C ", 0.8f, 0.5f);
    Atom& c3 = place("C3", "C ", 0.2f, 0.5f);
    c3.kind = 2;
    c3.u11 = c3.u22 = 0.03f;
    c3.u33 = -0.01f;
    place("Q1", "Q ", 0.5f, 0.8f);
    centreStructure(ps);
    rebuildConnectivity(ps);
    return ps;
}

const Atom& atomNamed(const ProgramState& ps, const std::string& label) {
    for (const Atom& atom : ps.atoms)
        if (atom.label == label) return atom;
    ADD_FAILURE() << "no atom " << label;
    return ps.atoms.front();
}

struct Rig {
    TestUi t;
    ProgramState ps = ellipsoidState();
    int left = 0, top = 0;  // screen pixel of view pixel (0, 0)

    Rig() {
        left = worldToColumn(t.ui, 2);
        top = worldToRow(t.ui, 996);
    }
    // The picture with ellipsoids shown or not, as a framebuffer.
    Framebuffer picture(bool ellipsoids) {
        clearStructureArea(t.ui);
        ps.showEllipsoids = ellipsoids;
        drawStructure(ps, t.ui, 7);
        return t.ui.gfx.fb;
    }
    // Pixels that the ellipsoids changed within `radius` view pixels of (vx, vy), and the
    // largest distance of such a pixel from it.
    struct Spot {
        int changed = 0;
        double reach = 0;
        int colour = -1;
    };
    Spot spot(const Framebuffer& off, const Framebuffer& on, int vx, int vy, int radius) const {
        Spot s;
        for (int y = vy - radius; y <= vy + radius; ++y)
            for (int x = vx - radius; x <= vx + radius; ++x) {
                const size_t at = static_cast<size_t>(top + y) * on.width + (left + x);
                if (on.pixels[at] == off.pixels[at]) continue;
                ++s.changed;
                s.reach = std::max(s.reach, std::hypot(x - vx, y - vy));
                s.colour = on.pixels[at];
            }
        return s;
    }
};

}  // namespace

TEST(EllipsoidDrawing, MonoOutlinesFollowTheTensorAndTheView) {
    Rig rig;
    const Framebuffer off = rig.picture(false);
    const Framebuffer on = rig.picture(true);
    const Atom& c1 = atomNamed(rig.ps, "C1");
    const Atom& c2 = atomNamed(rig.ps, "C2");
    const Atom& c3 = atomNamed(rig.ps, "C3");
    const Atom& q1 = atomNamed(rig.ps, "Q1");
    const double px = rig.ps.scale;  // pixels per Å
    // looking down c: the cylinder shows its narrow circle
    Rig::Spot s1 =
        rig.spot(off, on, projectedOf(rig.ps, c1).viewX, projectedOf(rig.ps, c1).viewY, 30);
    EXPECT_GT(s1.changed, 10);
    EXPECT_NEAR(s1.reach, 1.5382 * 0.1 * px, 1.5);
    EXPECT_EQ(s1.colour, projectedOf(rig.ps, c1).colour);
    Rig::Spot s2 =
        rig.spot(off, on, projectedOf(rig.ps, c2).viewX, projectedOf(rig.ps, c2).viewY, 30);
    EXPECT_NEAR(s2.reach, 1.5382 * 0.2 * px, 1.5);
    Rig::Spot s3 =
        rig.spot(off, on, projectedOf(rig.ps, c3).viewX, projectedOf(rig.ps, c3).viewY, 30);
    EXPECT_EQ(s3.colour, 12);
    EXPECT_LE(s3.reach, 3 * std::sqrt(2.0) + 0.01);
    EXPECT_EQ(
        rig.spot(off, on, projectedOf(rig.ps, q1).viewX, projectedOf(rig.ps, q1).viewY, 30).changed,
        0);  // peaks get none
    EXPECT_EQ(npdText(rig.ps), "NPD: C3");

    // turned 90 degrees about the screen's x axis, c lies in the picture: the long axis
    turnView(rig.ps, 1, 90);
    const Framebuffer offTurned = rig.picture(false);
    const Framebuffer onTurned = rig.picture(true);
    s1 = rig.spot(offTurned, onTurned, projectedOf(rig.ps, c1).viewX, projectedOf(rig.ps, c1).viewY,
                  30);
    EXPECT_NEAR(s1.reach, 1.5382 * 0.3 * px, 1.5);
    // a higher probability draws larger
    rig.ps.ellipsoidProbability = 90;
    const Framebuffer ninety = rig.picture(true);
    EXPECT_NEAR(rig.spot(offTurned, ninety, projectedOf(rig.ps, c1).viewX,
                         projectedOf(rig.ps, c1).viewY, 40)
                    .reach,
                2.5003 * 0.3 * px, 1.5);
}

TEST(EllipsoidDrawing, StereoPairAndEraseByRedraw) {
    for (bool stereo : {false, true}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        Rig rig;
        rig.ps.stereo = stereo;
        rig.ps.showCell = true;
        const Framebuffer off = rig.picture(false);
        const Framebuffer on = rig.picture(true);
        const Atom& c2 = atomNamed(rig.ps, "C2");
        if (stereo) {
            // cyan, red, and light grey where the two images meet, with no gaps at joints
            int changed = 0, stray = 0, grey = 0;
            for (int y = projectedOf(rig.ps, c2).viewY - 12;
                 y <= projectedOf(rig.ps, c2).viewY + 12; ++y)
                for (int x = projectedOf(rig.ps, c2).viewX - 12;
                     x <= projectedOf(rig.ps, c2).viewX + 12; ++x) {
                    const size_t at = static_cast<size_t>(rig.top + y) * on.width + rig.left + x;
                    if (on.pixels[at] == off.pixels[at]) continue;
                    ++changed;
                    grey += on.pixels[at] == 7;
                    stray += on.pixels[at] != 3 && on.pixels[at] != 4 && on.pixels[at] != 7;
                }
            EXPECT_GT(changed, 30);
            EXPECT_GT(grey, 0);
            EXPECT_EQ(stray, 0);
        }
        drawStructure(rig.ps, rig.t.ui, 0);
        EXPECT_EQ(
            rig.t.lit(rig.left, rig.top, worldToColumn(rig.t.ui, 748), worldToRow(rig.t.ui, 2)), 0);
    }
}

TEST(EllipsoidDrawing, EKeyTogglesAndNamesTheNpdAtoms) {
    Rig rig;
    drawStructure(rig.ps, rig.t.ui, 7);
    ASSERT_TRUE(isViewKey('E'));
    handleViewKey(shownStructure(rig.ps), rig.t.ui, 'E');
    EXPECT_TRUE(rig.ps.showEllipsoids);
    EXPECT_EQ(rig.t.ui.status[1].text, "NPD: C3");
    handleViewKey(shownStructure(rig.ps), rig.t.ui, 'E');
    EXPECT_FALSE(rig.ps.showEllipsoids);
    EXPECT_EQ(rig.t.ui.status[1].text, "");
}

namespace {

// 12 000 atoms at random in a 60 Å box, each run of the list its own thread's: anisotropic
// atoms of every shape (some not positive definite), riding hydrogens whose U is a multiple
// of the Ueq before them, isotropic atoms, peaks, atoms marked for deletion and two disorder
// parts.
ProgramState crowdedEllipsoids() {
    ProgramState ps;
    buildElementTable(ps.elements);
    setCell(ps, 0.71073, 60, 60, 60, 90, 90, 90);
    ps.structureLoaded = true;
    std::mt19937 rng(25);
    std::uniform_real_distribution<float> place(0.02f, 0.98f), u(0.005f, 0.08f), off(-0.02f, 0.02f);
    for (int n = 0; n < 12000; ++n) {
        Atom& atom = appendAtom(ps);
        const int kind = n % 10;
        atom.element = kind == 7 || kind == 8 ? "H " : kind == 9 ? "Q " : "C ";
        atom.label = atom.labelAsRead = (kind == 9 ? "Q" : "C") + std::to_string(n % 900 + 1);
        atom.x = place(rng);
        atom.y = place(rng);
        atom.z = place(rng);
        atom.u11 = u(rng);
        if (kind < 5) {
            atom.kind = 2;
            atom.u22 = u(rng);
            atom.u33 = kind == 4 && n % 7 == 0 ? -0.01f : u(rng);  // now and then NPD
            atom.u12 = off(rng);
            atom.u13 = off(rng);
            atom.u23 = off(rng);
        } else if (kind == 7) {
            atom.u11 = -1.2f;  // riding on the Ueq before it
        }
        if (n % 53 == 0) atom.deleteMark = 'D';
        if (n % 17 == 0) atom.part = static_cast<int16_t>(1 + n % 2);
    }
    centreStructure(ps);
    rebuildConnectivity(ps);
    return ps;
}

}  // namespace

TEST(EllipsoidDrawing, KeptAndCulledOutlinesDrawThePlainPixels) {
    ProgramState ps = crowdedEllipsoids();
    ps.showEllipsoids = true;
    struct Case {
        const char* name;
        bool stereo;
        uint8_t scale;  // 2: a few pixels an atom; 60: most atoms outside the picture
        int32_t offsetX;
        double probability;
        bool showH;
        int16_t shownPart;
    };
    const Case cases[] = {
        {"mono, whole structure", false, 2, 0, 50, true, kEveryPart},
        {"stereo, whole structure", true, 2, 0, 50, true, kEveryPart},
        {"mono, part of it", false, 12, 0, 50, true, kEveryPart},
        {"stereo, part of it, moved", true, 12, 200, 90, true, kEveryPart},
        {"mono, large, no hydrogens", false, 60, -150, 30, false, kEveryPart},
        {"stereo, large, one part", true, 60, 0, 70, true, 2},
    };
    TestUi t;
    // Each picture drawn over the last one's erase, as a view key makes it, by both paths.
    struct Key {
        std::vector<uint8_t> erased, drawn;
        uint8_t pen;
    };
    auto key = [&](bool plain) {
        drawEllipsoidsOneByOne() = plain;
        drawStructure(ps, t.ui, 0);
        Key k{t.ui.gfx.fb.pixels, {}, 0};
        turnView(ps, 1, 7);
        drawStructure(ps, t.ui, ps.drawColour);
        drawEllipsoidsOneByOne() = false;
        k.drawn = t.ui.gfx.fb.pixels;
        k.pen = t.ui.gfx.colour;
        return k;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ps.stereo = c.stereo;
        ps.scale = c.scale;
        ps.offsetX = c.offsetX;
        ps.ellipsoidProbability = c.probability;
        ps.showH = c.showH;
        ps.shownPart = c.shownPart;
        clearStructureArea(t.ui);
        drawStructure(ps, t.ui, ps.drawColour);
        const Matrix3 before = ps.viewMatrix;
        const Key kept = key(false);
        ps.viewMatrix = before;
        clearStructureArea(t.ui);
        drawEllipsoidsOneByOne() = true;
        drawStructure(ps, t.ui, ps.drawColour);
        const Key plain = key(true);
        EXPECT_TRUE(kept.erased == plain.erased) << "the erase";
        EXPECT_TRUE(kept.drawn == plain.drawn) << "the picture";
        EXPECT_EQ(kept.pen, plain.pen) << "the pen left";
        size_t lit = 0;
        for (uint8_t p : kept.drawn) lit += p != 0;
        EXPECT_GT(lit, 2000u);
    }
    // the NPD status line from the kept displacements names the atoms the plain walk names
    EXPECT_NE(npdText(ps), "");
    EXPECT_EQ(npdText(ps, ps, ps.picture), npdText(ps));
    // A changed U, a changed cell and a shorter list are drawn afresh, not from the kept ones.
    ps.stereo = false;
    ps.scale = 12;
    ps.showH = true;
    ps.shownPart = kEveryPart;
    auto bothPaths = [&] {
        clearStructureArea(t.ui);
        drawStructure(ps, t.ui, ps.drawColour);
        const std::vector<uint8_t> kept = t.ui.gfx.fb.pixels;
        drawEllipsoidsOneByOne() = true;
        clearStructureArea(t.ui);
        drawStructure(ps, t.ui, ps.drawColour);
        drawEllipsoidsOneByOne() = false;
        return kept == t.ui.gfx.fb.pixels;
    };
    ASSERT_TRUE(bothPaths());
    for (Atom& atom : ps.atoms)
        if (atom.kind == 2) atom.u33 *= 3;
    EXPECT_TRUE(bothPaths()) << "U";
    setCell(ps, 0.71073, 61, 60, 60, 90, 95, 90);
    EXPECT_TRUE(bothPaths()) << "cell";
    ps.atoms.pop_front();
    centreStructure(ps);
    rebuildConnectivity(ps);
    EXPECT_TRUE(bothPaths()) << "list";
}
