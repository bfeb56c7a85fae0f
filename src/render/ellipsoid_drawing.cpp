// Displacement ellipsoids as wire-frame outlines in the structure picture.
#include "render/ellipsoid_drawing.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <vector>

#include "base/parallel_parts.h"
#include "base/text_format.h"
#include "geometry/adp.h"
#include "platform/gfx.h"
#include "render/projection.h"
#include "render/visible_area.h"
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
    return (view.showH || !isHydrogenAtom(atom)) && partShown(view, atom.part);
}

// One image: the centre pixel and the screen rows of the view that projects it.
struct Image {
    int x, y;
    Vec row0, row1;
    double scale;
};

// cos t and sin t of the outline's points, worked out once.
struct Turn {
    double c, s;
};
const std::array<Turn, kEllipseSegments>& turns() {
    static const std::array<Turn, kEllipseSegments> table = [] {
        std::array<Turn, kEllipseSegments> t{};
        for (int k = 0; k < kEllipseSegments; ++k) {
            const double angle = kTwoPi * k / kEllipseSegments;
            t[static_cast<size_t>(k)] = {std::cos(angle), std::sin(angle)};
        }
        return t;
    }();
    return table;
}

// The ellipse u cos t + v sin t (Å, Cartesian) projected, as kEllipseSegments points.
EllipsePoints ellipse(const Vec& row0, const Vec& row1, double scale, const Vec& u, const Vec& v) {
    EllipsePoints points;
    const auto& table = turns();
    for (size_t k = 0; k < kEllipseSegments; ++k) {
        const double c = table[k].c, s = table[k].s;
        const Vec p{u[0] * c + v[0] * s, u[1] * c + v[1] * s, u[2] * c + v[2] * s};
        points[k] = {scale * dot(row0, p), scale * dot(row1, p)};
    }
    return points;
}

// One ellipse around the image's centre as a closed line, each line given to line(x1, y1, x2,
// y2), then each joint of three or more lines to joint(x, y): in exclusive-or each joint would
// be flipped twice, once by each of its lines, so it is flipped once more.
template <class Line, class Joint>
void outline(const Image& im, const EllipsePoints& points, Line&& line, Joint&& joint) {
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
        line(px[0], py[0], px[0], py[0]);
        return;
    }
    for (int k = 0; k < n; ++k) line(px[k], py[k], px[(k + 1) % n], py[(k + 1) % n]);
    if (n > 2)
        for (int k = 0; k < n; ++k) joint(px[k], py[k]);
}

template <class Line>
void cross(const Image& im, Line&& line) {
    constexpr int h = kNpdCrossHalf;
    line(im.x - h, im.y - h, im.x + h, im.y + h);
    line(im.x - h, im.y + h, im.x + h, im.y - h);
}

Vec scaled(const Vec& v, double f) {
    return {v[0] * f, v[1] * f, v[2] * f};
}

template <class Line, class Joint>
void traceImage(const Atom& atom, const AtomAdp& adp, const Image& im, Line&& line, Joint&& joint) {
    const EllipsoidOutline shape = ellipsoidOutline(atom, adp, im.row0, im.row1, im.scale);
    if (shape.npd) cross(im, line);
    for (int n = 0; n < shape.count; ++n)
        outline(im, shape.ellipses[static_cast<size_t>(n)], line, joint);
}

// The same with the joints drawn as points in exclusive-or, as gfxLine draws the pixels.
template <class Line>
void drawImage(const Atom& atom, const AtomAdp& adp, const Image& im, bool exclusiveOr,
               Line&& line) {
    traceImage(atom, adp, im, line, [&](int x, int y) {
        if (exclusiveOr) line(x, y, x, y);
    });
}

