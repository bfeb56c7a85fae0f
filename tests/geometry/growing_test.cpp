// Growing from the symmetry operators: the order of the candidate scan, the three kinds of
// step, the limits of a fragment growth, stopping, and a fragment too deep to recurse.
#include "geometry/growing.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "edit/program_state.h"
#include "files/structure_file.h"
#include "geometry/symmetry_equivalents.h"
#include "growth_fixture.h"
#include "long_chain_fixture.h"
#include "model/connectivity.h"
#include "model/symmetry.h"

namespace {

ProgramState loadFixture(const std::string& name) {
    return loadAndBond(std::string(RESVIEW_TEST_DATA) + "/geometry/" + name);
}

Atom& atomNamed(ProgramState& ps, const std::string& label, char grown = ' ') {
    for (Atom& atom : ps.atoms)
        if (atom.label == label && atom.grownMark == grown) return atom;
    ADD_FAILURE() << "no atom " << label << " with mark '" << grown << "'";
    return ps.atoms.front();
}

void expectFractional(const Atom& atom, double x, double y, double z) {
    EXPECT_NEAR(atom.x, x, 1e-5) << atom.label;
    EXPECT_NEAR(atom.y, y, 1e-5) << atom.label;
    EXPECT_NEAR(atom.z, z, 1e-5) << atom.label;
}

// What the hooks saw, in order.
struct Trace {
    std::vector<std::string> placed, done;
    int steps = 0;
};

// A growth that should stop by itself but runs away is stopped here, so the test fails
// instead of hanging.
constexpr int kRunawaySteps = 1000;

GrowHooks tracing(Trace& trace, ProgramState& ps) {
    GrowHooks hooks;
    hooks.beginStep = [&trace, &ps] {
        if (++trace.steps > kRunawaySteps) ps.growAbort = true;
    };
    hooks.atomPlaced = [&trace](Atom& a) { trace.placed.push_back(a.label); };
    hooks.fragmentStepDone = [&trace](Atom& a) { trace.done.push_back(a.label); };
    return hooks;
}

std::string joined(const std::vector<std::string>& labels) {
    std::string text;
    for (const std::string& label : labels) text += (text.empty() ? "" : " ") + label;
    return text;
}

TEST(GrowingFragment, CompletesTheMoleculeAcrossTheInversionCentreDepthFirst) {
    // As the menu runs it (re-centre and rebuild after every new atom) and without: the
    // positions are searched in fractional space, so the outcome must not depend on it.
    for (const bool recentre : {false, true}) {
        SCOPED_TRACE(recentre ? "re-centred between steps" : "plain");
        ProgramState ps = loadFixture("inversion_molecule.res");
        Trace trace;
        GrowHooks hooks = tracing(trace, ps);
        if (recentre) {
            hooks.fragmentStepDone = [&](Atom& a) {
                trace.done.push_back(a.label);
                centreStructure(ps);
                rebuildConnectivity(ps);
            };
        }
        growFrom(ps, GrowKind::Fragment, atomNamed(ps, "C1"), hooks);

        // each new atom right after its source; the peak near C3 is never copied
        EXPECT_EQ(grownListing(ps.atoms), "C1 C1' C2 C2' C3 C3' C4 C4' Q1");
        EXPECT_EQ(ps.atomCount, 9);
        EXPECT_EQ(closePairs(ps.atoms), 0);
        // C3' is grown from C2' before C1''s scan reaches C4 (breadth first would give
        // C1 C2 C4 C3); each growth reports back when its own sub-growth is done
        EXPECT_EQ(joined(trace.placed), "C1 C2 C3 C4");
        EXPECT_EQ(joined(trace.done), "C3 C2 C4 C1");
        EXPECT_EQ(trace.steps, 5);  // one per target: the picked atom and the four new ones
        expectFractional(atomNamed(ps, "C3", 'S'), 0.235, 0.37, 0.45);
        const Atom& grown = atomNamed(ps, "C4", 'S');
        EXPECT_TRUE(grown.bondList.empty() || recentre);
        EXPECT_EQ(grown.element, "C ");
        EXPECT_EQ(grown.sourceLine, -1);
        EXPECT_TRUE(ps.growOrigin.taken);

        // picking again, the stored or a grown atom: every position is occupied
        for (Atom* again : {&atomNamed(ps, "C1"), &atomNamed(ps, "C3", 'S')}) {
            ps.growOrigin.taken = false;
            growFrom(ps, GrowKind::Fragment, *again);
            EXPECT_EQ(ps.atoms.size(), 9u) << again->label;
        }
    }
}

TEST(GrowingAtom, AddsOnlyTheDirectNeighboursOfTheTarget) {
    ProgramState ps = loadFixture("inversion_molecule.res");
    Trace trace;
    growFrom(ps, GrowKind::Atom, atomNamed(ps, "C1"), tracing(trace, ps));
    EXPECT_EQ(grownListing(ps.atoms), "C1 C1' C2 C3 C4 Q1");
    expectFractional(atomNamed(ps, "C1", 'S'), 0.425, 0.5, 0.5);
    EXPECT_TRUE(trace.done.empty());
    EXPECT_EQ(trace.steps, 1);

    // a grown atom as target: its two neighbours, not the atom two bonds away
    rebuildConnectivity(ps);
    growFrom(ps, GrowKind::Atom, atomNamed(ps, "C1", 'S'), tracing(trace, ps));
    EXPECT_EQ(grownListing(ps.atoms), "C1 C1' C2 C2' C3 C4 C4' Q1");
    EXPECT_EQ(ps.atomCount, 8);

    growFrom(ps, GrowKind::Atom, atomNamed(ps, "C1", 'S'));
    EXPECT_EQ(ps.atoms.size(), 8u);  // the second pick adds nothing
}

TEST(GrowingAttach, MovesTheNeighbourStoredAtASymmetryEquivalentPlace) {
    ProgramState ps = loadFixture("attach_neighbour.res");
    const Atom& c2 = atomNamed(ps, "C2");
    const Atom* c2Address = &c2;
    EXPECT_GT(atomDistance(atomNamed(ps, "C1"), c2), 5.0);
    Trace trace;
    growFrom(ps, GrowKind::Attach, atomNamed(ps, "C1"), tracing(trace, ps));

    EXPECT_EQ(grownListing(ps.atoms), "C1 C2 C3");  // nothing added, no grown mark, label kept
    EXPECT_EQ(&atomNamed(ps, "C2"), c2Address);
    // -X,1/2+Y,1/2-Z of the stored C2, moved into C1's cell
    expectFractional(c2, 0.34, 0.3, 0.45);
    EXPECT_NEAR(atomDistance(atomNamed(ps, "C1"), c2), std::sqrt(0.14 * 0.14 + 0.05 * 0.05) * 10,
                1e-4);
    expectFractional(atomNamed(ps, "C3"), 0.3, 0.7, 0.8);
    EXPECT_EQ(joined(trace.placed), "C2");

    growFrom(ps, GrowKind::Attach, atomNamed(ps, "C1"), tracing(trace, ps));
    EXPECT_EQ(joined(trace.placed), "C2");  // now in place: nothing qualifies any more
}

TEST(GrowingFragment, OneDimensionalChainStopsWithinTwoCellsOfTheStart) {
    ProgramState ps = loadFixture("chain_1d.res");
    Trace trace;
    growFrom(ps, GrowKind::Fragment, atomNamed(ps, "C1"), tracing(trace, ps));
    ASSERT_EQ(grownListing(ps.atoms), "C1 C1' C2 C2' C2'");
    // x of the atoms in list order: the growth from C2 at -1.5 (cell -2, beyond growRange)
    // is searched around the origin's cell 0, not cell -1, and finds nothing new
    const double expected[] = {0.0, -1.0, 0.5, -1.5, -0.5};
    size_t n = 0;
    for (const Atom& atom : ps.atoms) EXPECT_NEAR(atom.x, expected[n++], 1e-6) << n;
    EXPECT_EQ(joined(trace.placed), "C2 C1 C2");
    EXPECT_EQ(ps.growOrigin.i, 0);
    EXPECT_EQ(closePairs(ps.atoms), 0);
}

TEST(GrowingFragment, OriginIsTakenOncePerGrowthAndKeptUntilCleared) {
    ProgramState ps = loadFixture("chain_1d.res");
    // an origin left taken far away pulls every target back to it: nothing is found there
    ps.growOrigin = {5, 0, 0, true};
    Trace trace;
    growFrom(ps, GrowKind::Fragment, atomNamed(ps, "C1"), tracing(trace, ps));
    EXPECT_EQ(ps.atoms.size(), 2u);
    EXPECT_EQ(ps.growOrigin.i, 5);
    // the other kinds neither look at it nor take it
    growFrom(ps, GrowKind::Atom, atomNamed(ps, "C1"));
    EXPECT_EQ(grownListing(ps.atoms), "C1 C2 C2'");
    EXPECT_EQ(ps.growOrigin.i, 5);
}

TEST(GrowingSources, PeaksAndGrownAtomsAreNeverSources) {
    struct Case {
        const char* element;
        char grownMark;
        size_t added;
    };
    const Case cases[] = {{"C ", ' ', 1}, {"Q ", ' ', 0}, {"C ", 'S', 0}};
    for (const Case& c : cases) {
        ProgramState ps = loadFixture("chain_1d.res");
        Atom& c2 = atomNamed(ps, "C2");
        c2.element = c.element;
        c2.grownMark = c.grownMark;
        if (c.element[0] == 'Q') c2.label = "Q1";
        rebuildConnectivity(ps);
        c2.covalentRadius = 0.77f;  // a carbon's reach, so only the marks differ
        growFrom(ps, GrowKind::Atom, atomNamed(ps, "C1"));
        EXPECT_EQ(ps.atoms.size(), 2 + c.added) << c.element << c.grownMark;
    }
}

TEST(GrowingFragment, EscapeStopsTheGrowthBetweenTwoAtoms) {
    ProgramState ps = loadFixture("inversion_molecule.res");
    growFrom(ps, GrowKind::Atom, atomNamed(ps, "C1"));  // C1' as the next target
    Trace trace;
    GrowHooks hooks = tracing(trace, ps);
    hooks.beginStep = [&] {
        if (++trace.steps == 2) ps.growAbort = true;  // Escape read as C2' starts its step
    };
    EXPECT_EQ(growFrom(ps, GrowKind::Fragment, atomNamed(ps, "C1", 'S'), hooks), GrowStop::Aborted);
    // C2' is kept; C1''s scan does not go on to C4'
    EXPECT_EQ(grownListing(ps.atoms), "C1 C1' C2 C2' C3 C4 Q1");
    EXPECT_TRUE(trace.done.empty());
    EXPECT_EQ(trace.steps, 2);

    EXPECT_EQ(growMolecule(ps, atomNamed(ps, "C2", 'S'), hooks), GrowStop::Aborted);
    EXPECT_EQ(ps.atoms.size(), 7u);  // while growAbort is set every step returns at once
}

TEST(GrowingFragment, StopsByItselfAtTheAtomLimit) {
    ProgramState ps;
    buildElementTable(ps.elements);
    addLongChain(ps, 40);
    // far-off peaks fill the list up to a few atoms below the limit
    const size_t room = 5;
    while (ps.atoms.size() < kGrowAtomLimit - room) {
        Atom& peak = appendAtom(ps);
        peak.label = "Q1";
        peak.element = "Q ";
        peak.x = 0.1f;
        peak.y = peak.z = 0.1f + 1e-6f * static_cast<float>(ps.atoms.size() % 1000);
    }
    centreStructure(ps);
    EXPECT_EQ(growMolecule(ps, atomNamed(ps, "C1")), GrowStop::AtomLimit);
    EXPECT_EQ(ps.atoms.size(), kGrowAtomLimit);
    EXPECT_FALSE(ps.growAbort);
}

TEST(GrowingMolecule, CompletesWhatTheScanOfThePickedAtomMisses) {
    // C3 is an end of the molecule: every image that bonds to it is already there, so the
    // depth-first scan from it adds nothing; the molecule is still completed
    ProgramState ps = loadFixture("inversion_molecule.res");
    growFrom(ps, GrowKind::Fragment, atomNamed(ps, "C3"));
    EXPECT_EQ(ps.atoms.size(), 5u);
    ps.growOrigin.taken = false;
    Trace trace;
    EXPECT_EQ(growMolecule(ps, atomNamed(ps, "C3"), tracing(trace, ps)), GrowStop::Done);
    EXPECT_EQ(grownListing(ps.atoms), "C1 C1' C2 C2' C3 C3' C4 C4' Q1");
    EXPECT_EQ(closePairs(ps.atoms), 0);
    // C1 is the first untried atom of the molecule in list order; from it as before
    EXPECT_EQ(joined(trace.placed), "C1 C2 C3 C4");
    EXPECT_EQ(moleculeOf(ps, atomNamed(ps, "C3")).size(), 8u);
    ps.growOrigin.taken = false;
    growMolecule(ps, atomNamed(ps, "C4", 'S'));
    EXPECT_EQ(ps.atoms.size(), 9u);

    // where the scan finds everything, the order is the scan's
    ProgramState plain = loadFixture("inversion_molecule.res");
    ProgramState full = loadFixture("inversion_molecule.res");
    growFrom(plain, GrowKind::Fragment, atomNamed(plain, "C1"));
    growMolecule(full, atomNamed(full, "C1"));
    EXPECT_EQ(grownListing(full.atoms), grownListing(plain.atoms));
}

TEST(GrowingMolecule, GrownImagesCarryTurnedEllipsoids) {
    ProgramState ps = loadFixture("inversion_molecule.res");
    Atom& c2 = atomNamed(ps, "C2");
    c2.kind = 2;
    c2.u11 = 0.02f, c2.u22 = 0.03f, c2.u33 = 0.04f, c2.u12 = 0.005f, c2.u13 = -0.002f,
    c2.u23 = 0.001f;
    growMolecule(ps, atomNamed(ps, "C1"));
    // under the inversion U is unchanged
    const Atom& image = atomNamed(ps, "C2", 'S');
    EXPECT_FLOAT_EQ(image.u12, 0.005f);
    EXPECT_FLOAT_EQ(image.u13, -0.002f);
}

TEST(GrowingRealData, DisorderedMoleculeOnATwofoldAxisIsComplete) {
    // C2/c, half a molecule on the axis with PART -1 disorder: 26 atoms, 3 on the axis
    const std::filesystem::path file =
        std::filesystem::path(RESVIEW_REAL_DATA) / "olex2-gui__183.res";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no " << file;
    for (const char* pick : {"C13", "C1", "F1", "H7"}) {
        SCOPED_TRACE(pick);
        ProgramState ps = loadAndBond(file.string());
        EXPECT_EQ(growMolecule(ps, atomNamed(ps, pick)), GrowStop::Done);
        EXPECT_EQ(moleculeOf(ps, atomNamed(ps, pick)).size(), 49u);
        EXPECT_EQ(closePairs(ps.atoms), 0);
        ps.growOrigin.taken = false;
        const size_t atoms = ps.atoms.size();
        growMolecule(ps, atomNamed(ps, pick));
        EXPECT_EQ(ps.atoms.size(), atoms);
    }
}

TEST(GrowingCandidates, BondLimitIsInclusive) {
    // C2's image at x = -0.5 lies exactly 1.5 Å from C1 (a = 3 Å); radii of 0.75 with
    // tolerance 1 put the limit exactly there
    struct Case {
        float radius;
        size_t atoms;
    };
    for (const Case& c : {Case{0.75f, 3}, Case{0.7499f, 2}}) {
        ProgramState ps = loadFixture("chain_1d.res");
        ps.bondTolerance = 1.0f;
        for (Atom& atom : ps.atoms) atom.covalentRadius = c.radius;
        growFrom(ps, GrowKind::Atom, atomNamed(ps, "C1"));
        EXPECT_EQ(ps.atoms.size(), c.atoms) << c.radius;
    }
}

// A chain of n carbons 1.5 Å apart leading away from an inversion centre: the fragment
// growth from C1 nests one step per atom, n deep.
ProgramState longChain(int n) {
    ProgramState ps;
    buildElementTable(ps.elements);
    addLongChain(ps, n);
    return ps;
}

struct DeepGrowth {
    ProgramState* ps;
    size_t grown = 0;
    std::string lastPlaced;
};

void* growDeep(void* arg) {
    auto* job = static_cast<DeepGrowth*>(arg);
    GrowHooks hooks;
    hooks.atomPlaced = [job](Atom& a) { job->lastPlaced = a.label; };
    growFrom(*job->ps, GrowKind::Fragment, job->ps->atoms.front(), hooks);
    for (const Atom& atom : job->ps->atoms) job->grown += atom.grownMark == 'S';
    return nullptr;
}

TEST(GrowingFragment, DeepFragmentGrowsOnASmallCallStack) {
    constexpr int kAtoms = 200;
    ProgramState ps = longChain(kAtoms);
    DeepGrowth job{&ps, 0, ""};
    // Far too small for one call frame per atom of the fragment.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, growDeep, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(job.grown, static_cast<size_t>(kAtoms));
    EXPECT_EQ(job.lastPlaced, "C" + std::to_string(kAtoms));
    // each image right after its source, the far end last
    auto it = ps.atoms.begin();
    for (int k = 1; k <= kAtoms; ++k) {
        EXPECT_EQ(it->label, "C" + std::to_string(k));
        ++it;
        ASSERT_EQ(it->grownMark, 'S');
        EXPECT_NEAR(it->x, 1.0 - std::prev(it)->x, 1e-6);
        ++it;
    }
}

}  // namespace

