// Atomic displacement parameters: Cartesian U, principal axes, NPD, Ueq, ellipsoid radii.
#include "geometry/adp.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// P(R <= r) for the length R of a trivariate unit normal vector: the chi distribution with
// three degrees of freedom, whose quantiles are ORTEP's ellipsoid scales (1.5382 at 50 %;
// C. K. Johnson, ORTEP-II, Oak Ridge report ORNL-5138, 1976).
double chiThreeCdf(double r) {
    return std::erf(r / std::sqrt(2.0)) - std::sqrt(2.0 / kPi) * r * std::exp(-r * r / 2);
}

double sine(double cosine) {
    return std::sqrt(std::max(0.0, 1.0 - cosine * cosine));
}

Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) m[r][c] += a[r][k] * b[k][c];
    return m;
}

Matrix3 transposed(const Matrix3& a) {
    Matrix3 m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = a[c][r];
    return m;
}

bool isHydrogen(const Atom& atom) {
    return isHydrogenAtom(atom);
}

}  // namespace

double ellipsoidScale(double probabilityPercent) {
    const double p = std::clamp(probabilityPercent, 1e-6, 99.999) / 100.0;
    double lo = 0, hi = 10;
    for (int n = 0; n < 100; ++n) {
        const double mid = (lo + hi) / 2;
        (chiThreeCdf(mid) < p ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

namespace {

// a*, b*, c* from the direct cell: a* = sin(alpha) / (a V'), V' = V / (abc) the volume
// factor (Giacovazzo et al., Fundamentals of Crystallography, ch. 2).
std::array<double, 3> reciprocalLengths(const UnitCell& cell) {
    const double vf = cell.volumeFactor;
    return {sine(cell.cosAlpha) / (cell.cellA * vf), sine(cell.cosBeta) / (cell.cellB * vf),
            sine(cell.cosGamma) / (cell.cellC * vf)};
}

}  // namespace

Matrix3 cartesianU(const UnitCell& cell, const Atom& atom, double uIso) {
    if (atom.kind != 2) return {{{uIso, 0, 0}, {0, uIso, 0}, {0, 0, uIso}}};
    const std::array<double, 3> n = reciprocalLengths(cell);
    const double u[3][3] = {{atom.u11, atom.u12, atom.u13},
                            {atom.u12, atom.u22, atom.u23},
                            {atom.u13, atom.u23, atom.u33}};
    // U* = N U N, Ucart = A U* A^T, A the orthogonalisation of orthogonalise()
    // (Grosse-Kunstleve & Adams 2002, J. Appl. Cryst. 35, 477)
    Matrix3 uStar{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) uStar[r][c] = n[r] * u[r][c] * n[c];
    const Matrix3 a{{{cell.cellA, cell.cellB * cell.cosGamma, cell.cellC * cell.cosBeta},
                     {0, cell.cellB * cell.sinGamma, cell.cellC * cell.yFromZ},
                     {0, 0, cell.cellC * cell.zFromZ}}};
    return multiply(multiply(a, uStar), transposed(a));
}

void rotateAdp(const UnitCell& cell, const std::array<std::array<int, 3>, 3>& r, Atom& atom) {
    if (atom.kind != 2) return;
    const std::array<double, 3> n = reciprocalLengths(cell);
    const double u[3][3] = {{atom.u11, atom.u12, atom.u13},
                            {atom.u12, atom.u22, atom.u23},
                            {atom.u13, atom.u23, atom.u33}};
    Matrix3 uStar{}, rotation{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            uStar[i][j] = n[i] * u[i][j] * n[j];
            rotation[i][j] = r[i][j];
        }
    // U* carried by R as R U* R^T (Grosse-Kunstleve & Adams 2002, as above)
    const Matrix3 turned = multiply(multiply(rotation, uStar), transposed(rotation));
    auto back = [&](int i, int j) {
        const double v = turned[i][j] / (n[i] * n[j]);
        return std::isfinite(v) ? static_cast<float>(v) : 0.0f;
    };
    if (!(n[0] > 0 && n[1] > 0 && n[2] > 0)) return;
    atom.u11 = back(0, 0);
    atom.u22 = back(1, 1);
    atom.u33 = back(2, 2);
    atom.u12 = back(0, 1);
    atom.u13 = back(0, 2);
    atom.u23 = back(1, 2);
}

SymmetricEigen symmetricEigen(const Matrix3& input) {
    Matrix3 m = input;
    Matrix3 v = kIdentityMatrix;
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = m[0][1] * m[0][1] + m[0][2] * m[0][2] + m[1][2] * m[1][2];
        if (!(off > 1e-300)) break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                if (m[p][q] == 0) continue;
                // rotation that zeroes m[p][q] (Numerical Recipes, jacobi)
                const double theta = (m[q][q] - m[p][p]) / (2 * m[p][q]);
                const double t =
                    (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (int k = 0; k < 3; ++k) {  // columns p, q
                    const double kp = m[k][p], kq = m[k][q];
                    m[k][p] = c * kp - s * kq;
                    m[k][q] = s * kp + c * kq;
                }
                for (int k = 0; k < 3; ++k) {  // rows p, q
                    const double pk = m[p][k], qk = m[q][k];
                    m[p][k] = c * pk - s * qk;
                    m[q][k] = s * pk + c * qk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double kp = v[k][p], kq = v[k][q];
                    v[k][p] = c * kp - s * kq;
                    v[k][q] = s * kp + c * kq;
                }
            }
    }
    std::array<int, 3> order{0, 1, 2};
    std::sort(order.begin(), order.end(), [&](int a, int b) { return m[a][a] > m[b][b]; });
    SymmetricEigen e;
    for (int n = 0; n < 3; ++n) {
        e.values[n] = m[order[n]][order[n]];
        for (int k = 0; k < 3; ++k) e.vectors[n][k] = v[k][order[n]];
    }
    return e;
}

bool ridesOnPreviousUeq(const Atom& atom) {
    return atom.kind != 2 && atom.u11 <= -0.5f && atom.u11 >= -5.0f;
}

double isotropicU(const Atom& atom, double previousUeq) {
    if (atom.u11 <= -0.5f && atom.u11 >= -5.0f) return -atom.u11 * previousUeq;
    return atom.u11;
}

AtomAdp atomAdp(const UnitCell& cell, const Atom& atom, double uIso, double scale) {
    AtomAdp adp;
    const Matrix3 u = cartesianU(cell, atom, uIso);
    adp.ueq = (u[0][0] + u[1][1] + u[2][2]) / 3;
    const SymmetricEigen e = symmetricEigen(u);
    for (int n = 0; n < 3; ++n) {
        const double lambda = e.values[n];
        if (!(lambda > 0) || !std::isfinite(lambda)) adp.npd = true;
        adp.radii[n] = lambda > 0 && std::isfinite(lambda) ? scale * std::sqrt(lambda) : 0;
        adp.axes[n] = e.vectors[n];
    }
    if (!std::isfinite(adp.ueq)) adp.ueq = 0;
    return adp;
}

bool setsRidingUeq(const Atom& atom) {
    return !isHydrogen(atom) && !isPeak(atom);
}

AtomAdp AdpWalk::next(const Atom& atom) {
    const double uIso = atom.kind == 2 ? 0 : isotropicU(atom, previousUeq_);
    AtomAdp adp = atomAdp(cell_, atom, uIso, scale_);
    if (setsRidingUeq(atom)) previousUeq_ = adp.ueq;
    return adp;
}

void AdpWalk::skip(const Atom& atom) {
    if (!setsRidingUeq(atom)) return;
    const double uIso = atom.kind == 2 ? 0 : isotropicU(atom, previousUeq_);
    const Matrix3 u = cartesianU(cell_, atom, uIso);
    const double ueq = (u[0][0] + u[1][1] + u[2][2]) / 3;  // as atomAdp has it
    previousUeq_ = std::isfinite(ueq) ? ueq : 0;
}