// The walk of the displacements started at `from` in the list: the Ueq riding atoms refer to
// is taken from the nearest atom before it that sets it from its own U alone.
AdpWalk walkFrom(const Structure& s, double scale, AtomList::const_iterator from) {
    AdpWalk walk(s.cell, scale);
    auto anchor = from;
    while (anchor != s.atoms.begin()) {
        --anchor;
        if (setsRidingUeq(*anchor) && !ridesOnPreviousUeq(*anchor)) break;
    }
    for (; anchor != from; ++anchor) walk.skip(*anchor);
    return walk;
}

// visit(part, place, atom, adp) for every atom of the list, each run of `runs` on a thread of
// its own, in list order within a run.
template <class Visit>
void walkAdps(const Structure& s, double scale, const std::vector<AtomRun>& runs, Visit&& visit) {
    runParts(static_cast<unsigned>(runs.size() - 1), [&](unsigned part) {
        AdpWalk walk = walkFrom(s, scale, runs[part].first);
        size_t place = runs[part].place;
        for (auto at = runs[part].first; at != runs[part + 1].first; ++at, ++place)
            visit(part, place, *at, walk.next(*at));
    });
}

// What an atom's displacement is made from, byte for byte.
struct AdpKey {
    std::array<float, 6> u{};
    uint8_t kind = 0;
    uint8_t setsUeq = 0;
    std::array<uint8_t, 2> unused{};
};
static_assert(sizeof(AdpKey) == 28);

AdpKey adpKey(const Atom& atom) {
    AdpKey key;
    key.u = {atom.u11, atom.u22, atom.u33, atom.u12, atom.u13, atom.u23};
    key.kind = atom.kind;
    key.setsUeq = setsRidingUeq(atom) ? 1 : 0;
    return key;
}

bool sameBytes(const AdpKey& a, const AdpKey& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// One image's lines worked out once for a view (rows and scale), as offsets from its centre,
// for every drawing in that view: the erase that follows a picture, pans and switches.
// gfxLine draws a line and its reverse alike, and all lines of an image share one colour, so
// each line is kept once, its ends in one order: in copy mode a line drawn again writes
// nothing new, in exclusive-or it flips its pixels back, so an image in exclusive-or takes
// the lines it draws an odd number of times, joints included. At a few pixels across the
// three ellipses mostly retrace each other.
struct OutlineEntry {
    int16_t x1, y1, x2, y2;
    uint8_t copy;         // drawn in copy mode
    uint8_t exclusiveOr;  // drawn in exclusive-or
};
constexpr int kMostOffset = 30000;  // pixels: images reaching further are drawn as they come

constexpr size_t kMostLines = 3 * 2 * kEllipseSegments + 2;

struct TracedLine {
    int32_t x1, y1, x2, y2;
    bool joint;  // a joint's point, drawn in exclusive-or only
    auto operator<=>(const TracedLine&) const = default;
};

// A thin solid line of at most one step either way draws its two ends and nothing else, and a
// level one every pixel between its ends; an image made only of such lines is kept as the
// pixels it writes, in level runs, each run once per mode: in copy mode the pixels its lines
// write, in exclusive-or those they flip an odd number of times.
// The grid of counts is laid over the box the lines lie in.
bool pixelRuns(const std::array<TracedLine, kMostLines>& lines, size_t count,
               std::vector<OutlineEntry>& out) {
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (size_t k = 0; k < count; ++k) {
        left = std::min({left, lines[k].x1, lines[k].x2});
        right = std::max({right, lines[k].x1, lines[k].x2});
        top = std::min({top, lines[k].y1, lines[k].y2});
        bottom = std::max({bottom, lines[k].y1, lines[k].y2});
    }
    constexpr int kSide = 2 * kEllipseSegments + 1;  // more than outlines of one step span
    if (count == 0 || right - left >= kSide || bottom - top >= kSide) return false;
    const int width = right - left + 1, height = bottom - top + 1;
    std::array<uint8_t, kSide * kSide> written, flips;  // 1 written; flips counted
    std::fill_n(written.begin(), width * height, 0);
    std::fill_n(flips.begin(), width * height, 0);
    auto at = [&](int32_t x, int32_t y) {
        return static_cast<size_t>((y - top) * width + (x - left));
    };
    for (size_t k = 0; k < count; ++k) {
        const TracedLine& l = lines[k];
        ++flips[at(l.x1, l.y1)];
        if (l.x1 != l.x2 || l.y1 != l.y2) ++flips[at(l.x2, l.y2)];
        if (l.joint) continue;
        written[at(l.x1, l.y1)] = 1;
        written[at(l.x2, l.y2)] = 1;
    }
    auto runs = [&](const std::array<uint8_t, kSide * kSide>& grid, uint8_t copy,
                    uint8_t exclusiveOr) {
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = grid.data() + y * width;
            for (int x = 0; x < width;) {
                if (row[x] % 2 == 0) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end + 1 < width && row[end + 1] % 2 == 1) ++end;
                out.push_back({static_cast<int16_t>(left + x), static_cast<int16_t>(top + y),
                               static_cast<int16_t>(left + end), static_cast<int16_t>(top + y),
                               copy, exclusiveOr});
                x = end + 1;
            }
        }
    };
    runs(written, 1, 0);
    runs(flips, 0, 1);
    return true;
}

