// Bond angles, torsion angles and the status texts of the measure command.
#include "geometry/measurement.h"

#include <gtest/gtest.h>

#include "base/text_format.h"

namespace {

Atom atomAt(const std::string& label, float x, float y, float z) {
    Atom atom;
    atom.label = label;
    atom.orthX = x;
    atom.orthY = y;
    atom.orthZ = z;
    return atom;
}

std::string shown(std::optional<double> value, int decimals) {
    return value ? formatFixed(*value, decimals) : "undefined";
}

struct AngleCase {
    const char* name;
    Atom p1, p2, p3;
    const char* expected;
};

TEST(MeasurementBondAngle, ShowsExactValuesAtTheEndsAndTheMiddleOfTheRange) {
    const AngleCase cases[] = {
        {"right angle", atomAt("A", 1, 0, 0), atomAt("B", 0, 0, 0), atomAt("C", 0, 2, 0), "90.00"},
        {"collinear", atomAt("A", -1, -1, -1), atomAt("B", 0, 0, 0), atomAt("C", 2, 2, 2),
         "180.00"},
        {"folded back", atomAt("A", 1, 0, 0), atomAt("B", 0, 0, 0), atomAt("C", 3, 0, 0), "0.00"},
        {"tetrahedral", atomAt("A", 1, 1, 1), atomAt("B", 0, 0, 0), atomAt("C", -1, -1, 1),
         "109.47"},
        {"obtuse", atomAt("A", 1, 0, 0), atomAt("B", 0, 0, 0), atomAt("C", -1, 1, 0), "135.00"},
    };
    for (const AngleCase& c : cases)
        EXPECT_EQ(shown(bondAngle(c.p1, c.p2, c.p3), 2), c.expected) << c.name;
}

TEST(MeasurementBondAngle, RightAngleAndStraightLineAreExact) {
    EXPECT_EQ(*bondAngle(atomAt("A", 1, 0, 0), atomAt("B", 0, 0, 0), atomAt("C", 0, 1, 0)), 90.0);
    EXPECT_EQ(*bondAngle(atomAt("A", 1, 0, 0), atomAt("B", 0, 0, 0), atomAt("C", -1, 0, 0)), 180.0);
}

TEST(MeasurementBondAngle, ZeroLengthBondIsUndefined) {
    Atom a = atomAt("A", 1, 2, 3), b = atomAt("B", 0, 0, 0);
    EXPECT_FALSE(bondAngle(a, a, b));
    EXPECT_FALSE(bondAngle(a, b, b));
}

TEST(MeasurementTorsionAngle, FollowsTheCrystallographicSignConvention) {
    Atom p1 = atomAt("A", 1, 0, 0), p2 = atomAt("B", 0, 0, 0), p3 = atomAt("C", 0, 0, 1);
    EXPECT_EQ(shown(torsionAngle(p1, p2, p3, atomAt("D", 0.1f, 1, 1)), 1), "84.3");
    EXPECT_EQ(shown(torsionAngle(p1, p2, p3, atomAt("D", 0.1f, -1, 1)), 1), "-84.3");
    // the same chain read backwards has the same torsion
    EXPECT_EQ(shown(torsionAngle(atomAt("D", 0.1f, 1, 1), p3, p2, p1), 1), "84.3");
}

TEST(MeasurementTorsionAngle, PlanarChainsGiveCisZeroAndTransPlus180) {
    Atom p2 = atomAt("B", 0, 0, 0), p3 = atomAt("C", 1.5f, 0, 0);
    EXPECT_EQ(shown(torsionAngle(atomAt("A", -0.5f, 1.4f, 0), p2, p3, atomAt("D", 2, 1.4f, 0)), 1),
              "0.0");
    EXPECT_EQ(shown(torsionAngle(atomAt("A", -0.5f, 1.4f, 0), p2, p3, atomAt("D", 2, -1.4f, 0)), 1),
              "180.0");
    EXPECT_EQ(shown(torsionAngle(atomAt("A", -0.5f, -1.4f, 0), p2, p3, atomAt("D", 2, 1.4f, 0)), 1),
              "180.0");
}

TEST(MeasurementTorsionAngle, UndefinedForZeroLengthBondsAndCollinearAtoms) {
    Atom p1 = atomAt("A", 1, 0, 0), p2 = atomAt("B", 0, 0, 0), p3 = atomAt("C", 0, 0, 1);
    Atom p4 = atomAt("D", 0.1f, 1, 1);
    EXPECT_FALSE(torsionAngle(p1, p1, p3, p4));
    EXPECT_FALSE(torsionAngle(p1, p2, p2, p4));
    EXPECT_FALSE(torsionAngle(p1, p2, p3, p3));
    EXPECT_FALSE(torsionAngle(atomAt("A", 0, 0, -1), p2, p3, p4));    // p1, p2, p3 on one line
    EXPECT_FALSE(torsionAngle(p1, p2, p3, atomAt("D", 0, 0, 2.5f)));  // p2, p3, p4 on one line
}

TEST(MeasurementChainTexts, FirstAtomClearsTheLinesAndShowsItsLabel) {
    Atom c1 = atomAt("C1", 0, 0, 0);
    std::vector<StatusText> texts = chainTexts({&c1, nullptr, nullptr, nullptr}, 1);
    ASSERT_EQ(texts.size(), 9u);
    for (int line = 1; line <= 8; ++line) {
        EXPECT_EQ(texts[line - 1].line, line);
        EXPECT_EQ(texts[line - 1].text, " ");
    }
    EXPECT_EQ(texts[8], (StatusText{1, 3, " C1"}));
}

TEST(MeasurementChainTexts, EachNewAtomAddsItsDistanceAnglesAndTorsion) {
    Atom p1 = atomAt("C1", 1, 0, 0), p2 = atomAt("C2", 0, 0, 0), p3 = atomAt("N3", 0, 0, 1);
    Atom p4 = atomAt("O4", 0.1f, 1, 1);
    const std::array<const Atom*, 4> chain{&p1, &p2, &p3, &p4};
    const std::string a = "\x8f", deg = "\xf8";
    EXPECT_EQ(chainTexts(chain, 2), (std::vector<StatusText>{{1, 3, " C1-C2 : 1.000 " + a}}));
    EXPECT_EQ(chainTexts(chain, 3), (std::vector<StatusText>{
                                        {3, 3, " C2-N3 : 1.000 " + a},
                                        {2, 4, " Angle 1 = 90.00" + deg},
                                    }));
    EXPECT_EQ(chainTexts(chain, 4), (std::vector<StatusText>{
                                        {5, 3, " N3-O4 : 1.005 " + a},
                                        {4, 4, " Angle 2 = 90.00" + deg},
                                        {6, 2, " \xe7 = 84.3" + deg},
                                    }));
}

TEST(MeasurementChainTexts, UndefinedAnglesAreLeftBlankAndLongLinesAreNotCut) {
    Atom p1 = atomAt("C10A", 0, 0, 0), p2 = atomAt("C11B", 10, 0, 0);
    Atom p3 = atomAt("C12", 10, 0, 0);  // on top of p2
    Atom p4 = atomAt("C13", 10, 1, 0);
    const std::array<const Atom*, 4> chain{&p1, &p2, &p3, &p4};
    std::vector<StatusText> two = chainTexts(chain, 2);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].text, " C10A-C11B : 10.000 \x8f");  // 21 characters; the line cuts it
    std::vector<StatusText> three = chainTexts(chain, 3);
    ASSERT_EQ(three.size(), 2u);
    EXPECT_EQ(three[1].text, " Angle 1 = ");
    std::vector<StatusText> four = chainTexts(chain, 4);
    ASSERT_EQ(four.size(), 3u);
    EXPECT_EQ(four[1].text, " Angle 2 = ");
    EXPECT_EQ(four[2].text, " \xe7 = ");
}

