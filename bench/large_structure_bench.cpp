// Timings and memory of reading, bonding, numbering and centring large structures.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>

#include "connectivity_all_pairs.h"
#include "edit/program_state.h"
#include "files/atom_listing.h"
#include "files/ins_reader.h"
#include "files/structure_file.h"
#include "files/safe_output.h"
#include "heap_counter.h"
#include "large_structure_text.h"
#include "model/connectivity.h"
#include "model/sort_atoms.h"

namespace {

const std::string& textOf(int atoms) {
    static std::map<int, std::string> texts;
    auto it = texts.find(atoms);
    if (it == texts.end()) it = texts.emplace(atoms, largeStructureText(atoms)).first;
    return it->second;
}

std::unique_ptr<ProgramState> freshState() {
    auto ps = std::make_unique<ProgramState>();
    buildElementTable(ps->elements);
    return ps;
}

// The state after a load: read, bonded, numbered, centred.
std::unique_ptr<ProgramState> loadedState(int atoms) {
    auto ps = freshState();
    readStructureText(*ps, textOf(atoms), nullptr);
    rebuildConnectivity(*ps);
    centreStructure(*ps);
    return ps;
}

void countAtoms(benchmark::State& state, const ProgramState& ps) {
    state.counters["atoms"] = static_cast<double>(ps.atoms.size());
    size_t bonds = 0;
    int32_t fragments = 0;
    for (const Atom& atom : ps.atoms) {
        bonds += atom.bondList.size();
        fragments = std::max(fragments, atom.fragment);
    }
    state.counters["bonds"] = static_cast<double>(bonds);
    state.counters["fragments"] = fragments;
}

// Only cutting the text into lines: the least any reader has to do.
void BM_SplitLines(benchmark::State& state) {
    const std::string& text = textOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        size_t lines = 0;
        for (const char* at = text.data();
             (at = static_cast<const char*>(std::memchr(at, '\n', text.data() + text.size() - at)));
             ++at)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
}

// The reader alone: lines, instructions and atoms into the model.
void BM_ReadStructure(benchmark::State& state) {
    const std::string& text = textOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto ps = freshState();
        std::string bytes = text;  // as a file's bytes, taken over by the reader
        state.ResumeTiming();
        readStructureBytes(*ps, std::move(bytes), nullptr);
        state.PauseTiming();
        ps.reset();
        state.ResumeTiming();
    }
}

// What the File command does after the dialog: read, bond, number, centre.
void BM_LoadStructure(benchmark::State& state) {
    const std::string& text = textOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto ps = freshState();
        state.ResumeTiming();
        readStructureText(*ps, text, nullptr);
        rebuildConnectivity(*ps);
        centreStructure(*ps);
        state.PauseTiming();
        ps.reset();
        state.ResumeTiming();
    }
}

void BM_RebuildConnectivity(benchmark::State& state) {
    auto ps = loadedState(static_cast<int>(state.range(0)));
    for (auto _ : state) rebuildConnectivity(*ps);
    countAtoms(state, *ps);
}

// One potassium among the light atoms: its bond limit sets the cell size for all of them.
void BM_RebuildConnectivityOneHeavyAtom(benchmark::State& state) {
    auto ps = loadedState(static_cast<int>(state.range(0)));
    ps->atoms.front().element = "K ";
    for (auto _ : state) rebuildConnectivity(*ps);
}

// The same with xxx.dat written, as the shell does after every rebuild.
void BM_RebuildConnectivityWithListing(benchmark::State& state) {
    auto ps = loadedState(static_cast<int>(state.range(0)));
    auto path = std::filesystem::temp_directory_path() / "resview_bench_xxx.dat";
    std::string reason;
    for (auto _ : state) {
        rebuildConnectivity(*ps);
        if (!replaceFile(path.string(), fragmentListing(ps->atoms), reason))
            state.SkipWithError(reason.c_str());
    }
    std::filesystem::remove(path);
}

void BM_NumberFragments(benchmark::State& state) {
    auto ps = loadedState(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (Atom& atom : ps->atoms) atom.fragment = 0;
        numberFragments(*ps);
    }
}

