// Displacement parameters: probability scale, Cartesian U, principal radii and axes, NPD and
// Ueq, on tensors worked by hand, and against cctbx's adptbx where it is installed.
#include "geometry/adp.h"
#include "edit/program_state.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;

UnitCell cellOf(double a, double b, double c, double alpha, double beta, double gamma) {
    ProgramState ps;
    setCell(ps, 0.71073, a, b, c, alpha, beta, gamma);
    return ps.cell;
}

Atom anisotropic(float u11, float u22, float u33, float u23, float u13, float u12) {
    Atom atom;
    atom.kind = 2;
    atom.u11 = u11;
    atom.u22 = u22;
    atom.u33 = u33;
    atom.u23 = u23;
    atom.u13 = u13;
    atom.u12 = u12;
    return atom;
}

double dot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

TEST(Adp, ProbabilityScaleIsTheChiSquareRootForThreeDegrees) {
    // sqrt of the chi-square(3) quantiles
    const std::pair<double, double> table[] = {
        {50, 1.5382}, {90, 2.5003}, {30, 1.1932}, {70, 1.9144}, {19.87, 1.0}};
    for (auto [p, c] : table) EXPECT_NEAR(ellipsoidScale(p), c, 2e-4) << p;
}

TEST(Adp, IsotropicAtomIsASphereOfItsUiso) {
    const UnitCell cell = cellOf(7, 8, 9, 70, 80, 100);
    Atom atom;
    atom.u11 = 0.04f;
    const AtomAdp adp = atomAdp(cell, atom, 0.04, 1.5382);
    EXPECT_NEAR(adp.ueq, 0.04, 1e-7);
    EXPECT_FALSE(adp.npd);
    for (double r : adp.radii) EXPECT_NEAR(r, 1.5382 * 0.2, 1e-6);
}

TEST(Adp, CylindricalTensorHasItsLongAxisAlongC) {
    const UnitCell cell = cellOf(10, 12, 15, 90, 90, 90);
    const AtomAdp adp = atomAdp(cell, anisotropic(0.02f, 0.02f, 0.08f, 0, 0, 0), 0, 2.0);
    EXPECT_NEAR(adp.radii[0], 2 * std::sqrt(0.08), 1e-6);
    EXPECT_NEAR(adp.radii[1], 2 * std::sqrt(0.02), 1e-6);
    EXPECT_NEAR(adp.radii[2], 2 * std::sqrt(0.02), 1e-6);
    EXPECT_NEAR(std::fabs(adp.axes[0][2]), 1, 1e-9);
    EXPECT_NEAR(adp.ueq, 0.04, 1e-7);
    for (int n = 0; n < 3; ++n) EXPECT_NEAR(dot(adp.axes[n], adp.axes[n]), 1, 1e-9);
    EXPECT_NEAR(dot(adp.axes[1], adp.axes[2]), 0, 1e-9);
}

TEST(Adp, TriclinicTensorOfASphereStaysASphere) {
    // U_ij = u cos(angle*_ij) in a triclinic cell is the isotropic u in Cartesian axes
    const double alpha = 70, beta = 80, gamma = 100;
    const UnitCell cell = cellOf(7, 8, 9, alpha, beta, gamma);
    auto c = [](double deg) { return std::cos(deg * kDeg); };
    auto s = [](double deg) { return std::sin(deg * kDeg); };
    const double cosAlphaStar = (c(beta) * c(gamma) - c(alpha)) / (s(beta) * s(gamma));
    const double cosBetaStar = (c(alpha) * c(gamma) - c(beta)) / (s(alpha) * s(gamma));
    const double cosGammaStar = (c(alpha) * c(beta) - c(gamma)) / (s(alpha) * s(beta));
    const float u = 0.03f;
    const Atom atom = anisotropic(u, u, u, float(u * cosAlphaStar), float(u * cosBetaStar),
                                  float(u * cosGammaStar));
    const Matrix3 cart = cartesianU(cell, atom, 0);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(cart[r][k], r == k ? u : 0, 1e-8) << r << k;
    const AtomAdp adp = atomAdp(cell, atom, 0, 1.0);
    EXPECT_NEAR(adp.ueq, u, 1e-8);
    EXPECT_NEAR(adp.radii[0], std::sqrt(u), 1e-6);
    EXPECT_NEAR(adp.radii[2], std::sqrt(u), 1e-6);
}

TEST(Adp, NonPositiveDefiniteTensorsAreMarked) {
    const UnitCell cell = cellOf(10, 10, 10, 90, 90, 90);
    struct Case {
        Atom atom;
        bool npd;
    };
    const Case cases[] = {
        {anisotropic(0.05f, 0.05f, -0.01f, 0, 0, 0), true},
        {anisotropic(0.02f, 0.02f, 0.02f, 0, 0, 0.03f), true},  // eigenvalue -0.01
        {anisotropic(0, 0.02f, 0.02f, 0, 0, 0), true},          // flat: zero is not positive
        {anisotropic(0.02f, 0.02f, 0.02f, 0, 0, 0.01f), false},
    };
    for (const Case& c : cases) {
        const AtomAdp adp = atomAdp(cell, c.atom, 0, 1.5382);
        EXPECT_EQ(adp.npd, c.npd) << c.atom.u12 << " " << c.atom.u33;
        for (double r : adp.radii) EXPECT_TRUE(std::isfinite(r) && r >= 0);
    }
}

