// Equivalent positions under a symmetry operator, cell placement and the symmetry codes.
#include "geometry/symmetry_equivalents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "edit/program_state.h"
#include "model/symmetry.h"

namespace {

SymOp makeOp(std::array<std::array<int16_t, 3>, 3> r, std::array<float, 3> t = {0, 0, 0}) {
    SymOp op;
    op.r = r;
    op.t = t;
    return op;
}

Atom fractional(float x, float y, float z) {
    Atom atom;
    atom.x = x;
    atom.y = y;
    atom.z = z;
    return atom;
}

TEST(SymmetryEquivalentsApplySymOp, UsesTheOldCoordinatesForEveryRow) {
    // (x - y, x, z + 1/6): the second row must see the x from before the first row's result
    Atom atom = fractional(0.5f, 0.25f, 0.125f);
    applySymOp(makeOp({{{1, -1, 0}, {1, 0, 0}, {0, 0, 1}}}, {0, 0, 1.0f / 6}), atom);
    EXPECT_FLOAT_EQ(atom.x, 0.25f);
    EXPECT_FLOAT_EQ(atom.y, 0.5f);
    EXPECT_FLOAT_EQ(atom.z, static_cast<float>(0.125 + static_cast<double>(1.0f / 6)));

    Atom b = fractional(0.1f, 0.2f, 0.3f);
    applySymOp(makeOp({{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, {0, 0.5f, 0.5f}), b);
    EXPECT_FLOAT_EQ(b.x, -0.1f);
    EXPECT_FLOAT_EQ(b.y, 0.7f);
    EXPECT_FLOAT_EQ(b.z, 0.2f);
}

TEST(SymmetryEquivalentsPlaceInCell, MovesEachAxisIntoTheChosenCell) {
    struct Case {
        float x, y, z;
        int i, j, k;
        float ex, ey, ez;
        std::array<int, 3> shift;
    };
    const Case cases[] = {
        {1.0f, -0.25f, 0.3f, 0, 0, 0, 0.0f, 0.75f, 0.3f, {-1, 1, 0}},
        {0.0f, 0.5f, 0.999f, 0, 0, 0, 0.0f, 0.5f, 0.999f, {0, 0, 0}},
        {0.5f, 0.5f, 0.5f, 1, -1, 2, 1.5f, -0.5f, 2.5f, {1, -1, 2}},
        {2.25f, -3.75f, -1.0f, -1, 0, 0, -0.75f, 0.25f, 0.0f, {-3, 4, 1}},
    };
    for (const Case& c : cases) {
        Atom atom = fractional(c.x, c.y, c.z);
        std::array<int, 3> shift = placeInCell(atom, c.i, c.j, c.k);
        EXPECT_EQ(shift, c.shift) << c.x << " " << c.y << " " << c.z;
        EXPECT_FLOAT_EQ(atom.x, c.ex);
        EXPECT_FLOAT_EQ(atom.y, c.ey);
        EXPECT_FLOAT_EQ(atom.z, c.ez);
    }
}

TEST(SymmetryEquivalentsPlaceInCell, SurvivesHugeAndNanCoordinates) {
    Atom atom = fractional(3e38f, std::numeric_limits<float>::quiet_NaN(), -3e38f);
    std::array<int, 3> shift = placeInCell(atom, 0, 0, 0);
    EXPECT_LT(shift[0], 0);
    EXPECT_EQ(shift[1], 0);
    EXPECT_GT(shift[2], 0);
    EXPECT_EQ(clampedFloor(-0.5), -1);
    EXPECT_EQ(clampedFloor(1e300), 1000000000);
}

TEST(SymmetryEquivalentsFractionText, NamesEveryTranslationReducedIntoTheCell) {
    struct Case {
        double t;
        const char* text;
        int whole;  // cells latticePart takes off
    };
    const Case cases[] = {
        {0.0, "", 0},          {1.0f / 6, "1/6", 0},  {0.25, "1/4", 0},      {1.0f / 3, "1/3", 0},
        {0.5, "1/2", 0},       {2.0f / 3, "2/3", 0},  {0.75, "3/4", 0},
        // a 6_1 screw, twelfths and twenty-fourths, in lowest terms
        {5.0f / 6, "5/6", 0},  {1.0 / 12, "1/12", 0}, {7.0f / 12, "7/12", 0}, {0.125, "1/8", 0},
        {0.375, "3/8", 0},     {5.0 / 24, "5/24", 0}, {23.0f / 24, "23/24", 0},
        // centring added to a translation: whole cells apart
        {1.0, "", 1},          {1.25, "1/4", 1},      {7.0f / 6, "1/6", 1},  {-0.5, "1/2", -1},
        {-1.0f / 3, "2/3", -1}, {0.99999f, "", 1},    {2.0, "", 2},
        // not a twenty-fourth: a decimal, still reduced
        {0.1, "0.1", 0},       {1.04, "0.04", 1},
        {std::nan(""), "?", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fractionText(c.t), c.text) << c.t;
        SymOp op = makeOp({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {static_cast<float>(c.t), 0, 0});
        EXPECT_EQ(latticePart(op)[0], c.whole) << c.t;
    }
}

TEST(SymmetryEquivalentsSymOpText, WritesSignsFractionsAndTerms) {
    struct Case {
        SymOp op;
        const char* text;
    };
    const Case cases[] = {
        {makeOp({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}), "X,Y,Z"},
        {makeOp({{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, {0, 0.5f, 0.5f}), "-X,1/2+Y,1/2-Z"},
        {makeOp({{{1, -1, 0}, {1, 0, 0}, {0, 0, 1}}}, {0, 0, 1.0f / 6}), "X-Y,X,1/6+Z"},
        {makeOp({{{-1, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}), "-X+Y,-X,Z"},
        {makeOp({{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0.5f, 0, 0}), "1/2,Y,Z"},
        {makeOp({{{2, 0, 0}, {0, 1, 0}, {0, 0, 0}}}), ",Y,"},  // only -1, 0, +1 are written
        {makeOp({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {1.0f, 5.0f / 6, 0.75f}),
         "X,5/6+Y,3/4+Z +(1,0,0)"},
        {makeOp({{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}, {1.25f, -0.5f, 7.0f / 6}),
         "1/4-X,1/2-Y,1/6+Z +(1,-1,1)"},
    };
    for (const Case& c : cases) EXPECT_EQ(symOpText(c.op), c.text);
}

TEST(SymmetryEquivalentsSymOpText, NamesTheOperatorsOfACentredMonoclinicCell) {
    // C2/c: the SYMM card, the inverted copies, then the C-centred copies
    ProgramState ps;
    addIdentityOp(ps);
    ASSERT_TRUE(parseSymmCard(ps, "-X, Y, 1/2-Z"));
    ps.lattType = 7;
    expandLattice(ps);
    std::vector<std::string> texts;
    for (const SymOp& op : ps.symOps) texts.push_back(symOpText(op));
    EXPECT_EQ(texts, (std::vector<std::string>{"X,Y,Z", "-X,Y,1/2-Z", "-X,-Y,-Z", "X,-Y,1/2+Z",
                                               "1/2+X,1/2+Y,Z", "1/2-X,1/2+Y,1/2-Z",
                                               "1/2-X,1/2-Y,-Z", "1/2+X,1/2-Y,1/2+Z"}));
}

TEST(SymmetryEquivalentsTranslationText, WritesPlainSignedIntegers) {
    EXPECT_EQ(translationText(0, 0, 0), "+(0,0,0)");
    EXPECT_EQ(translationText(1, 0, -1), "+(1,0,-1)");
    EXPECT_EQ(translationText(-12, 3, 100), "+(-12,3,100)");
}

TEST(SymmetryEquivalentsToViewFrame, OrthogonalisesAndSubtractsTheCentre) {
    ProgramState ps;
    setCell(ps, 0.71073, 10, 20, 5, 90, 90, 90);
    ps.structureCentre = {1, 2, 3};
    Atom atom = fractional(0.5f, 0.25f, -1.0f);
    toViewFrame(ps, atom);
    EXPECT_FLOAT_EQ(atom.orthX, 4.0f);
    EXPECT_FLOAT_EQ(atom.orthY, 3.0f);
    EXPECT_FLOAT_EQ(atom.orthZ, -8.0f);
}

TEST(SymmetryEquivalentsPositionOccupied, CountsAtomsCloserThanATenthOfAnAngstrom) {
    ProgramState ps;
    Atom probe;
    EXPECT_FALSE(positionOccupied(ps, probe));

    Atom& stored = ps.atoms.emplace_back();
    stored.orthX = 1;
    stored.orthY = 2;
    stored.orthZ = 3;
    stored.element = "Q ";    // peaks count
    stored.deleteMark = 'D';  // and so do atoms marked for deletion
    probe.orthY = 2;
    probe.orthZ = 3;
    probe.orthX = 1.099f;
    EXPECT_TRUE(positionOccupied(ps, probe));
    probe.orthX = 1.1f;
    EXPECT_FALSE(positionOccupied(ps, probe));
    probe.orthX = 0.901f;
    EXPECT_TRUE(positionOccupied(ps, probe));
}

}  // namespace
