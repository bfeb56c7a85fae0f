// Symmetry-equivalent positions of an atom and the texts that name them.
#include "geometry/symmetry_equivalents.h"

#include <cmath>

#include "model/connectivity.h"
#include "model/text_format.h"

namespace {

constexpr double kOccupiedDistance = 0.1;  // Å
constexpr double kFloorLimit = 1e9;

const char* const kAxisNames[3] = {"X", "Y", "Z"};

}  // namespace

int clampedFloor(double value) {
    if (std::isnan(value)) return 0;
    double f = std::floor(value);
    if (f > kFloorLimit) return static_cast<int>(kFloorLimit);
    if (f < -kFloorLimit) return static_cast<int>(-kFloorLimit);
    return static_cast<int>(f);
}

void applySymOp(const SymOp& op, Atom& atom) {
    const double in[3] = {atom.x, atom.y, atom.z};
    float out[3];
    for (int row = 0; row < 3; ++row) {
        double sum = op.t[row];
        for (int col = 0; col < 3; ++col) sum += static_cast<double>(op.r[row][col]) * in[col];
        out[row] = toSingle(sum);
    }
    atom.x = out[0];
    atom.y = out[1];
    atom.z = out[2];
}

std::array<int, 3> placeInCell(Atom& atom, int i, int j, int k) {
    float* coordinate[3] = {&atom.x, &atom.y, &atom.z};
    const int cell[3] = {i, j, k};
    std::array<int, 3> shift{};
    for (int axis = 0; axis < 3; ++axis) {
        int f = clampedFloor(*coordinate[axis]);
        *coordinate[axis] = toSingle(static_cast<double>(*coordinate[axis]) - f + cell[axis]);
        shift[axis] = cell[axis] - f;
    }
    return shift;
}

void toViewFrame(const ProgramState& ps, Atom& atom) {
    orthogonalise(ps.cell, atom);
    atom.orthX = toSingle(atom.orthX - ps.structureCentre[0]);
    atom.orthY = toSingle(atom.orthY - ps.structureCentre[1]);
    atom.orthZ = toSingle(atom.orthZ - ps.structureCentre[2]);
}

bool positionOccupied(const ProgramState& ps, const Atom& atom) {
    for (const Atom& other : ps.atoms)
        if (atomDistance(other, atom) < kOccupiedDistance) return true;
    return false;
}

void copyAtom(const Atom& source, Atom& destination) {
    destination = source;
}

std::string fractionText(double t) {
    if (!std::isfinite(t)) return "?";
    switch (roundToInt(t * 12)) {
        case 0:
            return "";
        case 2:
            return "1/6";
        case 3:
            return "1/4";
        case 4:
            return "1/3";
        case 6:
            return "1/2";
        case 8:
            return "2/3";
        case 9:
            return "3/4";
        default:
            return "?";
    }
}

std::string symOpText(const SymOp& op) {
    std::string text;
    for (int row = 0; row < 3; ++row) {
        if (row > 0) text += ',';
        std::string component = fractionText(op.t[row]);
        for (int col = 0; col < 3; ++col) {
            if (op.r[row][col] == -1) {
                component += '-';
                component += kAxisNames[col];
            } else if (op.r[row][col] == 1) {
                if (!component.empty()) component += '+';
                component += kAxisNames[col];
            }
        }
        text += component;
    }
    return text;
}

std::string translationText(int ta, int tb, int tc) {
    return "+(" + std::to_string(ta) + "," + std::to_string(tb) + "," + std::to_string(tc) + ")";
}
