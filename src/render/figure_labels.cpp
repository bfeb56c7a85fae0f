// The label placement search of the figures.
#include "render/figure_labels.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Steps of 22.5 degrees, so one ring around an atom offers sixteen candidate places.
constexpr int kDirections = 16;
constexpr double kGap = 1.0;  // points between a label and what it keeps clear of

struct Quadratic {
    double a = 0, b = 0, c = 0;  // p^T Q p = a x^2 + 2 b x y + c y^2
    double at(double x, double y) const { return a * x * x + 2 * b * x * y + c * y * y; }
};

// Q = M^-1; a degenerate outline counts as the circle of its larger reach.
Quadratic inverse(const PlaneEllipse& e) {
    // The outline is the set of points with p^T Q p = 1. With xx = 4, yy = 1 and xy = 0, Q is
    // diag(0.25, 1) and the point (2, 0) gives exactly 1, so values up to 1 lie inside or on the
    // outline.
    const double det = e.xx * e.yy - e.xy * e.xy;
    if (det > 1e-12) return {e.yy / det, -e.xy / det, e.xx / det};
    // The floor of 1e-12 keeps the divisions below finite even for an outline that has shrunk to a
    // point.
    const double r2 = std::max({e.xx, e.yy, 1e-12});
    return {1 / r2, 0, 1 / r2};
}

// The least p^T Q p over the segment a..b, points relative to the ellipse centre.
double leastOnSegment(const Quadratic& q, FigurePoint a, FigurePoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    // Along a + t·d the form is a parabola in t with its minimum at -ad / dd, clamped to stay on
    // the segment. For the unit circle, a = (-3, 2) and b = (1, 2) give dd = 16, ad = -12, t =
    // 0.75, hence the point (0, 2) with value 4, a miss. A segment of no length leaves dd at 0 and
    // is judged at a.
    const double dd = q.at(dx, dy);
    double t = 0;
    if (dd > 0) {
        const double ad = q.a * a.x * dx + q.b * (a.x * dy + a.y * dx) + q.c * a.y * dy;
        t = std::clamp(-ad / dd, 0.0, 1.0);
    }
    return q.at(a.x + t * dx, a.y + t * dy);
}

// The ellipse counts as filled: a segment wholly inside it meets it, and so does one that just
// touches.
bool segmentMeetsEllipse(FigurePoint a, FigurePoint b, FigurePoint centre, const PlaneEllipse& e) {
    return leastOnSegment(inverse(e), {a.x - centre.x, a.y - centre.y},
                          {b.x - centre.x, b.y - centre.y}) <= 1;
}

