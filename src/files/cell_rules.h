// What makes six cell constants a crystal's cell, for every reader (std only: the CIF reader
// is compiled as C++17 with clang).
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

// Edges between these bounds in Å: no crystal has an edge under 0.1 Å, and the largest
// macromolecular cells stay well under 10 000 Å.
constexpr double kShortestCellEdge = 0.1;
constexpr double kLongestCellEdge = 10000;
// V / (abc) below this is a cell flattened into a plane (120/120/120 gives 0).
constexpr double kLeastVolumeFactor = 0.01;

// "" for edges a, b, c (Å) and angles alpha, beta, gamma (degrees) that make a cell, else
// why not, as "cell angle alpha 400 is not between 0 and 180".
inline std::string cellProblem(const double cell[6]) {
    static const char* const kNames[6] = {"edge a", "edge b", "edge c",
                                          "angle alpha", "angle beta", "angle gamma"};
    auto value = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return std::string(text);
    };
    for (int n = 0; n < 3; ++n)
        if (!(cell[n] >= kShortestCellEdge && cell[n] <= kLongestCellEdge))
            return std::string("cell ") + kNames[n] + " " + value(cell[n]) +
                   " A is not between " + value(kShortestCellEdge) + " and " +
                   value(kLongestCellEdge) + " A";
    for (int n = 3; n < 6; ++n)
        if (!(cell[n] > 0 && cell[n] < 180))
            return std::string("cell ") + kNames[n] + " " + value(cell[n]) +
                   " is not between 0 and 180";
    // V / (abc) (Giacovazzo et al., Fundamentals of Crystallography, 1992, ch. 2)
    const double radians = 3.14159265358979323846 / 180;
    const double ca = std::cos(cell[3] * radians), cb = std::cos(cell[4] * radians),
                 cg = std::cos(cell[5] * radians);
    const double square = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
    if (!(square >= kLeastVolumeFactor * kLeastVolumeFactor))
        return "cell angles " + value(cell[3]) + " " + value(cell[4]) + " " + value(cell[5]) +
               " give no volume (V/abc under " + value(kLeastVolumeFactor) + ")";
    return "";
}
