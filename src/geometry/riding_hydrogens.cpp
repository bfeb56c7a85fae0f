// Riding hydrogens placed from the parent's bonds.
#include "geometry/riding_hydrogens.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/connectivity.h"

namespace {

// Plans the hydrogens of one parent atom without changing the structure. The element and the
// number of bonded non-hydrogen neighbours choose the AFIX code, helped by bond angles or the bond
// length; unit vectors from the parent to those neighbours then give the X-H directions. The
// distance is looked up last because it depends on the code, and each position is the parent plus
// distance times direction. A parent that fits no case returns early with `problem` set and no
// positions.
constexpr double kTetrahedral = 109.4712 * M_PI / 180.0;
constexpr double kTrigonal = 120.0 * M_PI / 180.0;
constexpr double kColdLimit = -70.0;    // °C
constexpr double kColdIncrease = 0.02;  // Å

Cartesian operator-(const Cartesian& a, const Cartesian& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Cartesian operator+(const Cartesian& a, const Cartesian& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Cartesian operator*(double s, const Cartesian& a) {
    return {s * a[0], s * a[1], s * a[2]};
}
double dot(const Cartesian& a, const Cartesian& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Cartesian cross(const Cartesian& a, const Cartesian& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// A zero vector has no direction, so it yields the x axis instead of dividing by zero.
Cartesian unit(const Cartesian& a) {
    const double n = std::sqrt(dot(a, a));
    return n > 0 ? (1.0 / n) * a : Cartesian{1, 0, 0};
}
Cartesian at(const Atom& atom) {
    return {atom.orthX, atom.orthY, atom.orthZ};
}

bool isHydrogen(const Atom& atom) {
    return atom.element == "H " || atom.element == "D ";
}

// Scans the whole list and tests each pair with areBonded. The atom itself is skipped by address,
// so pass the list's own element, not a copy. The pointers returned point into ps.atoms and last
// only while that list is not resized.
std::vector<const Atom*> bondedTo(const Structure& ps, const Atom& atom, bool hydrogens) {
    std::vector<const Atom*> found;
    for (const Atom& other : ps.atoms) {
        if (&other == &atom || isPeak(other) || isCentroid(other) || other.deleteMark == 'D')
            continue;
        if (isHydrogen(other) != hydrogens || !areBonded(atom, other)) continue;
        found.push_back(&other);
    }
    return found;
}

// A unit vector at right angles to u, towards `towards` where it is not along u.
Cartesian perpendicular(const Cartesian& u, const Cartesian& towards) {
    Cartesian p = towards - dot(towards, u) * u;
    // Nothing usable is left when `towards` is zero or runs along u. The x axis then serves, or y
    // when u lies within about 26° of x, so that the projection cannot vanish again.
    if (dot(p, p) < 1e-6) {
        const Cartesian axis = std::fabs(u[0]) < 0.9 ? Cartesian{1, 0, 0} : Cartesian{0, 1, 0};
        p = axis - dot(axis, u) * u;
    }
    return unit(p);
}

// Directions at `angle` from -u (u: parent to neighbour) turned by the torsions (degrees)
// about the bond from the reference direction p.
std::vector<Cartesian> aroundBond(const Cartesian& u, const Cartesian& p, double angle,
                                  const std::vector<double>& torsions) {
    // With u and p perpendicular unit vectors, q completes the frame. Each result has the dot
    // product cos(angle) with u, so `angle` is the H-parent-neighbour angle: about -1/3 for the
    // tetrahedral one. Torsion 0 lies on the side of p, 180 opposite.
    const Cartesian q = cross(u, p);
    std::vector<Cartesian> out;
    for (double t : torsions) {
        const double phi = t * M_PI / 180.0;
        out.push_back(std::cos(angle) * u +
                      std::sin(angle) * (std::cos(phi) * p + std::sin(phi) * q));
    }
    return out;
}

}  // namespace

double ridingDistance(int afix, const std::string& element, double celsius) {
    double d = 0.96;  // CH3
    // The element is tested before the code, so nitrogen with AFIX 43 or 93 gets 0.86 and oxygen
    // 0.82 whatever the code. CH at -173 °C gets 0.98 + 0.02 = 1.00.
    if (element == "N ")
        d = afix == 13 ? 0.91 : afix == 23 ? 0.90 : afix == 137 ? 0.89 : 0.86;
    else if (element == "O ")
        d = 0.82;
    else if (afix == 13)
        d = 0.98;
    else if (afix == 23)
        d = 0.97;
    else if (afix == 43 || afix == 93)
        d = 0.93;
    return celsius <= kColdLimit ? d + kColdIncrease : d;
}

double temperatureOf(const std::string& tempText) {
    char* stop = nullptr;
    const double t = std::strtod(tempText.c_str(), &stop);
    // An unmoved `stop` means no number was read; infinities and NaN also fall back to 20.
    return stop != tempText.c_str() && std::isfinite(t) ? t : 20.0;
}

HydrogenPlan planHydrogens(const Structure& ps, const Atom& parent, double celsius) {
    HydrogenPlan plan;
    const std::string& element = parent.element;
    if (element != "C " && element != "N " && element != "O ") {
        plan.problem = "H on C, N, O only";
        return plan;
    }
    if (!bondedTo(ps, parent, true).empty()) {
        plan.problem = parent.label + " has its H";
        return plan;
    }
    const std::vector<const Atom*> near = bondedTo(ps, parent, false);
    const Cartesian x = at(parent);
    std::vector<Cartesian> u;
    for (const Atom* n : near) u.push_back(unit(at(*n) - x));
    std::vector<Cartesian> directions;
    if (element == "O ") {
        if (near.size() != 1) {
            plan.problem = parent.label + ": 1 bond?";
            return plan;
        }
        plan.afix = 147;
        plan.uFactor = 1.5;
    } else if (near.size() == 3) {
        // Three ideal tetrahedral bonds sum to a vector of length 1, three planar ones at 120° to
        // 0. The hydrogen goes opposite the sum.
        const Cartesian sum = u[0] + u[1] + u[2];
        // planar: the three bonds leave next to nothing along their sum
        if (std::sqrt(dot(sum, sum)) < 0.3) {
            plan.problem = parent.label + " is planar";
            return plan;
        }
        plan.afix = 13;
        directions.push_back(unit(-1.0 * sum));
    } else if (near.size() == 2) {
        // Rounding can push the dot product of two unit vectors just past ±1, where acos gives
        // NaN, hence the clamp.
        const double angle = std::acos(std::clamp(dot(u[0], u[1]), -1.0, 1.0)) * 180.0 / M_PI;
        if (angle > 150) {
            plan.problem = parent.label + " is linear";
            return plan;
        }
        // Angles above 150° are already refused, so the sum cannot vanish here and the bisector,
        // pointing away from both neighbours, is well defined.
        const Cartesian bisector = unit(-1.0 * (u[0] + u[1]));
        if (angle >= 115) {
            plan.afix = 43;
            directions.push_back(bisector);
        } else {
            plan.afix = 23;
            const Cartesian normal = unit(cross(u[0], u[1]));
            // Tilting each hydrogen by half of 109.47° out of the plane of the two bonds fixes
            // H-X-H at 109.47°, whatever the angle between the neighbours.
            const double half = kTetrahedral / 2;
            directions.push_back(std::cos(half) * bisector + std::sin(half) * normal);
            directions.push_back(std::cos(half) * bisector - std::sin(half) * normal);
        }
    } else if (near.size() == 1) {
        const double length = atomDistance(parent, *near[0]);
        plan.afix = length < 1.40 ? 93 : 137;
        if (plan.afix == 137) plan.uFactor = 1.5;
    } else {
        plan.problem = parent.label + ": " + std::to_string(near.size()) + " bonds?";
        return plan;
    }
    if (near.size() == 1) {
        // the reference: a neighbour of the neighbour, the H staggered (trans) to it
        Cartesian towards{0, 0, 0};
        // The parent is itself bonded to its neighbour and must be passed over, since its
        // direction lies along the bond and gives no torsion reference. With no other neighbour
        // `towards` stays zero and perpendicular picks an axis.
        for (const Atom* n : bondedTo(ps, *near[0], false))
            if (n != &parent) {
                towards = at(*n) - at(*near[0]);
                break;
            }
        const Cartesian p = perpendicular(u[0], towards);
        // Torsion 180 is trans to the reference atom. CH3 adds 60 and 300 to space its three
        // evenly, the trigonal pair lies in the plane of the reference, and the remaining case,
        // AFIX 147, takes the single trans position.
        if (plan.afix == 137)
            directions = aroundBond(u[0], p, kTetrahedral, {180, 60, 300});
        else if (plan.afix == 93)
            directions = aroundBond(u[0], p, kTrigonal, {0, 180});
        else
            directions = aroundBond(u[0], p, kTetrahedral, {180});
    }
    plan.distance = ridingDistance(plan.afix, element, celsius);
    for (const Cartesian& d : directions) plan.positions.push_back(x + plan.distance * d);
    return plan;
}
