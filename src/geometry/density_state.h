// The reflections of the open structure and what is made of them: the agreement figures,
// the map shown and its peaks, with the settings of the map's drawing. Recomputed whole from
// the structure as it stands.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/density_map.h"
#include "geometry/structure_factors.h"
#include "model/reflections.h"

constexpr double kMapLevelStep = 0.5;  // σ a key raises or lowers the contour by
constexpr double kLowestMapLevel = 0.5;

// The Fo-Fc, 2Fo-Fc and Fo maps, by MapKind.
using DensityMaps = std::array<DensityMap, 3>;

// How the map is drawn: which, at what level, around what. Part of the view.
struct MapView {
    bool shown = false;
    MapKind kind = MapKind::FoFc;
    double level = 3.0;   // contours at +level·σ (green) and, for Fo-Fc, -level·σ (red)
    double radius = 2.0;  // Å about the shown atoms; 0: the whole cell
    std::shared_ptr<const DensityMaps> maps;  // those of the last recomputation, or none
    const DensityMap* map() const { return maps ? &(*maps)[static_cast<size_t>(kind)] : nullptr; }
};

struct DensityState {
    bool hasReflections = false;
    ReflectionSet reflections;
    StructureFactorResult result;  // of the last recomputation
    std::shared_ptr<const DensityMaps> maps;
    std::vector<MapPeak> peaks;  // of the Fo-Fc map
    bool filePhases = false;     // the .fcf's own phases, not the model's
    int peakCount = 10;
    uint64_t computations = 0;  // recomputations so far
};

// Structure factors, figures, map and peaks again from the structure as it stands; nothing
// when there are no reflections.
void recomputeDensity(DensityState& density, const Structure& ps);
// The reflections given up (another structure opened).
void clearDensity(DensityState& density);