void outlineEntries(const Atom& atom, const AtomAdp& adp, const Vec& row0, const Vec& row1,
                    double scale, bool thinSolid, std::vector<OutlineEntry>& out) {
    using Line = TracedLine;
    std::array<Line, kMostLines> lines;
    size_t count = 0;
    auto add = [&](int x1, int y1, int x2, int y2, bool joint) {
        if (std::tie(x2, y2) < std::tie(x1, y1)) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        lines[count++] = {x1, y1, x2, y2, joint};
    };
    traceImage(
        atom, adp, {0, 0, row0, row1, scale},
        [&](int x1, int y1, int x2, int y2) { add(x1, y1, x2, y2, false); },
        [&](int x, int y) { add(x, y, x, y, true); });
    auto step = [](const Line& l) {
        return std::max(std::abs(l.x2 - l.x1), std::abs(l.y2 - l.y1));
    };
    if (thinSolid &&
        std::all_of(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(count),
                    [&](const Line& l) { return step(l) <= 1; }) &&
        pixelRuns(lines, count, out))
        return;
    std::sort(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(count));
    for (size_t k = 0; k < count;) {
        const Line& l = lines[k];
        size_t end = k, drawn = 0;
        for (; end < count && lines[end].x1 == l.x1 && lines[end].y1 == l.y1 &&
               lines[end].x2 == l.x2 && lines[end].y2 == l.y2;
             ++end)
            drawn += lines[end].joint ? 0 : 1;
        out.push_back({static_cast<int16_t>(l.x1), static_cast<int16_t>(l.y1),
                       static_cast<int16_t>(l.x2), static_cast<int16_t>(l.y2),
                       static_cast<uint8_t>(drawn > 0), static_cast<uint8_t>((end - k) % 2)});
        k = end;
    }
}

// The outlines of one image (left or right) in one view.
struct ViewOutlines {
    static constexpr uint32_t kNotYet = UINT32_MAX;
    std::array<double, 8> view{};  // the rows, the scale and thin solid lines or not
    bool valid = false;
    std::vector<std::array<uint32_t, 2>> spans;  // an atom's first entry in its run's, and count
    std::vector<std::vector<OutlineEntry>> entries;  // one list a run

    void use(const Vec& row0, const Vec& row1, double scale, bool thinSolid, size_t atoms,
             size_t runs) {
        const std::array<double, 8> wanted{row0[0], row0[1], row0[2], row1[0],
                                           row1[1], row1[2], scale,   thinSolid ? 1.0 : 0.0};
        if (valid && std::memcmp(&view, &wanted, sizeof view) == 0 && spans.size() == atoms &&
            entries.size() == runs)
            return;
        view = wanted;
        valid = true;
        spans.assign(atoms, {0, kNotYet});
        entries.resize(runs);
        for (auto& run : entries) run.clear();
    }
};

}  // namespace

