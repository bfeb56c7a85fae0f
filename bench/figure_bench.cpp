// The figure of a large structure: the scene (outlines, bonds, the label search) and its SVG.
#include <benchmark/benchmark.h>

#include <memory>

#include "edit/export_command.h"
#include "files/ins_reader.h"
#include "large_structure_text.h"
#include "model/connectivity.h"

namespace {

std::unique_ptr<ProgramState> labelledState(int atoms) {
    auto ps = std::make_unique<ProgramState>();
    buildElementTable(ps->elements);
    readStructureText(*ps, largeStructureText(atoms), nullptr);
    rebuildConnectivity(*ps);
    centreStructure(*ps);
    ps->showLabels = ps->showEllipsoids = true;
    return ps;
}

void BM_FigureScene(benchmark::State& state) {
    const auto ps = labelledState(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        FigureScene scene = programFigure(*ps);
        benchmark::DoNotOptimize(scene.labels.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FigureScene)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FigureSvg(benchmark::State& state) {
    const auto ps = labelledState(static_cast<int>(state.range(0)));
    const FigureScene scene = programFigure(*ps);
    for (auto _ : state) benchmark::DoNotOptimize(figureSvg(scene).size());
}
BENCHMARK(BM_FigureSvg)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
