// Timings of the interactive paths on large structures: a fragment growth completing a
// 1 000-atom molecule, the occupancy test among 100 000 atoms, and erasing and redrawing a
// 100 000-atom picture mono, stereo and with labels.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "../headless_screen.h"
#include "../large_structure_text.h"
#include "edit/delete_menu.h"
#include "edit/program_state.h"
#include "files/ins_reader.h"
#include "geometry/growing.h"
#include "geometry/symmetry_equivalents.h"
#include "model/connectivity.h"
#include "model/symmetry.h"
#include "model/undo.h"
#include "platform/device.h"
#include "platform/heap_policy.h"
#include "render/ellipsoid_drawing.h"
#include "render/projection.h"
#include "render/structure_drawing.h"
#include "render/view_fit.h"
#include "render/view_keys.h"
#include "ui/graphics_layer.h"
#include "ui/ui.h"

namespace {

// the heap as the program sets it up
const bool kHeapSet = (giveLargeBlocksBack(), true);

std::unique_ptr<ProgramState> emptyState(double a, double b, double c) {
    auto ps = std::make_unique<ProgramState>();
    buildElementTable(ps->elements);
    ps->structureLoaded = true;
    setCell(*ps, 0.71073, a, b, c, 90, 90, 90);
    ps->lattType = 1;  // P-1
    addIdentityOp(*ps);
    expandLattice(*ps);
    return ps;
}

Atom& addCarbon(ProgramState& ps, int serial, double x, double y, double z) {
    Atom& atom = appendAtom(ps);
    atom.element = "C ";
    char label[8];
    std::snprintf(label, sizeof label, "C%d", serial % 1000);
    atom.label = atom.labelAsRead = label;
    atom.x = static_cast<float>(x / ps.cell.cellA);
    atom.y = static_cast<float>(y / ps.cell.cellB);
    atom.z = static_cast<float>(z / ps.cell.cellC);
    return atom;
}

// Half of a 1 000-atom chain that crosses the inversion centre at (1/2, 1/2, 1/2): rows of 24
// atoms 1.5 Å apart, 2.6 Å between rows, one bridging atom at each row's end.
constexpr int kHalfChain = 500;
constexpr int kRowAtoms = 24;

std::unique_ptr<ProgramState> halfMolecule() {
    auto ps = emptyState(120, 120, 30);
    const double cx = 60, cy = 60, cz = 15;
    for (int n = 0; n < kHalfChain; ++n) {
        const int row = n / (kRowAtoms + 1), at = n % (kRowAtoms + 1);
        const bool reversed = row % 2 == 1;
        double x, y = 2.6 * row;
        if (at < kRowAtoms) {
            const int col = reversed ? kRowAtoms - 1 - at : at;
            x = 0.75 + 1.5 * col;
        } else {  // the bridge to the next row
            x = reversed ? 0.75 - 0.8 : 0.75 + 1.5 * (kRowAtoms - 1) + 0.8;
            y += 1.3;
        }
        addCarbon(*ps, n + 1, cx + x, cy + y, cz);
    }
    centreStructure(*ps);  // orthogonalises, which the bonds need
    rebuildConnectivity(*ps);
    return ps;
}

// "Grow fragment" from the first atom: 500 new atoms complete the molecule. With the menu's
// work between steps (re-centre, rebuild, clear and draw) when range(0) is 1.
void BM_GrowFragment1000(benchmark::State& state) {
    const bool asMenu = state.range(0) == 1;
    Screen screen;
    size_t atoms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ps = halfMolecule();
        ps->growOrigin.taken = false;
        GrowHooks hooks;
        if (asMenu) {
            hooks.fragmentStepDone = [&ps, &screen](Atom&) {
                centreStructure(*ps);
                rebuildConnectivity(*ps);
                clearStructureArea(*screen.ui);
                drawStructure(*ps, *screen.ui, ps->drawColour);
            };
        }
        state.ResumeTiming();
        growFrom(*ps, GrowKind::Fragment, ps->atoms.front(), hooks);
        atoms = ps->atoms.size();
        state.PauseTiming();
        ps.reset();
        state.ResumeTiming();
    }
    state.counters["atoms"] = static_cast<double>(atoms);
    if (atoms != 2 * kHalfChain) state.SkipWithError("the molecule did not complete");
}
BENCHMARK(BM_GrowFragment1000)->Arg(0)->Arg(1)->ArgNames({"menu"})->Unit(benchmark::kMillisecond);

// 100 000 atoms on a jittered 1.5 Å grid, every other position filled.
std::unique_ptr<ProgramState> scattered(int count) {
    auto ps = emptyState(70, 70, 70);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    const int side = 40;
    for (int n = 0; n < count; ++n) {
        const int cell = 2 * n + (n / side / side) % 2;
        const int i = cell % side, j = cell / side % side, k = cell / side / side;
        addCarbon(*ps, n, 1.5 * i + jitter(rng), 1.5 * j + jitter(rng), 1.5 * k + jitter(rng));
    }
    centreStructure(*ps);
    return ps;
}

