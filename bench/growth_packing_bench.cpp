// Timings of packing the cell and of "Grow fragment" as the grow menu runs them: packing a
// 1 000-atom asymmetric unit in a 48-operator group (about 48 000 atoms) by atoms and by
// molecules, completing a 10 000-atom molecule, and a 9 504-atom framework in a 192-operator
// group. The growths keep the bonds up to date atom by atom, as the menu does between its
// redraws.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "edit/grow_menu.h"
#include "geometry/growing.h"
#include "geometry/packing.h"
#include "model/connectivity.h"
#include "model/symmetry.h"
#include "platform/device.h"
#include "render/structure_drawing.h"
#include "ui/graphics_layer.h"
#include "ui/ui.h"

namespace {

// The 23 rotations of 432 besides the identity.
constexpr const char* kCubicRotations[] = {
    "-X,-Y,Z", "-X,Y,-Z",  "X,-Y,-Z", "Z,X,Y",  "Z,-X,-Y",  "-Z,-X,Y", "-Z,X,-Y", "Y,Z,X",
    "-Y,Z,-X", "Y,-Z,-X",  "-Y,-Z,X", "Y,X,-Z", "-Y,-X,-Z", "Y,-X,Z",  "-Y,X,Z",  "X,Z,-Y",
    "-X,Z,Y",  "-X,-Z,-Y", "X,-Z,Y",  "Z,Y,-X", "Z,-Y,X",   "-Z,Y,X",  "-Z,-Y,-X"};

// A cubic cell in Pm-3m (latt 1, 48 operators) or Fm-3m (latt 4, 192).
std::unique_ptr<ProgramState> cubicState(double edge, int latt) {
    auto ps = std::make_unique<ProgramState>();
    buildElementTable(ps->elements);
    ps->structureLoaded = true;
    setCell(*ps, 0.71073, edge, edge, edge, 90, 90, 90);
    addIdentityOp(*ps);
    for (const char* card : kCubicRotations) parseSymmCard(*ps, card);
    ps->lattType = static_cast<int16_t>(latt);
    expandLattice(*ps);
    return ps;
}

Atom& addAtom(ProgramState& ps, int serial, const char* element, double x, double y, double z) {
    Atom& atom = appendAtom(ps);
    atom.element = element;
    char label[8];
    std::snprintf(label, sizeof label, "%c%d", element[0], serial % 1000);
    atom.label = atom.labelAsRead = label;
    atom.x = static_cast<float>(x);
    atom.y = static_cast<float>(y);
    atom.z = static_cast<float>(z);
    return atom;
}

void finish(ProgramState& ps) {
    centreStructure(ps);
    rebuildConnectivity(ps);
}

// 1 000 atoms at random general places in a large cell, so the images seldom meet.
std::unique_ptr<ProgramState> packingState() {
    auto ps = cubicState(200, 1);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.01, 0.49);
    for (int n = 0; n < 1000; ++n) addAtom(*ps, n + 1, "C ", u(rng), u(rng), u(rng));
    finish(*ps);
    return ps;
}

void BM_PackCell(benchmark::State& state) {
    const PackKind kind = state.range(0) ? PackKind::Molecules : PackKind::Atoms;
    size_t atoms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ps = packingState();
        state.ResumeTiming();
        packCell(*ps, kind);
        rebuildConnectivity(*ps);
        centreStructure(*ps);
        atoms = ps->atoms.size();
    }
    state.counters["atoms"] = static_cast<double>(atoms);
}
BENCHMARK(BM_PackCell)->Arg(0)->Arg(1)->ArgNames({"molecules"})->Unit(benchmark::kMillisecond);

// Half of a 10 000-atom chain that crosses the inversion centre at (1/2, 1/2, 1/2) of a P-1
// cell: rows of 24 atoms 1.5 Å apart, 2.6 Å between rows, a bridging atom at each row's end.
// The first atom bonds to its own image, so a growth from it alone completes the molecule.
std::unique_ptr<ProgramState> halfChain(int half) {
    auto ps = std::make_unique<ProgramState>();
    buildElementTable(ps->elements);
    ps->structureLoaded = true;
    const int rows = half / 25 + 1;
    const double b = 2.6 * rows * 2 + 20;
    setCell(*ps, 0.71073, 80, b, 30, 90, 90, 90);
    addIdentityOp(*ps);
    ps->lattType = 1;
    expandLattice(*ps);
    for (int n = 0; n < half; ++n) {
        const int row = n / 25, at = n % 25;
        const bool reversed = row % 2 == 1;
        double x, y = 2.6 * row + 0.75;
        if (at < 24) {
            x = 0.75 + 1.5 * (reversed ? 23 - at : at);
        } else {
            x = reversed ? 0.75 - 0.8 : 0.75 + 1.5 * 23 + 0.8;
            y += 1.3;
        }
        if (n == 0) x = 0.7, y = 0.45;  // 1.66 Å from its image
        addAtom(*ps, n + 1, "C ", 0.5 + x / 80, 0.5 + y / b, 0.5);
    }
    finish(*ps);
    return ps;
}

// A framework in Fm-3m: a carbon and an oxygen in general places whose images bond into a
// network; grown within its two cells it has 9 504 atoms.
std::unique_ptr<ProgramState> network() {
    auto ps = cubicState(9.44, 4);
    addAtom(*ps, 1, "C ", 0.0734, 0.3222, 0.4326);
    addAtom(*ps, 2, "O ", 0.2765, 0.3218, 0.0742);
    finish(*ps);
    return ps;
}

void growAsTheMenuDoes(ProgramState& ps, Atom& target) {
    GrowthBonds bonds(ps);
    GrowHooks hooks;
    hooks.atomPlaced = [&bonds](Atom& atom) { bonds.add(atom); };
    ps.growOrigin.taken = false;
    ps.growAbort = false;
    growMolecule(ps, target, hooks);
    rebuildConnectivity(ps);
    centreStructure(ps);
}

void BM_GrowMolecule(benchmark::State& state) {
    size_t atoms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ps = state.range(0) ? network() : halfChain(5000);
        state.ResumeTiming();
        growAsTheMenuDoes(*ps, ps->atoms.front());
        atoms = ps->atoms.size();
    }
    state.counters["atoms"] = static_cast<double>(atoms);
}
BENCHMARK(BM_GrowMolecule)->Arg(0)->Arg(1)->ArgNames({"network192"})->Unit(benchmark::kMillisecond);

// What the user waits for after picking the atom: "Grow fragment" as the menu runs it (keys
// read before every step, the picture redrawn at most every 30 ms), then the menu's rebuild,
// re-centring and drawing of the result. The device has no backend: the clock is real.
void BM_GrowFragmentShown(benchmark::State& state) {
    device() = Device{};
    auto ui = std::make_unique<Ui>(device());
    registerLinkedGraphics(*ui);
    std::string error;
    if (!openGraphics(*ui, Adapter::Vga, error)) std::abort();
    size_t atoms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ps = state.range(0) ? network() : halfChain(5000);
        ps->scale = 2;
        clearStructureArea(*ui);
        drawStructure(*ps, *ui, ps->drawColour);
        state.ResumeTiming();
        ps->growAbort = false;
        growFragmentShown(*ps, *ui, ps->atoms.front());
        clearStructureArea(*ui);
        rebuildConnectivity(*ps);
        centreStructure(*ps);
        drawStructure(*ps, *ui, ps->drawColour);
        atoms = ps->atoms.size();
    }
    state.counters["atoms"] = static_cast<double>(atoms);
}
BENCHMARK(BM_GrowFragmentShown)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"network192"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
