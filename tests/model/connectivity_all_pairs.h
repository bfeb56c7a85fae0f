// The plain all-pairs connectivity, kept as the reference the grid version must agree with:
// every pair tested in list order (within the limit and allowed by mayBondInList), partners
// pushed in front, a pair left out where either atom has kMaxBondsPerAtom bonds already, and
// the fragment spread scanning the whole list from each atom.
#pragma once

#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "edit/program_state.h"
#include "model/connectivity.h"

inline void numberFragmentsAllPairs(ProgramState& ps) {
    std::vector<Atom*> order;
    for (Atom& atom : ps.atoms) order.push_back(&atom);
    // each entry is an atom and where its scan of the list goes on
    std::vector<std::pair<size_t, size_t>> stack;
    int32_t number = 0;
    for (size_t first = 0; first < order.size(); ++first) {
        if (order[first]->fragment != 0) continue;
        ++number;
        order[first]->fragment = number;
        stack.push_back({first, 0});
        while (!stack.empty()) {
            auto& [a, scan] = stack.back();
            const Atom& from = *order[a];
            size_t b = scan;
            while (b < order.size() && (b == a || order[b]->fragment != 0 ||
                                        !(atomDistance(from, *order[b]) <
                                          bondLimit(from, *order[b], ps.bondTolerance)) ||
                                        !mayBondInList(ps.bondInstructions, from, *order[b])))
                ++b;
            if (b == order.size()) {
                stack.pop_back();
                continue;
            }
            scan = b + 1;
            order[b]->fragment = number;
            stack.push_back({b, 0});
        }
    }
}

// Everything the rebuild does except writing xxx.dat (compare fragmentListing instead).
inline void rebuildConnectivityAllPairs(ProgramState& ps) {
    releaseBonds(ps);
    for (Atom& atom : ps.atoms) {
        atom.covalentRadius = elementRadius(ps.elements, atom.element);
        atom.bonded = 0;
        atom.nonPeakBonds = 0;
        atom.fragment = 0;
    }
    auto bonds = [&](const Atom& p, const Atom& q) {
        return p.deleteMark == ' ' && q.deleteMark == ' ' && p.element != "CC" &&
               q.element != "CC" && atomDistance(p, q) < bondLimit(p, q, ps.bondTolerance) &&
               mayBondInList(ps.bondInstructions, p, q);
    };
    // a pair is no bond once either atom has the most bonds an atom may have
    std::map<const Atom*, size_t> count;
    for (auto p = ps.atoms.begin(); p != ps.atoms.end(); ++p) {
        for (auto q = std::next(p); q != ps.atoms.end(); ++q) {
            if (!bonds(*p, *q)) continue;
            if (count[&*p] >= kMaxBondsPerAtom || count[&*q] >= kMaxBondsPerAtom) continue;
            ++count[&*p];
            ++count[&*q];
            if (q->element != "Q ") ++p->nonPeakBonds;
            if (p->element != "Q ") ++q->nonPeakBonds;
            p->bondList.insert(p->bondList.begin(), &*q);
            p->bonded = 1;
            q->bonded = 1;
        }
    }
    numberFragmentsAllPairs(ps);
}