TEST(GrowingRealData, CoordinationPolymerStopsNearItsStartWithoutDuplicates) {
    const std::filesystem::path file =
        std::filesystem::path(RESVIEW_REAL_DATA) / "olex2-gui__ZZULI2.ins";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no " << file;
    ProgramState ps;
    buildElementTable(ps.elements);
    ASSERT_TRUE(readStructureFile(ps, file.string(), "").loaded);
    ps.structureLoaded = true;
    rebuildConnectivity(ps);
    centreStructure(ps);
    const size_t before = ps.atoms.size();
    Atom* copper = nullptr;
    for (Atom& atom : ps.atoms)
        if (!copper && atom.element == "CU") copper = &atom;
    ASSERT_TRUE(copper);

    Trace trace;
    growFrom(ps, GrowKind::Fragment, *copper, tracing(trace, ps));
    EXPECT_FALSE(ps.growAbort);  // stopped by itself
    EXPECT_GT(ps.atoms.size(), before);
    EXPECT_EQ(closePairs(ps.atoms), 0);
    const int origin[3] = {ps.growOrigin.i, ps.growOrigin.j, ps.growOrigin.k};
    for (const Atom& atom : ps.atoms) {
        if (atom.grownMark != 'S') continue;
        const float at[3] = {atom.x, atom.y, atom.z};
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_LE(std::abs(clampedFloor(at[axis]) - origin[axis]), 2) << atom.label;
    }
}
