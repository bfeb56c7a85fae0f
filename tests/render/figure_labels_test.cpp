// The label placement: the box-ellipse test on cases drawn by hand, and fields built to leave a
// label room beside its atom, only room farther off, or none.
#include "render/figure_labels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

PlaneEllipse circle(double r) {
    return {r * r, 0, r * r};
}

bool meets(const FigureBox& a, const FigureBox& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

LabelField page(double width, double height) {
    LabelField f;
    f.width = width;
    f.height = height;
    f.ascent = 7.4;
    f.descent = 1.9;
    return f;
}

// Every placed box inside the page, clear of every outline and of the other boxes, its text's
// baseline ascent below its top.
void expectClear(const LabelField& f, const std::vector<LabelPlace>& places) {
    for (size_t n = 0; n < places.size(); ++n) {
        if (!places[n].placed) continue;
        const FigureBox& b = places[n].box;
        EXPECT_GE(b.left, 0);
        EXPECT_LE(b.right, f.width);
        EXPECT_GE(b.top, 0);
        EXPECT_LE(b.bottom, f.height);
        EXPECT_NEAR(places[n].at.y - b.top, f.ascent, 1e-9);
        for (const LabelField::Blob& blob : f.blobs)
            EXPECT_FALSE(boxMeetsEllipse(b, blob.centre, blob.outline)) << n;
        for (size_t m = 0; m < n; ++m) {
            if (places[m].placed) {
                EXPECT_FALSE(meets(b, places[m].box)) << n << " " << m;
            }
        }
    }
}

}  // namespace

TEST(FigureLabels, BoxMeetsEllipse) {
    // a long ellipse along the diagonal: semi-axes 10 and 2 at 45 degrees
    const double a2 = 100, b2 = 4;
    const PlaneEllipse diagonal{(a2 + b2) / 2, (a2 - b2) / 2, (a2 + b2) / 2};
    struct Case {
        const char* name;
        FigureBox box;
        PlaneEllipse e;
        bool meets;
    };
    const Case cases[] = {
        {"centre inside", {-1, -1, 1, 1}, circle(5), true},
        {"box inside the circle", {-1, -1, 1, 1}, circle(50), true},
        {"circle inside the box", {-9, -9, 9, 9}, circle(1), true},
        {"beside", {6, -1, 8, 1}, circle(5), false},
        {"edge crosses", {4, -1, 8, 1}, circle(5), true},
        {"near the corner, outside", {3.6, 3.6, 6, 6}, circle(5), false},
        {"over the corner", {3.4, 3.4, 6, 6}, circle(5), true},
        // inside the diagonal ellipse's bounding box, but off its long axis
        {"off the long axis", {4, -6, 6, -4}, diagonal, false},
        {"on the long axis", {4, 4, 6, 6}, diagonal, true},
    };
    for (const Case& c : cases) EXPECT_EQ(boxMeetsEllipse(c.box, {0, 0}, c.e), c.meets) << c.name;
}

TEST(FigureLabels, BesideTheAtomAwayFromItsBond) {
    LabelField f = page(200, 100);
    f.blobs = {{{100, 50}, circle(6)}, {{140, 50}, circle(6)}};
    f.strokes = {{{106, 50}, {134, 50}, 0.6, 0, 1}};
    const auto places = placeLabels(f, {{0, 12}, {1, 12}});
    expectClear(f, places);
    ASSERT_TRUE(places[0].placed && places[1].placed);
    EXPECT_FALSE(places[0].lead || places[1].lead);
    // the bond runs to the right of the first atom, to the left of the second
    EXPECT_LT(places[0].box.right, 100);
    EXPECT_GT(places[1].box.left, 140);
    // right beside: within a label height of the outline
    EXPECT_LT(100 - 6 - places[0].box.right, 10);
}

TEST(FigureLabels, CrowdedAtomsGetLeadLinesOrAreLeftOut) {
    // a ring of atoms round the one to be labelled leaves no room beside it, only gaps for a
    // line to run through
    LabelField f = page(300, 300);
    f.blobs.push_back({{150, 150}, circle(4)});
    for (int n = 0; n < 6; ++n) {
        const double angle = 2 * M_PI * n / 6;
        f.blobs.push_back({{150 + 13 * std::cos(angle), 150 + 13 * std::sin(angle)}, circle(4.5)});
    }
    const auto places = placeLabels(f, {{0, 10}});
    expectClear(f, places);
    ASSERT_TRUE(places[0].placed);
    EXPECT_TRUE(places[0].lead);
    // the line runs from the atom's outline to the box
    EXPECT_NEAR(std::hypot(places[0].leadFrom.x - 150, places[0].leadFrom.y - 150), 4.5, 1e-9);
    // a closed ring leaves no gap: left out
    LabelField closed = f;
    for (int n = 0; n < 6; ++n) {
        const double angle = 2 * M_PI * (n + 0.5) / 6;
        closed.blobs.push_back(
            {{150 + 13 * std::cos(angle), 150 + 13 * std::sin(angle)}, circle(4.5)});
    }
    EXPECT_FALSE(placeLabels(closed, {{0, 10}})[0].placed);

    // a page too small for any label beside the atom: left out
    LabelField tight = page(20, 20);
    tight.blobs = {{{10, 10}, circle(8)}};
    EXPECT_FALSE(placeLabels(tight, {{0, 12}})[0].placed);

    // many atoms in a row, each labelled: none overlaps another
    LabelField row = page(400, 60);
    std::vector<LabelRequest> requests;
    for (int n = 0; n < 30; ++n) {
        row.blobs.push_back({{10 + 12.0 * n, 30}, circle(3)});
        requests.push_back({static_cast<size_t>(n), 14});
    }
    const auto rowPlaces = placeLabels(row, requests);
    expectClear(row, rowPlaces);
    size_t placed = 0;
    for (const LabelPlace& p : rowPlaces) placed += p.placed;
    EXPECT_GT(placed, 15u);
}
