// Growing the structure from its symmetry operators: symmetry-equivalent neighbours of a
// target atom taken over by the asymmetric unit, added as grown atoms, or added and grown
// further until the fragment is closed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "model/structure.h"

// A growth stops by itself once the list holds this many atoms.
constexpr size_t kGrowAtomLimit = 200000;

// Why a growth ended.
enum class GrowStop : uint8_t {
    Done,       // ran to its end
    Aborted,    // growAbort was set (Escape, a closed window)
    AtomLimit,  // the list reached kGrowAtomLimit atoms
};

enum class GrowKind : uint8_t {
    Attach = 1,    // the source atom moves to the equivalent position
    Atom = 2,      // a grown copy is added next to the target
    Fragment = 3,  // a grown copy is added and grown from in turn, depth first
};

// The seam to whoever shows the growth. Every hook may be empty.
struct GrowHooks {
    // At the start of every grow step, before growAbort is tested: where keys are read, so a
    // step can be stopped by setting growAbort.
    std::function<void()> beginStep;
    // A source took a new position (attach) or a grown atom was just inserted.
    std::function<void(Atom&)> atomPlaced;
    // Fragment growth: the growth from this new atom has come back (also when it stopped at
    // once); the time to re-centre, rebuild and draw so the user sees the fragment grow.
    std::function<void(Atom&)> fragmentStepDone;
};

// Atoms that may serve as sources of growth: neither peaks nor grown atoms.
bool isGrowthSource(const Atom& atom);

// One grow step around `target` (any atom of ps.atoms). Candidates are scanned in the order
// sources (list order) × operators × the 27 cells around the target's cell, i outermost;
// one qualifies when it lies within the bond limit of the target (inclusive) and no atom is
// closer than 0.1 Å to it. Grown atoms carry grownMark 'S' and go directly after their
// source. A fragment growth takes growOrigin on its first step (when not yet taken) and
// searches a target lying more than growRange cells from it around the origin's index on
// that axis. Fragment growth keeps its pending scans on an explicit stack, in the order of
// creation of a depth-first recursion, so a large fragment does not exhaust the call stack.
// beginStep runs before each new target's scan, that is between any two atoms a fragment
// growth adds; once growAbort is set, or the list holds kGrowAtomLimit atoms, the whole
// growth ends at once, keeping what it added.
GrowStop growFrom(Structure& ps, GrowKind kind, Atom& target, const GrowHooks& hooks = {});

// "Grow fragment": growFrom(Fragment, target), then every atom of the target's molecule that
// was not a target yet (the asymmetric-unit atoms it reaches through bonds, and whatever was
// grown before) is grown from in turn, in list order, until every atom of the molecule has
// been one; so the molecule is the connected set of the target in the crystal, within the
// growth limits. The first growth's atoms come in the order growFrom gives, the rest after.
GrowStop growMolecule(Structure& ps, Atom& target, const GrowHooks& hooks = {});

// The atoms joined to `from` through contacts (distance below the bond limit) among atoms
// that are neither peaks, centroids nor marked for deletion; in list order, `from` included.
std::vector<Atom*> moleculeOf(Structure& ps, Atom& from);

// The bonds a grown atom makes, added as it is inserted (the partners in front of its own
// list), so the picture is right between full rebuilds. The positions are those of the
// moment the index was made: rebuilt after re-centring.
// Atoms hashed by orthogonal position in cubes as wide as the largest bond limit, so the
// partners of any contact lie in the same or a neighbouring cube.
struct ContactCells {
    double size = 1;
    std::unordered_map<uint64_t, std::vector<Atom*>> cells;
    uint64_t key(const Atom& a, int di, int dj, int dk) const;
    void insert(Atom& a) { cells[key(a, 0, 0, 0)].push_back(&a); }
    template <class Visit>
    void forNeighbours(const Atom& a, Visit&& visit) const;
};

class GrowthBonds {
public:
    explicit GrowthBonds(Structure& ps);
    void add(Atom& grown);

private:
    Structure& ps_;
    std::array<double, 3> centre_{};
    ContactCells grid_;
    void rebuild();
};
