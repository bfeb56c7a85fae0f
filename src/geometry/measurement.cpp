// Distances, bond angles and torsion angles along a chain of picked atoms, and the status
// texts that show them.
#include "geometry/measurement.h"

#include <cmath>

#include "model/connectivity.h"
#include "base/text_format.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
// Below this sine the three atoms are on one line to within the precision of stored
// coordinates, and the torsion is noise.
constexpr double kCollinearSine = 1e-5;

struct Vec {
    double x, y, z;
};

Vec operator-(const Vec& a, const Vec& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double dot(const Vec& a, const Vec& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec cross(const Vec& a, const Vec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec position(const Atom& a) {
    return {a.orthX, a.orthY, a.orthZ};
}

// Unit vector from a to b; nullopt when they coincide.
std::optional<Vec> direction(const Atom& a, const Atom& b) {
    Vec d = position(b) - position(a);
    double length = std::sqrt(dot(d, d));
    if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
    return Vec{d.x / length, d.y / length, d.z / length};
}

std::string distanceText(const Atom& a, const Atom& b, const std::string& labelA,
                         const std::string& labelB) {
    return " " + labelA + "-" + labelB + " : " + formatFixed(atomDistance(a, b), 3) + " " +
           kAngstrom;
}

// Value with its unit, or nothing when the value is undefined.
std::string angleValue(std::optional<double> value, int decimals) {
    if (!value) return "";
    return formatFixed(*value, decimals) + kDegree;
}

}  // namespace

std::optional<double> bondAngle(const Atom& p1, const Atom& p2, const Atom& p3) {
    auto u = direction(p1, p2);
    auto w = direction(p2, p3);
    if (!u || !w) return std::nullopt;
    double cosTheta = -dot(*u, *w);
    // rounding can push |cos| just past 1
    double sinTheta = std::sqrt(std::max(0.0, 1.0 - cosTheta * cosTheta));
    return std::atan2(sinTheta, cosTheta) * kDegreesPerRadian;
}

std::optional<double> torsionAngle(const Atom& p1, const Atom& p2, const Atom& p3, const Atom& p4) {
    auto u1 = direction(p1, p2);
    auto u2 = direction(p2, p3);
    auto u3 = direction(p3, p4);
    if (!u1 || !u2 || !u3) return std::nullopt;
    double c12 = dot(*u1, *u2);
    double c23 = dot(*u2, *u3);
    double s1 = std::sqrt(std::max(0.0, 1.0 - c12 * c12));
    double s2 = std::sqrt(std::max(0.0, 1.0 - c23 * c23));
    if (s1 < kCollinearSine || s2 < kCollinearSine) return std::nullopt;
    Vec w1 = cross(*u1, *u2);
    Vec w2 = cross(*u2, *u3);
    double x = dot(w1, w2) / (s1 * s2);
    double y = dot(*u1, w2) / (s1 * s2);
    double tau = std::atan2(y, x) * kDegreesPerRadian;
    // atan2 gives -180 for a trans chain whose y came out as -0; the range ends at +180
    return tau <= -180.0 ? tau + 360.0 : tau;
}

std::vector<StatusText> chainTexts(const std::array<const Atom*, 4>& chain, int n) {
    std::vector<StatusText> texts;
    auto label = [&](int slot) { return chain[slot - 1]->label; };
    switch (n) {
        case 1:
            for (int line = 1; line <= 8; ++line) texts.push_back({line, 0, " "});
            texts.push_back({1, 3, " " + label(1)});
            break;
        case 2:
            texts.push_back({1, 3, distanceText(*chain[0], *chain[1], label(1), label(2))});
            break;
        case 3:
            texts.push_back({3, 3, distanceText(*chain[1], *chain[2], label(2), label(3))});
            texts.push_back(
                {2, 4, " Angle 1 = " + angleValue(bondAngle(*chain[0], *chain[1], *chain[2]), 2)});
            break;
        case 4:
            texts.push_back({5, 3, distanceText(*chain[2], *chain[3], label(3), label(4))});
            texts.push_back(
                {4, 4, " Angle 2 = " + angleValue(bondAngle(*chain[1], *chain[2], *chain[3]), 2)});
            texts.push_back(
                {6, 2,
                 std::string(" ") + kTau + " = " +
                     angleValue(torsionAngle(*chain[0], *chain[1], *chain[2], *chain[3]), 1)});
            break;
        default:
            break;
    }
    return texts;
}

std::vector<StatusText> coordinateTexts(const Atom& atom) {
    return {
        {1, 3, " " + atom.label + " @"},
        {2, 7, " x/a = " + formatFixed(atom.x, 4)},
        {3, 7, " y/b = " + formatFixed(atom.y, 4)},
        {4, 7, " z/c = " + formatFixed(atom.z, 4)},
    };
}
