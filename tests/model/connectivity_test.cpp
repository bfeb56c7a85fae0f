// Bonds, neighbour counts, fragments and the fragment listing, and the grid search checked
// against the plain all-pairs rules.
#include "model/connectivity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "base/text_format.h"
#include "connectivity_all_pairs.h"
#include "edit/program_state.h"
#include "files/ins_reader.h"
#include "files/safe_output.h"
#include "model_fixtures.h"

TEST(Connectivity, BondsAreStrictlyBelowTheLimit) {
    // radius 0.5 Å each (row 1, hydrogen) and tolerance 1: the limit is exactly 1 Å
    ProgramState ps = cubicState(10);
    ps.bondTolerance = 1.0f;
    addAtom(ps, "H1", "H ", 0.0f, 0, 0);
    addAtom(ps, "H2", "H ", 0.1f, 0, 0);        // 1.000 Å from H1: not bonded
    addAtom(ps, "H3", "H ", 0.1f, 0.0999f, 0);  // 0.999 Å from H2: bonded
    rebuildConnectivity(ps);
    EXPECT_EQ(bondTexts(ps), "H2-H3");
    EXPECT_EQ(fragments(ps), "122");
    EXPECT_EQ(ps.atoms.front().bonded, 0);
}

TEST(Connectivity, MetalsBondToTheirLigandsAtTheDefaultTolerance) {
    // distances from real complexes (a Mn water complex, an Fe one) and a few more; the
    // bond radii of metals are Cordero et al.'s, ligands keep the table's own
    struct Case {
        const char* metal;
        const char* ligand;
        double distance;  // Å
        bool bonded;
    };
    const Case cases[] = {
        {"MN", "O ", 2.168, true},  {"MN", "O ", 2.224, true}, {"MN", "N ", 2.291, true},
        {"FE", "O ", 2.0074, true}, {"CU", "N ", 2.02, true},  {"ZN", "O ", 2.05, true},
        {"NA", "O ", 2.45, true},   {"MN", "C ", 3.10, false}, {"CU", "O ", 2.60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.metal) + "-" + c.ligand + " " + std::to_string(c.distance));
        ProgramState ps = cubicState(10);
        addAtom(ps, "M1", c.metal, 0.5f, 0.5f, 0.5f);
        addAtom(ps, "L1", c.ligand, static_cast<float>(0.5 + c.distance / 10), 0.5f, 0.5f);
        rebuildConnectivity(ps);
        EXPECT_EQ(bondTexts(ps), c.bonded ? "M1-L1" : "");
    }
}

TEST(Connectivity, BondListOrderAndCounts) {
    // a carbon with three neighbours and a peak; every bond stored on the earlier atom,
    // newest in front
    ProgramState ps = cubicState(10);
    addAtom(ps, "C1", "C ", 0.5f, 0.5f, 0.5f);
    addAtom(ps, "O1", "O ", 0.64f, 0.5f, 0.5f);
    addAtom(ps, "N1", "N ", 0.5f, 0.64f, 0.5f);
    addAtom(ps, "Q1", "Q ", 0.5f, 0.5f, 0.62f);
    addAtom(ps, "Q2", "Q ", 0.5f, 0.5f, 0.72f);  // 1 Å from Q1
    rebuildConnectivity(ps);
    EXPECT_EQ(bondTexts(ps), "C1-Q1 C1-N1 C1-O1 Q1-Q2");
    auto it = ps.atoms.begin();
    EXPECT_EQ(it->nonPeakBonds, 2);  // the peak does not count
    EXPECT_EQ((++it)->nonPeakBonds, 1);
    EXPECT_EQ(std::next(ps.atoms.begin(), 3)->nonPeakBonds, 1);  // Q1: C1 only
    EXPECT_EQ(ps.atoms.back().nonPeakBonds, 0);
    EXPECT_EQ(ps.atoms.back().bonded, 1);
    EXPECT_EQ(fragments(ps), "11111");
    EXPECT_EQ(elementColour(ps.elements, ps.atoms.front().element), 2);
    EXPECT_FLOAT_EQ(ps.atoms.front().covalentRadius, 0.77f);
}

