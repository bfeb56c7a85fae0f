// Displacement ellipsoids as wire-frame outlines in the structure picture.
#include "render/ellipsoid_drawing.h"

#include <array>
#include <cmath>

#include "geometry/adp.h"
#include "model/text_format.h"
#include "platform/gfx.h"
#include "ui/graphics_layer.h"

namespace {

constexpr int kSegments = 24;
constexpr int kNpdColour = 12;  // bright red
constexpr int kCrossHalf = 3;   // pixels from the centre to a tip of the NPD cross
constexpr int kLeftColour = 3;
constexpr int kRightColour = 4;
constexpr double kTwoPi = 6.283185307179586;

using Vec = std::array<double, 3>;

double dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

bool getsEllipsoid(const ProgramState& ps, const Atom& atom) {
    if (isPeak(atom) || isCentroid(atom) || atom.deleteMark == 'D') return false;
    return ps.showH || atom.element != "H ";
}

// One image: the centre pixel and the screen rows of the view that projects it.
struct Image {
    int x, y;
    Vec row0, row1;
    double scale;
};

// The ellipse u cos t + v sin t (Å, Cartesian) around the image's centre, as a closed line
// through kSegments points. In exclusive-or each joint would be flipped twice, once by each
// of its lines, so it is flipped once more.
void outline(Ui& ui, const Image& im, const Vec& u, const Vec& v) {
    int px[kSegments], py[kSegments], n = 0;
    for (int k = 0; k < kSegments; ++k) {
        const double t = kTwoPi * k / kSegments;
        const double c = std::cos(t), s = std::sin(t);
        const Vec p{u[0] * c + v[0] * s, u[1] * c + v[1] * s, u[2] * c + v[2] * s};
        const int x = im.x + roundToInt(im.scale * dot(im.row0, p));
        const int y = im.y - roundToInt(im.scale * dot(im.row1, p));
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
    gfxLine(ui.gfx, im.x - kCrossHalf, im.y - kCrossHalf, im.x + kCrossHalf, im.y + kCrossHalf);
    gfxLine(ui.gfx, im.x - kCrossHalf, im.y + kCrossHalf, im.x + kCrossHalf, im.y - kCrossHalf);
}

Vec scaled(const Vec& v, double f) {
    return {v[0] * f, v[1] * f, v[2] * f};
}

void drawImage(Ui& ui, const Atom& atom, const AtomAdp& adp, const Image& im) {
    if (adp.npd) {
        cross(ui, im);
    } else if (atom.kind != 2) {
        // a sphere looks like a circle from every side
        const double r = adp.radii[0];
        outline(ui, im, scaled(im.row0, r), scaled(im.row1, r));
    } else {
        const Vec a = scaled(adp.axes[0], adp.radii[0]), b = scaled(adp.axes[1], adp.radii[1]),
                  c = scaled(adp.axes[2], adp.radii[2]);
        outline(ui, im, a, b);
        outline(ui, im, b, c);
        outline(ui, im, c, a);
    }
}

}  // namespace

void drawEllipsoids(const ProgramState& ps, Ui& ui, bool drawing) {
    if (!ps.showEllipsoids) return;
    AdpWalk adps(ps.cell, ellipsoidScale(ps.ellipsoidProbability));
    if (!drawing) setPenColour(ui, 0);
    for (const Atom& atom : ps.atoms) {
        const AtomAdp adp = adps.next(atom);
        if (!getsEllipsoid(ps, atom)) continue;
        const Image left{atom.viewX, atom.viewY, ps.viewMatrix[0], ps.viewMatrix[1],
                         static_cast<double>(ps.scale)};
        auto pen = [&](int colour) {
            if (drawing) setPenColour(ui, adp.npd ? kNpdColour : colour);
        };
        if (!ps.stereo) {
            pen(atom.colour);
            drawImage(ui, atom, adp, left);
            continue;
        }
        pen(kLeftColour);
        drawImage(ui, atom, adp, left);
        pen(kRightColour);
        drawImage(ui, atom, adp,
                  {atom.stereoX, atom.viewY, ps.stereoMatrix[0], ps.viewMatrix[1], left.scale});
    }
}

std::string npdText(const ProgramState& ps) {
    std::string text;
    AdpWalk adps(ps.cell, 1.0);
    for (const Atom& atom : ps.atoms) {
        const AtomAdp adp = adps.next(atom);
        if (adp.npd && !isPeak(atom) && !isCentroid(atom) && atom.grownMark != 'S')
            text += (text.empty() ? "NPD: " : " ") + atom.label;
    }
    return text;
}
