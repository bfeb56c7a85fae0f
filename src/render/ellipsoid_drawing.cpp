// Displacement ellipsoids as wire-frame outlines in the structure picture.
#include "render/ellipsoid_drawing.h"

#include <array>
#include <cmath>

#include "base/text_format.h"
#include "geometry/adp.h"
#include "platform/gfx.h"
#include "render/projection.h"
#include "ui/graphics_layer.h"

namespace {

constexpr int kLeftColour = 3;
constexpr int kRightColour = 4;
constexpr double kTwoPi = 6.283185307179586;

using Vec = std::array<double, 3>;

double dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

bool getsEllipsoid(const ViewState& view, const Atom& atom) {
    if (isPeak(atom) || isCentroid(atom) || atom.deleteMark == 'D') return false;
    return (view.showH || atom.element != "H ") && partShown(view, atom.part);
}

// One image: the centre pixel and the screen rows of the view that projects it.
struct Image {
    int x, y;
    Vec row0, row1;
    double scale;
};

// The ellipse u cos t + v sin t (Å, Cartesian) projected, as kEllipseSegments points.
EllipsePoints ellipse(const Vec& row0, const Vec& row1, double scale, const Vec& u, const Vec& v) {
    EllipsePoints points;
    for (int k = 0; k < kEllipseSegments; ++k) {
        const double t = kTwoPi * k / kEllipseSegments;
        const double c = std::cos(t), s = std::sin(t);
        const Vec p{u[0] * c + v[0] * s, u[1] * c + v[1] * s, u[2] * c + v[2] * s};
        points[static_cast<size_t>(k)] = {scale * dot(row0, p), scale * dot(row1, p)};
    }
    return points;
}

// One ellipse around the image's centre as a closed line. In exclusive-or each joint would
// be flipped twice, once by each of its lines, so it is flipped once more.
void outline(Ui& ui, const Image& im, const EllipsePoints& points) {
    int px[kEllipseSegments], py[kEllipseSegments], n = 0;
    for (const PixelOffset& point : points) {
        const int x = im.x + roundToInt(point.x);
        const int y = im.y - roundToInt(point.y);
        if (n > 0 && x == px[n - 1] && y == py[n - 1]) continue;
        px[n] = x;
        py[n++] = y;
    }
    while (n > 1 && px[n - 1] == px[0] && py[n - 1] == py[0]) --n;
    if (n == 1) {
        gfxLine(ui.gfx, px[0], py[0], px[0], py[0]);
        return;
    }
    for (int k = 0; k < n; ++k) gfxLine(ui.gfx, px[k], py[k], px[(k + 1) % n], py[(k + 1) % n]);
    if (ui.gfx.writeMode == WriteMode::Xor && n > 2)
        for (int k = 0; k < n; ++k) gfxLine(ui.gfx, px[k], py[k], px[k], py[k]);
}

void cross(Ui& ui, const Image& im) {
    constexpr int h = kNpdCrossHalf;
    gfxLine(ui.gfx, im.x - h, im.y - h, im.x + h, im.y + h);
    gfxLine(ui.gfx, im.x - h, im.y + h, im.x + h, im.y - h);
}

Vec scaled(const Vec& v, double f) {
    return {v[0] * f, v[1] * f, v[2] * f};
}

void drawImage(Ui& ui, const Atom& atom, const AtomAdp& adp, const Image& im) {
    const EllipsoidOutline shape = ellipsoidOutline(atom, adp, im.row0, im.row1, im.scale);
    if (shape.npd) cross(ui, im);
    for (int n = 0; n < shape.count; ++n) outline(ui, im, shape.ellipses[static_cast<size_t>(n)]);
}

}  // namespace

EllipsoidOutline ellipsoidOutline(const Atom& atom, const AtomAdp& adp, const Vec& row0,
                                  const Vec& row1, double scale) {
    EllipsoidOutline shape;
    if (adp.npd) {
        shape.npd = true;
    } else if (atom.kind != 2) {
        // a sphere looks like a circle from every side
        const double r = adp.radii[0];
        shape.ellipses[0] = ellipse(row0, row1, scale, scaled(row0, r), scaled(row1, r));
        shape.count = 1;
    } else {
        const Vec a = scaled(adp.axes[0], adp.radii[0]), b = scaled(adp.axes[1], adp.radii[1]),
                  c = scaled(adp.axes[2], adp.radii[2]);
        shape.ellipses = {ellipse(row0, row1, scale, a, b), ellipse(row0, row1, scale, b, c),
                          ellipse(row0, row1, scale, c, a)};
        shape.count = 3;
    }
    return shape;
}

void forEachEllipsoid(const Structure& s, const ViewState& view,
                      const std::function<void(size_t place, const Atom&, const AtomAdp&)>& visit) {
    // The radius that holds the atom with the chosen probability is the r.m.s. displacement
    // times the square root of the chi-square quantile with three degrees of freedom
    // (Burnett & Johnson 1996, ORTEP-III, ORNL-6895: 1.5382 at 50 %).
    AdpWalk adps(s.cell, ellipsoidScale(view.ellipsoidProbability));
    size_t place = 0;
    for (const Atom& atom : s.atoms) {
        const AtomAdp adp = adps.next(atom);
        if (getsEllipsoid(view, atom)) visit(place, atom, adp);
        ++place;
    }
}

void drawEllipsoids(const Structure& s, const ViewState& view, const ProjectedAtoms& picture,
                    Ui& ui, bool drawing) {
    if (!view.showEllipsoids) return;
    if (!drawing) setPenColour(ui, 0);
    const std::array<Vec, 2> stereo = stereoRows(view);
    forEachEllipsoid(s, view, [&](size_t place, const Atom& atom, const AtomAdp& adp) {
        const ProjectedAtom& at = picture.atoms[place];
        const Image left{at.viewX, at.viewY, view.viewMatrix[0], view.viewMatrix[1],
                         static_cast<double>(view.scale)};
        auto pen = [&](int colour) {
            if (drawing) setPenColour(ui, adp.npd ? kNpdColour : colour);
        };
        if (!view.stereo) {
            pen(at.colour);
            drawImage(ui, atom, adp, left);
            return;
        }
        pen(kLeftColour);
        drawImage(ui, atom, adp, left);
        pen(kRightColour);
        drawImage(ui, atom, adp, {at.stereoX, at.viewY, stereo[0], view.viewMatrix[1], left.scale});
    });
}

std::string npdText(const Structure& s) {
    std::string text;
    AdpWalk adps(s.cell, 1.0);
    for (const Atom& atom : s.atoms) {
        const AtomAdp adp = adps.next(atom);
        if (adp.npd && !isPeak(atom) && !isCentroid(atom) && atom.grownMark != 'S')
            text += (text.empty() ? "NPD: " : " ") + atom.label;
    }
    return text;
}
