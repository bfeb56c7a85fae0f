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

// Peaks, hydrogen atoms and other disorder components count only while they are drawn.
bool shown(const ViewState& view, const Atom& atom) {
    const bool peak = atom.element.size() == 2 && atom.element[0] == 'Q' && atom.element[1] == ' ';
    const bool hydrogen =
        atom.element.size() == 2 && atom.element[0] == 'H' && atom.element[1] == ' ';
    return !(peak && !view.showQ) && !(hydrogen && !view.showH) && partShown(view, atom.part);
}

// The view-plane box of the shown atoms: x right, y up, in Å.
struct Box {
    double minU = std::numeric_limits<double>::infinity();
    double maxU = -std::numeric_limits<double>::infinity();
    double minV = std::numeric_limits<double>::infinity();
    double maxV = -std::numeric_limits<double>::infinity();
    bool empty() const { return minU > maxU; }
};

Box shownBox(const Structure& s, const ViewState& view) {
    Box box;
    const auto& r0 = view.viewMatrix[0];
    const auto& r1 = view.viewMatrix[1];
    for (const Atom& a : s.atoms) {
        if (!shown(view, a)) continue;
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

ViewFit fitView(const Structure& s, const ViewState& view) {
    ViewFit fit{view.scale, view.offsetX, view.offsetY};
    const Box box = shownBox(s, view);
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

bool shownAtomsInView(const Structure& s, const ViewState& view) {
    const Box box = shownBox(s, view);
    if (box.empty()) return true;
    const auto inside = [&](double u, double v) {
        const double x = view.offsetX + view.scale * u + kViewCentre;
        const double y = view.offsetY - view.scale * v + kViewCentre;
        return x >= 0 && x < kViewSize && y >= 0 && y < kViewSize;
    };
    return inside(box.minU, box.minV) && inside(box.maxU, box.maxV);
}

void fitViewToAtoms(const Structure& s, ViewState& view) {
    const ViewFit fit = fitView(s, view);
    view.scale = fit.scale;
    view.offsetX = fit.offsetX;
    view.offsetY = fit.offsetY;
}
