// The view rotation and the projection of atoms and cell corners to view pixels.
#include "render/projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

Atom& addAtom(ProgramState& ps, float x, float y, float z) {
    Atom& atom = ps.atoms.emplace_back();
    atom.orthX = x;
    atom.orthY = y;
    atom.orthZ = z;
    return atom;
}

std::pair<int, int> view(const Atom& atom) {
    return {atom.viewX, atom.viewY};
}

TEST(ProjectionProject, IdentityViewScalesAndCentresThePicture) {
    ProgramState ps;
    Atom& a = addAtom(ps, 1, 1, 0);
    Atom& origin = addAtom(ps, 0, 0, 0);
    Atom& deep = addAtom(ps, 0, 0, 5);  // depth is not drawn
    projectStructure(ps);
    EXPECT_EQ(view(a), std::make_pair(268, 212));
    EXPECT_EQ(view(origin), std::make_pair(240, 240));
    EXPECT_EQ(view(deep), std::make_pair(240, 240));

    ps.offsetX = -800;
    ps.offsetY = 15;
    ps.scale = 2;
    projectStructure(ps);
    EXPECT_EQ(view(a), std::make_pair(-558, 253));
}

TEST(ProjectionProject, RoundsHalfPixelsToEven) {
    ProgramState ps;
    ps.scale = 2;
    Atom& a = addAtom(ps, 0.25f, 0.25f, 0);   // 0.5 px each way
    Atom& b = addAtom(ps, 0.75f, -0.75f, 0);  // 1.5 px
    Atom& c = addAtom(ps, -1.25f, 1.25f, 0);  // 2.5 px
    projectStructure(ps);
    EXPECT_EQ(view(a), std::make_pair(240, 240));
    EXPECT_EQ(view(b), std::make_pair(242, 242));
    EXPECT_EQ(view(c), std::make_pair(238, 238));
}

TEST(ProjectionProject, FillsTheCellCornersToo) {
    ProgramState ps;
    ps.cellCorners[6].orthX = -2;
    ps.cellCorners[6].orthY = 3;
    projectStructure(ps);
    EXPECT_EQ(view(ps.cellCorners[6]), std::make_pair(184, 156));
    EXPECT_EQ(view(ps.cellCorners[0]), std::make_pair(240, 240));
}

TEST(ProjectionProject, StereoImageIsTurnedSixDegreesAboutTheVerticalAxis) {
    ProgramState ps;
    Atom& front = addAtom(ps, 0, 0, 1);
    Atom& vertical = addAtom(ps, 0, 2, 0);
    front.stereoX = vertical.stereoX = -99;
    projectStructure(ps);
    EXPECT_EQ(front.stereoX, -99);  // stereo off: left alone

    ps.stereo = true;
    projectStructure(ps);
    EXPECT_EQ(front.viewX, 240);
    EXPECT_EQ(front.stereoX, 237);  // 28 × sin(-6°) = -2.93
    EXPECT_EQ(vertical.stereoX, vertical.viewX);
    EXPECT_EQ(vertical.stereoY, vertical.viewY);
    EXPECT_EQ(vertical.viewY, 184);
}

TEST(ProjectionProject, StereoFollowsTheTurnJustApplied) {
    ProgramState ps;
    ps.stereo = true;
    ps.pendingAxis = 2;
    ps.stepAngleY = 90;
    Atom& a = addAtom(ps, 1, 0, 0);  // turned to depth -1
    projectStructure(ps);
    EXPECT_EQ(a.viewX, 240);
    EXPECT_EQ(a.stereoX, 243);
}

TEST(ProjectionProject, WildCoordinatesGiveFiniteClampedPixels) {
    ProgramState ps;
    Atom& huge = addAtom(ps, 3e38f, -3e38f, 0);
    Atom& nan = addAtom(ps, std::numeric_limits<float>::quiet_NaN(), 0, 0);
    ps.stereo = true;
    ps.scale = 60;
    projectStructure(ps);
    EXPECT_GT(huge.viewX, 100000000);
    EXPECT_GT(huge.viewY, 100000000);
    EXPECT_EQ(nan.viewX, 240);
}

