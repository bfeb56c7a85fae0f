// The reflections' products kept with the structure; see density_state.h.
#include "geometry/density_state.h"

#include <cstdio>

void recomputeDensity(DensityState& density, const Structure& ps) {
    if (!density.hasReflections) return;
    ++density.computations;
    density.result = evaluateStructureFactors(ps, density.reflections);
    density.map = {};
    density.peaks.clear();
    if (!density.result.error.empty()) return;
    const bool filePhases = density.filePhases && density.reflections.hasPhases;
    density.map = computeDensityMap(density.result.model, density.result.data,
                                    density.result.figures.scale, density.kind, filePhases);
    if (density.kind == MapKind::FoFc) {
        density.peaks = findMapPeaks(density.map, density.result.model, density.peakCount);
    } else {
        // the peaks are always those of the difference map
        const DensityMap difference =
            computeDensityMap(density.result.model, density.result.data,
                              density.result.figures.scale, MapKind::FoFc, filePhases);
        density.peaks = findMapPeaks(difference, density.result.model, density.peakCount);
    }
}

void clearDensity(DensityState& density) {
    DensityState fresh;
    fresh.kind = density.kind;
    fresh.level = density.level;
    fresh.radius = density.radius;
    fresh.peakCount = density.peakCount;
    density = std::move(fresh);
}

std::string densityFiguresText(const DensityState& density) {
    if (!density.hasReflections) return "";
    if (!density.result.error.empty()) return density.result.error;
    const RefinementFigures& f = density.result.figures;
    char text[96];
    std::snprintf(text, sizeof text, "R1 %.4f (%zu Fo>4s) %.4f all, wR2 %.4f, S %.3f",
                  f.r1Obs, f.nObs, f.r1All, f.wR2, f.goof);
    return text;
}
