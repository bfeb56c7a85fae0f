// Growing the structure from its symmetry operators: symmetry-equivalent neighbours of a
// target atom taken over by the asymmetric unit, added as grown atoms, or added and grown
// further until the fragment is closed.
#pragma once

#include <cstdint>
#include <functional>

#include "model/structure.h"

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
void growFrom(ProgramState& ps, GrowKind kind, Atom& target, const GrowHooks& hooks = {});