struct TurnCase {
    uint8_t axis;
    double angle;
    float x, y, z;
    std::pair<int, int> expected;
};

TEST(ProjectionTurn, TurnsAboutEachScreenAxisInItsDirection) {
    const TurnCase cases[] = {
        {1, 90, 0, 0, 1, {240, 268}},   // about x: z towards -y (down the screen)
        {1, 90, 0, 1, 0, {240, 240}},   // about x: y into z
        {2, 90, 0, 0, 1, {268, 240}},   // about y: z towards +x
        {2, 90, 1, 0, 0, {240, 240}},   // about y: x into -z
        {3, 90, 1, 0, 0, {240, 212}},   // about z: x towards +y (up the screen)
        {3, -90, 1, 0, 0, {240, 268}},  // negative step turns back
    };
    for (const TurnCase& c : cases) {
        ProgramState ps;
        ps.pendingAxis = c.axis;
        (c.axis == 1 ? ps.stepAngleX : c.axis == 2 ? ps.stepAngleY : ps.stepAngleZ) = c.angle;
        Atom& a = addAtom(ps, c.x, c.y, c.z);
        projectStructure(ps);
        EXPECT_EQ(view(a), c.expected) << int(c.axis) << " " << c.angle;
        EXPECT_EQ(ps.pendingAxis, 0);
    }
}

TEST(ProjectionTurn, EveryTurnIsAboutTheFixedScreenAxes) {
    ProgramState ps;
    Atom& a = addAtom(ps, 1, 0, 0);
    Atom& b = addAtom(ps, 0, 1, 0);
    ps.pendingAxis = 1;
    ps.stepAngleX = 90;
    projectStructure(ps);
    ps.pendingAxis = 3;
    ps.stepAngleZ = 90;
    projectStructure(ps);
    // x turn first, then z about the screen's z: (1,0,0) ends up, (0,1,0) in depth
    EXPECT_EQ(view(a), std::make_pair(240, 212));
    EXPECT_EQ(view(b), std::make_pair(240, 240));
}

TEST(ProjectionTurn, IsAppliedOnceAndOnlyForThePendingAxis) {
    ProgramState ps;
    ps.viewMatrix = {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}};
    const Matrix3 before = ps.viewMatrix;
    ps.stepAngleX = ps.stepAngleY = ps.stepAngleZ = 30;
    ps.pendingAxis = 0;
    projectStructure(ps);
    EXPECT_EQ(ps.viewMatrix, before);

    ps.pendingAxis = 1;
    ps.stepAngleX = 0;  // the other two axes' angles are not used
    projectStructure(ps);
    EXPECT_EQ(ps.viewMatrix, before);

    ps.pendingAxis = 3;
    applyPendingRotation(ps);
    const Matrix3 turned = ps.viewMatrix;
    EXPECT_NE(turned, before);
    projectStructure(ps);  // the redraw after the turn does not turn again
    EXPECT_EQ(ps.viewMatrix, turned);
}

TEST(ProjectionTurn, AnglesAreRoundedToSinglePrecisionBeforeTheirSines) {
    ProgramState ps;
    ps.pendingAxis = 3;
    ps.stepAngleZ = 5;
    ps.stereo = true;
    applyPendingRotation(ps);
    const double theta = static_cast<float>(5 * 0.017453292519943295);
    const double phi = static_cast<float>(-0.10471975511965978);
    EXPECT_EQ(ps.viewMatrix[0][0], std::cos(theta));
    EXPECT_EQ(ps.viewMatrix[1][0], std::sin(theta));
    EXPECT_EQ(ps.viewMatrix[0][1], -std::sin(theta));
    EXPECT_EQ(ps.stereoMatrix[0][0], std::cos(phi) * std::cos(theta));
    EXPECT_EQ(ps.stereoMatrix[0][2], std::sin(phi));
    EXPECT_EQ(ps.stereoMatrix[1], ps.viewMatrix[1]);
}

}  // namespace
