// Riding hydrogens placed from the parent's bonds: the AFIX code each environment takes, the
// X-H distance for the temperature, the angles at the parent (tetrahedral, trigonal) and the
// staggered methyl; the refusals; and the next .ins writing them under their AFIX.
#include "geometry/riding_hydrogens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../edit/restraints_fixture.h"
#include "edit/riding_hydrogen_command.h"
#include "model/connectivity.h"

namespace {

struct Site {
    const char* label;
    const char* element;
    double x, y, z;  // Å in a 20 Å cube
};

ProgramState structureOf(const std::vector<Site>& sites) {
    ProgramState ps;
    buildElementTable(ps.elements);
    setCell(ps, 0.71073, 20, 20, 20, 90, 90, 90);
    ps.symOps.push_back(SymOp{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}});
    for (const Site& s : sites) {
        Atom& atom = appendAtom(ps);
        atom.label = atom.labelAsRead = s.label;
        atom.element = s.element;
        atom.x = static_cast<float>(0.5 + s.x / 20);
        atom.y = static_cast<float>(0.5 + s.y / 20);
        atom.z = static_cast<float>(0.5 + s.z / 20);
    }
    centreStructure(ps);  // the bonds are found between orthogonal positions
    rebuildConnectivity(ps);
    return ps;
}

Cartesian at(const Atom& a) {
    return {a.orthX, a.orthY, a.orthZ};
}
double angle(const Cartesian& a, const Cartesian& b, const Cartesian& c) {
    Cartesian u{a[0] - b[0], a[1] - b[1], a[2] - b[2]}, v{c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    const double d = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    return std::acos(d / std::sqrt((u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) *
                                   (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]))) *
           180 / M_PI;
}
double distance(const Cartesian& a, const Cartesian& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

// An ethyl-like chain, a CH2 between two carbons, a C with 120° bonds, a tertiary C, an OH,
// an =CH2 and a planar C, each far from the others.
const std::vector<Site> kSites{{"C1", "C ", 0, 0, 0},
                               {"C2", "C ", 1.52, 0, 0},
                               {"C3", "C ", 2.0, 1.44, 0},
                               {"C4", "C ", 5, 0, 0},
                               {"C5", "C ", 6.52, 0, 0},
                               {"C6", "C ", 7.28, 1.316, 0},
                               {"O1", "O ", 0, 5, 0},
                               {"C7", "C ", 1.43, 5, 0},
                               {"C8", "C ", 2.0, 6.3, 0},
                               {"C9", "C ", 5, 5, 0},
                               {"C10", "C ", 6.33, 5, 0},
                               {"C11", "C ", 6.8, 6.3, 0},
                               {"C12", "C ", 0, -5, 0},
                               {"C13", "C ", 1.54, -5, 0},
                               {"C14", "C ", -0.513, -3.548, 0},
                               {"C15", "C ", -0.513, -5.726, -1.257}};

TEST(RidingHydrogens, EachEnvironmentTakesItsAfixDistanceAndAngles) {
    ProgramState ps = structureOf(kSites);
    struct Case {
        const char* parent;
        const char* neighbour;
        int afix;
        size_t count;
        double distance;  // at 20 °C
        double angle;     // neighbour-parent-H
    } cases[] = {
        {"C1", "C2", 137, 3, 0.96, 109.4712},  // methyl on C2
        {"C2", "C1", 23, 2, 0.97, -1},         // C1-C2-C3 109.9°: CH2
        {"C5", "C4", 43, 1, 0.93, -1},         // C4-C5-C6 120°: aromatic CH
        {"O1", "C7", 147, 1, 0.82, 109.4712}, {"C11", "C10", 93, 2, 0.93, 120},  // C10=C11 1.38 Å
        {"C12", "C13", 13, 1, 0.98, -1},  // three bonds, not planar
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parent);
        const Atom& parent = atomNamed(ps, c.parent);
        const HydrogenPlan plan = planHydrogens(ps, parent, 20);
        EXPECT_EQ(plan.problem, "");
        EXPECT_EQ(plan.afix, c.afix);
        ASSERT_EQ(plan.positions.size(), c.count);
        for (const Cartesian& h : plan.positions) {
            EXPECT_NEAR(distance(h, at(parent)), c.distance, 1e-9);
            if (c.angle > 0) {
                EXPECT_NEAR(angle(at(atomNamed(ps, c.neighbour)), at(parent), h), c.angle, 1e-6);
            }
        }
        if (c.afix == 23) {
            EXPECT_NEAR(angle(plan.positions[0], at(parent), plan.positions[1]), 109.47, 0.01);
        }
        if (c.afix == 43) {
            // in the plane of the bonds, the same angle to both
            EXPECT_NEAR(angle(at(atomNamed(ps, "C4")), at(parent), plan.positions[0]),
                        angle(at(atomNamed(ps, "C6")), at(parent), plan.positions[0]), 1e-6);
            EXPECT_NEAR(plan.positions[0][2], parent.orthZ, 1e-9);
        }
    }
    // the methyl is staggered: its first H trans to C3 across C2, in their plane
    const HydrogenPlan methyl = planHydrogens(ps, atomNamed(ps, "C1"), 20);
    EXPECT_NEAR(methyl.positions[0][2], atomNamed(ps, "C1").orthZ, 1e-9);
    EXPECT_LT(methyl.positions[0][1], atomNamed(ps, "C1").orthY - 0.5);
}

