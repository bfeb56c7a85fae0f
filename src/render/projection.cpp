// Projection of the structure to view pixels.
#include "render/projection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/text_format.h"
#include "base/parallel_parts.h"

namespace {

constexpr size_t kAtomsPerProjectionPart = 16384;

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kStereoAngle = -0.10471975511965978;  // -6°, the right eye's extra turn

using Row = std::array<double, 3>;

Row combine(double a, const Row& p, double b, const Row& q) {
    return {a * p[0] + b * q[0], a * p[1] + b * q[1], a * p[2] + b * q[2]};
}

// toSingle for a double, without going through long double (the costly part of projecting a
// large structure): the same float, NaN as 0 and the same clamp.
inline float singleOf(double value) {
    if (std::isnan(value)) return 0.0f;
    if (value > 1e30) return static_cast<float>(1e30L);
    if (value < -1e30) return static_cast<float>(-1e30L);
    return static_cast<float>(value);
}

// u = row · (X, Y, Z), kept as a float like the coordinates it came from.
float rowTimes(const Row& row, const Atom& atom) {
    return singleOf(atom.orthX * row[0] + atom.orthY * row[1] + atom.orthZ * row[2]);
}

// offset + sign × (scale × value, rounded) + centre, clamped to 32 bits so a far-off pixel
// never wraps.
int32_t pixel(int32_t offset, int sign, uint8_t scale, float value) {
    int64_t sum = static_cast<int64_t>(offset) +
                  sign * static_cast<int64_t>(roundToInt(static_cast<double>(scale) * value)) +
                  kViewCentre;
    sum = std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(sum);
}

}  // namespace

void projectAtom(const ProgramState& ps, Atom& atom) {
    atom.viewX = pixel(ps.offsetX, 1, ps.scale, rowTimes(ps.viewMatrix[0], atom));
    atom.viewY = pixel(ps.offsetY, -1, ps.scale, rowTimes(ps.viewMatrix[1], atom));
    if (ps.stereo) {
        atom.stereoX = pixel(ps.offsetX, 1, ps.scale, rowTimes(ps.stereoMatrix[0], atom));
        atom.stereoY = pixel(ps.offsetY, -1, ps.scale, rowTimes(ps.stereoMatrix[1], atom));
    }
}

void applyPendingRotation(ProgramState& ps) {
    if (ps.pendingAxis >= 1 && ps.pendingAxis <= 3) {
        const double step = ps.pendingAxis == 1   ? ps.stepAngleX
                            : ps.pendingAxis == 2 ? ps.stepAngleY
                                                  : ps.stepAngleZ;
        // the angle is kept as a 4-byte real; its sine and cosine are taken in double
        const float theta = toSingle(step * kRadiansPerDegree);
        const double c = std::cos(static_cast<double>(theta));
        const double s = std::sin(static_cast<double>(theta));
        Matrix3 turn;
        switch (ps.pendingAxis) {
            case 1:
                turn = {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
                break;
            case 2:
                turn = {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
                break;
            default:
                turn = {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
                break;
        }
        Matrix3 product{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) product[i][j] += turn[i][k] * ps.viewMatrix[k][j];
        ps.viewMatrix = product;
    }
    if (ps.stereo) {
        const double phi = static_cast<float>(kStereoAngle);
        ps.stereoMatrix[0] =
            combine(std::cos(phi), ps.viewMatrix[0], std::sin(phi), ps.viewMatrix[2]);
        ps.stereoMatrix[1] = ps.viewMatrix[1];
    }
    ps.pendingAxis = 0;
}

std::vector<AtomList::iterator> atomRuns(AtomList& atoms, unsigned parts) {
    const size_t count = atoms.size();
    std::vector<AtomList::iterator> starts;
    starts.reserve(parts + 1);
    auto at = atoms.begin();
    size_t done = 0;
    for (unsigned part = 0; part < parts; ++part) {
        starts.push_back(at);
        const size_t next = count * (part + 1) / parts;
        for (; done < next && at != atoms.end(); ++done) ++at;
    }
    starts.push_back(atoms.end());
    return starts;
}

void projectStructure(ProgramState& ps, const std::vector<AtomList::iterator>& runs) {
    applyPendingRotation(ps);
    runParts(static_cast<unsigned>(runs.size() - 1), [&](unsigned part) {
        for (auto at = runs[part]; at != runs[part + 1]; ++at) projectAtom(ps, *at);
    });
    for (Atom& corner : ps.cellCorners) projectAtom(ps, corner);
}

void projectStructure(ProgramState& ps) {
    projectStructure(ps, atomRuns(ps.atoms, partCount(ps.atoms.size(), kAtomsPerProjectionPart)));
}
