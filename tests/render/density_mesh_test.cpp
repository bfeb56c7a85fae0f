// The density map's keys and its wire mesh on small maps made by hand.
#include <gtest/gtest.h>

#include <memory>

#include "base/text_format.h"
#include "model/structure.h"
#include "platform/device.h"
#include "render/density_mesh.h"
#include "render/view_keys.h"

namespace {

// An 8×8×8 map of a 4 Å cubic cell: 0 everywhere but +1 at (2,2,2) and -1 at (6,6,6).
std::shared_ptr<DensityMaps> handMadeMaps() {
    auto maps = std::make_shared<DensityMaps>();
    for (DensityMap& map : *maps) {
        map.nu = map.nv = map.nw = 8;
        map.values.assign(512, 0.0f);
        map.values[2 + 8 * (2 + 8 * 2)] = 1;
        map.values[6 + 8 * (6 + 8 * 6)] = -1;
        map.cell = {4, 4, 4, 90, 90, 90};
        map.sigma = 0.1;
    }
    (*maps)[0].kind = MapKind::FoFc;
    (*maps)[1].kind = MapKind::TwoFoFc;
    (*maps)[2].kind = MapKind::Fo;
    return maps;
}

Structure cubicStructure() {
    Structure s;
    setCell(s, 0.71073, 4, 4, 4, 90, 90, 90);
    s.structureLoaded = true;
    Atom& atom = appendAtom(s);
    atom.element = "C ";
    atom.label = "C1";
    atom.x = atom.y = atom.z = 0.25f;  // on the positive point
    centreStructure(s);
    return s;
}

size_t linesOf(const std::vector<MeshLine>& lines, int colour) {
    size_t n = 0;
    for (const MeshLine& line : lines) n += line.colour == colour;
    return n;
}

TEST(DensityMesh, ContoursWhereTheMapCrossesTheLevel) {
    const Structure s = cubicStructure();
    ViewState view;
    view.map.maps = handMadeMaps();
    view.map.level = 5;  // 0.5 e/Å³: the single point stands above it
    struct Case {
        bool shown;
        MapKind kind;
        double radius, level;
        bool green, red;
    };
    const Case cases[] = {
        {false, MapKind::FoFc, 0, 5, false, false},  // hidden: nothing
        {true, MapKind::FoFc, 0, 5, true, true},     // whole cell: both signs of Fo-Fc
        {true, MapKind::Fo, 0, 5, true, false},      // Fo: the positive level only
        {true, MapKind::FoFc, 1.0, 5, true, false},  // around the atom: not the far hole
        {true, MapKind::FoFc, 0, 15, false, false},  // above every value
    };
    for (const Case& c : cases) {
        view.map.shown = c.shown;
        view.map.kind = c.kind;
        view.map.radius = c.radius;
        view.map.level = c.level;
        const std::vector<MeshLine> lines = densityMesh(s, view);
        EXPECT_EQ(linesOf(lines, kMeshPositiveColour) > 0, c.green) << c.radius << c.level;
        EXPECT_EQ(linesOf(lines, kMeshNegativeColour) > 0, c.red) << c.radius << c.level;
        // a point alone above the level is closed off on each of the three planes through
        // it, 4 lines each; the lines cross the grid edges halfway at 0.5 / 1
        if (c.green && !c.red) {
            EXPECT_EQ(linesOf(lines, kMeshPositiveColour), 12u);
        }
    }
}

bool sameLines(const std::vector<MeshLine>& a, const std::vector<MeshLine>& b) {
    if (a.size() != b.size()) return false;
    for (size_t n = 0; n < a.size(); ++n)
        if (a[n].from != b[n].from || a[n].to != b[n].to || a[n].colour != b[n].colour ||
            a[n].normal != b[n].normal)
            return false;
    return true;
}

// The mesh kept in the picture is the one densityMesh makes, after every change it is made
// from, one after the other; a view key alone keeps it.
TEST(DensityMesh, TheKeptMeshIsTheMeshOfTheStateAsItStands) {
    Structure s = cubicStructure();
    ViewState view;
    view.map.maps = handMadeMaps();
    view.map.shown = true;
    view.map.level = 5;
    view.map.radius = 1.0;
    ProjectedAtoms picture;
    const std::vector<MeshLine>* kept = &keptDensityMesh(s, view, picture);
    EXPECT_FALSE(kept->empty());
    const auto step = [&](const char* what, auto change) {
        change();
        kept = &keptDensityMesh(s, view, picture);
        EXPECT_TRUE(sameLines(*kept, densityMesh(s, view))) << what;
    };
    step("turned", [&] { view.viewMatrix[0][1] = 0.5; });
    step("level", [&] { view.map.level = 4; });
    step("radius", [&] { view.map.radius = 0; });
    step("kind", [&] { view.map.kind = MapKind::Fo; });
    step("radius again", [&] { view.map.radius = 1.0; });
    step("atom moved", [&] { s.atoms.front().x = 0.75f; });
    step("atom moved back", [&] {
        s.atoms.front().x = 0.25f;
        centreStructure(s);
    });
    step("new map", [&] {
        auto maps = handMadeMaps();
        for (DensityMap& map : *maps) map.values[2 + 8 * (2 + 8 * 2)] = 0;
        view.map.maps = maps;
    });
    step("hidden", [&] { view.map.shown = false; });
    EXPECT_TRUE(kept->empty());
    step("shown", [&] { view.map.shown = true; });
}

TEST(MapKeys, ShowLevelAndKind) {
    const Structure s = cubicStructure();
    ViewState view;
    auto press = [&](uint8_t key) { findViewKey(key)->change(s, view, device()); };
    EXPECT_EQ(mapStatusText(view.map), "No map");
    view.map.maps = handMadeMaps();
    press('M');
    EXPECT_TRUE(view.map.shown);
    press(']');
    EXPECT_DOUBLE_EQ(view.map.level, 3.5);
    for (int n = 0; n < 10; ++n) press('[');
    EXPECT_DOUBLE_EQ(view.map.level, kLowestMapLevel);
    EXPECT_EQ(mapStatusText(view.map), std::string("Fo-Fc \xf1"
                                                   "0.5") +
                                           std::string(1, kSmallSigma));
    press('N');
    EXPECT_EQ(view.map.kind, MapKind::TwoFoFc);
    press('N');
    press('N');
    EXPECT_EQ(view.map.kind, MapKind::FoFc);
    press('M');
    EXPECT_EQ(mapStatusText(view.map), std::string("Fo-Fc \xf1"
                                                   "0.5") +
                                           std::string(1, kSmallSigma) + " off");
}

}  // namespace
