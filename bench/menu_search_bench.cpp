// What the user waits for after choosing "Pack cell: atoms", "Pack cell: molecules",
// "Short contacts" and "Hydrogen bonds" on a large centrosymmetric structure, each as its
// menu runs it (the change, bonds and fragments again, the centre, the fit, the picture, one
// undo step, through applyEdit), beside the plain path it is measured against in the same
// run: the other pack, or the report's search followed by the same redraw.
//
// The structure: largeStructureText(n) (rings on a 6.2 Å lattice, see README.md) in P-1, so
// that each pack doubles it. Run from a scratch directory: the interaction rows write their
// xxx.dat listing as the menu does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "edit/edit_transaction.h"
#include "edit/program_state.h"
#include "files/ins_reader.h"
#include "geometry/interactions.h"
#include "geometry/packing.h"
#include "large_structure_text.h"
#include "model/connectivity.h"
#include "model/symmetry.h"
#include "platform/device.h"
#include "render/structure_drawing.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"
#include "ui/ui.h"

namespace {

constexpr int kAtoms = 100000;

std::unique_ptr<ProgramState> centrosymmetric(int atoms) {
    auto ps = std::make_unique<ProgramState>();
    buildElementTable(ps->elements);
    std::string text = largeStructureText(atoms);
    text.replace(text.find("LATT -1"), 7, "LATT 1");
    readStructureText(*ps, text, nullptr);
    ps->structureLoaded = true;
    rebuildConnectivity(*ps);
    centreStructure(*ps);
    ps->scale = 2;
    return ps;
}

Ui& benchUi() {
    static std::unique_ptr<Ui> ui = [] {
        device() = Device{};
        auto made = std::make_unique<Ui>(device());
        registerLinkedGraphics(*made);
        std::string error;
        if (!openGraphics(*made, Adapter::Vga, error)) std::abort();
        return made;
    }();
    return *ui;
}

// A fresh structure drawn as the menu shows it before the row is chosen.
std::unique_ptr<ProgramState> shown(benchmark::State& state, Ui& ui) {
    state.PauseTiming();
    auto ps = centrosymmetric(kAtoms);
    clearStructureArea(ui);
    drawStructure(*ps, ui, ps->drawColour);
    state.ResumeTiming();
    return ps;
}

// /0 "Pack cell: atoms", /1 "Pack cell: molecules", as packCommand runs them: keys read
// between the images, the edit's steps after.
void BM_PackCellAsTheMenu(benchmark::State& state) {
    Ui& ui = benchUi();
    const PackKind kind = state.range(0) ? PackKind::Molecules : PackKind::Atoms;
    size_t atoms = 0;
    for (auto _ : state) {
        auto ps = shown(state, ui);
        const auto pack = [&](std::string& what) {
            const PackOutcome outcome = packCellWith(*ps, kind, [&] {
                if (keyWaiting(ui)) readKeyCode(ui);
            });
            what += " " + std::to_string(outcome.added) + " atoms";
            ps->showCell = true;
            return EditOutcome::Changed;
        };
        applyEdit(*ps, ui, "pack of", pack, {.listing = false, .fitWhenOutside = true});
        atoms = ps->atoms.size();
        state.PauseTiming();
        ps.reset();
        state.ResumeTiming();
    }
    state.counters["atoms"] = static_cast<double>(atoms);
}
BENCHMARK(BM_PackCellAsTheMenu)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"molecules"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The packing alone (packCellWith without keys), to tell it from the edit's steps.
void BM_PackCellAlone(benchmark::State& state) {
    const PackKind kind = state.range(0) ? PackKind::Molecules : PackKind::Atoms;
    size_t added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ps = centrosymmetric(kAtoms);
        state.ResumeTiming();
        added = packCellWith(*ps, kind, {}).added;
        state.PauseTiming();
        ps.reset();
        state.ResumeTiming();
    }
    state.counters["added"] = static_cast<double>(added);
}
BENCHMARK(BM_PackCellAlone)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"molecules"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Two piles of coincident atoms, 4 000 and 200 of distinct labels, in P-1 (the pile that
// took 6.8 s): /0 by atoms, /1 by molecules, the packing alone.
void BM_PackCoincidentPiles(benchmark::State& state) {
    const PackKind kind = state.range(0) ? PackKind::Molecules : PackKind::Atoms;
    size_t added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ps = std::make_unique<ProgramState>();
        buildElementTable(ps->elements);
        setCell(*ps, 0.71073, 10, 10, 10, 90, 90, 90);
        addIdentityOp(*ps);
        ps->lattType = 1;
        expandLattice(*ps);
        for (int n = 0; n < 4200; ++n) {
            Atom& atom = appendAtom(*ps);
            atom.element = "C ";
            atom.label = atom.labelAsRead = "C" + std::to_string(n);
            atom.x = n < 4000 ? 0.2f : 0.6f;
            atom.y = 0.3f;
            atom.z = 0.4f;
        }
        ps->structureLoaded = true;
        rebuildConnectivity(*ps);
        centreStructure(*ps);
        state.ResumeTiming();
        added = packCellWith(*ps, kind, {}).added;
    }
    state.counters["added"] = static_cast<double>(added);
}
BENCHMARK(BM_PackCoincidentPiles)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"molecules"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// /0 short contacts, /1 hydrogen bonds (C-H donors on, the rings having no other donor):
// the search, the partners' images and the dashed lines added, the edit's steps.
void BM_InteractionsAsTheMenu(benchmark::State& state) {
    Ui& ui = benchUi();
    const bool hbonds = state.range(0) != 0;
    size_t found = 0, atoms = 0;
    for (auto _ : state) {
        auto ps = shown(state, ui);
        ps->interactionLimits.chDonors = hbonds;
        const auto show = [&](std::string& what) {
            int added = 0;
            if (hbonds) {
                const auto bonds = findHydrogenBonds(*ps, ps->interactionLimits);
                found = bonds.size();
                added = addAcceptorImages(*ps, bonds);
                addInteractionLines(*ps, hydrogenBondLines(bonds));
            } else {
                const auto contacts = findShortContacts(*ps, ps->interactionLimits);
                found = contacts.size();
                added = addPartnerImages(*ps, contacts);
                addInteractionLines(*ps, contactLines(contacts));
            }
            what += std::to_string(added) + " atoms)";
            return EditOutcome::Changed;
        };
        applyEdit(*ps, ui, "show of (", show, {.fitWhenOutside = true});
        atoms = ps->atoms.size();
        state.PauseTiming();
        ps.reset();
        state.ResumeTiming();
    }
    state.counters["found"] = static_cast<double>(found);
    state.counters["atoms"] = static_cast<double>(atoms);
}
BENCHMARK(BM_InteractionsAsTheMenu)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"hbonds"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The plain path the menu is measured against: the search `--report --interactions` makes,
// then the redraw of the picture as it stood.
void BM_InteractionsReportSearchAndRedraw(benchmark::State& state) {
    Ui& ui = benchUi();
    const bool hbonds = state.range(0) != 0;
    size_t found = 0;
    for (auto _ : state) {
        auto ps = shown(state, ui);
        ps->interactionLimits.chDonors = hbonds;
        found = hbonds ? findHydrogenBonds(*ps, ps->interactionLimits).size()
                       : findShortContacts(*ps, ps->interactionLimits).size();
        clearStructureArea(ui);
        drawStructure(*ps, ui, ps->drawColour);
        state.PauseTiming();
        ps.reset();
        state.ResumeTiming();
    }
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_InteractionsReportSearchAndRedraw)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"hbonds"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