TEST(Connectivity, DeletedAtomsAndCentroidsTakeNoBondButFragmentsUseDistanceAlone) {
    ProgramState ps = cubicState(10);
    addAtom(ps, "C1", "C ", 0.50f, 0.5f, 0.5f);
    addAtom(ps, "C2", "C ", 0.65f, 0.5f, 0.5f);
    addAtom(ps, "CC1", "CC", 0.575f, 0.5f, 0.5f);  // between them, radius 0
    addAtom(ps, "C3", "C ", 0.80f, 0.5f, 0.5f);
    addAtom(ps, "CC2", "CC", 0.1f, 0.1f, 0.1f);
    std::next(ps.atoms.begin())->deleteMark = 'D';
    rebuildConnectivity(ps);
    EXPECT_EQ(bondTexts(ps), "");
    // C2 still joins C1 and C3; the centroid lies within C1's radius × tolerance
    EXPECT_EQ(fragments(ps), "11112");
    EXPECT_EQ(elementColour(ps.elements, ps.atoms.back().element), 14);
}

TEST(Connectivity, FragmentsFollowListOrderAndToleranceMerges) {
    ProgramState ps = cubicState(10);
    addAtom(ps, "C1", "C ", 0.10f, 0.1f, 0.1f);
    addAtom(ps, "C5", "C ", 0.50f, 0.5f, 0.5f);
    addAtom(ps, "C2", "C ", 0.25f, 0.1f, 0.1f);
    addAtom(ps, "C6", "C ", 0.67f, 0.5f, 0.5f);  // 1.7 Å from C5
    rebuildConnectivity(ps);
    EXPECT_EQ(fragments(ps), "1213");
    ps.bondTolerance = 1.2f;
    rebuildConnectivity(ps);
    EXPECT_EQ(fragments(ps), "1212");
}

TEST(Connectivity, UnknownElementGetsFallbackRadiusAndColour) {
    ProgramState ps = cubicState(10);
    clearElementTable(ps.elements);
    addAtom(ps, "X1", "C ", 0, 0, 0);
    rebuildConnectivity(ps);
    EXPECT_FLOAT_EQ(ps.atoms.front().covalentRadius, 1.0f);
    EXPECT_EQ(elementColour(ps.elements, ps.atoms.front().element), 8);
}

TEST(Connectivity, LongChainNumbersWithoutDeepRecursion) {
    // one long chain: a recursive spread would go as deep as the chain is long
    ProgramState ps = cubicState(1000000);
    for (int n = 0; n < 20000; ++n) addAtom(ps, "C", "C ", n * 1.4e-6f, 0, 0);
    for (Atom& atom : ps.atoms) atom.covalentRadius = 0.77f;
    numberFragments(ps);
    EXPECT_EQ(ps.atoms.back().fragment, 1);
}

TEST(Connectivity, FragmentListingText) {
    ProgramState ps = cubicState(10);
    addAtom(ps, "C1", "C ", 0.10f, 0.1f, 0.1f);
    addAtom(ps, "O12", "O ", 0.5f, 0.5f, 0.5f);
    rebuildConnectivity(ps);
    EXPECT_EQ(fragmentListing(ps.atoms), "C1         1\r\nO12         2\r\n");
    EXPECT_EQ(fragments(ps), "12");
}

// The grid against the all-pairs reference.

