// The checks against cctbx where /usr/bin/python3 has it: Hirshfeld's ΔMSDA against
// adp_restraints.rigid_bond_pair and the NPD test against adptbx's eigenvalues on every
// anisotropic atom of the shared real files, and the void volume against masks.around_atoms
// (the method of smtbx.masks) on a fixture of ours with its solvent removed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "edit/program_state.h"
#include "files/structure_file.h"
#include "geometry/adp.h"
#include "geometry/rigid_bond.h"
#include "geometry/symmetry_equivalents.h"
#include "geometry/voids.h"
#include "model/connectivity.h"

namespace {

namespace fs = std::filesystem;

bool haveCctbx() {
    return std::system(
               "/usr/bin/python3 -c 'import cctbx.adp_restraints, cctbx.masks' "
               ">/dev/null 2>&1") == 0;
}

// The script's output, one row of numbers a line.
std::vector<std::vector<double>> runPython(const std::string& program) {
    const fs::path dir = fs::temp_directory_path();
    const std::string stem = "resview_check_ref_" + std::to_string(::getpid());
    const fs::path script = dir / (stem + ".py"), out = dir / (stem + ".txt");
    std::ofstream(script) << program;
    std::system(("/usr/bin/python3 " + script.string() + " > " + out.string()).c_str());
    std::vector<std::vector<double>> rows;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<double> row;
        for (double v; words >> v;) row.push_back(v);
        rows.push_back(row);
    }
    fs::remove(script);
    fs::remove(out);
    return rows;
}

std::optional<ProgramState> loadedFile(const fs::path& path) {
    ProgramState ps;
    buildElementTable(ps.elements);
    if (!readStructureFile(ps, path.string(), "").loaded) return std::nullopt;
    rebuildConnectivity(ps);
    centreStructure(ps);
    return ps;
}

std::string cellTuple(const UnitCell& c) {
    std::ostringstream t;
    t.precision(10);
    t << "(" << c.cellA << "," << c.cellB << "," << c.cellC << "," << c.cellAlpha << ","
      << c.cellBeta << "," << c.cellGamma << ")";
    return t.str();
}

std::string uTuple(const Atom& a) {  // U11 U22 U33 U12 U13 U23, as adptbx's u_cif
    std::ostringstream t;
    t.precision(9);
    t << "(" << a.u11 << "," << a.u22 << "," << a.u33 << "," << a.u12 << "," << a.u13 << ","
      << a.u23 << ")";
    return t.str();
}

std::string siteTuple(const Atom& a) {
    std::ostringstream t;
    t.precision(9);
    t << "(" << a.x << "," << a.y << "," << a.z << ")";
    return t.str();
}

}  // namespace

TEST(CheckReference, RigidBondAndNpdOfTheRealFilesMatchCctbx) {
    if (!fs::is_directory(RESVIEW_REAL_DATA))
        GTEST_SKIP() << "no real files at " << RESVIEW_REAL_DATA;
    if (!haveCctbx()) GTEST_SKIP() << "/usr/bin/python3 cannot import cctbx (python3-cctbx)";
    size_t pairs = 0, atoms = 0;
    for (const auto& entry : fs::directory_iterator(RESVIEW_REAL_DATA)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".res" && ext != ".ins") continue;
        std::optional<ProgramState> ps = loadedFile(entry.path());
        if (!ps || ps->cell.cellA <= 0) continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::vector<RigidBondPair> bonds = rigidBondPairs(*ps);
        std::vector<const Atom*> aniso;
        for (const Atom& atom : ps->atoms)
            if (takesRigidBondTest(atom)) aniso.push_back(&atom);
        if (aniso.empty()) continue;
        std::string py = "from cctbx import adp_restraints, adptbx, uctbx\nuc = uctbx.unit_cell(" +
                         cellTuple(ps->cell) + ")\ns = lambda u: adptbx.u_cif_as_u_star(uc, u)\n";
        for (const RigidBondPair& p : bonds)
            py += "print(adp_restraints.rigid_bond_pair(" + siteTuple(*p.atom1) + "," +
                  siteTuple(*p.atom2) + ",s(" + uTuple(*p.atom1) + "),s(" + uTuple(*p.atom2) +
                  "),uc).delta_z())\n";
        for (const Atom* a : aniso)
            py += "print(min(adptbx.eigenvalues(adptbx.u_cif_as_u_cart(uc," + uTuple(*a) + "))))\n";
        const auto rows = runPython(py);
        ASSERT_EQ(rows.size(), bonds.size() + aniso.size());
        for (size_t n = 0; n < bonds.size(); ++n) {
            ASSERT_EQ(rows[n].size(), 1u);
            EXPECT_NEAR(bonds[n].deltaMsda, rows[n][0], 1e-5)
                << bonds[n].atom1->label << "-" << bonds[n].atom2->label;
        }
        AdpWalk walk(ps->cell, 1.0);
        for (size_t n = 0; n < aniso.size(); ++n) {
            const double smallest = rows[bonds.size() + n][0];
            // a tensor on the edge is either, in single precision
            if (std::fabs(smallest) < 1e-7) continue;
            EXPECT_EQ(atomAdp(ps->cell, *aniso[n], 0, 1.0).npd, smallest <= 0) << aniso[n]->label;
        }
        pairs += bonds.size();
        atoms += aniso.size();
    }
    if (pairs == 0) GTEST_SKIP() << "no bonded anisotropic pairs in the real files";
    RecordProperty("pairs", std::to_string(pairs));
    RecordProperty("atoms", std::to_string(atoms));
}

TEST(CheckReference, VoidOfARemovedSolventMatchesCctbxMasks) {
    if (!haveCctbx()) GTEST_SKIP() << "/usr/bin/python3 cannot import cctbx (python3-cctbx)";
    std::optional<ProgramState> ps =
        loadedFile(fs::path(RESVIEW_TEST_DATA) / "geometry/check/ethane_water_p1.res");
    ASSERT_TRUE(ps);
    const VoidSummary withWater = solventVoids(*ps);
    for (Atom& atom : ps->atoms)
        if (atom.residue == 1) atom.deleteMark = 'D';  // the water goes
    const VoidSummary without = solventVoids(*ps);
    EXPECT_GT(without.total, withWater.total + 20);
    std::string sites, radii;
    for (const Atom& atom : ps->atoms) {
        if (atom.deleteMark == 'D') continue;
        for (const SymOp& op : ps->symOps) {
            Atom image = atom;
            applySymOp(op, image);
            sites += siteTuple(image) + ",";
            radii += std::to_string(voidRadius(atom.element)) + ",";
        }
    }
    const auto& g = without.grid;
    const auto rows = runPython(
        "from cctbx import masks, uctbx\nfrom cctbx.array_family import flex\n"
        "uc = uctbx.unit_cell(" +
        cellTuple(ps->cell) +
        ")\n"
        "m = masks.around_atoms(uc, 1, flex.vec3_double([" +
        sites + "]), flex.double([" + radii + "]), (" + std::to_string(g[0]) + "," +
        std::to_string(g[1]) + "," + std::to_string(g[2]) +
        "), 1.2, 1.2)\nprint(m.contact_surface_fraction * uc.volume())\n");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 1u);
    EXPECT_NEAR(without.total, rows[0][0], 0.05 * rows[0][0]);
    RecordProperty("cctbx", std::to_string(rows[0][0]));
    RecordProperty("ours", std::to_string(without.total));
}
