// Atoms on top of each other or packed far denser than chemistry: at most kMaxBondsPerAtom
// bonds on an atom, the first atom over the bound named once, fragments by distance alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "connectivity_all_pairs.h"
#include "model/connectivity.h"
#include "model_fixtures.h"
#include "shell/report.h"

namespace {

std::map<const Atom*, size_t> bondCounts(const ProgramState& ps) {
    std::map<const Atom*, size_t> count;
    for (const Atom& atom : ps.atoms)
        for (const Atom* partner : atom.bondList) {
            ++count[&atom];
            ++count[partner];
        }
    return count;
}

ProgramState pile(int atoms, float spread, unsigned seed) {
    ProgramState ps = cubicState(10);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> offset(0, spread);
    for (int n = 0; n < atoms; ++n) {
        Atom& atom = addAtom(ps, "C" + std::to_string(n + 1), "C ", 0.5f, 0.5f, 0.5f);
        atom.orthX += offset(random);
        atom.orthY += offset(random);
        atom.orthZ += offset(random);
    }
    return ps;
}

}  // namespace

TEST(ConnectivityBound, TheBoundItselfIsNoOverflow) {
    for (int atoms : {25, 26}) {  // 24 contacts each, then 25
        ProgramState ps = pile(atoms, 0, 1);
        rebuildConnectivity(ps);
        size_t most = 0;
        for (auto [atom, n] : bondCounts(ps)) most = std::max(most, n);
        EXPECT_EQ(most, 24u);
        EXPECT_EQ(ps.neighbourLimitMessage,
                  atoms == 25 ? "" : "C1: more than 24 neighbours; the rest are not drawn");
    }
}

TEST(ConnectivityBound, FiveThousandCoincidentAtoms) {
    ProgramState ps = pile(5000, 0, 1);
    rebuildConnectivity(ps);
    size_t bonds = 0;
    for (auto [atom, n] : bondCounts(ps)) {
        EXPECT_LE(n, kMaxBondsPerAtom);
        bonds += n;
    }
    EXPECT_GE(bonds / 2, 5000u * 12 - 300);  // nearly every atom bonded to the full
    EXPECT_EQ(ps.neighbourLimitMessage, "C1: more than 24 neighbours; the rest are not drawn");
    for (const Atom& atom : ps.atoms) ASSERT_EQ(atom.fragment, 1) << atom.label;
    // the same rule as the plain pairs, and rebuilding changes nothing
    ProgramState reference = pile(5000, 0, 1);
    rebuildConnectivityAllPairs(reference);
    auto same = [](const ProgramState& a, const ProgramState& b) {
        auto p = a.atoms.begin();
        for (const Atom& q : b.atoms) {
            if (p->bondList.size() != q.bondList.size() || p->fragment != q.fragment ||
                p->nonPeakBonds != q.nonPeakBonds)
                return false;
            ++p;
        }
        return true;
    };
    EXPECT_TRUE(same(ps, reference));
    rebuildConnectivity(ps);
    EXPECT_TRUE(same(ps, reference));
}

// Far denser than any chemistry, with a few far-apart clusters: the groups still come out
// as the distance rule gives them.
TEST(ConnectivityBound, DensePilesKeepTheirFragments) {
    ProgramState ps = pile(3000, 1.5f, 2);
    for (int n = 0; n < 200; ++n) {
        Atom& atom = addAtom(ps, "N" + std::to_string(n), "N ", 0, 0, 0);
        atom.orthX = 20.0f + static_cast<float>(n % 2) * 0.1f;  // two piles of 100, apart
        atom.orthY = n < 100 ? 0.0f : 30.0f;
    }
    ProgramState reference = ps;
    rebuildConnectivity(ps);
    rebuildConnectivityAllPairs(reference);
    auto p = ps.atoms.begin();
    for (const Atom& q : reference.atoms) EXPECT_EQ((p++)->fragment, q.fragment) << q.label;
    EXPECT_EQ(ps.atoms.back().fragment, 3);
    for (auto [atom, n] : bondCounts(ps)) EXPECT_LE(n, kMaxBondsPerAtom);
}

TEST(ConnectivityBound, ReportNamesTheAtomOnce) {
    std::filesystem::path file = std::filesystem::temp_directory_path() / "coincident.res";
    {
        std::ofstream out(file);
        out << "TITL coincident\nCELL 0.71073 10 10 10 90 90 90\nSFAC C\n";
        for (int n = 1; n <= 30; ++n) out << "C" << n << " 1 0.5 0.5 0.5 11.0 0.05\n";
        out << "END\n";
    }
    ReportOptions options;
    options.file = file.string();
    std::ostringstream out, err;
    ASSERT_EQ(runReport(options, out, err), 0) << err.str();
    nlohmann::json doc = nlohmann::json::parse(out.str());
    EXPECT_EQ(doc["neighbourLimit"], "C1: more than 24 neighbours; the rest are not drawn");
    // C1..C25 bonded each to each (24 bonds apiece), then C26..C30 among themselves
    EXPECT_EQ(doc["bonds"].size(), 25u * 24 / 2 + 5 * 4 / 2);
    std::filesystem::remove(file);
    // the state dump's document carries it too, and only where an atom is over
    ProgramState ps = pile(26, 0, 1);
    rebuildConnectivity(ps);
    EXPECT_EQ(structureJson(ps)["neighbourLimit"], doc["neighbourLimit"]);
    ps = pile(25, 0, 1);
    rebuildConnectivity(ps);
    EXPECT_FALSE(structureJson(ps).contains("neighbourLimit"));
}
