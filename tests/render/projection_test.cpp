// The view rotation and the projection of atoms and cell corners to view pixels.
#include "render/projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "edit/program_state.h"

namespace {

Atom& addAtom(ProgramState& ps, float x, float y, float z) {
    Atom& atom = ps.atoms.emplace_back();
    atom.orthX = x;
    atom.orthY = y;
    atom.orthZ = z;
    return atom;
}

void project(ProgramState& ps) {
    projectStructure(ps, ps, ps.picture);
}

ProjectedAtom& entry(ProgramState& ps, const Atom& atom) {
    return ps.picture.atoms.at(atomPlace(ps.atoms, atom));
}

std::pair<int, int> view(const ProjectedAtom& at) {
    return {at.viewX, at.viewY};
}
std::pair<int, int> view(ProgramState& ps, const Atom& atom) {
    return view(entry(ps, atom));
}

TEST(ProjectionProject, IdentityViewScalesAndCentresThePicture) {
    ProgramState ps;
    Atom& a = addAtom(ps, 1, 1, 0);
    Atom& origin = addAtom(ps, 0, 0, 0);
    Atom& deep = addAtom(ps, 0, 0, 5);  // depth is not drawn
    project(ps);
    EXPECT_EQ(view(ps, a), std::make_pair(268, 212));
    EXPECT_EQ(view(ps, origin), std::make_pair(240, 240));
    EXPECT_EQ(view(ps, deep), std::make_pair(240, 240));

    ps.offsetX = -800;
    ps.offsetY = 15;
    ps.scale = 2;
    project(ps);
    EXPECT_EQ(view(ps, a), std::make_pair(-558, 253));
}

TEST(ProjectionProject, RoundsHalfPixelsToEven) {
    ProgramState ps;
    ps.scale = 2;
    Atom& a = addAtom(ps, 0.25f, 0.25f, 0);   // 0.5 px each way
    Atom& b = addAtom(ps, 0.75f, -0.75f, 0);  // 1.5 px
    Atom& c = addAtom(ps, -1.25f, 1.25f, 0);  // 2.5 px
    project(ps);
    EXPECT_EQ(view(ps, a), std::make_pair(240, 240));
    EXPECT_EQ(view(ps, b), std::make_pair(242, 242));
    EXPECT_EQ(view(ps, c), std::make_pair(238, 238));
}

TEST(ProjectionProject, FillsTheCellCornersToo) {
    ProgramState ps;
    ps.cellCorners[6].orthX = -2;
    ps.cellCorners[6].orthY = 3;
    project(ps);
    EXPECT_EQ(view(ps.picture.corners[6]), std::make_pair(184, 156));
    EXPECT_EQ(view(ps.picture.corners[0]), std::make_pair(240, 240));
}

TEST(ProjectionProject, StereoImageIsTurnedSixDegreesAboutTheVerticalAxis) {
    ProgramState ps;
    const Atom& frontAtom = addAtom(ps, 0, 0, 1);
    const Atom& verticalAtom = addAtom(ps, 0, 2, 0);
    project(ps);
    entry(ps, frontAtom).stereoX = entry(ps, verticalAtom).stereoX = -99;
    project(ps);
    EXPECT_EQ(entry(ps, frontAtom).stereoX, -99);  // stereo off: left alone

    ps.stereo = true;
    project(ps);
    const ProjectedAtom& front = entry(ps, frontAtom);
    const ProjectedAtom& vertical = entry(ps, verticalAtom);
    EXPECT_EQ(front.viewX, 240);
    EXPECT_EQ(front.stereoX, 237);  // 28 × sin(-6°) = -2.93
    EXPECT_EQ(vertical.stereoX, vertical.viewX);
    EXPECT_EQ(vertical.stereoY, vertical.viewY);
    EXPECT_EQ(vertical.viewY, 184);
}

TEST(ProjectionProject, StereoFollowsTheTurnJustApplied) {
    ProgramState ps;
    ps.stereo = true;
    turnView(ps, 2, 90);
    Atom& a = addAtom(ps, 1, 0, 0);  // turned to depth -1
    project(ps);
    EXPECT_EQ(entry(ps, a).viewX, 240);
    EXPECT_EQ(entry(ps, a).stereoX, 243);
}

TEST(ProjectionProject, WildCoordinatesGiveFiniteClampedPixels) {
    ProgramState ps;
    Atom& huge = addAtom(ps, 3e38f, -3e38f, 0);
    Atom& nan = addAtom(ps, std::numeric_limits<float>::quiet_NaN(), 0, 0);
    ps.stereo = true;
    ps.scale = 60;
    project(ps);
    EXPECT_GT(entry(ps, huge).viewX, 100000000);
    EXPECT_GT(entry(ps, huge).viewY, 100000000);
    EXPECT_EQ(entry(ps, nan).viewX, 240);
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
        turnView(ps, c.axis, c.angle);
        Atom& a = addAtom(ps, c.x, c.y, c.z);
        project(ps);
        EXPECT_EQ(view(ps, a), c.expected) << int(c.axis) << " " << c.angle;
        project(ps);  // a second picture does not turn again
        EXPECT_EQ(view(ps, a), c.expected) << int(c.axis) << " " << c.angle;
    }
}

TEST(ProjectionTurn, EveryTurnIsAboutTheFixedScreenAxes) {
    ProgramState ps;
    Atom& a = addAtom(ps, 1, 0, 0);
    Atom& b = addAtom(ps, 0, 1, 0);
    turnView(ps, 1, 90);
    project(ps);
    turnView(ps, 3, 90);
    project(ps);
    // x turn first, then z about the screen's z: (1,0,0) ends up, (0,1,0) in depth
    EXPECT_EQ(view(ps, a), std::make_pair(240, 212));
    EXPECT_EQ(view(ps, b), std::make_pair(240, 240));
}

TEST(ProjectionTurn, IsAppliedOnceAndOnlyAboutAnAxis) {
    ProgramState ps;
    ps.viewMatrix = {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}};
    const Matrix3 before = ps.viewMatrix;
    turnView(ps, 0, 30);  // no axis
    project(ps);
    EXPECT_EQ(ps.viewMatrix, before);

    turnView(ps, 1, 0);
    project(ps);
    EXPECT_EQ(ps.viewMatrix, before);

    turnView(ps, 3, 30);
    const Matrix3 turned = ps.viewMatrix;
    EXPECT_NE(turned, before);
    project(ps);  // the redraw after the turn does not turn again
    EXPECT_EQ(ps.viewMatrix, turned);
}

TEST(ProjectionTurn, AnglesAreRoundedToSinglePrecisionBeforeTheirSines) {
    ProgramState ps;
    ps.stereo = true;
    turnView(ps, 3, 5);
    const std::array<std::array<double, 3>, 2> stereoMatrix = stereoRows(ps);
    const double theta = static_cast<float>(5 * 0.017453292519943295);
    const double phi = static_cast<float>(-0.10471975511965978);
    EXPECT_EQ(ps.viewMatrix[0][0], std::cos(theta));
    EXPECT_EQ(ps.viewMatrix[1][0], std::sin(theta));
    EXPECT_EQ(ps.viewMatrix[0][1], -std::sin(theta));
    EXPECT_EQ(stereoMatrix[0][0], std::cos(phi) * std::cos(theta));
    EXPECT_EQ(stereoMatrix[0][2], std::sin(phi));
    EXPECT_EQ(stereoMatrix[1], ps.viewMatrix[1]);
}

}  // namespace
