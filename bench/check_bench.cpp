// The Check on made-up P1 structures: the whole check (voids included) at 1 000 atoms, and the
// rigid-bond test and the contacts it runs at 100 000.
#include <benchmark/benchmark.h>

#include <memory>

#include "edit/program_state.h"
#include "files/ins_reader.h"
#include "geometry/interactions.h"
#include "geometry/rigid_bond.h"
#include "geometry/validation.h"
#include "geometry/voids.h"
#include "large_structure_text.h"
#include "model/connectivity.h"

namespace {

std::unique_ptr<ProgramState> loaded(int atoms) {
    auto ps = std::make_unique<ProgramState>();
    buildElementTable(ps->elements);
    readStructureText(*ps, largeStructureText(atoms), nullptr);
    rebuildConnectivity(*ps);
    centreStructure(*ps);
    return ps;
}

void BM_CheckStructure(benchmark::State& state) {
    const auto ps = loaded(static_cast<int>(state.range(0)));
    size_t alerts = 0;
    for (auto _ : state) {
        const CheckResult result = checkStructure(*ps);
        alerts = result.alerts.size();
        benchmark::DoNotOptimize(result.voids);
    }
    state.counters["atoms"] = static_cast<double>(ps->atoms.size());
    state.counters["alerts"] = static_cast<double>(alerts);
}
BENCHMARK(BM_CheckStructure)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SolventVoids(benchmark::State& state) {
    const auto ps = loaded(static_cast<int>(state.range(0)));
    VoidSummary voids;
    for (auto _ : state) {
        voids = solventVoids(*ps);
        benchmark::DoNotOptimize(voids.total);
    }
    state.counters["points"] = double(voids.grid[0]) * voids.grid[1] * voids.grid[2];
    state.counters["percent"] = voids.percentOfCell;
}
BENCHMARK(BM_SolventVoids)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RigidBondPairs(benchmark::State& state) {
    const auto ps = loaded(static_cast<int>(state.range(0)));
    size_t pairs = 0;
    for (auto _ : state) {
        const std::vector<RigidBondPair> result = rigidBondPairs(*ps);
        pairs = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}
BENCHMARK(BM_RigidBondPairs)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// what the Check runs for contacts and donors: the hydrogen bonds, the short contacts at the
// alert's margin, the donors without acceptor
void BM_ContactAlerts(benchmark::State& state) {
    const auto ps = loaded(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(contactAlerts(*ps));
}
BENCHMARK(BM_ContactAlerts)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