TEST(MeasurementCoordinateTexts, ShowsLabelAndFractionalCoordinates) {
    Atom atom;
    atom.label = "N1";
    atom.x = 0.12344f;
    atom.y = -0.25f;
    atom.z = 1.5f;
    EXPECT_EQ(coordinateTexts(atom), (std::vector<StatusText>{
                                         {1, 3, " N1 @"},
                                         {2, 7, " x/a = 0.1234"},
                                         {3, 7, " y/b = -0.2500"},
                                         {4, 7, " z/c = 1.5000"},
                                     }));
}

}  // namespace

// A cis chain's torsion may come out of the arc tangent as -0: it is shown as 0.0, not -0.0.
TEST(MeasurementChainTexts, TorsionOfMinusZeroIsShownAsZero) {
    const float sides[] = {1, -1};
    for (float sx : sides)
        for (float sy : sides) {
            Atom p1 = atomAt("C1", sx, 0, 0), p2 = atomAt("C2", 0, 0, 0);
            Atom p3 = atomAt("C3", 0, 0, sy), p4 = atomAt("C4", sx, 0, sy);
            const std::array<const Atom*, 4> chain{&p1, &p2, &p3, &p4};
            const std::vector<StatusText> four = chainTexts(chain, 4);
            ASSERT_EQ(four.size(), 3u);
            EXPECT_EQ(four[2].text, " \xe7 = 0.0\xf8") << sx << " " << sy;
        }
    EXPECT_EQ(formatFixed(-0.0, 1), "0.0");
    EXPECT_EQ(formatFixed(-0.04, 1), "0.0");
}
