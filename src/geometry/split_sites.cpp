// The two sites of a split atom.
#include "geometry/split_sites.h"

#include <algorithm>
#include <cmath>

#include "geometry/adp.h"

namespace {

// Places two sites at equal distances either side of an atom: splitSites picks an axis and a
// length in Å, fractionalFromCartesian turns that vector into a fractional shift, and the shift is
// added for one site and subtracted for the other.
constexpr double kNearest = 0.1, kFarthest = 0.5;  // Å

}  // namespace

Fractional fractionalFromCartesian(const UnitCell& cell, const std::array<double, 3>& xyz) {
    const double z = xyz[2] / (cell.cellC * cell.zFromZ);
    const double y = (xyz[1] - cell.cellC * cell.yFromZ * z) / (cell.cellB * cell.sinGamma);
    const double x =
        (xyz[0] - cell.cellB * cell.cosGamma * y - cell.cellC * cell.cosBeta * z) / cell.cellA;
    return {x, y, z};
}

SplitSites splitSites(const UnitCell& cell, const Atom& atom) {
    std::array<double, 3> axis{1, 0, 0};
    double u = std::fabs(static_cast<double>(atom.u11));
    if (atom.kind == 2) {
        const SymmetricEigen eigen = symmetricEigen(cartesianU(cell, atom, 0));
        u = std::fabs(eigen.values[0]);
        axis = eigen.vectors[0];
    }
    // An isotropic U of 0.04 Å² gives 0.2 Å; 0.0025 would give 0.05 and is raised to 0.1, which
    // keeps the halves apart.
    const double offset = std::clamp(std::sqrt(u), kNearest, kFarthest);
    const Fractional step =
        fractionalFromCartesian(cell, {axis[0] * offset, axis[1] * offset, axis[2] * offset});
    SplitSites sites;
    sites.offset = offset;
    const Fractional at{atom.x, atom.y, atom.z};
    for (int k = 0; k < 3; ++k) {
        sites.first[k] = at[k] + step[k];
        sites.second[k] = at[k] - step[k];
    }
    return sites;
}
