// Grow fragment against an independent reference: for every fragment of the fixtures and of
// the real files, the grown molecule holds exactly the atoms of the molecule cctbx finds with
// the same radii and tolerance. Skipped where /usr/bin/python3 cannot import cctbx.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "edit/program_state.h"
#include "files/structure_file.h"
#include "geometry/growing.h"
#include "model/connectivity.h"

namespace fs = std::filesystem;

namespace {

// The connected set of a start atom over the contacts cctbx's neighbour search finds
// (distance below (r_i + r_j) tolerance, that SHELXL's PART, BIND and FREE rules allow), walked
// through the symmetry operators. As growing
// leaves out an image within 0.1 Å of an atom already there, such an image here is that atom,
// every atom of the file being there from the start. A set that holds two images of one atom
// under one operator and different lattice translations is a chain or network.
constexpr const char* kMoleculeScript = R"(import sys, math
from cctbx import crystal, sgtbx, uctbx
from scitbx.array_family import flex
words = open(sys.argv[1]).read().split()
pos = 0
def take(n):
    global pos
    pos += n
    return words[pos - n:pos]
cell = [float(v) for v in take(6)]
tol = float(take(1)[0])
sg = sgtbx.space_group()
for _ in range(int(take(1)[0])):
    v = [float(x) for x in take(12)]
    r = [int(round(x)) for x in v[:9]]
    t = [int(round(x * 12)) % 12 for x in v[9:]]
    sg.expand_smx(sgtbx.rt_mx(sgtbx.rot_mx(r), sgtbx.tr_vec(t, 12)))
labels, frac, radii, parts = [], [], [], []
for _ in range(int(take(1)[0])):
    w = take(6)
    labels.append(w[0])
    frac.append(tuple(float(x) for x in w[1:4]))
    radii.append(float(w[4]))
    parts.append(int(w[5]))
starts = [int(x) for x in take(int(take(1)[0]))]
# BIND and FREE of atom pairs (the last naming a pair counts), then BIND of PART pairs
pair_rule = {}
for _ in range(int(take(1)[0])):
    i, j, bind = (int(x) for x in take(3))
    pair_rule[(i, j)] = pair_rule[(j, i)] = bool(bind)
part_pairs = set()
for _ in range(int(take(1)[0])):
    a, b = (int(x) for x in take(2))
    part_pairs |= {(a, b), (b, a)}
# SHELXL's PART rule: PART 0 bonds to all, two different PARTs never, a negative PART not
# to the images of its own atoms
def may_bond(i, j, rt):
    if (i, j) in pair_rule:
        return pair_rule[(i, j)]
    a, b = parts[i], parts[j]
    if a == 0 or b == 0 or (a == b and (a > 0 or rt.is_unit_mx())):
        return True
    return (a, b) in part_pairs
uc = uctbx.unit_cell(cell)
sym = crystal.symmetry(unit_cell=uc, space_group=sg)
cut = 2 * max(radii) * tol + 0.01
asu = sym.asu_mappings(buffer_thickness=cut)
asu.process_sites_frac(original_sites=flex.vec3_double(frac), min_distance_sym_equiv=0.0001)
edges = [[] for _ in labels]
for p in crystal.neighbors_fast_pair_generator(asu, distance_cutoff=cut, minimal=False):
    i, j = p.i_seq, p.j_seq
    if math.sqrt(p.dist_sq) < (radii[i] + radii[j]) * tol:
        rt = asu.get_rt_mx_ji(p)
        if not may_bond(i, j, rt):
            continue
        edges[i].append((j, rt))
        edges[j].append((i, rt.inverse()))
# an atom with another image within 0.1 A of itself (near a special position) keeps the
# first of them that comes; which one that is depends on the order of the search
def near_special(f):
    for op in sg.all_ops():
        g = op * f
        d = [g[k] - f[k] - round(g[k] - f[k]) for k in range(3)]
        if 0.0005 < uc.length(d) < 0.1:
            return True
    return False
slack = [0.1 if near_special(f) else 0.001 for f in frac]
def key(c):
    return tuple(int(math.floor(v / 0.1)) for v in c)
one = sgtbx.rt_mx()
for start in starts:
    # every atom of the file is there from the start; an image within 0.1 A of an atom
    # already there is that atom (itself, where it is one of them)
    grid, sites = {}, []
    def site_at(j, f):
        c = uc.orthogonalize(f)
        k = key(c)
        found = None
        for d in range(27):
            near = (k[0] + d // 9 - 1, k[1] + d // 3 % 3 - 1, k[2] + d % 3 - 1)
            for n in grid.get(near, ()):
                if math.dist(c, sites[n][2]) < 0.1:
                    if sites[n][0] == j:
                        return n
                    found = n if found is None else found
        return found
    def new_site(j, s, f):
        c = uc.orthogonalize(f)
        grid.setdefault(key(c), []).append(len(sites))
        sites.append((j, s, c, f))
        return len(sites) - 1
    for j in range(len(labels)):
        new_site(j, one, frac[j])
    member = set()
    pending = []
    def reach(n):
        if n not in member:
            member.add(n)
            pending.append(n)
    reach(start)
    cosets = {}
    polymer = shared = False
    while pending and not polymer and not shared:
        i, s = sites[pending.pop()][:2]
        for j, r in edges[i]:
            t = s.multiply(r)
            tr = t.t().as_double()
            whole = tuple(int(math.floor(v + 1e-6)) for v in tr)
            coset = (j, t.r().as_xyz(), tuple(round(v - w, 4) for v, w in zip(tr, whole)))
            if coset in cosets:
                polymer = cosets[coset] != whole
                if polymer:
                    break
                continue
            cosets[coset] = whole
            f = t * frac[j]
            n = site_at(j, f)
            if n is not None and sites[n][0] != j and parts[sites[n][0]] != parts[j]:
                # two disorder partners on one site: which one the molecule takes depends on
                # which comes first, and the PART rule then keeps out the other's branch
                shared = True
                break
            reach(new_site(j, t, f) if n is None else n)
    if polymer or shared:
        print("POLYMER" if polymer else "SHARED")
        continue
    print("MOLECULE", len(member))
    for n in sorted(member):
        j = sites[n][0]
        print(labels[j], "%.7f %.7f %.7f" % sites[n][3], slack[j])
)";

std::string upperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool cctbxPresent() {
    return std::system("/usr/bin/python3 -c 'import cctbx' >/dev/null 2>&1") == 0;
}

struct Site {
    std::string label;
    double x = 0, y = 0, z = 0;
    double slack = 0;  // how close the grown atom must be, Å
};
// One start's molecule; none for a chain or network, or where two disorder partners of
// different PARTs meet on one site (the molecule then depends on the order of the search).
using Reference = std::optional<std::vector<Site>>;

bool inAsymmetricUnit(const Atom& atom) {
    return atom.element != "Q " && atom.element != "CC" && atom.deleteMark == ' ' &&
           atom.grownMark == ' ';
}

// The molecule of each start (an index among the asymmetric-unit atoms) as cctbx sees it.
std::vector<Reference> referenceMolecules(const ProgramState& ps,
                                          const std::vector<size_t>& starts) {
    const fs::path dir = fs::temp_directory_path();
    const std::string stem = "resview_molecule_" + std::to_string(::getpid());
    const fs::path script = dir / (stem + ".py"), input = dir / (stem + ".in"),
                   output = dir / (stem + ".out");
    std::ofstream(script) << kMoleculeScript;
    std::ofstream in(input);
    char number[64];
    const UnitCell& c = ps.cell;
    in << c.cellA << " " << c.cellB << " " << c.cellC << " " << c.cellAlpha << " " << c.cellBeta
       << " " << c.cellGamma << "\n";
    std::snprintf(number, sizeof number, "%.9g", static_cast<double>(ps.bondTolerance));
    in << number << "\n" << ps.symOps.size() << "\n";
    for (const SymOp& op : ps.symOps) {
        for (const auto& row : op.r)
            for (int16_t v : row) in << v << " ";
        in << op.t[0] << " " << op.t[1] << " " << op.t[2] << "\n";
    }
    size_t count = 0;
    for (const Atom& atom : ps.atoms) count += inAsymmetricUnit(atom);
    in << count << "\n";
    for (const Atom& atom : ps.atoms) {
        if (!inAsymmetricUnit(atom)) continue;
        std::snprintf(number, sizeof number, "%.9g %.9g %.9g %.9g", double(atom.x), double(atom.y),
                      double(atom.z), double(atom.covalentRadius));
        in << atom.label << " " << number << " " << atom.part << "\n";
    }
    in << starts.size();
    for (size_t s : starts) in << " " << s;
    in << "\n";
    // the file's BIND and FREE pairs by the atoms' places among those written above
    std::vector<std::array<size_t, 3>> pairs;
    const BondInstructions& rules = ps.bondInstructions;
    for (const AtomPairRule& rule : rules.atomPairs) {
        size_t i = 0;
        for (const Atom& a : ps.atoms) {
            if (!inAsymmetricUnit(a)) continue;
            size_t j = 0;
            for (const Atom& b : ps.atoms) {
                if (!inAsymmetricUnit(b)) continue;
                if (upperCase(a.label) == rule.first.label && a.residue == rule.first.residue &&
                    upperCase(b.label) == rule.second.label && b.residue == rule.second.residue)
                    pairs.push_back({i, j, rule.bind ? 1u : 0u});
                ++j;
            }
            ++i;
        }
    }
    in << pairs.size() << "\n";
    for (const auto& [i, j, bind] : pairs) in << i << " " << j << " " << bind << "\n";
    in << rules.partPairs.size() << "\n";
    for (const auto& [a, b] : rules.partPairs) in << a << " " << b << "\n";
    in.close();
    const int status = std::system(
        ("/usr/bin/python3 " + script.string() + " " + input.string() + " > " + output.string())
            .c_str());
    EXPECT_EQ(status, 0);
    std::vector<Reference> molecules;
    std::ifstream out(output);
    for (std::string word; out >> word;) {
        if (word == "POLYMER" || word == "SHARED") {
            molecules.emplace_back();
            continue;
        }
        size_t n = 0;
        out >> n;
        std::vector<Site> sites(n);
        for (Site& site : sites) out >> site.label >> site.x >> site.y >> site.z >> site.slack;
        molecules.emplace_back(std::move(sites));
    }
    fs::remove(script);
    fs::remove(input);
    fs::remove(output);
    return molecules;
}

std::optional<ProgramState> load(const fs::path& path) {
    ProgramState ps;
    buildElementTable(ps.elements);
    if (!readStructureFile(ps, path.string(), "").loaded || ps.atoms.empty()) return std::nullopt;
    ps.structureLoaded = true;
    rebuildConnectivity(ps);
    centreStructure(ps);
    return ps;
}

Atom& asymmetricAtom(ProgramState& ps, size_t index) {
    for (Atom& atom : ps.atoms)
        if (inAsymmetricUnit(atom) && index-- == 0) return atom;
    ADD_FAILURE() << "no atom " << index;
    return ps.atoms.front();
}

// The first asymmetric-unit atom of each fragment.
std::vector<size_t> fragmentStarts(const ProgramState& ps) {
    std::vector<size_t> starts;
    std::set<int32_t> seen;
    size_t index = 0;
    for (const Atom& atom : ps.atoms) {
        if (!inAsymmetricUnit(atom)) continue;
        if (seen.insert(atom.fragment).second) starts.push_back(index);
        ++index;
    }
    return starts;
}

double separation(const UnitCell& cell, const Atom& atom, const Site& site) {
    Atom a, b;
    a.x = atom.x, a.y = atom.y, a.z = atom.z;
    b.x = static_cast<float>(site.x), b.y = static_cast<float>(site.y),
    b.z = static_cast<float>(site.z);
    orthogonalise(cell, a);
    orthogonalise(cell, b);
    return atomDistance(a, b);
}

// Every reference site has its own grown atom of that label within 0.001 Å (0.1 Å near a
// special position), and no atom is left over.
void expectSameMolecule(const ProgramState& ps, const std::vector<Atom*>& grown,
                        const std::vector<Site>& reference) {
    EXPECT_EQ(grown.size(), reference.size());
    std::vector<bool> used(grown.size(), false);
    for (const Site& site : reference) {
        bool found = false;
        for (size_t n = 0; n < grown.size() && !found; ++n) {
            if (used[n] || grown[n]->label != site.label) continue;
            if (separation(ps.cell, *grown[n], site) < site.slack) found = used[n] = true;
        }
        EXPECT_TRUE(found) << site.label << " at " << site.x << " " << site.y << " " << site.z;
    }
    for (size_t n = 0; n < grown.size(); ++n)
        EXPECT_TRUE(used[n]) << "not in the reference: " << grown[n]->label << " at " << grown[n]->x
                             << " " << grown[n]->y << " " << grown[n]->z;
}

// Compares every fragment of one file; the number of molecules compared.
int compareFile(const fs::path& path) {
    SCOPED_TRACE(path.filename().string());
    std::optional<ProgramState> first = load(path);
    if (!first || first->symOps.empty()) return 0;
    const std::vector<size_t> starts = fragmentStarts(*first);
    const std::vector<Reference> reference = referenceMolecules(*first, starts);
    EXPECT_EQ(reference.size(), starts.size());
    int compared = 0;
    for (size_t n = 0; n < starts.size() && n < reference.size(); ++n) {
        if (!reference[n]) continue;  // a chain or network stops at the growth limit instead
        ProgramState ps = *load(path);
        Atom& start = asymmetricAtom(ps, starts[n]);
        SCOPED_TRACE(start.label);
        EXPECT_EQ(growMolecule(ps, start), GrowStop::Done);
        expectSameMolecule(ps, moleculeOf(ps, start), *reference[n]);
        ++compared;
    }
    return compared;
}

std::vector<fs::path> structureFiles(const fs::path& dir) {
    std::vector<fs::path> files;
    if (!fs::is_directory(dir)) return files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".res" || ext == ".ins") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(GrowingReference, FixtureMoleculesMatchCctbx) {
    if (!cctbxPresent()) GTEST_SKIP() << "/usr/bin/python3 cannot import cctbx (python3-cctbx)";
    int compared = 0;
    for (const fs::path& file : structureFiles(fs::path(RESVIEW_TEST_DATA) / "geometry"))
        compared += compareFile(file);
    EXPECT_GT(compared, 5);
}

TEST(GrowingReference, RealFileMoleculesMatchCctbx) {
    if (!cctbxPresent()) GTEST_SKIP() << "/usr/bin/python3 cannot import cctbx (python3-cctbx)";
    const std::vector<fs::path> files = structureFiles(RESVIEW_REAL_DATA);
    if (files.empty()) GTEST_SKIP() << "no real files at " << RESVIEW_REAL_DATA;
    int compared = 0;
    for (const fs::path& file : files) compared += compareFile(file);
    EXPECT_GT(compared, 0);
}