TEST(RidingHydrogens, DistancesGrowAtLowTemperature) {
    struct Case {
        int afix;
        const char* element;
        double room, cold;
    } cases[] = {{137, "C ", 0.96, 0.98}, {23, "C ", 0.97, 0.99}, {13, "C ", 0.98, 1.00},
                 {43, "C ", 0.93, 0.95},  {43, "N ", 0.86, 0.88}, {147, "O ", 0.82, 0.84}};
    for (const Case& c : cases) {
        EXPECT_NEAR(ridingDistance(c.afix, c.element, 20), c.room, 1e-12) << c.afix;
        EXPECT_NEAR(ridingDistance(c.afix, c.element, -173), c.cold, 1e-12) << c.afix;
    }
    EXPECT_EQ(temperatureOf("-173"), -173);
    EXPECT_EQ(temperatureOf("-"), 20);
}

TEST(RidingHydrogens, RefusedWhereNoneBelongs) {
    ProgramState ps = structureOf(kSites);
    EXPECT_EQ(addRidingHydrogens(ps, atomNamed(ps, "C6"), nullptr), "");
    rebuildConnectivity(ps);
    EXPECT_EQ(planHydrogens(ps, atomNamed(ps, "C6"), 20).problem, "C6 has its H");
    ProgramState planar = structureOf({{"C1", "C ", 0, 0, 0},
                                       {"C2", "C ", 1.45, 0, 0},
                                       {"C3", "C ", -0.7, 1.212, 0},
                                       {"C4", "C ", -0.7, -1.212, 0},
                                       {"S1", "S ", 5, 5, 5}});
    EXPECT_EQ(planHydrogens(planar, atomNamed(planar, "C1"), 20).problem, "C1 is planar");
    EXPECT_EQ(planHydrogens(planar, atomNamed(planar, "S1"), 20).problem, "H on C, N, O only");
    EXPECT_EQ(planHydrogens(planar, atomNamed(planar, "C2"), 20).afix, 137);
}

TEST(RidingHydrogens, AddedHydrogensAreWrittenUnderTheirAfixAfterTheParent) {
    ProgramState ps;
    loadRestraintsFixture(ps);
    // C5 of residue 1 with its three F at -173 °C: a tertiary CH
    std::vector<std::string> labels;
    EXPECT_EQ(addRidingHydrogens(ps, atomNamed(ps, "C5"), &labels), "");
    EXPECT_EQ(labels, std::vector<std::string>{"H5"});
    rebuildConnectivity(ps);
    centreStructure(ps);
    EXPECT_NEAR(atomDistance(atomNamed(ps, "C5"), atomNamed(ps, "H5")), 1.00, 1e-4);
    EXPECT_EQ(atomNamed(ps, "H5").residue, 1);
    const std::vector<std::string> lines = writtenLines(ps);
    size_t c5 = 0;
    while (c5 < lines.size() && lines[c5].rfind("C5 ", 0) != 0) ++c5;
    ASSERT_LT(c5 + 4, lines.size());
    EXPECT_EQ(lines[c5 + 1], "AFIX 13");
    EXPECT_EQ(lines[c5 + 2].substr(0, 7), "H5    4");
    EXPECT_NE(lines[c5 + 2].find("11.00000   -1.20000"), std::string::npos) << lines[c5 + 2];
    EXPECT_EQ(lines[c5 + 3], "AFIX 0");
    EXPECT_EQ(lines[c5 + 4].substr(0, 3), "F1 ");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "SFAC C O F H"), lines.end());
}

}  // namespace
