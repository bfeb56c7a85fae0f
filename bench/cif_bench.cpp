// Reading a large CIF against reading the same structure as a .res: the CIF goes through
// gemmi's parser, the instruction text built from it, and then the same .res reader.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

#include "edit/program_state.h"
#include "files/cif_reader.h"
#include "files/ins_reader.h"
#include "large_structure_text.h"

namespace {

std::unique_ptr<ProgramState> readRes(const std::string& text) {
    auto ps = std::make_unique<ProgramState>();
    buildElementTable(ps->elements);
    readStructureText(*ps, text, nullptr);
    return ps;
}

// The structure of largeStructureText as SHELXL's CIF would give it, without the peaks;
// labels repeat every 1000 atoms there, so each thousand becomes a residue (C1_7).
std::string cifOf(const ProgramState& ps) {
    std::string text = "data_bench\n";
    char line[256];
    std::snprintf(line, sizeof line,
                  "_cell_length_a %.4f\n_cell_length_b %.4f\n_cell_length_c %.4f\n"
                  "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                  "loop_\n_space_group_symop_operation_xyz\n'x, y, z'\n",
                  ps.cell.cellA, ps.cell.cellB, ps.cell.cellC);
    text += line;
    text +=
        "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
        "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
        "_atom_site_occupancy\n";
    std::string aniso =
        "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n"
        "_atom_site_aniso_U_22\n_atom_site_aniso_U_33\n_atom_site_aniso_U_23\n"
        "_atom_site_aniso_U_13\n_atom_site_aniso_U_12\n";
    int n = 0;
    for (const Atom& atom : ps.atoms) {
        if (atom.element == "Q ") continue;
        const char* symbol = atom.element == "C " ? "C" : atom.element == "H " ? "H" : "Cl";
        std::string label = atom.label + "_" + std::to_string(n++ / 1000 + 1);
        std::snprintf(line, sizeof line, "%s %s %.6f %.6f %.6f %.4f 1\n", label.c_str(), symbol,
                      atom.x, atom.y, atom.z, atom.kind == 2 ? 0.031 : 0.04);
        text += line;
        if (atom.kind != 2) continue;
        std::snprintf(line, sizeof line, "%s %.4f %.4f %.4f %.4f %.4f %.4f\n", label.c_str(),
                      atom.u11, atom.u22, atom.u33, atom.u23, atom.u13, atom.u12);
        aniso += line;
    }
    return text + aniso;
}

struct Texts {
    std::string res, cif;
};

const Texts& textsOf(int atoms) {
    static std::map<int, Texts> texts;
    auto it = texts.find(atoms);
    if (it == texts.end()) {
        std::string res = largeStructureText(atoms);
        it = texts.emplace(atoms, Texts{res, cifOf(*readRes(res))}).first;
    }
    return it->second;
}

void BM_ReadResForCif(benchmark::State& state) {
    const Texts& texts = textsOf(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(readRes(texts.res));
    state.counters["MB"] = texts.res.size() / 1e6;
}

void BM_ReadCif(benchmark::State& state) {
    const Texts& texts = textsOf(static_cast<int>(state.range(0)));
    size_t atoms = 0;
    for (auto _ : state) {
        CifText cif = cifToInsText(texts.cif, "bench.cif", 0);
        if (!cif.ok) state.SkipWithError(cif.message.c_str());
        auto ps = readRes(cif.text);
        atoms = ps->atoms.size();
        benchmark::DoNotOptimize(ps);
    }
    state.counters["MB"] = texts.cif.size() / 1e6;
    state.counters["atoms"] = static_cast<double>(atoms);
}

}  // namespace

BENCHMARK(BM_ReadResForCif)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCif)->Arg(100000)->Unit(benchmark::kMillisecond);