// Strict comparisons, so boxes that only share an edge do not meet.
bool boxesMeet(const FigureBox& a, const FigureBox& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

FigureBox grown(const FigureBox& box, double by) {
    return {box.left - by, box.top - by, box.right + by, box.bottom + by};
}

// Liang-Barsky: does the segment pass through the box?
bool segmentMeetsBox(FigurePoint a, FigurePoint b, const FigureBox& box) {
    // t0..t1 is the part of the segment still inside the sides tested so far. For (0, 5) to (10,
    // 5) and a box from 4 to 6 both ways, the left side raises t0 to 0.4, the right side lowers t1
    // to 0.6, and the segment passes through.
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const std::array<double, 4> p{-dx, dx, -dy, dy};
    const std::array<double, 4> q{a.x - box.left, box.right - a.x, a.y - box.top, box.bottom - a.y};
    for (size_t n = 0; n < 4; ++n) {
        // The segment runs parallel to this side: it is either outside it for its whole length or
        // not limited by it, and dividing by p would fail.
        if (p[n] == 0) {
            if (q[n] < 0) return false;
            continue;
        }
        const double r = q[n] / p[n];
        // A negative p means the segment is entering across this side, a positive one that it is
        // leaving.
        if (p[n] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1) return false;
    }
    return true;
}

// Do the segments a..b and c..d cross?
bool segmentsCross(FigurePoint a, FigurePoint b, FigurePoint c, FigurePoint d) {
    const auto side = [](FigurePoint p, FigurePoint q, FigurePoint r) {
        return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    };
    // Each segment must have its ends strictly on opposite sides of the other, so touching at an
    // end or lying on the same line is no crossing.
    return side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0;
}

FigurePoint along(FigurePoint a, FigurePoint b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// What lies near a box: the items whose bounding boxes share a square of the page with it, so
// that a label looks only at its neighbourhood.
class Buckets {
public:
    // The extra column and row take in coordinates that fall exactly on the right or bottom edge
    // of the page.
    Buckets(double width, double height, double side)
        : side_(side),
          columns_(static_cast<int>(width / side) + 1),
          rows_(static_cast<int>(height / side) + 1),
          cells_(static_cast<size_t>(columns_) * static_cast<size_t>(rows_)) {}

    // Items must be added as 0, 1, 2 and so on without gaps, because seen_ grows by one entry a
    // call and is indexed by the item. A box covering several squares is entered in each of them.
    void add(size_t item, const FigureBox& box) {
        visit(box, [&](std::vector<size_t>& cell) { cell.push_back(item); });
        seen_.push_back(0);
    }

    // Each item near the box once.
    template <typename Use>
    bool any(const FigureBox& box, Use use) {
        // A fresh stamp makes all earlier marks stale at once, so seen_ needs no clearing between
        // queries.
        ++stamp_;
        bool found = false;
        visit(box, [&](std::vector<size_t>& cell) {
            for (size_t item : cell) {
                // An item spanning several squares is passed to use only the first time, and after
                // a hit the rest of the walk calls use no more.
                if (found || seen_[item] == stamp_) continue;
                seen_[item] = stamp_;
                found = use(item);
            }
        });
        return found;
    }

private:
    template <typename Visit>
    void visit(const FigureBox& box, Visit v) {
        // Positions off the page are clamped to the border squares, for adding and asking alike,
        // so items lying outside can still be found.
        const auto column = [&](double x) {
            return std::clamp(static_cast<int>(std::floor(x / side_)), 0, columns_ - 1);
        };
        const auto row = [&](double y) {
            return std::clamp(static_cast<int>(std::floor(y / side_)), 0, rows_ - 1);
        };
        for (int r = row(box.top); r <= row(box.bottom); ++r)
            for (int c = column(box.left); c <= column(box.right); ++c)
                v(cells_[static_cast<size_t>(r) * static_cast<size_t>(columns_) +
                         static_cast<size_t>(c)]);
    }

    double side_;
    int columns_, rows_;
    std::vector<std::vector<size_t>> cells_;
    // For each item, the stamp of the last query that looked at it.
    std::vector<unsigned> seen_;
    unsigned stamp_ = 0;
};

FigureBox boundsOf(FigurePoint a, FigurePoint b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// A greedy search: place() takes the first free candidate and never moves it again, so earlier
// requests get the better places and block later ones. The three bucket grids hold only indices,
// into the field's blobs, the field's strokes and boxes_ respectively, and those numberings must
// stay in step.
class Search {
public:
    explicit Search(const LabelField& field)
        : field_(field),
          blobs_(field.width, field.height, bucketSide(field)),
          strokes_(field.width, field.height, bucketSide(field)),
          placed_(field.width, field.height, bucketSide(field)),
          bondsOf_(field.blobs.size()) {
        for (size_t n = 0; n < field.blobs.size(); ++n) {
            const LabelField::Blob& b = field.blobs[n];
            const PlanePoint half = outlineHalfExtents(b.outline);
            blobs_.add(n, {b.centre.x - half.x, b.centre.y - half.y, b.centre.x + half.x,
                           b.centre.y + half.y});
        }
        for (size_t n = 0; n < field.strokes.size(); ++n) {
            const LabelField::Stroke& s = field.strokes[n];
            // boundsOf follows the centre line alone, so the box is widened to cover the drawn
            // thickness.
            strokes_.add(n, grown(boundsOf(s.from, s.to), s.halfWidth));
            // Each blob records where its bonds lead, for ranking directions later. An index
            // beyond the blobs is skipped, so a stroke's end need not belong to one.
            if (s.fromBlob < bondsOf_.size()) bondsOf_[s.fromBlob].push_back(s.to);
            if (s.toBlob < bondsOf_.size()) bondsOf_[s.toBlob].push_back(s.from);
        }
    }

    // request.blob must be a valid index into the field's blobs; it is not checked. Rings are half
    // a label height apart: with a height of 10, ring 1 adds 5 points and ring 8 adds 40. Within a
    // tier the ring outranks the direction, so a nearer place on a crowded side beats a farther
    // one on the open side.
    LabelPlace place(const LabelRequest& request) {
        const std::vector<FigurePoint> directions = preferredDirections(request.blob);
        const double height = field_.ascent + field_.descent;
        // near places clear of everything, then near places over a bond's end, then farther
        // places with a lead line
        struct Tier {
            int firstRing, lastRing;
            bool bondEndsFree, lead;
        };
        for (const Tier& tier :
             {Tier{0, 1, false, false}, Tier{0, 2, true, false}, Tier{3, 8, false, true}})
            for (int ring = tier.firstRing; ring <= tier.lastRing; ++ring)
                for (const FigurePoint& u : directions) {
                    LabelPlace at = candidate(request, u, ring * 0.5 * height, tier.lead);
                    if (!free(at, request.blob, tier.bondEndsFree)) continue;
                    // The index is taken before the push, so it names the box appended on the next
                    // line.
                    placed_.add(boxes_.size(), at.box);
                    boxes_.push_back(at.box);
                    return at;
                }
        // No candidate was free: the result is a default LabelPlace, and nothing is recorded to
        // block later labels.
        return {};
    }

private:
    // The sixteen directions, those farthest from the atom's bonds first, then to the right
    // before the left and above before below.
    std::vector<FigurePoint> preferredDirections(size_t blob) const {
        std::vector<FigurePoint> bonds;
        const FigurePoint c = field_.blobs[blob].centre;
        for (const FigurePoint& other : bondsOf_[blob]) {
            const double dx = other.x - c.x, dy = other.y - c.y, d = std::hypot(dx, dy);
            // A bond end lying on the centre has no direction and would divide by zero.
            if (d > 0) bonds.push_back({dx / d, dy / d});
        }
        std::vector<std::pair<double, FigurePoint>> ranked;
        for (int n = 0; n < kDirections; ++n) {
            const double angle = 2 * kPi * n / kDirections;
            // The sine is negated because y runs downwards: n = 4 gives (0, -1), straight up.
            const FigurePoint u{std::cos(angle), -std::sin(angle)};
            // The cosine to the closest bond, lower meaning farther from it. Without bonds it
            // stays -1 for every direction and the small biases decide: n = 1, right and slightly
            // up, scores about -1.054 and comes before n = 0 at -1.05.
            double crowd = -1;
            for (const FigurePoint& b : bonds) crowd = std::max(crowd, u.x * b.x + u.y * b.y);
            ranked.push_back({crowd - 0.05 * u.x - 0.02 * -u.y, u});
        }
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<FigurePoint> out;
        for (const auto& r : ranked) out.push_back(r.second);
        return out;
    }

    // The box centred along u, `extra` beyond the nearest place clear of the outline.
    LabelPlace candidate(const LabelRequest& request, FigurePoint u, double extra,
                         bool lead) const {
        const LabelField::Blob& blob = field_.blobs[request.blob];
        const double height = field_.ascent + field_.descent;
        const double reach = outlineReach(blob.outline, u.x, u.y);
        // Half the box's extent measured along u. For an advance of 20, u = (1, 0) and a reach of
        // 5 the centre lies 5 + 1 + 10 = 16 away, which puts the left edge at 6, one gap beyond
        // the outline.
        const double support = std::abs(u.x) * request.advance / 2 + std::abs(u.y) * height / 2;
        const double d = reach + kGap + support + extra;
        const FigurePoint mid{blob.centre.x + u.x * d, blob.centre.y + u.y * d};
        LabelPlace at;
        at.placed = true;
        at.lead = lead;
        at.box = {mid.x - request.advance / 2, mid.y - height / 2, mid.x + request.advance / 2,
                  mid.y + height / 2};
        // Text is drawn from the left end of its baseline, which lies the ascent below the top of
        // the box.
        at.at = {at.box.left, at.box.top + field_.ascent};
        if (lead) {
            at.leadFrom = {blob.centre.x + u.x * (reach + kGap / 2),
                           blob.centre.y + u.y * (reach + kGap / 2)};
            // to the box's edge where the line from the atom meets it
            const double toEdge = std::min(u.x != 0 ? request.advance / 2 / std::abs(u.x) : 1e300,
                                           u.y != 0 ? height / 2 / std::abs(u.y) : 1e300);
            // toEdge is the distance from the box's centre to its border along u, the nearer of
            // the vertical and horizontal sides; 1e300 rules out a side that u runs parallel to.
            // The line stops half a gap short of the border.
            at.leadTo = {mid.x - u.x * (toEdge + kGap / 2), mid.y - u.y * (toEdge + kGap / 2)};
        }
        return at;
    }

    static double bucketSide(const LabelField& field) {
        // The lower bound keeps the squares from becoming tiny, and so numerous, for small fonts,
        // and keeps the divisor in Buckets above zero.
        return std::max(16.0, 2 * (field.ascent + field.descent));
    }

    // The cheap page test comes first, then earlier labels, atoms and strokes. The label's own
    // atom is not exempt here, only in the lead line's tests.
    bool free(const LabelPlace& at, size_t own, bool bondEndsFree) {
        const FigureBox& box = at.box;
        if (box.left < 0 || box.top < 0 || box.right > field_.width || box.bottom > field_.height)
            return false;
        // The margin is added to the label alone, so it is counted once between two labels; the
        // page border gets none.
        const FigureBox clear = grown(box, kGap);
        if (placed_.any(clear, [&](size_t n) { return boxesMeet(clear, boxes_[n]); })) return false;
        if (blobs_.any(clear, [&](size_t n) {
                const LabelField::Blob& b = field_.blobs[n];
                return boxMeetsEllipse(clear, b.centre, b.outline);
            }))
            return false;
        if (strokes_.any(clear, [&](size_t n) {
                const LabelField::Stroke& s = field_.strokes[n];
                // over the end of a bond, its middle still shows
                const FigurePoint from = bondEndsFree ? along(s.from, s.to, 0.25) : s.from;
                const FigurePoint to = bondEndsFree ? along(s.from, s.to, 0.75) : s.to;
                // Growing the box by the half width lets the thick stroke be tested as a bare
                // centre line.
                return segmentMeetsBox(from, to, grown(clear, s.halfWidth));
            }))
            return false;
        if (!at.lead) return true;
        // the lead line clear of other atoms, of the labels and of the bonds it would cross
        const FigureBox line = boundsOf(at.leadFrom, at.leadTo);
        const bool overAtom = blobs_.any(line, [&](size_t n) {
            const LabelField::Blob& b = field_.blobs[n];
            return n != own && segmentMeetsEllipse(at.leadFrom, at.leadTo, b.centre, b.outline);
        });
        // This label is not in placed_ yet, since place() adds it only after this test succeeds,
        // so the line cannot collide with its own box.
        const bool overLabel = placed_.any(
            line, [&](size_t n) { return segmentMeetsBox(at.leadFrom, at.leadTo, boxes_[n]); });
        const bool overBond = strokes_.any(line, [&](size_t n) {
            const LabelField::Stroke& s = field_.strokes[n];
            // Bonds of the labelled atom start beside the lead line and are exempt; others are
            // tested as thin lines, without their width.
            return s.fromBlob != own && s.toBlob != own &&
                   segmentsCross(at.leadFrom, at.leadTo, s.from, s.to);
        });
        return !overAtom && !overLabel && !overBond;
    }

    // Held by reference, so the field must outlive the search and stay unchanged, as the grids
    // were built from it once.
    const LabelField& field_;
    Buckets blobs_, strokes_, placed_;
    std::vector<std::vector<FigurePoint>> bondsOf_;  // the far ends of each blob's bonds
    std::vector<FigureBox> boxes_;                   // the labels placed so far
};

}  // namespace

// The centre test is needed for an ellipse lying wholly within the box, which meets none of its
// edges.
bool boxMeetsEllipse(const FigureBox& box, FigurePoint centre, const PlaneEllipse& e) {
    if (centre.x >= box.left && centre.x <= box.right && centre.y >= box.top &&
        centre.y <= box.bottom)
        return true;
    // outside the box the least of the convex form lies on its border
    const std::array<FigurePoint, 4> corners{{{box.left, box.top},
                                              {box.right, box.top},
                                              {box.right, box.bottom},
                                              {box.left, box.bottom}}};
    // The edges are tested against the filled ellipse, so a box lying entirely inside the outline
    // is caught too.
    for (size_t n = 0; n < 4; ++n)
        if (segmentMeetsEllipse(corners[n], corners[(n + 1) % 4], centre, e)) return true;
    return false;
}

std::vector<LabelPlace> placeLabels(const LabelField& field,
                                    const std::vector<LabelRequest>& requests) {
    // One search serves all the requests, so each label sees those placed before it. The result
    // has one entry per request in the same order, including those that found no place.
    Search search(field);
    std::vector<LabelPlace> places;
    places.reserve(requests.size());
    for (const LabelRequest& request : requests) places.push_back(search.place(request));
    return places;
}
