// Ellipsoid drawing on the framebuffer: the principal ellipses projected with the view, the
// circle of an isotropic atom, the NPD cross and its status text, the stereo pair, nothing for
// peaks, and erasing by drawing again in colour 0.
#include "render/ellipsoid_drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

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
