// The indexed occupancy test and the pruned candidate scan of growing against the plain rules:
// every atom of the list tested for occupancy, all 27 cells tried for every operator. Random
// chain molecules near the symmetry elements of P-1, P21/c and C2/c are grown both ways and
// must give the same atoms, in the same order, with the same hook calls.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "edit/program_state.h"
#include "geometry/growing.h"
#include "geometry/symmetry_equivalents.h"
#include "model/connectivity.h"
#include "model/symmetry.h"

namespace {

// The plain grow step: recursion, whole-list occupancy, no pruning; Escape ends it between
// two atoms.
void plainGrow(ProgramState& ps, GrowKind kind, Atom& target, const GrowHooks& hooks) {
    if (hooks.beginStep) hooks.beginStep();
    if (ps.growAbort) return;
    int cell[3] = {clampedFloor(target.x), clampedFloor(target.y), clampedFloor(target.z)};
    if (kind == GrowKind::Fragment) {
        GrowOrigin& o = ps.growOrigin;
        if (!o.taken)
            o = {static_cast<int16_t>(cell[0]), static_cast<int16_t>(cell[1]),
                 static_cast<int16_t>(cell[2]), true};
        const int from[3] = {o.i, o.j, o.k};
        for (int a = 0; a < 3; ++a)
            if (cell[a] < from[a] - ps.growRange || cell[a] > from[a] + ps.growRange)
                cell[a] = from[a];
    }
    // on the heap: the recursion is as deep as the fragment is large
    auto scratch = std::make_unique<std::array<Atom, 2>>();
    Atom& a = (*scratch)[0];
    Atom& b = (*scratch)[1];
    for (auto s = ps.atoms.begin(); s != ps.atoms.end(); ++s) {
        if (!isGrowthSource(*s)) continue;
        for (const SymOp& op : ps.symOps) {
            copyAtom(*s, b);
            applySymOp(op, b);
            for (int i = cell[0] - 1; i <= cell[0] + 1; ++i) {
                for (int j = cell[1] - 1; j <= cell[1] + 1; ++j) {
                    for (int k = cell[2] - 1; k <= cell[2] + 1; ++k) {
                        copyAtom(b, a);
                        placeInCell(a, i, j, k);
                        toViewFrame(ps, a);
                        if (!(atomDistance(a, target) <= bondLimit(a, target, ps.bondTolerance)) ||
                            positionOccupied(ps, a))
                            continue;
                        if (kind == GrowKind::Attach) {
                            std::vector<Atom*> bonds = s->bondList;
                            copyAtom(a, *s);
                            s->bondList = bonds;
                            if (hooks.atomPlaced) hooks.atomPlaced(*s);
                            continue;
                        }
                        Atom grown;
                        copyAtom(a, grown);
                        grown.bondList.clear();
                        grown.grownMark = 'S';
                        grown.sourceLine = -1;
                        Atom& n = *ps.atoms.insert(std::next(s), grown);
                        ++ps.atomCount;
                        if (hooks.atomPlaced) hooks.atomPlaced(n);
                        if (kind == GrowKind::Fragment) {
                            plainGrow(ps, kind, n, hooks);
                            if (ps.growAbort) return;  // the whole growth ends at once
                            if (hooks.fragmentStepDone) hooks.fragmentStepDone(n);
                        }
                    }
                }
            }
        }
    }
}

enum class Group { P1bar, P21c, C2c };

struct Uniform {
    std::mt19937 rng;
    double operator()(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    }
};

ProgramState loadedState() {
    ProgramState ps;
    buildElementTable(ps.elements);
    ps.structureLoaded = true;
    return ps;
}

// A random structure: chains of bonded atoms starting near symmetry elements, a few loose
// atoms, a peak, a near-duplicate; bonded and centred as after reading.
ProgramState randomStructure(Group group, unsigned seed) {
    Uniform uniform{std::mt19937(seed)};
    ProgramState ps = loadedState();
    if (group == Group::P1bar)
        setCell(ps, 0.71073, uniform(6, 11), uniform(6, 11), uniform(6, 11), uniform(80, 105),
                uniform(80, 105), uniform(80, 105));
    else
        setCell(ps, 0.71073, uniform(7, 13), uniform(6, 11), uniform(7, 13), 90, uniform(92, 115),
                90);
    ps.lattType = group == Group::C2c ? 7 : 1;
    addIdentityOp(ps);
    if (group == Group::P21c) {
        EXPECT_TRUE(parseSymmCard(ps, "-X, 1/2+Y, 1/2-Z"));
    } else if (group == Group::C2c) {
        EXPECT_TRUE(parseSymmCard(ps, "-X, Y, 1/2-Z"));
    }
    expandLattice(ps);

    const char* const kElements[] = {"C ", "C ", "C ", "N ", "O "};
    int serial = 0;
    auto add = [&](const char* element, double x, double y, double z) -> Atom& {
        Atom& atom = appendAtom(ps);
        atom.element = element;
        atom.label = std::string(1, element[0]) + std::to_string(++serial);
        atom.labelAsRead = atom.label;
        atom.x = static_cast<float>(x);
        atom.y = static_cast<float>(y);
        atom.z = static_cast<float>(z);
        return atom;
    };
    // Starting points near the inversion centres, the two-fold axes and the screw axes.
    const double starts[][3] = {
        {0, 0, 0}, {0.5, 0.5, 0.5}, {0, 0.3, 0.25}, {0.5, 0.1, 0.25}, {0.25, 0.25, 0.5}};
    const int chains = 1 + static_cast<int>(uniform.rng() % 3);
    for (int c = 0; c < chains; ++c) {
        const double* s = starts[uniform.rng() % std::size(starts)];
        double p[3] = {s[0] + uniform(-0.06, 0.06), s[1] + uniform(-0.06, 0.06),
                       s[2] + uniform(-0.06, 0.06)};
        const int length = 4 + static_cast<int>(uniform.rng() % 14);
        for (int n = 0; n < length; ++n) {
            add(kElements[uniform.rng() % std::size(kElements)], p[0], p[1], p[2]);
            // about 1.45 Å in a random direction
            double d[3] = {uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
            const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1e-9;
            p[0] += d[0] / len * 1.45 / ps.cell.cellA;
            p[1] += d[1] / len * 1.45 / ps.cell.cellB;
            p[2] += d[2] / len * 1.45 / ps.cell.cellC;
        }
    }
    for (int n = static_cast<int>(uniform.rng() % 4); n > 0; --n)
        add("C ", uniform(-0.2, 1.2), uniform(-0.2, 1.2), uniform(-0.2, 1.2));
    const Atom& first = ps.atoms.front();
    add("Q ", first.x + 0.1, first.y, first.z);
    add("C ", first.x + 0.004, first.y, first.z);  // within 0.1 Å: the same position
    rebuildConnectivity(ps);
    centreStructure(ps);
    return ps;
}

Atom& atomAt(ProgramState& ps, size_t n) {
    return *std::next(ps.atoms.begin(), static_cast<long>(n % ps.atoms.size()));
}

// What a growth did, as a text: the hook calls in order, then every atom exactly.
struct Record {
    std::string calls;
};

GrowHooks recording(ProgramState& ps, Record& r, bool recentre, int stopAfter) {
    GrowHooks hooks;
    auto steps = std::make_shared<int>(0);
    hooks.beginStep = [&ps, steps, stopAfter, &r] {
        r.calls += "step ";
        if (++*steps > stopAfter) ps.growAbort = true;  // as Escape would
    };
    hooks.atomPlaced = [&r](Atom& a) { r.calls += "placed " + a.label + " "; };
    hooks.fragmentStepDone = [&ps, &r, recentre](Atom& a) {
        r.calls += "done " + a.label + " ";
        if (recentre) {
            centreStructure(ps);
            rebuildConnectivity(ps);
        }
    };
    return hooks;
}

std::string atomsText(const ProgramState& ps) {
    std::string text;
    char buffer[160];
    for (const Atom& a : ps.atoms) {
        std::snprintf(buffer, sizeof buffer, "%s%c %.9g %.9g %.9g %.9g %.9g %.9g\n",
                      a.label.c_str(), a.grownMark, a.x, a.y, a.z, a.orthX, a.orthY, a.orthZ);
        text += buffer;
    }
    return text + "count " + std::to_string(ps.atomCount);
}

struct GroupCase {
    Group group;
    const char* name;
};
constexpr GroupCase kGroups[] = {
    {Group::P1bar, "P-1"}, {Group::P21c, "P21/c"}, {Group::C2c, "C2/c"}};

TEST(GrowingIndex, OccupancyMatchesTheWholeListScan) {
    for (const GroupCase& g : kGroups) {
        for (unsigned seed = 1; seed <= 10; ++seed) {
            SCOPED_TRACE(std::string(g.name) + " seed " + std::to_string(seed));
            ProgramState ps = randomStructure(g.group, seed);
            OccupancyIndex index;
            buildOccupancyIndex(ps, index);
            EXPECT_TRUE(occupancyIndexCurrent(ps, index));
            std::mt19937 rng(seed);
            std::uniform_real_distribution<double> unit(-1, 1);
            int hits = 0;
            for (int n = 0; n < 400; ++n) {
                const Atom& near = atomAt(ps, rng());
                // around the 0.1 Å limit along a random direction, and further out
                double d[3] = {unit(rng), unit(rng), unit(rng)};
                const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1e-9;
                const double r = n % 4 == 0 ? 3 * std::fabs(unit(rng))
                                            : 0.1 + 0.0004 * unit(rng) * (n % 3 ? 1 : 1e-3);
                Atom q;
                q.orthX = static_cast<float>(near.orthX + d[0] / len * r);
                q.orthY = static_cast<float>(near.orthY + d[1] / len * r);
                q.orthZ = static_cast<float>(near.orthZ + d[2] / len * r);
                const bool plain = positionOccupied(ps, q);
                hits += plain;
                EXPECT_EQ(positionOccupied(ps, index, q), plain) << n;
            }
            EXPECT_GT(hits, 20);  // both sides of the limit were met

            // a new atom counts at once; re-centring makes the index stale
            Atom& added = appendAtom(ps);
            added.orthX = 100.25f;
            occupancyIndexInsert(index, added);
            EXPECT_TRUE(occupancyIndexCurrent(ps, index));
            EXPECT_TRUE(positionOccupied(ps, index, added));
            centreStructure(ps);
            EXPECT_FALSE(occupancyIndexCurrent(ps, index));
        }
    }
}

TEST(GrowingIndex, FarAndNanPositionsAnswerAsThePlainScan) {
    ProgramState ps = randomStructure(Group::P1bar, 3);
    Atom& far = appendAtom(ps);
    far.orthX = 9e5f;
    Atom& nan = appendAtom(ps);
    nan.orthY = std::nanf("");
    OccupancyIndex index;
    buildOccupancyIndex(ps, index);
    Atom q;
    q.orthX = 9e5f + 0.05f;
    EXPECT_TRUE(positionOccupied(ps, index, q));
    q.orthX = 9e5f + 0.5f;
    EXPECT_FALSE(positionOccupied(ps, index, q));
    q.orthX = std::nanf("");
    EXPECT_FALSE(positionOccupied(ps, index, q));
    q = nan;
    EXPECT_FALSE(positionOccupied(ps, index, q));
}

TEST(GrowingIndex, GrowthMatchesThePlainScanInOrderAndResult) {
    struct KindCase {
        GrowKind kind;
        bool recentre;
        int stopAfter;  // beginStep calls before Escape
        const char* name;
    };
    // Networks grow to thousands of atoms within their two cells: stopped earlier, as by
    // Escape, to keep the plain recursion short.
    constexpr int kLong = 60;
    const KindCase kinds[] = {
        {GrowKind::Fragment, false, kLong, "fragment"},
        {GrowKind::Fragment, true, kLong, "fragment, re-centred each step"},
        {GrowKind::Fragment, true, 7, "fragment stopped after 7 steps"},
        {GrowKind::Atom, false, kLong, "atom"},
        {GrowKind::Attach, false, kLong, "attach"},
    };
    int grown = 0;
    for (const GroupCase& g : kGroups) {
        for (unsigned seed = 1; seed <= 8; ++seed) {
            for (const KindCase& k : kinds) {
                SCOPED_TRACE(std::string(g.name) + " seed " + std::to_string(seed) + " " + k.name);
                ProgramState fast = randomStructure(g.group, seed);
                ProgramState plain = randomStructure(g.group, seed);
                ASSERT_EQ(atomsText(fast), atomsText(plain));
                // two targets in turn, the second from the grown list
                for (size_t pick : {size_t{seed * 7}, size_t{seed * 3 + 1}}) {
                    Record rf, rp;
                    fast.growOrigin.taken = plain.growOrigin.taken = false;
                    fast.growAbort = plain.growAbort = false;
                    growFrom(fast, k.kind, atomAt(fast, pick),
                             recording(fast, rf, k.recentre, k.stopAfter));
                    plainGrow(plain, k.kind, atomAt(plain, pick),
                              recording(plain, rp, k.recentre, k.stopAfter));
                    EXPECT_EQ(rf.calls, rp.calls);
                    ASSERT_EQ(atomsText(fast), atomsText(plain));
                    rebuildConnectivity(fast);
                    rebuildConnectivity(plain);
                }
                for (const Atom& a : fast.atoms) grown += a.grownMark == 'S';
            }
        }
    }
    EXPECT_GT(grown, 100);  // the structures did grow
}

// The 23 rotations of 432 besides the identity: with the inversion and F centring, Fm-3m.
constexpr const char* kCubicRotations[] = {
    "-X,-Y,Z", "-X,Y,-Z",  "X,-Y,-Z", "Z,X,Y",  "Z,-X,-Y",  "-Z,-X,Y", "-Z,X,-Y", "Y,Z,X",
    "-Y,Z,-X", "Y,-Z,-X",  "-Y,-Z,X", "Y,X,-Z", "-Y,-X,-Z", "Y,-X,Z",  "-Y,X,Z",  "X,Z,-Y",
    "-X,Z,Y",  "-X,-Z,-Y", "X,-Z,Y",  "Z,Y,-X", "Z,-Y,X",   "-Z,Y,X",  "-Z,-Y,-X"};

// A carbon and an oxygen at random places (some on special positions) of a small Fm-3m
// cell, 192 operators: networks whose images meet at shared sites.
ProgramState cubicStructure(unsigned seed, bool special, float farCoordinate) {
    Uniform uniform{std::mt19937(seed)};
    ProgramState ps = loadedState();
    const double edge = uniform(8, 11);
    setCell(ps, 0.71073, edge, edge, edge, 90, 90, 90);
    addIdentityOp(ps);
    for (const char* card : kCubicRotations) EXPECT_TRUE(parseSymmCard(ps, card));
    ps.lattType = 4;
    expandLattice(ps);
    int serial = 0;
    for (const char* element : {"C ", "O "}) {
        Atom& atom = appendAtom(ps);
        atom.element = element;
        atom.label = atom.labelAsRead = std::string(1, element[0]) + std::to_string(++serial);
        atom.x = static_cast<float>(uniform(-0.5, 1.5));
        atom.y = static_cast<float>(special ? 0.25 : uniform(0, 0.5));
        atom.z = static_cast<float>(special && serial == 2 ? 0 : uniform(0, 0.5));
    }
    if (farCoordinate != 0) {
        Atom& far = appendAtom(ps);  // a source no cell holds
        far.element = "C ";
        far.label = far.labelAsRead = "C9";
        far.x = farCoordinate;
    }
    rebuildConnectivity(ps);
    centreStructure(ps);
    return ps;
}

TEST(GrowingIndex, HighSymmetryGrowthMatchesThePlainScan) {
    struct CubicCase {
        bool special;
        float farCoordinate;  // 0: none
        bool recentre;
        const char* name;
    };
    const CubicCase cases[] = {
        {false, 0, false, "general places"},
        {false, 0, true, "general places, re-centred each step"},
        {true, 0, false, "special places"},
        {false, 3e7f, false, "a source far outside the cells"},
    };
    int grown = 0;
    for (const CubicCase& c : cases) {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
            ProgramState fast = cubicStructure(seed, c.special, c.farCoordinate);
            ProgramState plain = cubicStructure(seed, c.special, c.farCoordinate);
            Record rf, rp;
            growFrom(fast, GrowKind::Fragment, fast.atoms.front(),
                     recording(fast, rf, c.recentre, 40));
            plainGrow(plain, GrowKind::Fragment, plain.atoms.front(),
                      recording(plain, rp, c.recentre, 40));
            EXPECT_EQ(rf.calls, rp.calls);
            ASSERT_EQ(atomsText(fast), atomsText(plain));
            for (const Atom& a : fast.atoms) grown += a.grownMark == 'S';
        }
    }
    EXPECT_GT(grown, 200);
}

// Each bond as the labels and positions of its two atoms, in either order.
std::set<std::string> bondSet(const ProgramState& ps) {
    std::set<std::string> bonds;
    char buffer[200];
    auto name = [&](const Atom& a) {
        std::snprintf(buffer, sizeof buffer, "%s%c %.6g %.6g %.6g", a.label.c_str(), a.grownMark,
                      a.x, a.y, a.z);
        return std::string(buffer);
    };
    for (const Atom& a : ps.atoms)
        for (const Atom* b : a.bondList) {
            std::string p = name(a), q = name(*b);
            bonds.insert(p < q ? p + " - " + q : q + " - " + p);
        }
    return bonds;
}

std::string neighbourCounts(const ProgramState& ps) {
    std::string text;
    for (const Atom& a : ps.atoms)
        text += std::to_string(a.bonded) + "/" + std::to_string(a.nonPeakBonds) + " ";
    return text;
}

TEST(GrowingIndex, MoleculeGrowthWithIncrementalBondsMatchesTheRebuiltPath) {
    // The menu used to re-centre and rebuild after every atom; now it adds each new atom's
    // bonds and re-centres once at the end. Same atoms, same order, same bonds.
    int grown = 0;
    for (const GroupCase& g : kGroups) {
        for (unsigned seed = 1; seed <= 8; ++seed) {
            SCOPED_TRACE(std::string(g.name) + " seed " + std::to_string(seed));
            ProgramState fast = randomStructure(g.group, seed);
            ProgramState old = randomStructure(g.group, seed);
            for (ProgramState* ps : {&fast, &old}) rebuildConnectivity(*ps);  // bonds as loaded
            const size_t pick = seed * 5;
            GrowHooks oldHooks;
            int steps = 0;
            oldHooks.beginStep = [&] { old.growAbort = ++steps > 400; };
            oldHooks.fragmentStepDone = [&](Atom&) {
                centreStructure(old);
                rebuildConnectivity(old);
            };
            GrowthBonds bonds(fast);
            GrowHooks fastHooks;
            int fastSteps = 0;
            fastHooks.beginStep = [&] { fast.growAbort = ++fastSteps > 400; };
            fastHooks.atomPlaced = [&](Atom& a) { bonds.add(a); };
            growMolecule(old, atomAt(old, pick), oldHooks);
            growMolecule(fast, atomAt(fast, pick), fastHooks);
            EXPECT_EQ(fastSteps, steps);
            const std::set<std::string> incremental = bondSet(fast);
            const std::string counts = neighbourCounts(fast);
            rebuildConnectivity(fast);
            EXPECT_EQ(incremental, bondSet(fast));
            EXPECT_EQ(counts, neighbourCounts(fast));
            centreStructure(fast);
            centreStructure(old);
            rebuildConnectivity(old);
            ASSERT_EQ(atomsText(fast), atomsText(old));
            for (const Atom& a : fast.atoms) grown += a.grownMark == 'S';
        }
    }
    EXPECT_GT(grown, 100);
}

}  // namespace
