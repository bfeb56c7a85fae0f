// Fitting the picture to the view square.
#include "render/view_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "render/projection.h"

namespace {

constexpr double kViewSize = 2.0 * kViewCentre;
// 5 % of the square on each side, less a pixel for the rounding of scale × coordinate and of
// the offsets.
constexpr double kFitSize = kViewSize * 0.9 - 2.0;

// Peaks and hydrogen atoms count only while they are drawn.
bool shown(const ProgramState& ps, const Atom& atom) {
    const bool peak = atom.element.size() == 2 && atom.element[0] == 'Q' && atom.element[1] == ' ';
    const bool hydrogen =
        atom.element.size() == 2 && atom.element[0] == 'H' && atom.element[1] == ' ';
    return !(peak && !ps.showQ) && !(hydrogen && !ps.showH);
}

// The view-plane box of the shown atoms: x right, y up, in Å.
struct Box {
    double minU = std::numeric_limits<double>::infinity();
    double maxU = -std::numeric_limits<double>::infinity();
    double minV = std::numeric_limits<double>::infinity();
    double maxV = -std::numeric_limits<double>::infinity();
    bool empty() const { return minU > maxU; }
};

Box shownBox(const ProgramState& ps) {
    Box box;
    const auto& r0 = ps.viewMatrix[0];
    const auto& r1 = ps.viewMatrix[1];
    for (const Atom& a : ps.atoms) {
        if (!shown(ps, a)) continue;
        const double u = r0[0] * a.orthX + r0[1] * a.orthY + r0[2] * a.orthZ;
        const double v = r1[0] * a.orthX + r1[1] * a.orthY + r1[2] * a.orthZ;
        box.minU = std::min(box.minU, u);
        box.maxU = std::max(box.maxU, u);
        box.minV = std::min(box.minV, v);
        box.maxV = std::max(box.maxV, v);
    }
    return box;
}

}  // namespace

ViewFit fitView(const ProgramState& ps) {
    ViewFit fit{ps.scale, ps.offsetX, ps.offsetY};
    const Box box = shownBox(ps);
    if (box.empty()) return fit;
    const double extent = std::max(box.maxU - box.minU, box.maxV - box.minV);
    const double scale = extent > 0 ? std::floor(kFitSize / extent) : kMaxScale;
    fit.scale = static_cast<uint8_t>(std::clamp<double>(scale, kMinScale, kMaxScale));
    const double centreU = (box.minU + box.maxU) / 2;
    const double centreV = (box.minV + box.maxV) / 2;
    const auto offset = [](double pixels) {
        return static_cast<int32_t>(
            std::clamp<double>(std::round(pixels), -kOffsetLimit, kOffsetLimit));
    };
    fit.offsetX = offset(-fit.scale * centreU);
    fit.offsetY = offset(fit.scale * centreV);  // view y runs downwards
    return fit;
}

bool shownAtomsInView(const ProgramState& ps) {
    const Box box = shownBox(ps);
    if (box.empty()) return true;
    const auto inside = [&](double u, double v) {
        const double x = ps.offsetX + ps.scale * u + kViewCentre;
        const double y = ps.offsetY - ps.scale * v + kViewCentre;
        return x >= 0 && x < kViewSize && y >= 0 && y < kViewSize;
    };
    return inside(box.minU, box.minV) && inside(box.maxU, box.maxV);
}

void fitViewToAtoms(ProgramState& ps) {
    const ViewFit fit = fitView(ps);
    ps.scale = fit.scale;
    ps.offsetX = fit.offsetX;
    ps.offsetY = fit.offsetY;
}