// Every atom's displacement at one probability, kept while nothing it is made from changes
// (the cell, each atom's U, kind and role in the walk), and the call lists of the last picture.
struct EllipsoidCache {
    UnitCell cell{};
    double scale = -1;
    std::vector<AdpKey> keys;
    std::vector<AtomAdp> adps;
    std::vector<size_t> runPlaces;  // where the runs the outlines were kept by start
    std::array<ViewOutlines, 2> outlines;
    std::vector<std::vector<GfxCall>> calls;
};

namespace {

bool cacheHolds(const EllipsoidCache& cache, const Structure& s, double scale,
                const std::vector<AtomRun>& runs) {
    if (std::memcmp(&cache.scale, &scale, sizeof scale) != 0 ||
        std::memcmp(&cache.cell, &s.cell, sizeof s.cell) != 0 ||
        cache.keys.size() != s.atoms.size())
        return false;
    std::atomic<bool> same{true};
    runParts(static_cast<unsigned>(runs.size() - 1), [&](unsigned part) {
        size_t place = runs[part].place;
        for (auto at = runs[part].first; at != runs[part + 1].first; ++at, ++place)
            if (!sameBytes(cache.keys[place], adpKey(*at))) {
                same.store(false);
                return;
            }
    });
    return same.load();
}

EllipsoidCache& heldAdps(const Structure& s, const ViewState& view, ProjectedAtoms& picture,
                         const std::vector<AtomRun>& runs) {
    EllipsoidCache& cache = picture.ellipsoids.get();
    const double scale = ellipsoidScale(view.ellipsoidProbability);
    if (cacheHolds(cache, s, scale, runs)) return cache;
    cache.cell = s.cell;
    cache.scale = scale;
    cache.keys.resize(s.atoms.size());
    cache.adps.resize(s.atoms.size());
    walkAdps(s, scale, runs, [&](unsigned, size_t place, const Atom& atom, const AtomAdp& adp) {
        cache.keys[place] = adpKey(atom);
        cache.adps[place] = adp;
    });
    for (ViewOutlines& outlines : cache.outlines) outlines.valid = false;
    return cache;
}

// How far from its centre an image of the atom reaches, in pixels; -1 when that is too far to
// tell. The outline's points are scale · (row · p), p = u cos t + v sin t with |u|, |v| at
// most the largest radius times the longest row (the rows of a circle), so |p| is at most
// twice that.
int reachOf(const AtomAdp& adp, double rowLength, double scale) {
    if (adp.npd) return kNpdCrossHalf;
    const double reach = 2 * scale * rowLength * std::max(1.0, rowLength) * adp.radii[0];
    if (!(reach < 1e8)) return -1;
    return static_cast<int>(std::ceil(reach * 1.001)) + 2;  // rounding and a margin
}

double rowLength(const Vec& row0, const Vec& row1) {
    return std::max(std::sqrt(dot(row0, row0)), std::sqrt(dot(row1, row1)));
}

// The calls of one run of atoms: the pen as the plain path sets it (a change only before a
// line that needs it, and the last one at the end), lines only where they may show.
struct RunCalls {
    std::vector<GfxCall>& calls;
    const Visible& visible;
    int wanted = -1, given = -1;

    void pen(int colour) { wanted = colour; }
    void line(int x1, int y1, int x2, int y2) {
        if (!visible.line(x1, y1, x2, y2)) return;
        if (wanted != given) {
            calls.push_back(GfxCall::colourOf(wanted));
            given = wanted;
        }
        calls.push_back(GfxCall::lineBetween(x1, y1, x2, y2));
    }
    void finish() {
        if (wanted != given) calls.push_back(GfxCall::colourOf(wanted));
    }
};

bool& plainEllipsoids() {
    static bool plain = false;
    return plain;
}

}  // namespace