TEST(Adp, RidingHydrogenTakesAMultipleOfThePreviousUeq) {
    const UnitCell cell = cellOf(10, 10, 10, 90, 90, 90);
    Atom carbon = anisotropic(0.02f, 0.03f, 0.04f, 0, 0, 0);
    carbon.element = "C ";
    Atom hydrogen, second;
    hydrogen.element = second.element = "H ";
    hydrogen.u11 = -1.5f;
    second.u11 = -1.2f;
    AdpWalk walk(cell, 1.0);
    EXPECT_NEAR(walk.next(carbon).ueq, 0.03, 1e-7);
    EXPECT_NEAR(walk.next(hydrogen).ueq, 0.045, 1e-7);
    EXPECT_NEAR(walk.next(second).ueq, 0.036, 1e-7);  // the hydrogen before does not count
}

namespace {

struct CctbxCase {
    double cell[6];
    float u[6];  // u11 u22 u33 u12 u13 u23
};

// eigenvalues (largest first) and ueq from cctbx, one line per case; none when cctbx is absent
std::optional<std::vector<std::vector<double>>> cctbxEigen(const std::vector<CctbxCase>& cases) {
    if (std::system("/usr/bin/python3 -c 'from cctbx import adptbx' >/dev/null 2>&1") != 0)
        return std::nullopt;
    const auto dir = std::filesystem::temp_directory_path();
    const auto script = dir / ("resview_adptbx_" + std::to_string(::getpid()) + ".py");
    const auto out = dir / ("resview_adptbx_" + std::to_string(::getpid()) + ".txt");
    std::ofstream py(script);
    py << "from cctbx import adptbx, uctbx\nimport sys\ncases = [\n";
    for (const CctbxCase& c : cases) {
        py << " ((" << c.cell[0] << "," << c.cell[1] << "," << c.cell[2] << "," << c.cell[3] << ","
           << c.cell[4] << "," << c.cell[5] << "),(";
        for (float v : c.u) py << v << ",";
        py << ")),\n";
    }
    py << "]\nfor cell, u in cases:\n"
          "  uc = uctbx.unit_cell(cell)\n"
          "  cart = adptbx.u_cif_as_u_cart(uc, u)\n"
          "  es = adptbx.eigensystem(cart)\n"
          "  v = [x for i in range(3) for x in es.vectors(i)]\n"
          "  print(' '.join('%.12g' % x for x in list(es.values()) + v + "
          "[adptbx.u_cart_as_u_iso(cart)]))\n";
    py.close();
    std::system(("/usr/bin/python3 " + script.string() + " > " + out.string()).c_str());
    std::vector<std::vector<double>> rows;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<double> row;
        for (double v; words >> v;) row.push_back(v);
        rows.push_back(row);
    }
    std::filesystem::remove(script);
    std::filesystem::remove(out);
    return rows;
}

}  // namespace

TEST(Adp, PrincipalAxesMatchCctbxAdptbx) {
    const std::vector<CctbxCase> cases = {
        {{10, 12, 15, 90, 90, 90}, {0.02f, 0.03f, 0.05f, 0, 0, 0}},
        {{9.1, 11.3, 14.2, 90, 104.5, 90}, {0.031f, 0.045f, 0.027f, 0, 0.009f, 0}},
        {{7.2, 8.4, 9.9, 71.3, 82.6, 97.1}, {0.041f, 0.022f, 0.035f, -0.006f, 0.004f, 0.011f}},
        {{6.5, 6.5, 18.1, 90, 90, 120}, {0.05f, 0.05f, 0.02f, 0.025f, 0, 0}},
    };
    const auto result = cctbxEigen(cases);
    if (!result) GTEST_SKIP() << "/usr/bin/python3 cannot import cctbx (python3-cctbx)";
    const auto& rows = *result;
    ASSERT_EQ(rows.size(), cases.size());
    for (size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(n);
        const CctbxCase& c = cases[n];
        ASSERT_EQ(rows[n].size(), 13u);
        const UnitCell cell =
            cellOf(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);
        const Atom atom = anisotropic(c.u[0], c.u[1], c.u[2], c.u[5], c.u[4], c.u[3]);
        const AtomAdp adp = atomAdp(cell, atom, 0, 1.0);
        EXPECT_NEAR(adp.ueq, rows[n][12], 1e-7);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(adp.radii[k], std::sqrt(rows[n][k]), 1e-6);
            const std::array<double, 3> theirs{rows[n][3 + 3 * k], rows[n][4 + 3 * k],
                                               rows[n][5 + 3 * k]};
            // axes of equal radii are not unique; the others agree up to sign
            const bool degenerate = (k > 0 && std::fabs(rows[n][k] - rows[n][k - 1]) < 1e-9) ||
                                    (k < 2 && std::fabs(rows[n][k] - rows[n][k + 1]) < 1e-9);
            if (!degenerate) {
                EXPECT_NEAR(std::fabs(dot(adp.axes[k], theirs)), 1, 1e-6) << k;
            }
        }
    }
}