namespace {

// Everything the rebuild derives, with bond partners as list indices.
std::string derived(const ProgramState& ps) {
    std::map<const Atom*, int> index;
    for (const Atom& atom : ps.atoms) index.emplace(&atom, static_cast<int>(index.size()));
    std::ostringstream out;
    for (const Atom& atom : ps.atoms) {
        out << atom.covalentRadius << ' ' << int(atom.bonded) << ' ' << atom.nonPeakBonds << ' '
            << atom.fragment << " [";
        for (const Atom* partner : atom.bondList) out << ' ' << index.at(partner);
        out << " ]\n";
    }
    return out.str() + fragmentListing(ps.atoms);
}

struct RandomCase {
    const char* name;
    unsigned seed;
    int atoms;
    double box;    // Å; atoms are placed in [-box/2, box/2)
    double grain;  // positions on multiples of this, so limits and cell edges are met exactly
    float tolerance;
    double ions = 0;         // share of potassium among light atoms; 0: all symbols mixed
    int16_t hugeRadius = 0;  // when set, the first atom is sodium with this radius in 0.01 Å
    bool farOff = false;     // some atoms far out or not finite: the box around them is huge
    bool disorder = false;   // PARTs -1 to 2, grown atoms, BIND and FREE
};

// Peaks, centroids (radius 0), unknown symbols (radius 1.0), atoms marked for deletion,
// several atoms on one spot, and when asked a few far-off or non-finite positions.
ProgramState randomStructure(const RandomCase& c) {
    ProgramState ps = cubicState(10);
    ps.bondTolerance = c.tolerance;
    if (c.hugeRadius != 0) ps.elements[11].radius = c.hugeRadius;
    const char* const kSymbols[] = {"C ", "C ", "N ", "O ", "H ", "H ", "Q ",
                                    "Q ", "CC", "XX", "CL", "S ", "K "};  // light: all but 2
    std::mt19937 random(c.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto place = [&] {
        double v = (unit(random) - 0.5) * c.box;
        return static_cast<float>(c.grain > 0 ? std::round(v / c.grain) * c.grain : v);
    };
    for (int n = 0; n < c.atoms; ++n) {
        const char* symbol = c.ions == 0 ? kSymbols[random() % std::size(kSymbols)]
                             : unit(random) < c.ions
                                 ? "K "
                                 : kSymbols[random() % (std::size(kSymbols) - 2)];
        if (n == 0 && c.hugeRadius != 0) symbol = "NA";
        Atom& atom = addAtom(ps, "A" + std::to_string(n % 1000), symbol, 0, 0, 0);
        const double pick = unit(random);
        if (pick < 0.08 && n > 0) {  // on the spot of an earlier atom
            const Atom& earlier = *std::next(ps.atoms.begin(), random() % n);
            atom.orthX = earlier.orthX;
            atom.orthY = earlier.orthY;
            atom.orthZ = earlier.orthZ;
        } else if (pick < 0.10 && c.farOff) {
            const float kFar[] = {1e6f,
                                  -3e7f,
                                  std::numeric_limits<float>::max(),
                                  -std::numeric_limits<float>::max(),
                                  std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN()};
            atom.orthX = kFar[random() % std::size(kFar)];
            atom.orthY = place();
            atom.orthZ = random() % 2 ? atom.orthX : place();
        } else {
            atom.orthX = place();
            atom.orthY = place();
            atom.orthZ = place();
        }
        if (unit(random) < 0.1) atom.deleteMark = 'D';
        if (c.disorder) {
            atom.part = static_cast<int16_t>(static_cast<int>(random() % 4) - 1);
            if (unit(random) < 0.3) atom.grownMark = 'S';
        }
    }
    if (c.disorder) {
        BondInstructions& rules = ps.bondInstructions;
        rules.partPairs.push_back({1, 2});
        for (int n = 0; n < 40; ++n)
            rules.atomPairs.push_back({{"A" + std::to_string(random() % 40), 0},
                                       {"A" + std::to_string(random() % 40), 0},
                                       random() % 2 == 0});
    }
    return ps;
}

}  // namespace

TEST(ConnectivityGrid, SameResultsAsAllPairsOnRandomStructures) {
    const RandomCase kCases[] = {
        {"crowded", 1, 300, 12, 0, 1.1f},
        {"crowded on a 0.05 grain", 2, 300, 12, 0.05, 1.1f},
        {"spread out", 3, 400, 60, 0, 1.1f},
        {"tight tolerance", 4, 300, 10, 0.1, 0.5f},
        {"wide tolerance merges", 5, 250, 20, 0, 2.0f},
        {"tolerance 1, limits met exactly", 6, 300, 8, 0.01, 1.0f},
        {"zero tolerance", 7, 100, 5, 0, 0.0f},
        {"negative tolerance", 8, 100, 5, 0, -1.0f},
        {"all in a small cluster", 9, 150, 2, 0, 1.1f},
        {"on a coarse grain", 10, 300, 6, 0.4, 1.1f},
        // a few atoms with a far larger limit than the rest find their contacts further out
        {"a few ions among light atoms", 13, 2000, 30, 0, 1.1f, 0.01},
        {"a few ions and a huge one", 14, 1000, 25, 0, 1.1f, 0.005, 30000},
        // disorder PARTs, grown images, BIND and FREE: the same rule on both sides
        {"crowded, disorder", 15, 300, 12, 0, 1.1f, 0, 0, false, true},
        {"all in a small cluster, disorder", 16, 150, 2, 0, 1.1f, 0, 0, false, true},
        {"spread out, disorder", 17, 400, 30, 0.05, 1.1f, 0, 0, false, true},
        {"a few ions, disorder", 18, 2000, 30, 0, 1.1f, 0.01, 0, false, true},
    };
    for (RandomCase c : kCases)
        for (bool farOff : {false, true}) {
            c.farOff = farOff;
            SCOPED_TRACE(std::string(c.name) + (farOff ? ", some far off" : ""));
            ProgramState grid = randomStructure(c);
            ProgramState reference = randomStructure(c);
            rebuildConnectivity(grid);
            rebuildConnectivityAllPairs(reference);
            EXPECT_EQ(derived(grid), derived(reference));
            // rebuilding again over the old bonds changes nothing
            rebuildConnectivity(grid);
            EXPECT_EQ(derived(grid), derived(reference));
        }
}

TEST(ConnectivityGrid, NumberingAloneKeepsFragmentsAlreadyGiven) {
    // numbering spreads only over atoms still at 0: atoms numbered beforehand cut chains
    RandomCase c{"", 11, 300, 12, 0, 1.2f, 0, 0, true};
    ProgramState grid = randomStructure(c);
    ProgramState reference = randomStructure(c);
    rebuildConnectivity(grid);
    rebuildConnectivityAllPairs(reference);
    int n = 0;
    auto refIt = reference.atoms.begin();
    for (Atom& atom : grid.atoms) {
        atom.fragment = (n++ % 7 == 3) ? 1000 + n : 0;
        (refIt++)->fragment = atom.fragment;
    }
    numberFragments(grid);
    numberFragmentsAllPairs(reference);
    EXPECT_EQ(derived(grid), derived(reference));
}

TEST(ConnectivityGrid, FarApartAtomsTakeNoMemoryPerEmptyCell) {
    // 100 000 atoms scattered over a box of 1e30 Å: a dense grid of 2 Å cells could not exist
    ProgramState ps = cubicState(10);
    std::mt19937 random(12);
    std::uniform_real_distribution<float> far(-5e29f, 5e29f);
    for (int n = 0; n < 100000; ++n) {
        Atom& atom = addAtom(ps, "C", "C ", 0, 0, 0);
        atom.orthX = far(random);
        atom.orthY = far(random);
        atom.orthZ = far(random);
    }
    // and a bonded pair out there, so the far cells still find their neighbours
    Atom& first = addAtom(ps, "C1", "C ", 0, 0, 0);
    first.orthX = first.orthY = first.orthZ = 1e20f;
    Atom& second = addAtom(ps, "C2", "C ", 0, 0, 0);
    second.orthX = second.orthY = second.orthZ = 1e20f;
    rebuildConnectivity(ps);
    EXPECT_EQ(std::prev(ps.atoms.end(), 2)->bondList.size(), 1u);
    EXPECT_EQ(ps.atoms.back().fragment, 100001);
    EXPECT_EQ(std::prev(ps.atoms.end(), 2)->fragment, 100001);
    EXPECT_EQ(std::prev(ps.atoms.end(), 3)->fragment, 100000);
}

TEST(ConnectivityGrid, SameResultsAsAllPairsOnRealFiles) {
    namespace fs = std::filesystem;
    if (!fs::is_directory(RESVIEW_REAL_DATA)) GTEST_SKIP() << "no real structure files here";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(RESVIEW_REAL_DATA)) {
        std::string ext = entry.path().extension().string();
        if (ext != ".res" && ext != ".ins") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        for (float tolerance : {1.1f, 1.6f}) {
            ProgramState grid = cubicState(10), reference = cubicState(10);
            readStructureText(grid, text.str(), nullptr);
            readStructureText(reference, text.str(), nullptr);
            grid.bondTolerance = reference.bondTolerance = tolerance;
            rebuildConnectivity(grid);
            rebuildConnectivityAllPairs(reference);
            EXPECT_EQ(derived(grid), derived(reference));
        }
        ++files;
    }
    EXPECT_GT(files, 0);
}

