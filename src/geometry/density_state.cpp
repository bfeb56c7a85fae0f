// The reflections' products kept with the structure; see density_state.h.
#include "geometry/density_state.h"

void recomputeDensity(DensityState& density, const Structure& ps) {
    if (!density.hasReflections) return;
    ++density.computations;
    density.result = evaluateStructureFactors(ps, density.reflections);
    density.maps.reset();
    density.peaks.clear();
    if (!density.result.error.empty()) return;
    const bool filePhases = density.filePhases && density.reflections.hasPhases;
    auto maps = std::make_shared<DensityMaps>();
    for (MapKind kind : {MapKind::FoFc, MapKind::TwoFoFc, MapKind::Fo})
        (*maps)[static_cast<size_t>(kind)] =
            computeDensityMap(density.result.model, density.result.data,
                              density.result.figures.scale, kind, filePhases);
    density.peaks = findMapPeaks((*maps)[0], density.result.model, density.peakCount);
    density.maps = std::move(maps);
}

void clearDensity(DensityState& density) {
    DensityState fresh;
    fresh.peakCount = density.peakCount;
    density = std::move(fresh);
}