bool& drawEllipsoidsOneByOne() {
    return plainEllipsoids();
}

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

void drawEllipsoidsPlain(const Structure& s, const ViewState& view, const ProjectedAtoms& picture,
                         Ui& ui, bool drawing) {
    if (!view.showEllipsoids) return;
    if (!drawing) setPenColour(ui, 0);
    const std::array<Vec, 2> stereo = stereoRows(view);
    const bool exclusiveOr = ui.gfx.writeMode == WriteMode::Xor;
    auto line = [&ui](int x1, int y1, int x2, int y2) { gfxLine(ui.gfx, x1, y1, x2, y2); };
    forEachEllipsoid(s, view, [&](size_t place, const Atom& atom, const AtomAdp& adp) {
        const ProjectedAtom& at = picture.atoms[place];
        const Image left{at.viewX, at.viewY, view.viewMatrix[0], view.viewMatrix[1],
                         static_cast<double>(view.scale)};
        auto pen = [&](int colour) {
            if (drawing) setPenColour(ui, adp.npd ? kNpdColour : colour);
        };
        if (!view.stereo) {
            pen(at.colour);
            drawImage(atom, adp, left, exclusiveOr, line);
            return;
        }
        pen(kLeftColour);
        drawImage(atom, adp, left, exclusiveOr, line);
        pen(kRightColour);
        drawImage(atom, adp, {at.stereoX, at.viewY, stereo[0], view.viewMatrix[1], left.scale},
                  exclusiveOr, line);
    });
}

