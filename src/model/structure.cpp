// The structure model's own operations: the cell, orthogonalisation, centring, the lists.
#include "model/structure.h"

#include <cmath>

#include "base/text_format.h"

const std::array<ParameterTextField, 14> kParameterTextFields{{
    {"titlText", "TITL", &ParameterTexts::titlText},
    {"cellText", "CELL", &ParameterTexts::cellText},
    {"zerrText", "ZERR", &ParameterTexts::zerrText},
    {"lsText", "L.S.", &ParameterTexts::lsText},
    {"cglsText", "CGLS", &ParameterTexts::cglsText},
    {"fmapText", "FMAP", &ParameterTexts::fmapText},
    {"gridText", "GRID", &ParameterTexts::gridText},
    {"planText", "PLAN", &ParameterTexts::planText},
    {"tempText", "TEMP", &ParameterTexts::tempText},
    {"extiText", "EXTI", &ParameterTexts::extiText},
    {"swatText", "SWAT", &ParameterTexts::swatText},
    {"wghtText", "WGHT", &ParameterTexts::wghtText},
    {"fvarText", "FVAR", &ParameterTexts::fvarText},
    {"hklfText", "HKLF", &ParameterTexts::hklfText},
}};

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;

constexpr float kCornerFractions[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                          {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

}  // namespace

void setCell(Structure& ps, double wavelength, double a, double b, double c, double alpha,
             double beta, double gamma) {
    UnitCell& cell = ps.cell;
    cell.wavelength = wavelength;
    cell.cellA = a;
    cell.cellB = b;
    cell.cellC = c;
    cell.cellAlpha = alpha;
    cell.cellBeta = beta;
    cell.cellGamma = gamma;
    cell.cosAlpha = std::cos(alpha * kDegreesToRadians);
    cell.cosBeta = std::cos(beta * kDegreesToRadians);
    cell.cosGamma = std::cos(gamma * kDegreesToRadians);
    cell.sinGamma = std::sin(gamma * kDegreesToRadians);
    // the orthogonalisation with a along X and b in the XY plane, and V / (abc)
    // (Giacovazzo et al., Fundamentals of Crystallography, 1992, ch. 2)
    cell.yFromZ = (cell.cosAlpha - cell.cosBeta * cell.cosGamma) / cell.sinGamma;
    cell.volumeFactor =
        std::sqrt(1 - cell.cosAlpha * cell.cosAlpha - cell.cosBeta * cell.cosBeta -
                  cell.cosGamma * cell.cosGamma + 2 * cell.cosAlpha * cell.cosBeta * cell.cosGamma);
    cell.zFromZ = cell.volumeFactor / cell.sinGamma;
    for (int n = 0; n < 8; ++n) {
        Atom& corner = ps.cellCorners[n];
        corner.x = kCornerFractions[n][0];
        corner.y = kCornerFractions[n][1];
        corner.z = kCornerFractions[n][2];
        orthogonalise(cell, corner);
    }
}

void orthogonalise(const UnitCell& cell, Atom& atom) {
    long double x = atom.x, y = atom.y, z = atom.z;
    atom.orthX =
        toSingle(cell.cellA * x + cell.cellB * cell.cosGamma * y + cell.cellC * cell.cosBeta * z);
    atom.orthY = toSingle(cell.cellB * cell.sinGamma * y + cell.cellC * cell.yFromZ * z);
    atom.orthZ = toSingle(cell.cellC * cell.zFromZ * z);
}

void centreStructure(Structure& ps) {
    double sum[3] = {0, 0, 0};
    ps.structureCentre = {0, 0, 0};
    ps.atomCount = 0;
    for (Atom& atom : ps.atoms) {
        ++ps.atomCount;
        orthogonalise(ps.cell, atom);
        sum[0] += atom.orthX;
        sum[1] += atom.orthY;
        sum[2] += atom.orthZ;
    }
    if (ps.atomCount > 0)
        for (int k = 0; k < 3; ++k) ps.structureCentre[k] = sum[k] / ps.atomCount;
    auto shift = [&](Atom& atom) {
        atom.orthX = toSingle(atom.orthX - ps.structureCentre[0]);
        atom.orthY = toSingle(atom.orthY - ps.structureCentre[1]);
        atom.orthZ = toSingle(atom.orthZ - ps.structureCentre[2]);
    };
    for (Atom& atom : ps.atoms) shift(atom);
    for (Atom& corner : ps.cellCorners) {
        orthogonalise(ps.cell, corner);
        shift(corner);
    }
}

Atom& appendAtom(Structure& ps) {
    ps.atoms.emplace_back();
    ++ps.atomCount;
    return ps.atoms.back();
}

void releaseBonds(Structure& ps) {
    for (Atom& atom : ps.atoms) {
        atom.bondList.clear();
        atom.bondList.shrink_to_fit();
        atom.bonded = 0;
    }
}

void releaseAtoms(Structure& ps) {
    ps.atoms.clear();
    ps.atomCount = 0;
    // what names or points at the atoms goes with them
    ps.interactionLines.clear();
    ps.addedInstructions.clear();
    ps.addedRestraints.clear();
    ps.removedRestraints.clear();
    ps.restraintsBeforeAtoms.clear();
    ps.peaksFromMap = {};
}

void releaseSymOps(Structure& ps) {
    ps.symOps.clear();
}
