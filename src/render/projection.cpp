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
float rowTimes(const Row& row, float x, float y, float z) {
    return singleOf(x * row[0] + y * row[1] + z * row[2]);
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

// The pixels of one atom under the view, the right image's from `stereo` when it is given.
void project(const ViewState& view, const std::array<Row, 2>* stereo, float x, float y, float z,
             ProjectedAtom& out) {
    out.viewX = pixel(view.offsetX, 1, view.scale, rowTimes(view.viewMatrix[0], x, y, z));
    out.viewY = pixel(view.offsetY, -1, view.scale, rowTimes(view.viewMatrix[1], x, y, z));
    if (stereo) {
        out.stereoX = pixel(view.offsetX, 1, view.scale, rowTimes((*stereo)[0], x, y, z));
        out.stereoY = pixel(view.offsetY, -1, view.scale, rowTimes((*stereo)[1], x, y, z));
    }
}

void project(const ViewState& view, const std::array<Row, 2>* stereo, const Atom& atom,
             ProjectedAtom& out) {
    project(view, stereo, atom.orthX, atom.orthY, atom.orthZ, out);
}

}  // namespace

std::array<Row, 2> stereoRows(const ViewState& view) {
    const double phi = static_cast<float>(kStereoAngle);
    return {combine(std::cos(phi), view.viewMatrix[0], std::sin(phi), view.viewMatrix[2]),
            view.viewMatrix[1]};
}

AtomImages::AtomImages(const Structure& s, const ViewState& view)
    : view_(&view), stereo_(stereoRows(view)), colours_(s.elements) {}

void AtomImages::project(const Atom& atom, ProjectedAtom& out) {
    ::project(*view_, view_->stereo ? &stereo_ : nullptr, atom, out);
    out.colour = colours_.of(atom);
}

void AtomImages::projectPoint(float x, float y, float z, ProjectedAtom& out) const {
    ::project(*view_, view_->stereo ? &stereo_ : nullptr, x, y, z, out);
}

ProjectedAtom projectPoint(const ViewState& view, const Atom& atom) {
    ProjectedAtom out;
    const std::array<Row, 2> stereo = stereoRows(view);
    project(view, view.stereo ? &stereo : nullptr, atom, out);
    return out;
}

void turnView(ViewState& view, int axis, double degrees) {
    if (axis < 1 || axis > 3) return;
    // the angle is kept as a 4-byte real; its sine and cosine are taken in double
    const float theta = toSingle(degrees * kRadiansPerDegree);
    const double c = std::cos(static_cast<double>(theta));
    const double s = std::sin(static_cast<double>(theta));
    Matrix3 turn;
    switch (axis) {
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
            for (int k = 0; k < 3; ++k) product[i][j] += turn[i][k] * view.viewMatrix[k][j];
    view.viewMatrix = product;
}

std::vector<AtomRun> atomRuns(const AtomList& atoms, unsigned parts) {
    const size_t count = atoms.size();
    std::vector<AtomRun> starts;
    starts.reserve(parts + 1);
    auto at = atoms.begin();
    size_t done = 0;
    for (unsigned part = 0; part < parts; ++part) {
        starts.push_back({at, done});
        const size_t next = count * (part + 1) / parts;
        for (; done < next && at != atoms.end(); ++done) ++at;
    }
    starts.push_back({atoms.end(), done});
    return starts;
}

void projectStructure(const Structure& s, const ViewState& view, ProjectedAtoms& picture,
                      const std::vector<AtomRun>& runs) {
    picture.atoms.resize(s.atoms.size());
    runParts(static_cast<unsigned>(runs.size() - 1), [&](unsigned part) {
        AtomImages images(s, view);
        size_t place = runs[part].place;
        for (auto at = runs[part].first; at != runs[part + 1].first; ++at, ++place)
            images.project(*at, picture.atoms[place]);
    });
    AtomImages corners(s, view);
    for (size_t n = 0; n < s.cellCorners.size(); ++n)
        corners.project(s.cellCorners[n], picture.corners[n]);
}

void projectStructure(const Structure& s, const ViewState& view, ProjectedAtoms& picture) {
    projectStructure(s, view, picture,
                     atomRuns(s.atoms, partCount(s.atoms.size(), kAtomsPerProjectionPart)));
}
