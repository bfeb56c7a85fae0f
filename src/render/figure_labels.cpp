// The label placement search of the figures.
#include "render/figure_labels.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kDirections = 16;
constexpr double kGap = 1.0;  // points between a label and what it keeps clear of

struct Quadratic {
    double a = 0, b = 0, c = 0;  // p^T Q p = a x^2 + 2 b x y + c y^2
    double at(double x, double y) const { return a * x * x + 2 * b * x * y + c * y * y; }
};

// Q = M^-1; a degenerate outline counts as the circle of its larger reach.
Quadratic inverse(const PlaneEllipse& e) {
    const double det = e.xx * e.yy - e.xy * e.xy;
    if (det > 1e-12) return {e.yy / det, -e.xy / det, e.xx / det};
    const double r2 = std::max({e.xx, e.yy, 1e-12});
    return {1 / r2, 0, 1 / r2};
}

// The least p^T Q p over the segment a..b, points relative to the ellipse centre.
double leastOnSegment(const Quadratic& q, FigurePoint a, FigurePoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double dd = q.at(dx, dy);
    double t = 0;
    if (dd > 0) {
        const double ad = q.a * a.x * dx + q.b * (a.x * dy + a.y * dx) + q.c * a.y * dy;
        t = std::clamp(-ad / dd, 0.0, 1.0);
    }
    return q.at(a.x + t * dx, a.y + t * dy);
}

bool segmentMeetsEllipse(FigurePoint a, FigurePoint b, FigurePoint centre, const PlaneEllipse& e) {
    return leastOnSegment(inverse(e), {a.x - centre.x, a.y - centre.y},
                          {b.x - centre.x, b.y - centre.y}) <= 1;
}

bool boxesMeet(const FigureBox& a, const FigureBox& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

FigureBox grown(const FigureBox& box, double by) {
    return {box.left - by, box.top - by, box.right + by, box.bottom + by};
}

// Liang-Barsky: does the segment pass through the box?
bool segmentMeetsBox(FigurePoint a, FigurePoint b, const FigureBox& box) {
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const std::array<double, 4> p{-dx, dx, -dy, dy};
    const std::array<double, 4> q{a.x - box.left, box.right - a.x, a.y - box.top, box.bottom - a.y};
    for (size_t n = 0; n < 4; ++n) {
        if (p[n] == 0) {
            if (q[n] < 0) return false;
            continue;
        }
        const double r = q[n] / p[n];
        if (p[n] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1) return false;
    }
    return true;
}

FigurePoint along(FigurePoint a, FigurePoint b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

class Search {
public:
    Search(const LabelField& field) : field_(field) {}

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
                    placed_.push_back(at.box);
                    return at;
                }
        return {};
    }

private:
    // The sixteen directions, those farthest from the atom's bonds first, then to the right
    // before the left and above before below.
    std::vector<FigurePoint> preferredDirections(size_t blob) const {
        std::vector<FigurePoint> bonds;
        const FigurePoint c = field_.blobs[blob].centre;
        for (const LabelField::Stroke& s : field_.strokes) {
            FigurePoint other;
            if (s.fromBlob == blob)
                other = s.to;
            else if (s.toBlob == blob)
                other = s.from;
            else
                continue;
            const double dx = other.x - c.x, dy = other.y - c.y, d = std::hypot(dx, dy);
            if (d > 0) bonds.push_back({dx / d, dy / d});
        }
        std::vector<std::pair<double, FigurePoint>> ranked;
        for (int n = 0; n < kDirections; ++n) {
            const double angle = 2 * kPi * n / kDirections;
            const FigurePoint u{std::cos(angle), -std::sin(angle)};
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
        const double support = std::abs(u.x) * request.advance / 2 + std::abs(u.y) * height / 2;
        const double d = reach + kGap + support + extra;
        const FigurePoint mid{blob.centre.x + u.x * d, blob.centre.y + u.y * d};
        LabelPlace at;
        at.placed = true;
        at.lead = lead;
        at.box = {mid.x - request.advance / 2, mid.y - height / 2, mid.x + request.advance / 2,
                  mid.y + height / 2};
        at.at = {at.box.left, at.box.top + field_.ascent};
        if (lead) {
            at.leadFrom = {blob.centre.x + u.x * (reach + kGap / 2),
                           blob.centre.y + u.y * (reach + kGap / 2)};
            at.leadTo = {mid.x - u.x * (support + kGap / 2), mid.y - u.y * (support + kGap / 2)};
        }
        return at;
    }

    bool free(const LabelPlace& at, size_t own, bool bondEndsFree) const {
        const FigureBox& box = at.box;
        if (box.left < 0 || box.top < 0 || box.right > field_.width || box.bottom > field_.height)
            return false;
        const FigureBox clear = grown(box, kGap);
        for (const FigureBox& other : placed_)
            if (boxesMeet(clear, other)) return false;
        for (size_t n = 0; n < field_.blobs.size(); ++n) {
            const LabelField::Blob& b = field_.blobs[n];
            if (boxMeetsEllipse(clear, b.centre, b.outline)) return false;
            if (at.lead && n != own &&
                segmentMeetsEllipse(at.leadFrom, at.leadTo, b.centre, b.outline))
                return false;
        }
        for (const LabelField::Stroke& s : field_.strokes) {
            // over the end of a bond, its middle still shows
            const FigurePoint from = bondEndsFree ? along(s.from, s.to, 0.25) : s.from;
            const FigurePoint to = bondEndsFree ? along(s.from, s.to, 0.75) : s.to;
            if (segmentMeetsBox(from, to, grown(clear, s.halfWidth))) return false;
        }
        if (at.lead)
            for (const FigureBox& other : placed_)
                if (segmentMeetsBox(at.leadFrom, at.leadTo, other)) return false;
        return true;
    }

    const LabelField& field_;
    std::vector<FigureBox> placed_;
};

}  // namespace

bool boxMeetsEllipse(const FigureBox& box, FigurePoint centre, const PlaneEllipse& e) {
    if (centre.x >= box.left && centre.x <= box.right && centre.y >= box.top &&
        centre.y <= box.bottom)
        return true;
    // outside the box the least of the convex form lies on its border
    const std::array<FigurePoint, 4> corners{{{box.left, box.top},
                                              {box.right, box.top},
                                              {box.right, box.bottom},
                                              {box.left, box.bottom}}};
    for (size_t n = 0; n < 4; ++n)
        if (segmentMeetsEllipse(corners[n], corners[(n + 1) % 4], centre, e)) return true;
    return false;
}

std::vector<LabelPlace> placeLabels(const LabelField& field,
                                    const std::vector<LabelRequest>& requests) {
    Search search(field);
    std::vector<LabelPlace> places;
    places.reserve(requests.size());
    for (const LabelRequest& request : requests) places.push_back(search.place(request));
    return places;
}
