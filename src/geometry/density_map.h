// Fourier maps of the reflections with the model's phases (or an .fcf's own): Fo-Fc, 2Fo-Fc
// and Fo on a grid of at most about 0.3 Å by FFT (gemmi's fourier.hpp), with the σ, highest
// peak and deepest hole SHELXL states; and the peak search of a map (gemmi's blob.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/structure_factors.h"

enum class MapKind : uint8_t { FoFc, TwoFoFc, Fo };
// "fo-fc", "2fo-fc", "fo"
const char* mapKindName(MapKind kind);
bool parseMapKind(const std::string& name, MapKind& kind);

// Values in e/Å³ over the whole cell, u fastest: values[u + nu * (v + nv * w)].
struct DensityMap {
    MapKind kind = MapKind::FoFc;
    int nu = 0, nv = 0, nw = 0;
    std::vector<float> values;
    std::array<double, 6> cell{};
    double sigma = 0, max = 0, min = 0;  // rms about the mean, extremes
    bool filePhases = false;
    float at(int u, int v, int w) const {
        u %= nu, v %= nv, w %= nw;
        if (u < 0) u += nu;
        if (v < 0) v += nv;
        if (w < 0) w += nw;
        return values[static_cast<size_t>(u) +
                      static_cast<size_t>(nu) *
                          (static_cast<size_t>(v) + static_cast<size_t>(nv) * w)];
    }
};

// ρ(x) = (1/V) Σ_h C(h) exp(-2πi h·x) over all the equivalents of the merged data, C = (Fo -
// |Fc|) e^{iφ}, (2Fo - |Fc|) e^{iφ} or Fo e^{iφ}, Fo = √max(Fo², 0) / scale on the absolute
// scale (International Tables Vol. B, 1.3). F(hR) = F(h) exp(-2πi h·t) for an operator (R, t).
// As SHELXL does (FMAP): Fo and Fc without f'' so that the density is real, and both weighted
// by Fc² / (Fc² + σ(F)²) so that data with a large σ(F) against Fc count less.
// With filePhases the .fcf's own Fc and φ are used as they stand, its Fo² taken as on their
// scale.
DensityMap computeDensityMap(const ScatteringModel& model, const MergedData& data, double scale,
                             MapKind kind, bool filePhases, double spacing = 0.3);

struct MapPeak {
    double x = 0, y = 0, z = 0;  // fractional, the symmetry image nearest an atom
    double height = 0;           // e/Å³
    std::string nearest;         // label of the nearest atom, "" when there is none
    double distance = 0;         // Å
};
// The highest `count` maxima of the map (each symmetry-unique), highest first, each moved to
// the image nearest to an atom of the model.
std::vector<MapPeak> findMapPeaks(const DensityMap& map, const ScatteringModel& model, int count);

// Structure + reflections -> the Fo-Fc map's highest peaks, everything in between done here:
// for a caller that has refined the structure and wants its new Q peaks. Empty (and `error`
// set) when the structure factors cannot be computed.
std::vector<MapPeak> differenceMapPeaks(const Structure& ps, const ReflectionSet& set, int count,
                                        std::string* error = nullptr);
