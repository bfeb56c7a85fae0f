// R1 and the maps of a 50-atom structure with 5 000 reflections: the figures shown after an
// edit (goal: within the 30 ms key budget), and the whole recomputation with the three maps
// and the peak search (goal: within 50 ms). At scale: R1 and the Fo-Fc map of 10 000 atoms
// with 200 000 reflections through the density and the FFT (goal: within 2 s), the direct
// sum and the FFT side by side at a few sizes, and the map's wire mesh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "headless_screen.h"
#include "geometry/density_map.h"
#include "geometry/structure_factors.h"
#include "geometry/structure_factors_fft.h"
#include "platform/device.h"
#include "render/density_mesh.h"
#include "render/view_fit.h"
#include "ui/graphics_layer.h"

namespace {

// 50 anisotropic carbon and oxygen atoms in P2₁ (a 12 × 13 × 14 Å cell) and 5 000 of their
// unique reflections, with Fo² from the model's own Fc plus 5 % noise.
struct Case {
    ScatteringModel model;
    MergedData data;
};

// Fo² from the model's own Fc plus 5 % noise.
void addFo(Case& c, std::mt19937& random) {
    computeStructureFactors(c.model, c.data);
    std::normal_distribution<double> noise(1, 0.05);
    for (MergedReflection& m : c.data.reflections) {
        m.f2 = std::norm(m.fc) * noise(random);
        m.sigma = 0.05 * std::abs(m.f2) + 0.5;
    }
}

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
    addFo(c, random);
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

// [SECTION] at scale

// `atoms` carbon, nitrogen and oxygen atoms (a fifth isotropic) placed at random in P2₁/c, in
// a cell of 12 Å³ per atom, and the `reflections` lowest-angle unique reflections of 2/m
// (h ≥ 0, k ≥ 0; l ≥ 0 where h = 0), Fo² from the model's own Fc plus 5 % noise when `fo`.
Case makeP21cCase(int atoms, size_t reflections, bool fo) {
    Case c;
    const double side = std::cbrt(12.0 * 4 * atoms / std::sin(100 * 3.14159265 / 180));
    c.model.cell = {side * 0.95, side, side * 1.05, 90, 100, 90};
    c.model.symOps = {SymOp{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}},
                      SymOp{{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, {0, 0.5f, 0.5f}},
                      SymOp{{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}, {0, 0, 0}},
                      SymOp{{{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}, {0, 0.5f, 0.5f}}};
    std::mt19937 random(27);
    std::uniform_real_distribution<double> place(0, 1);
    const char* elements[] = {"C ", "C ", "C ", "N ", "O "};
    for (int n = 0; n < atoms; ++n) {
        ScatteringSite site;
        site.label = "A" + std::to_string(n + 1);
        site.element = elements[n % 5];
        site.x = place(random), site.y = place(random), site.z = place(random);
        site.aniso = n % 5 != 4;
        site.uIso = 0.03 + 0.02 * place(random);
        site.u = {0.03, 0.035, 0.04, 0.002, 0.004, -0.001};
        c.model.sites.push_back(site);
    }
    // unique indices out to a little more than the count needs, the lowest angles kept
    const double volume =
        c.model.cell[0] * c.model.cell[1] * c.model.cell[2] * std::sin(100 * 3.14159265 / 180);
    const double sMax =
        1.1 * std::cbrt(4.0 * static_cast<double>(reflections) / (4.0 / 3 * 3.14159265 * volume));
    std::vector<std::pair<double, MergedReflection>> all;
    const int hMost = static_cast<int>(sMax * c.model.cell[0]) + 1;
    const int kMost = static_cast<int>(sMax * c.model.cell[1]) + 1;
    const int lMost = static_cast<int>(sMax * c.model.cell[2] * 1.1) + 1;
    for (int h = 0; h <= hMost; ++h)
        for (int k = 0; k <= kMost; ++k)
            for (int l = h == 0 ? 0 : -lMost; l <= lMost; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                const double stol = stolOf(c.model.cell, h, k, l);
                if (2 * stol > sMax) continue;
                MergedReflection m;
                m.h = h, m.k = k, m.l = l;
                all.push_back({stol, m});
            }
    std::sort(all.begin(), all.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    all.resize(std::min(all.size(), reflections));
    for (const auto& [stol, m] : all) c.data.reflections.push_back(m);
    if (fo) addFo(c, random);
    return c;
}

double dMinOf(const Case& c) {
    double most = 0;
    for (const MergedReflection& m : c.data.reflections)
        most = std::max(most, stolOf(c.model.cell, m.h, m.k, m.l));
    return 1 / (2 * most);
}

// R1, wR2, GooF and the Fo-Fc map of 10 000 atoms with 200 000 reflections (goal: 2 s).
void BM_LargeFiguresAndMap(benchmark::State& state) {
    Case c = makeP21cCase(10000, 200000, true);
    FftGridFigures grid;
    MergedData copy = c.data;
    computeStructureFactorsByFft(c.model, copy, &grid);
    size_t mapPoints = 0;
    for (auto _ : state) {
        computeStructureFactors(c.model, c.data);
        const RefinementFigures f = refinementFigures(c.model, c.data);
        const DensityMap map = computeDensityMap(c.model, c.data, f.scale, MapKind::FoFc, false);
        mapPoints = map.values.size();
        benchmark::DoNotOptimize(map.sigma);
    }
    state.counters["fft"] = usesFft(c.model, c.data);
    state.counters["dMin"] = dMinOf(c);
    state.counters["fcGrid"] = static_cast<double>(grid.nu) * grid.nv * grid.nw;
    state.counters["blur"] = grid.blur;
    state.counters["mapGrid"] = static_cast<double>(mapPoints);
}
BENCHMARK(BM_LargeFiguresAndMap)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts of it: Fc by the FFT alone, the figures alone, the map alone.
void BM_LargeParts(benchmark::State& state) {
    Case c = makeP21cCase(10000, 200000, true);
    const RefinementFigures f = refinementFigures(c.model, c.data);
    for (auto _ : state) {
        switch (state.range(0)) {
            case 0:
                computeStructureFactorsByFft(c.model, c.data);
                break;
            case 1:
                benchmark::DoNotOptimize(refinementFigures(c.model, c.data));
                break;
            default:
                benchmark::DoNotOptimize(
                    computeDensityMap(c.model, c.data, f.scale, MapKind::FoFc, false).sigma);
        }
    }
}
BENCHMARK(BM_LargeParts)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgNames({"fc_figures_map"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Fc of `atoms` atoms (P2₁/c) and `reflections` reflections by the direct sum (method 1) or the
// FFT (2): where one overtakes the other. 10 000 atoms with 2 000 reflections give the direct
// sum's time per reflection at the large size.
void BM_FcMethods(benchmark::State& state) {
    Case c =
        makeP21cCase(static_cast<int>(state.range(0)), static_cast<size_t>(state.range(1)), false);
    c.model.method = state.range(2) == 1 ? FcMethod::Direct : FcMethod::Fft;
    for (auto _ : state) computeStructureFactors(c.model, c.data);
    state.counters["work"] = static_cast<double>(c.model.sites.size() * 4) *
                             static_cast<double>(c.data.reflections.size());
    state.counters["dMin"] = dMinOf(c);
}
BENCHMARK(BM_FcMethods)
    ->ArgsProduct({{50}, {5000}, {1, 2}})
    ->ArgsProduct({{200}, {10000}, {1, 2}})
    ->ArgsProduct({{500}, {20000}, {1, 2}})
    ->ArgsProduct({{2000}, {50000}, {1, 2}})
    ->ArgsProduct({{10000}, {2000}, {1}})
    ->ArgsProduct({{10000}, {200000}, {2}})
    ->ArgNames({"atoms", "reflections", "method"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// [SECTION] the map's wire mesh

// The structure of a case's model, its Fo-Fc map shown at 3σ as the view would draw it.
struct MeshCase {
    Structure s;
    ViewState view;
};
std::unique_ptr<MeshCase> meshCase(Case c) {
    auto mc = std::make_unique<MeshCase>();
    Structure& s = mc->s;
    const auto& cell = c.model.cell;
    setCell(s, 0.71073, cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
    s.structureLoaded = true;
    for (const ScatteringSite& site : c.model.sites) {
        Atom& atom = appendAtom(s);
        atom.element = site.element;
        atom.label = site.label;
        atom.x = static_cast<float>(site.x);
        atom.y = static_cast<float>(site.y);
        atom.z = static_cast<float>(site.z);
    }
    centreStructure(s);
    // a map worth contouring: Fo from a model with the atoms moved a little
    for (ScatteringSite& site : c.model.sites) site.x += 0.003;
    computeStructureFactors(c.model, c.data);
    const RefinementFigures f = refinementFigures(c.model, c.data);
    auto maps = std::make_shared<DensityMaps>();
    (*maps)[0] = computeDensityMap(c.model, c.data, f.scale, MapKind::FoFc, false);
    mc->view.map.maps = maps;
    mc->view.map.shown = true;
    mc->view.map.kind = MapKind::FoFc;
    mc->view.map.level = 3;
    fitViewToAtoms(s, mc->view);
    return mc;
}

// The mesh worked out and drawn: the 50-atom structure (case 0) and a 1 000-atom one in P2₁/c
// with 40 000 reflections (case 1), within 2 Å of the atoms (radius 2) or over the whole cell
// (radius 0). Against the 30 ms a view key has.
void BM_DensityMesh(benchmark::State& state) {
    static Screen screen;
    std::unique_ptr<MeshCase> mc =
        meshCase(state.range(0) == 0 ? makeCase() : makeP21cCase(1000, 40000, true));
    mc->view.map.radius = static_cast<double>(state.range(1));
    const size_t lines = densityMesh(mc->s, mc->view).size();
    // a view key: the mesh kept from the picture before, projected and drawn again
    ProjectedAtoms picture;
    drawDensityMesh(mc->s, mc->view, picture, *screen.ui, true);
    for (auto _ : state) drawDensityMesh(mc->s, mc->view, picture, *screen.ui, true);
    const DensityMap& map = *mc->view.map.map();
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["mapGrid"] = static_cast<double>(map.values.size());
}
// The mesh made afresh: a new map, level or radius, or atoms moved.
void BM_DensityMeshMade(benchmark::State& state) {
    std::unique_ptr<MeshCase> mc =
        meshCase(state.range(0) == 0 ? makeCase() : makeP21cCase(1000, 40000, true));
    mc->view.map.radius = static_cast<double>(state.range(1));
    for (auto _ : state) benchmark::DoNotOptimize(densityMesh(mc->s, mc->view).size());
}
BENCHMARK(BM_DensityMeshMade)
    ->ArgsProduct({{0, 1}, {2, 0}})
    ->ArgNames({"case", "radius"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_DensityMesh)
    ->ArgsProduct({{0, 1}, {2, 0}})
    ->ArgNames({"case", "radius"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
