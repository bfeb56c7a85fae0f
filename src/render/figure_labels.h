// Where the labels of a figure go: beside their atoms, clear of every atom's outline, of every
// bond and of each other. A search over places round each atom; a label with no free place near
// its atom is set farther off with a lead line, or left out.
#pragma once

#include <cstddef>
#include <vector>

#include "geometry/ellipsoid_outline.h"

// Figure coordinates: points from the top-left corner, y downwards.
struct FigurePoint {
    double x = 0, y = 0;
};
struct FigureBox {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// What a label must keep clear of.
struct LabelField {
    double width = 0, height = 0;    // the page; a label stays inside it
    double ascent = 0, descent = 0;  // of the font, from the baseline
    struct Blob {
        FigurePoint centre;
        PlaneEllipse outline;  // in figure coordinates, y downwards
    };
    struct Stroke {
        FigurePoint from, to;
        double halfWidth = 0;
        size_t fromBlob = 0, toBlob = 0;  // a bond's atoms; out of range for other strokes
    };
    std::vector<Blob> blobs;
    std::vector<Stroke> strokes;  // bonds and hydrogen bonds
};

struct LabelRequest {
    size_t blob = 0;     // the atom it names
    double advance = 0;  // the text's advance width
};

struct LabelPlace {
    bool placed = false, lead = false;
    FigurePoint at;  // start of the baseline
    FigureBox box;
    FigurePoint leadFrom, leadTo;  // from the atom's outline to the label, when lead
};

// One place a request, in the order given (the first get the best places).
std::vector<LabelPlace> placeLabels(const LabelField& field,
                                    const std::vector<LabelRequest>& requests);

// True when the box and the ellipse round `centre` share a point.
bool boxMeetsEllipse(const FigureBox& box, FigurePoint centre, const PlaneEllipse& e);
