// R1 and the maps of a 50-atom structure with 5 000 reflections: the figures shown after an
// edit (goal: within the 30 ms key budget), and the whole recomputation with the three maps
// and the peak search (goal: within 50 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "geometry/density_map.h"
#include "geometry/structure_factors.h"

namespace {

// 50 anisotropic carbon and oxygen atoms in P2₁ (a 12 × 13 × 14 Å cell) and 5 000 of their
// unique reflections, with Fo² from the model's own Fc plus 5 % noise.
struct Case {
    ScatteringModel model;
    MergedData data;
};

Case makeCase() {
    Case c;
    c.model.cell = {12, 13, 14, 90, 101, 90};
    c.model.symOps = {SymOp{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}},
                      SymOp{{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, {0, 0.5f, 0}}};
    std::mt19937 random(27);
    std::uniform_real_distribution<double> place(0, 1);
    for (int n = 0; n < 50; ++n) {
        ScatteringSite site;
        site.label = "C" + std::to_string(n + 1);
        site.element = n % 5 == 0 ? "O " : "C ";
        site.x = place(random), site.y = place(random), site.z = place(random);
        site.aniso = true;
        site.u = {0.03, 0.035, 0.04, 0.002, 0.004, -0.001};
        c.model.sites.push_back(site);
    }
    for (int h = 0; h <= 16 && c.data.reflections.size() < 5000; ++h)
        for (int k = 0; k <= 16 && c.data.reflections.size() < 5000; ++k)
            for (int l = -16; l <= 16 && c.data.reflections.size() < 5000; ++l) {
                if (h == 0 && k == 0 && l <= 0) continue;
                MergedReflection m;
                m.h = h, m.k = k, m.l = l;
                c.data.reflections.push_back(m);
            }
    computeStructureFactors(c.model, c.data);
    std::normal_distribution<double> noise(1, 0.05);
    for (MergedReflection& m : c.data.reflections) {
        m.f2 = std::norm(m.fc) * noise(random);
        m.sigma = 0.05 * std::abs(m.f2) + 0.5;
    }
    return c;
}

void figuresAfterAnEdit(benchmark::State& state) {
    Case c = makeCase();
    for (auto _ : state) {
        computeStructureFactors(c.model, c.data);
        benchmark::DoNotOptimize(refinementFigures(c.model, c.data));
    }
}
BENCHMARK(figuresAfterAnEdit)->Unit(benchmark::kMillisecond);

void figuresMapsAndPeaks(benchmark::State& state) {
    Case c = makeCase();
    for (auto _ : state) {
        computeStructureFactors(c.model, c.data);
        const RefinementFigures f = refinementFigures(c.model, c.data);
        for (MapKind kind : {MapKind::FoFc, MapKind::TwoFoFc, MapKind::Fo}) {
            const DensityMap map = computeDensityMap(c.model, c.data, f.scale, kind, false);
            if (kind == MapKind::FoFc) benchmark::DoNotOptimize(findMapPeaks(map, c.model, 10));
        }
    }
}
BENCHMARK(figuresMapsAndPeaks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