void drawEllipsoids(const Structure& s, const ViewState& view, ProjectedAtoms& picture, Ui& ui,
                    bool drawing, const std::vector<AtomRun>& runs) {
    if (!view.showEllipsoids) return;
    if (plainEllipsoids()) {
        drawEllipsoidsPlain(s, view, picture, ui, drawing);
        return;
    }
    if (!drawing) setPenColour(ui, 0);
    EllipsoidCache& cache = heldAdps(s, view, picture, runs);
    const std::array<Vec, 2> stereo = stereoRows(view);
    const bool exclusiveOr = ui.gfx.writeMode == WriteMode::Xor;
    const bool thinSolid =
        gfxLinePattern(ui.gfx.line) == 0xFFFF && ui.gfx.line.thickness != kThickWidth;
    const Visible visible = visibleArea(ui.gfx, "");
    const double scale = view.scale;
    const size_t parts = runs.size() - 1;
    std::vector<size_t> places;
    for (const AtomRun& run : runs) places.push_back(run.place);
    if (places != cache.runPlaces) {
        cache.runPlaces = places;
        for (ViewOutlines& outlines : cache.outlines) outlines.valid = false;
    }
    struct Side {
        Vec row0, row1;
        double length;
    };
    const std::array<Side, 2> sides{{
        {view.viewMatrix[0], view.viewMatrix[1], rowLength(view.viewMatrix[0], view.viewMatrix[1])},
        {stereo[0], view.viewMatrix[1], rowLength(stereo[0], view.viewMatrix[1])},
    }};
    const size_t images = view.stereo ? 2 : 1;
    for (size_t i = 0; i < images; ++i)
        cache.outlines[i].use(sides[i].row0, sides[i].row1, scale, thinSolid, s.atoms.size(),
                              parts);
    cache.calls.resize(parts);
    runParts(static_cast<unsigned>(parts), [&](unsigned part) {
        // filled as vectors of its own: the neighbouring vectors' ends share a cache line
        std::vector<GfxCall> mine = std::move(cache.calls[part]);
        mine.clear();
        std::array<std::vector<OutlineEntry>, 2> entries;
        for (size_t i = 0; i < images; ++i) entries[i] = std::move(cache.outlines[i].entries[part]);
        RunCalls run{mine, visible};
        auto line = [&run](int x1, int y1, int x2, int y2) { run.line(x1, y1, x2, y2); };
        auto image = [&](size_t side, size_t place, const Atom& atom, const AtomAdp& adp, int x,
                         int y, int colour) {
            if (drawing) run.pen(penColour(ui, adp.npd ? kNpdColour : colour));
            const Side& sd = sides[side];
            const int reach = reachOf(adp, sd.length, scale);
            if (reach >= 0 && !visible.line(x - reach, y - reach, x + reach, y + reach))
                return;  // wholly beyond one edge
            if (reach < 0 || reach > kMostOffset) {
                drawImage(atom, adp, {x, y, sd.row0, sd.row1, scale}, exclusiveOr, line);
                return;
            }
            std::array<uint32_t, 2>& span = cache.outlines[side].spans[place];
            std::vector<OutlineEntry>& kept = entries[side];
            if (span[1] == ViewOutlines::kNotYet) {
                const size_t first = kept.size();
                outlineEntries(atom, adp, sd.row0, sd.row1, scale, thinSolid, kept);
                span = {static_cast<uint32_t>(first), static_cast<uint32_t>(kept.size() - first)};
            }
            for (uint32_t k = span[0]; k < span[0] + span[1]; ++k) {
                const OutlineEntry& e = kept[k];
                if (exclusiveOr ? e.exclusiveOr : e.copy)
                    run.line(x + e.x1, y + e.y1, x + e.x2, y + e.y2);
            }
        };
        size_t place = runs[part].place;
        for (auto at = runs[part].first; at != runs[part + 1].first; ++at, ++place) {
            const Atom& atom = *at;
            if (!getsEllipsoid(view, atom)) continue;
            const AtomAdp& adp = cache.adps[place];
            const ProjectedAtom& pa = picture.atoms[place];
            if (!view.stereo) {
                image(0, place, atom, adp, pa.viewX, pa.viewY, pa.colour);
                continue;
            }
            image(0, place, atom, adp, pa.viewX, pa.viewY, kLeftColour);
            image(1, place, atom, adp, pa.stereoX, pa.viewY, kRightColour);
        }
        if (drawing) run.finish();
        cache.calls[part] = std::move(mine);
        for (size_t i = 0; i < images; ++i) cache.outlines[i].entries[part] = std::move(entries[i]);
    });
    gfxDrawCalls(ui.gfx, cache.calls);
}

namespace {

bool namedNpd(const Atom& atom, const AtomAdp& adp) {
    return adp.npd && !isPeak(atom) && !isCentroid(atom) && atom.grownMark != 'S';
}

std::string npdLine(std::string text) {
    return text.empty() ? text : text.insert(0, "NPD:");
}

}  // namespace

std::string npdText(const Structure& s) {
    const std::vector<AtomRun> runs = atomRuns(s.atoms, partCount(s.atoms.size(), 8192));
    std::vector<std::string> texts(runs.size() - 1);
    walkAdps(s, 1.0, runs, [&](unsigned part, size_t, const Atom& atom, const AtomAdp& adp) {
        if (namedNpd(atom, adp)) texts[part].append(" ").append(atom.label);
    });
    std::string text;
    for (const std::string& part : texts) text += part;
    return npdLine(std::move(text));
}

std::string npdText(const Structure& s, const ViewState& view, ProjectedAtoms& picture) {
    const std::vector<AtomRun> runs = atomRuns(s.atoms, partCount(s.atoms.size(), 8192));
    const EllipsoidCache& cache = heldAdps(s, view, picture, runs);
    std::string text;
    size_t place = 0;
    for (const Atom& atom : s.atoms)
        if (namedNpd(atom, cache.adps[place++])) text.append(" ").append(atom.label);
    return npdLine(std::move(text));
}
