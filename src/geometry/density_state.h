// The reflections of the open structure and what is made of them: the agreement figures,
// the map shown and its peaks, with the settings of the map's drawing. Recomputed whole from
// the structure as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/density_map.h"
#include "geometry/structure_factors.h"
#include "model/reflections.h"

constexpr double kMapLevelStep = 0.5;  // σ a key raises or lowers the contour by

struct DensityState {
    bool hasReflections = false;
    ReflectionSet reflections;
    StructureFactorResult result;  // of the last recomputation
    DensityMap map;
    std::vector<MapPeak> peaks;
    // how the map is drawn
    MapKind kind = MapKind::FoFc;
    double level = 3.0;    // contour at ±level·σ (the Fo and 2Fo-Fc maps: +level·σ only)
    bool shown = false;    // the mesh drawn
    double radius = 2.0;   // Å about the shown atoms; 0: the whole cell
    bool filePhases = false;  // the .fcf's own phases, not the model's
    int peakCount = 10;
    uint64_t computations = 0;  // recomputations so far
};

// Structure factors, figures, map and peaks again from the structure as it stands; nothing
// when there are no reflections.
void recomputeDensity(DensityState& density, const Structure& ps);
// The reflections given up (another structure opened).
void clearDensity(DensityState& density);
// "R1 0.0312 (4121 Fo>4s) 0.0410 all, wR2 0.0812, S 1.05", or the error.
std::string densityFiguresText(const DensityState& density);
