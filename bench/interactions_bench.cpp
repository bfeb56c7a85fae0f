// Hydrogen bonds and short contacts on a large P1 structure and on a cubic structure with 48
// operators.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>

#include "edit/program_state.h"
#include "files/ins_reader.h"
#include "geometry/interactions.h"
#include "large_structure_text.h"
#include "model/connectivity.h"
#include "model/symmetry.h"

namespace {

std::unique_ptr<ProgramState> p1State(int atoms) {
    return openedLargeStructure(atoms);
}

// Pm-3m: the 24 rotations of the cube as SYMM cards, inverted by LATT 1 to 48 operators.
void cubicOperators(ProgramState& ps) {
    addIdentityOp(ps);
    // The first three orders are cyclic, hence even; the last three swap two axes, hence odd. The
    // parity below relies on this split.
    const int perms[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {1, 0, 2}, {0, 2, 1}, {2, 1, 0}};
    const char* axes = "XYZ";
    for (int p = 0; p < 6; ++p)
        for (int signs = 0; signs < 8; ++signs) {
            const int parity = p < 3 ? 1 : -1;
            const int det =
                parity * ((signs & 1) ? -1 : 1) * ((signs & 2) ? -1 : 1) * ((signs & 4) ? -1 : 1);
            // Half of the eight sign choices give determinant 1 for each order, which makes 24
            // rotations; the identity is left out because it was added first. For p = 3 and signs
            // = 1, parity -1 times one minus sign gives 1, and the card is "-Y, X, Z".
            if (det != 1 || (p == 0 && signs == 0)) continue;
            std::string card;
            for (int row = 0; row < 3; ++row) {
                if (row) card += ", ";
                if (signs & (1 << row)) card += '-';
                card += axes[perms[p][row]];
            }
            parseSymmCard(ps, card);
        }
    // The lattice type has to be set, and the cards read, before the expansion that works from
    // them.
    ps.lattType = 1;
    expandLattice(ps);
}

// `pairs` O-H groups at random places of the asymmetric unit of a cube of edge 98 Å (about
// 20 Å^3 per atom once the 48 operators have filled the cell), each H 0.9 Å from its O.
std::unique_ptr<ProgramState> cubicState(int pairs) {
    auto ps = std::make_unique<ProgramState>();
    buildElementTable(ps->elements);
    // The edge suits about 1000 atoms: 98 cubed is 941192, divided by 48000 atoms gives 19.6 Å^3
    // each. Another number of pairs changes the density unless the edge changes too.
    const double edge = 98;
    setCell(*ps, 0.71073, edge, edge, edge, 90, 90, 90);
    cubicOperators(*ps);
    // A fixed seed gives the same structure on every run, so timings and hit counts can be
    // compared.
    std::mt19937 random(1);
    std::uniform_real_distribution<double> unit(0, 1), turn(-1, 1);
    for (int n = 0; n < pairs; ++n) {
        // uniform over x >= y >= z in [0, 1/2], one of the 48 images of a uniform point
        double p[3] = {unit(random) / 2, unit(random) / 2, unit(random) / 2};
        // Sorting only permutes the axes, which is itself a symmetry of the group: draws of 0.2,
        // 0.6 and 0.9 are halved to 0.1, 0.3 and 0.45, then become x = 0.45, y = 0.3, z = 0.1.
        std::sort(p, p + 3, std::greater<>());
        const double x = p[0], y = p[1], z = p[2];
        double d[3] = {turn(random), turn(random), turn(random)};
        // The small addend keeps the division below finite if all three draws are zero.
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1e-9;
        for (const char* element : {"O ", "H "}) {
            Atom& atom = appendAtom(*ps);
            const bool h = element[0] == 'H';
            atom.label = std::to_string(n + 1);
            atom.label.insert(atom.label.begin(), element[0]);
            atom.element = element;
            // Converts 0.9 Å to a fraction of the edge and normalises d in one factor; a single
            // factor serves all three axes only because the cell is a cube.
            const double shift = h ? 0.9 / edge / length : 0;
            atom.x = static_cast<float>(x + shift * d[0]);
            atom.y = static_cast<float>(y + shift * d[1]);
            atom.z = static_cast<float>(z + shift * d[2]);
        }
    }
    // Centring goes first because it computes the orthogonal coordinates that bonding measures
    // distances with; the atoms above were given fractional ones only.
    centreStructure(*ps);
    rebuildConnectivity(*ps);
    return ps;
}

void count(benchmark::State& state, const ProgramState& ps, size_t found) {
    state.counters["atoms"] = static_cast<double>(ps.atoms.size());
    state.counters["operators"] = static_cast<double>(ps.symOps.size());
    state.counters["found"] = static_cast<double>(found);
}

void BM_HydrogenBondsP1(benchmark::State& state) {
    auto ps = p1State(static_cast<int>(state.range(0)));
    InteractionLimits limits;
    limits.chDonors = true;  // the rings have no other donors
    size_t found = 0;
    for (auto _ : state) found = findHydrogenBonds(*ps, limits).size();
    count(state, *ps, found);
}

void BM_ShortContactsP1(benchmark::State& state) {
    auto ps = p1State(static_cast<int>(state.range(0)));
    size_t found = 0;
    for (auto _ : state) found = findShortContacts(*ps, {}).size();
    count(state, *ps, found);
}

void BM_HydrogenBondsCubic(benchmark::State& state) {
    // The argument counts atoms, so it is halved to O-H pairs: 1000 gives 500 pairs.
    auto ps = cubicState(static_cast<int>(state.range(0)) / 2);
    size_t found = 0;
    for (auto _ : state) found = findHydrogenBonds(*ps, {}).size();
    count(state, *ps, found);
}

void BM_ShortContactsCubic(benchmark::State& state) {
    auto ps = cubicState(static_cast<int>(state.range(0)) / 2);
    size_t found = 0;
    for (auto _ : state) found = findShortContacts(*ps, {}).size();
    count(state, *ps, found);
}

}  // namespace

BENCHMARK(BM_HydrogenBondsP1)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortContactsP1)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HydrogenBondsCubic)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortContactsCubic)->Arg(1000)->Unit(benchmark::kMillisecond);
