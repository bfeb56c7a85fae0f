// Growing the structure from its symmetry operators: the candidate scan and the three kinds
// of grow step.
#include "geometry/growing.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <vector>

#include "geometry/symmetry_equivalents.h"
#include "model/connectivity.h"

namespace {

constexpr int kCellsPerOp = 27;  // 3 × 3 × 3 around the target's cell

// A grow step under way: where its scan stands and the scratch position it works on.
struct GrowScan {
    Atom* target = nullptr;
    std::array<int, 3> cell{};  // the cell the 27 are centred on
    AtomList::iterator source;
    size_t op = 0;
    int cellIndex = 0;  // next of the 27 cells, 0 when the operator is still to be applied
    Atom candidate;     // the source under the current operator; coordinates per cell
    std::array<float, 3> transformed{};
};

int16_t toCellIndex(int value) {
    return static_cast<int16_t>(std::clamp<int>(value, std::numeric_limits<int16_t>::min(),
                                                std::numeric_limits<int16_t>::max()));
}

GrowScan startScan(ProgramState& ps, GrowKind kind, Atom& target) {
    GrowScan scan;
    scan.target = &target;
    scan.cell = {clampedFloor(target.x), clampedFloor(target.y), clampedFloor(target.z)};
    if (kind == GrowKind::Fragment) {
        GrowOrigin& origin = ps.growOrigin;
        if (!origin.taken) {
            origin = {toCellIndex(scan.cell[0]), toCellIndex(scan.cell[1]),
                      toCellIndex(scan.cell[2]), true};
        }
        const int from[3] = {origin.i, origin.j, origin.k};
        // Pulled back to the origin itself, not to the nearest allowed cell: this is what
        // stops an endless chain or network within two cells of the start.
        for (int axis = 0; axis < 3; ++axis) {
            if (scan.cell[axis] < from[axis] - ps.growRange ||
                scan.cell[axis] > from[axis] + ps.growRange)
                scan.cell[axis] = from[axis];
        }
    }
    scan.source = ps.atoms.begin();
    return scan;
}

bool qualifies(const ProgramState& ps, const Atom& candidate, const Atom& target) {
    // Inclusive, unlike the bond test of the connectivity; the cheap test goes first.
    return atomDistance(candidate, target) <= bondLimit(candidate, target, ps.bondTolerance) &&
           !positionOccupied(ps, candidate);
}

// Moves the scan on to its next qualifying candidate, left in scan.candidate with
// scan.source at its source. The list may have grown (or a source moved) since the last
// call; the scan meets the changes where a loop over the live list would.
bool nextCandidate(const ProgramState& ps, GrowScan& scan) {
    const size_t opCount = ps.symOps.size();
    while (scan.source != ps.atoms.end()) {
        if (scan.op >= opCount || !isGrowthSource(*scan.source)) {
            ++scan.source;
            scan.op = 0;
            scan.cellIndex = 0;
            continue;
        }
        if (scan.cellIndex == 0) {
            // Applied anew for each operator, so an attached source is taken from where the
            // previous operator left it.
            copyAtom(*scan.source, scan.candidate);
            scan.candidate.bondList.clear();  // scratch: no bonds needed, none to copy back
            applySymOp(ps.symOps[scan.op], scan.candidate);
            scan.transformed = {scan.candidate.x, scan.candidate.y, scan.candidate.z};
        }
        while (scan.cellIndex < kCellsPerOp) {
            const int c = scan.cellIndex++;
            Atom& a = scan.candidate;
            a.x = scan.transformed[0];
            a.y = scan.transformed[1];
            a.z = scan.transformed[2];
            placeInCell(a, scan.cell[0] - 1 + c / 9, scan.cell[1] - 1 + c / 3 % 3,
                        scan.cell[2] - 1 + c % 3);
            toViewFrame(ps, a);
            if (qualifies(ps, a, *scan.target)) return true;
        }
        scan.cellIndex = 0;
        ++scan.op;
    }
    return false;
}

Atom& insertGrownAtom(ProgramState& ps, const GrowScan& scan) {
    Atom grown;
    copyAtom(scan.candidate, grown);
    grown.bondList.clear();
    grown.grownMark = 'S';
    grown.sourceLine = -1;  // made by the program, not read from a line of the file
    Atom& inserted = *ps.atoms.insert(std::next(scan.source), std::move(grown));
    ++ps.atomCount;
    return inserted;
}

}  // namespace

bool isGrowthSource(const Atom& atom) {
    return atom.element != "Q " && atom.grownMark != 'S';
}

void growFrom(ProgramState& ps, GrowKind kind, Atom& target, const GrowHooks& hooks) {
    // The step's first moves: look at the keys, give up when stopped, else start the scan.
    std::vector<GrowScan> stack;
    auto enter = [&](Atom& t) {
        if (hooks.beginStep) hooks.beginStep();
        if (ps.growAbort) return false;
        stack.push_back(startScan(ps, kind, t));
        return true;
    };
    if (!enter(target)) return;

    while (!stack.empty()) {
        GrowScan& scan = stack.back();
        if (!nextCandidate(ps, scan)) {
            Atom& done = *scan.target;
            stack.pop_back();
            if (!stack.empty() && hooks.fragmentStepDone) hooks.fragmentStepDone(done);
            continue;
        }
        switch (kind) {
            case GrowKind::Attach: {
                // Only the coordinates differ; the bonds stay those of the last rebuild.
                Atom& source = *scan.source;
                std::vector<Atom*> bonds = std::move(source.bondList);
                copyAtom(scan.candidate, source);
                source.bondList = std::move(bonds);
                if (hooks.atomPlaced) hooks.atomPlaced(source);
                break;
            }
            case GrowKind::Atom: {
                Atom& grown = insertGrownAtom(ps, scan);
                if (hooks.atomPlaced) hooks.atomPlaced(grown);
                break;
            }
            case GrowKind::Fragment: {
                Atom& grown = insertGrownAtom(ps, scan);  // `scan` may move from here on
                if (hooks.atomPlaced) hooks.atomPlaced(grown);
                // Depth first: the new atom's scan runs to its end before this one goes on.
                if (!enter(grown) && hooks.fragmentStepDone) hooks.fragmentStepDone(grown);
                break;
            }
        }
    }
}