TEST(Connectivity, RealMetalComplexesHaveTheirCoordinationBonds) {
    // Mn1 of the water complex to O4, O5 and N2 (2.168, 2.224, 2.291 Å); Fe1-O1 2.0074 Å
    namespace fs = std::filesystem;
    struct Case {
        const char* file;
        const char* metal;
        std::vector<std::string> ligands;
    };
    const Case cases[] = {{"olex2-gui__water.ins", "MN1", {"O4", "O5", "N2"}},
                          {"ShelXFile__2240189.res", "FE1", {"O1"}}};
    for (const Case& c : cases) {
        const fs::path path = fs::path(RESVIEW_REAL_DATA) / c.file;
        if (!fs::exists(path)) GTEST_SKIP() << "no " << path;
        SCOPED_TRACE(c.file);
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        ProgramState ps = cubicState(10);
        readStructureText(ps, text.str(), nullptr);
        rebuildConnectivity(ps);
        std::set<std::string> partners;
        for (const Atom& atom : ps.atoms)
            for (const Atom* other : atom.bondList) {
                if (upperCased(atom.label) == c.metal) partners.insert(upperCased(other->label));
                if (upperCased(other->label) == c.metal) partners.insert(upperCased(atom.label));
            }
        for (const std::string& ligand : c.ligands) EXPECT_TRUE(partners.count(ligand)) << ligand;
    }
}