// Probes: half of them 0.05 Å from an atom (occupied), half between atoms.
std::vector<Atom> probes(const ProgramState& ps, int count) {
    std::vector<Atom> out;
    std::mt19937 rng(11);
    std::vector<const Atom*> atoms;
    for (const Atom& a : ps.atoms) atoms.push_back(&a);
    for (int n = 0; n < count; ++n) {
        Atom q;
        const Atom& a = *atoms[rng() % atoms.size()];
        const float d = n % 2 ? 0.05f : 0.75f;
        q.orthX = a.orthX + d;
        q.orthY = a.orthY;
        q.orthZ = a.orthZ;
        out.push_back(q);
    }
    return out;
}

void BM_PositionOccupiedIndexed(benchmark::State& state) {
    auto ps = scattered(static_cast<int>(state.range(0)));
    OccupancyIndex index;
    buildOccupancyIndex(*ps, index);
    const std::vector<Atom> qs = probes(*ps, 4096);
    size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(positionOccupied(*ps, index, qs[n++ % 4096]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PositionOccupiedIndexed)->Arg(100000);

void BM_PositionOccupiedPlain(benchmark::State& state) {
    auto ps = scattered(static_cast<int>(state.range(0)));
    const std::vector<Atom> qs = probes(*ps, 4096);
    size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(positionOccupied(*ps, qs[n++ % 4096]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PositionOccupiedPlain)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_BuildOccupancyIndex(benchmark::State& state) {
    auto ps = scattered(static_cast<int>(state.range(0)));
    OccupancyIndex index;
    for (auto _ : state) buildOccupancyIndex(*ps, index);
}
BENCHMARK(BM_BuildOccupancyIndex)->Arg(100000)->Unit(benchmark::kMillisecond);

// 100 000 atoms in chains along x (1.45 Å bonds, 3 Å between chains), bonded and centred,
// viewed at a scale that fills the picture.
std::unique_ptr<ProgramState> bondedChains(int count) {
    auto ps = emptyState(150, 150, 150);
    const int perChain = 60, chainsPerLayer = 40;
    for (int n = 0; n < count; ++n) {
        const int chain = n / perChain, at = n % perChain;
        addCarbon(*ps, n, 1.45 * at + 0.3 * (chain % 3), 3.0 * (chain % chainsPerLayer),
                  3.0 * (chain / chainsPerLayer));
    }
    centreStructure(*ps);  // orthogonalises, which the bonds need
    rebuildConnectivity(*ps);
    ps->scale = 8;
    return ps;
}

// One view-key turn: erase, turn, draw.
void BM_DrawStructure(benchmark::State& state) {
    auto ps = bondedChains(static_cast<int>(state.range(2)));
    ps->stereo = state.range(0) == 1;
    ps->showLabels = state.range(1) == 1;
    ps->scale = static_cast<uint8_t>(state.range(3));
    Screen screen;
    clearStructureArea(*screen.ui);
    drawStructure(*ps, *screen.ui, ps->drawColour);
    for (auto _ : state) {
        drawStructure(*ps, *screen.ui, 0);
        turnView(*ps, 1, 5);
        drawStructure(*ps, *screen.ui, ps->drawColour);
    }
    state.counters["atoms"] = static_cast<double>(ps->atoms.size());
}
// scale 8: a part of the structure fills the picture; scale 2: all of it is in view
BENCHMARK(BM_DrawStructure)
    ->Args({0, 0, 100000, 8})
    ->Args({1, 0, 100000, 8})
    ->Args({0, 1, 100000, 8})
    ->Args({1, 1, 100000, 8})
    ->Args({0, 0, 100000, 2})
    ->Args({1, 1, 100000, 2})
    ->ArgNames({"stereo", "labels", "atoms", "scale"})
    ->Unit(benchmark::kMillisecond);

// The made-up structure of the open benchmarks (carbons and chlorines anisotropic, riding
// hydrogens isotropic: three ellipses and a circle each), read, bonded and centred.
std::unique_ptr<ProgramState> anisotropicRings(int atoms) {
    return openedLargeStructure(atoms);
}

// View keys (up and right in turn) as handleViewKey makes them, erase, turn and draw, at a
// scale, 0 for the whole structure in view (F).
void timeViewKeys(benchmark::State& state, ProgramState& ps, int scale) {
    ps.scale = 28;
    if (scale == 0)
        fitViewToAtoms(ps, ps);
    else
        ps.scale = static_cast<uint8_t>(scale);
    Screen screen;
    clearStructureArea(*screen.ui);
    drawStructure(ps, *screen.ui, ps.drawColour);
    int n = 0;
    for (auto _ : state)
        handleViewKey(shownStructure(ps), *screen.ui, ++n % 2 ? kKeyUp : kKeyRight);
    state.counters["atoms"] = static_cast<double>(ps.atoms.size());
}

// One view key with ellipsoids on, as handleViewKey makes it (erase, turn, draw): range(0)
// stereo, range(1) 1 for the plain path (every outline worked out afresh, drawn line by line),
// range(2) the scale, 0 for the whole structure in view (F).
void BM_EllipsoidViewKey(benchmark::State& state) {
    auto ps = anisotropicRings(static_cast<int>(state.range(3)));
    ps->stereo = state.range(0) == 1;
    drawEllipsoidsOneByOne() = state.range(1) == 1;
    ps->showEllipsoids = true;
    timeViewKeys(state, *ps, static_cast<int>(state.range(2)));
    drawEllipsoidsOneByOne() = false;
}
BENCHMARK(BM_EllipsoidViewKey)
    ->Args({0, 0, 28, 100000})
    ->Args({0, 1, 28, 100000})
    ->Args({1, 0, 28, 100000})
    ->Args({1, 1, 28, 100000})
    ->Args({0, 0, 0, 100000})
    ->Args({0, 1, 0, 100000})
    ->Args({1, 0, 0, 100000})
    ->Args({1, 1, 0, 100000})
    ->Args({0, 0, 28, 1000000})
    ->Args({0, 0, 0, 1000000})
    ->ArgNames({"stereo", "plain", "scale", "atoms"})
    ->Unit(benchmark::kMillisecond);

// One view key without ellipsoids as handleViewKey makes it (erase, turn, draw) on the made-up
// structure of the open benchmarks: range(0) stereo, range(1) labels, range(2) the scale, 0 for
// the whole structure in view (F), range(3) the atoms.
void BM_ViewKey(benchmark::State& state) {
    auto ps = anisotropicRings(static_cast<int>(state.range(3)));
    ps->stereo = state.range(0) == 1;
    ps->showLabels = state.range(1) == 1;
    timeViewKeys(state, *ps, static_cast<int>(state.range(2)));
}
BENCHMARK(BM_ViewKey)
    ->Args({0, 0, 28, 1000000})
    ->Args({1, 0, 28, 1000000})
    ->Args({0, 1, 28, 1000000})
    ->Args({1, 1, 28, 1000000})
    ->Args({0, 0, 0, 1000000})
    ->Args({1, 0, 0, 1000000})
    ->Args({0, 1, 0, 1000000})
    ->Args({1, 1, 0, 1000000})
    ->ArgNames({"stereo", "labels", "scale", "atoms"})
    ->Unit(benchmark::kMillisecond);

// `E` twice (on, then off) with the status line naming the NPD atoms: range(0) 1 for the plain
// path; the time is the pair's.
void BM_EllipsoidKey(benchmark::State& state) {
    auto ps = anisotropicRings(static_cast<int>(state.range(1)));
    drawEllipsoidsOneByOne() = state.range(0) == 1;
    Screen screen;
    clearStructureArea(*screen.ui);
    drawStructure(*ps, *screen.ui, ps->drawColour);
    for (auto _ : state) {
        handleViewKey(shownStructure(*ps), *screen.ui, 'E');
        handleViewKey(shownStructure(*ps), *screen.ui, 'E');
    }
    drawEllipsoidsOneByOne() = false;
}
BENCHMARK(BM_EllipsoidKey)
    ->Args({0, 100000})
    ->Args({1, 100000})
    ->ArgNames({"plain", "atoms"})
    ->Unit(benchmark::kMillisecond);

// Picked deletes as the delete menu records them (three atoms all over the list each time, the
// removal settled and rebuilt, one undo level), range(1) of them, within the undo budget:
// the levels kept, their bytes, and the time of a delete and of an undo. range(0) 1 keeps
// every level whole, as before levels were kept as changes.
void BM_PickedDeleteUndo(benchmark::State& state) {
    const int deletes = static_cast<int>(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        auto ps = anisotropicRings(static_cast<int>(state.range(2)));
        ps->history.wholeCopies = state.range(0) == 1;
        state.ResumeTiming();
        for (int n = 0; n < deletes; ++n) {
            StructureSnapshot before = takeSnapshot(*ps);
            const size_t count = ps->atoms.size();
            size_t place = 0;
            for (Atom& atom : ps->atoms) {
                const size_t k = static_cast<size_t>(n);
                if (place == 7 * k || place == count / 2 + k || place + 1 + k == count)
                    atom.deleteMark = 'D';
                ++place;
            }
            removeAtoms(*ps, DeleteTarget::Marked);
            settleAfterRemoval(*ps);
            recordChange(*ps, std::move(before), "delete of 3 atoms");
        }
        state.counters["levels"] = static_cast<double>(undoDepth(*ps));
        state.counters["undo_MB"] = static_cast<double>(ps->history.bytes) / (1 << 20);
        std::string message;
        const auto t0 = std::chrono::steady_clock::now();
        undoChange(*ps, message);
        state.counters["one_undo_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        state.PauseTiming();
        ps.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PickedDeleteUndo)
    ->Args({0, 50, 1000000})
    ->Args({1, 50, 1000000})
    ->Args({0, 50, 100000})
    ->ArgNames({"whole", "deletes", "atoms"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
