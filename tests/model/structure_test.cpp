// The cell, orthogonalisation and centring.
#include <gtest/gtest.h>

#include <cmath>

#include "edit/program_state.h"
#include "model_fixtures.h"

TEST(StructureModel, MonoclinicCellOrthogonalisesWithAAlongXAndBInPlane) {
    ProgramState ps;
    setCell(ps, 1.54178, 10, 12, 14, 90, 100, 90);
    EXPECT_NEAR(ps.cell.cosBeta, std::cos(100 * M_PI / 180), 1e-15);
    EXPECT_NEAR(ps.cell.zFromZ, std::sin(100 * M_PI / 180), 1e-15);
    Atom atom;
    atom.x = 0.1f, atom.y = 0.25f, atom.z = 0.5f;
    orthogonalise(ps.cell, atom);
    EXPECT_NEAR(atom.orthX, 10 * 0.1 + 14 * std::cos(100 * M_PI / 180) * 0.5, 1e-5);
    EXPECT_NEAR(atom.orthY, 3.0, 1e-5);
    EXPECT_NEAR(atom.orthZ, 14 * std::sin(100 * M_PI / 180) * 0.5, 1e-5);
    // corner 7 is (1,1,1)
    EXPECT_NEAR(ps.cellCorners[6].orthX, 10 + 14 * std::cos(100 * M_PI / 180), 1e-5);
    EXPECT_NEAR(ps.cellCorners[6].orthY, 12, 1e-5);
}

TEST(StructureModel, CentringMovesAtomsAndCornersByTheMean) {
    ProgramState ps = cubicState(10);
    addAtom(ps, "C1", "C ", 0.1f, 0.2f, 0.3f);
    addAtom(ps, "C2", "C ", 0.3f, 0.2f, 0.1f);
    centreStructure(ps);
    EXPECT_EQ(ps.atomCount, 2);
    EXPECT_NEAR(ps.structureCentre[0], 2.0, 1e-6);
    EXPECT_NEAR(ps.structureCentre[1], 2.0, 1e-6);
    EXPECT_NEAR(ps.structureCentre[2], 2.0, 1e-6);
    EXPECT_NEAR(ps.atoms.front().orthX, -1.0, 1e-6);
    EXPECT_NEAR(ps.atoms.back().orthZ, -1.0, 1e-6);
    EXPECT_NEAR(ps.cellCorners[0].orthX, -2.0, 1e-6);
    EXPECT_NEAR(ps.cellCorners[6].orthY, 8.0, 1e-6);
}

TEST(StructureModel, EmptyStructureCentresAtOriginWithCornersOrthogonalised) {
    ProgramState ps = cubicState(5);
    centreStructure(ps);
    EXPECT_EQ(ps.atomCount, 0);
    EXPECT_EQ(ps.structureCentre, (std::array<double, 3>{0, 0, 0}));
    EXPECT_FLOAT_EQ(ps.cellCorners[1].orthX, 5.0f);
}

TEST(StructureModel, AbsurdCellsAndCoordinatesStayFinite) {
    struct Case {
        double a, alpha, gamma;
        float x;
    };
    for (Case c : {Case{0, 90, 90, 0.5f}, Case{10, 200, 0, 0.5f}, Case{10, 90, 180, 0.5f},
                   Case{1e300, 90, 90, 1e30f}, Case{10, 90, 90, INFINITY}}) {
        ProgramState ps;
        setCell(ps, 0, c.a, c.a, c.a, c.alpha, 90, c.gamma);
        addAtom(ps, "C1", "C ", c.x, 0.5f, 0.5f);
        addAtom(ps, "C2", "C ", -c.x, 0.5f, 0.5f);
        centreStructure(ps);
        for (const Atom& atom : ps.atoms) {
            EXPECT_TRUE(std::isfinite(atom.orthX) && std::isfinite(atom.orthY) &&
                        std::isfinite(atom.orthZ))
                << "a=" << c.a << " gamma=" << c.gamma << " x=" << c.x;
        }
        for (const Atom& corner : ps.cellCorners) EXPECT_TRUE(std::isfinite(corner.orthX));
    }
}

TEST(StructureModel, AppendKeepsFileOrderAndReleaseEmpties) {
    ProgramState ps = cubicState();
    addAtom(ps, "C1", "C ", 0, 0, 0);
    addAtom(ps, "N1", "N ", 0, 0, 0);
    addAtom(ps, "O1", "O ", 0, 0, 0);
    EXPECT_EQ(labels(ps.atoms), "C1 N1 O1");
    EXPECT_EQ(ps.atomCount, 3);
    releaseAtoms(ps);
    EXPECT_TRUE(ps.atoms.empty());
    EXPECT_EQ(ps.atomCount, 0);
}
