// A chain of n carbons 1.5 Å apart leading away from an inversion centre in a long cell: a
// fragment growth from C1 nests one step per atom, n deep.
#pragma once

#include <string>

#include "edit/program_state.h"
#include "model/connectivity.h"
#include "model/symmetry.h"

inline void addLongChain(ProgramState& ps, int n) {
    setCell(ps, 0.71073, 2000, 20, 20, 90, 90, 90);
    addIdentityOp(ps);
    ps.lattType = 1;
    expandLattice(ps);
    for (int k = 0; k < n; ++k) {
        Atom& atom = appendAtom(ps);
        atom.label = "C" + std::to_string(k + 1);
        atom.element = "C ";
        atom.x = static_cast<float>(0.5 + (0.75 + 1.5 * k) / 2000.0);
        atom.y = atom.z = 0.5f;
    }
    ps.structureLoaded = true;
    rebuildConnectivity(ps);
    centreStructure(ps);
}
