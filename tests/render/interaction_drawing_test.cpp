// The dashed interaction lines: drawn in colour 14 (the eye colours in stereo), dashed, hidden
// with the hydrogens, erased by the erase pass, and dashed hydrogen bonds in the figures.
#include "render/interaction_drawing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../ui/ui_test_support.h"
#include "edit/program_state.h"
#include "files/structure_file.h"
#include "geometry/interactions.h"
#include "model/connectivity.h"
#include "render/figure_export.h"
#include "render/projection.h"
#include "render/structure_drawing.h"

namespace {

ProgramState dimerWithLine() {
    ProgramState ps;
    buildElementTable(ps.elements);
    const std::string path =
        std::string(RESVIEW_TEST_DATA) + "/geometry/interactions/acid_dimer_p-1.res";
    EXPECT_TRUE(readStructureFile(ps, path, "").loaded);
    ps.structureLoaded = true;
    rebuildConnectivity(ps);
    const std::vector<HydrogenBond> bonds = findHydrogenBonds(ps, {});
    EXPECT_EQ(addAcceptorImages(ps, bonds), 1);
    addInteractionLines(ps, hydrogenBondLines(bonds));
    rebuildConnectivity(ps);
    centreStructure(ps);
    return ps;
}

std::vector<uint8_t> screen(const TestUi& t) {
    return t.ui.gfx.fb.pixels;
}

// Pixels that differ between two pictures, with their colour in `b`.
std::vector<uint8_t> changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    std::vector<uint8_t> colours;
    for (size_t n = 0; n < a.size(); ++n)
        if (a[n] != b[n]) colours.push_back(b[n]);
    return colours;
}

std::vector<uint8_t> picture(ProgramState& ps, bool withLines) {
    TestUi t;
    const std::vector<InteractionLine> lines = ps.interactionLines;
    if (!withLines) ps.interactionLines.clear();
    drawStructure(ps, t.ui, ps.stereo ? 3 : 7);
    ps.interactionLines = lines;
    return screen(t);
}

TEST(InteractionDrawing, DashedInColour14OrTheEyeColoursAndErasedAgain) {
    for (bool stereo : {false, true}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        ProgramState ps = dimerWithLine();
        ps.stereo = stereo;
        const std::vector<uint8_t> lit = changed(picture(ps, false), picture(ps, true));
        ASSERT_FALSE(lit.empty());
        const InteractionSegment s = interactionSegments(ps, ps).at(0);
        const int length = std::max(std::abs(s.x2 - s.x1), std::abs(s.y2 - s.y1)) + 1;
        // dashes: about half of each image's pixels are lit
        EXPECT_LT(static_cast<int>(lit.size()), (stereo ? 2 : 1) * length * 3 / 4);
        for (uint8_t colour : lit) {
            if (!stereo)
                EXPECT_EQ(colour, kInteractionColour);
            else
                EXPECT_NE(colour, kInteractionColour);
        }
        TestUi t;
        drawStructure(ps, t.ui, ps.stereo ? 3 : 7);
        drawStructure(ps, t.ui, 0);
        EXPECT_EQ(changed(std::vector<uint8_t>(screen(t).size(), 0), screen(t)),
                  std::vector<uint8_t>{});
    }
}

TEST(InteractionDrawing, HiddenWithTheHydrogensAndDashedInFigures) {
    ProgramState ps = dimerWithLine();
    EXPECT_EQ(interactionSegments(ps, ps).size(), 1u);
    const FigureScene scene = buildFigureScene(ps, ps, figureOptions(ps));
    ASSERT_EQ(scene.contacts.size(), 1u);
    EXPECT_TRUE(scene.contacts[0].hydrogenBond);
    const std::string svg = figureSvg(scene);
    EXPECT_NE(svg.find("<line class=\"hbond\""), std::string::npos);
    EXPECT_NE(svg.find("stroke-dasharray"), std::string::npos);

    ps.showH = false;
    EXPECT_TRUE(interactionSegments(ps, ps).empty());
    EXPECT_TRUE(buildFigureScene(ps, ps, figureOptions(ps)).contacts.empty());
    EXPECT_EQ(changed(picture(ps, false), picture(ps, true)), std::vector<uint8_t>{});
}

}  // namespace