// Atoms on top of each other (range 1 = 0) or scattered in a 2 Å box (range 1 = 1), far
// denser than any chemistry: the bound on bonds per atom keeps the rebuild near linear.
void BM_RebuildConnectivityPile(benchmark::State& state) {
    const int atoms = static_cast<int>(state.range(0));
    auto ps = freshState();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> offset(0, state.range(1) ? 2.0f : 0.0f);
    for (int n = 0; n < atoms; ++n) {
        Atom& atom = appendAtom(*ps);
        atom.label = "C" + std::to_string(n % 1000);
        atom.element = "C ";
        atom.orthX = offset(random), atom.orthY = offset(random), atom.orthZ = offset(random);
    }
    for (auto _ : state) rebuildConnectivity(*ps);
    countAtoms(state, *ps);
}

// "Sort atom list" on the made-up structure (its labels repeat, so equal keys abound).
void BM_SortAtoms(benchmark::State& state) {
    auto ps = loadedState(static_cast<int>(state.range(0)));
    for (auto _ : state) sortAtoms(*ps);
}

// "Write .FRG file" text for n isolated atoms: n fragments of one atom each.
void BM_FrgTextIsolatedAtoms(benchmark::State& state) {
    auto ps = freshState();
    for (int n = 0; n < state.range(0); ++n) {
        Atom& atom = appendAtom(*ps);
        atom.label = "C" + std::to_string(n % 1000);
        atom.element = "C ";
        atom.fragment = n + 1;
    }
    for (auto _ : state) benchmark::DoNotOptimize(frgText(*ps));
}

// The plain all-pairs rules, for comparison at sizes where they still finish.
void BM_RebuildConnectivityAllPairs(benchmark::State& state) {
    auto ps = loadedState(static_cast<int>(state.range(0)));
    for (auto _ : state) rebuildConnectivityAllPairs(*ps);
}

// Heap bytes per atom: the model as read (atoms, kept source lines, operators, texts), the
// bonds, and the most the rebuild holds at once above the model (bonds, index, grid).
void BM_MemoryPerAtom(benchmark::State& state) {
    const int atoms = static_cast<int>(state.range(0));
    auto path = std::filesystem::temp_directory_path() / "resview_bench.res";
    {
        std::ofstream out(path, std::ios::binary);
        out << textOf(atoms);
    }
    HeapCounting counting;
    HeapCount empty{}, read{}, bonded{};
    size_t readPeak = 0, rebuildPeak = 0, count = 0;
    for (auto _ : state) {
        auto ps = freshState();
        empty = heapCount();
        resetHeapPeak();
        readStructureFile(*ps, path.string(), "");
        read = heapCount();
        readPeak = read.peak - empty.live;
        resetHeapPeak();
        rebuildConnectivity(*ps);
        centreStructure(*ps);
        bonded = heapCount();
        rebuildPeak = bonded.peak - read.live;
        count = ps->atoms.size();
    }
    std::filesystem::remove(path);
    auto perAtom = [&](size_t bytes) { return static_cast<double>(bytes) / count; };
    state.counters["model_B"] = perAtom(read.live - empty.live);
    state.counters["bonds_B"] = perAtom(bonded.live - read.live);
    state.counters["rebuild_peak_B"] = perAtom(rebuildPeak);
    state.counters["read_peak_B"] = perAtom(readPeak);
    state.counters["total_B"] = perAtom(read.live - empty.live + rebuildPeak);
    state.counters["atom_record_B"] = sizeof(Atom);
}

}  // namespace

BENCHMARK(BM_SplitLines)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStructure)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStructure)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildConnectivity)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildConnectivityOneHeavyAtom)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildConnectivityWithListing)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumberFragments)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildConnectivityPile)
    ->Args({5000, 0})
    ->Args({20000, 0})
    ->Args({100000, 0})
    ->Args({20000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortAtoms)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrgTextIsolatedAtoms)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildConnectivityAllPairs)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPerAtom)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
