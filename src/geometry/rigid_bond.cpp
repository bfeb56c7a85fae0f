// Hirshfeld's rigid-bond test on the bonds of the list.
#include "geometry/rigid_bond.h"

#include <cmath>
#include <unordered_map>

#include "geometry/adp.h"

namespace {

// Compares, for each bond, how far its two atoms vibrate along the line joining them.
// rigidBondPairs walks the bond lists, which must already be built, drops the atoms and bonds the
// test does not cover, and projects both Cartesian tensors on the bond direction. deltaMsda does
// the same for two atoms given directly, without checking that they qualify.
bool isHydrogen(const Atom& atom) {
    return atom.element.size() == 2 && (atom.element[0] == 'H' || atom.element[0] == 'D') &&
           atom.element[1] == ' ';
}

}  // namespace

// The double sum is a quadratic form, so l and -l give the same value and the bond's direction
// does not matter. For l = (1, 0, 0) it is just u[0][0].
double meanSquareDisplacementAlong(const Matrix3& u, const std::array<double, 3>& l) {
    double z = 0;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) z += l[r] * u[r][k] * l[k];
    return z;
}

bool takesRigidBondTest(const Atom& atom) {
    return atom.kind == 2 && !isHydrogen(atom) && !isPeak(atom) && !isCentroid(atom) &&
           atom.deleteMark != 'D';
}

namespace {

std::array<double, 3> unitVector(const Atom& a, const Atom& b, double& length) {
    const std::array<double, 3> d{double(b.orthX) - a.orthX, double(b.orthY) - a.orthY,
                                  double(b.orthZ) - a.orthZ};
    length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Coinciding atoms have no direction; the zero vector makes both displacements, and so their
    // difference, 0.
    if (length <= 0) return {0, 0, 0};
    return {d[0] / length, d[1] / length, d[2] / length};
}

double deltaOf(const Matrix3& ua, const Matrix3& ub, const std::array<double, 3>& l) {
    return std::fabs(meanSquareDisplacementAlong(ua, l) - meanSquareDisplacementAlong(ub, l));
}

}  // namespace

double deltaMsda(const UnitCell& cell, const Atom& a, const Atom& b) {
    double length = 0;
    const std::array<double, 3> l = unitVector(a, b, length);
    return deltaOf(cartesianU(cell, a, 0), cartesianU(cell, b, 0), l);
}

std::vector<RigidBondPair> rigidBondPairs(const Structure& ps) {
    // each atom's Cartesian U once, however many bonds it has
    std::unordered_map<const Atom*, Matrix3> tensors;
    // The references stay valid when the map grows, because unordered_map does not move its
    // elements on a rehash. The two calls below can therefore share one expression.
    const auto tensorOf = [&](const Atom& atom) -> const Matrix3& {
        auto [at, fresh] = tensors.try_emplace(&atom);
        if (fresh) at->second = cartesianU(ps.cell, atom, 0);
        return at->second;
    };
    std::vector<RigidBondPair> pairs;
    for (const Atom& a : ps.atoms) {
        if (!takesRigidBondTest(a)) continue;
        for (const Atom* partner : a.bondList) {
            const Atom& b = *partner;
            // A bond from a stored atom to a grown one is kept. Each bond list entry gives one
            // pair; nothing here removes repeats.
            if (!takesRigidBondTest(b) || (a.grownMark == 'S' && b.grownMark == 'S')) continue;
            // The pair points into the structure's atoms, so it must not outlive them or a change
            // of the list.
            RigidBondPair pair{&a, &b, 0, 0};
            const std::array<double, 3> l = unitVector(a, b, pair.distance);
            pair.deltaMsda = deltaOf(tensorOf(a), tensorOf(b), l);
            pairs.push_back(pair);
        }
    }
    return pairs;
}
