// The delete menu: atoms and fragments picked for deletion, all peaks, hydrogens or grown atoms.
#pragma once

#include <cstdint>

#include "edit/program_state.h"
#include "ui/ui.h"

void deleteMenu(ProgramState& ps, Ui& ui);

// Which atoms a removal takes.
enum class DeleteTarget : uint8_t {
    Marked,     // deleteMark 'D'
    Peaks,      // element exactly "Q "
    Hydrogens,  // element "H " or "D "
    Grown,      // grownMark 'S'
};

// ' ' becomes 'D', anything else ' '.
void toggleDeleteMark(Atom& atom);
// Toggles the mark of every atom of the fragment, one by one.
void toggleFragmentMarks(AtomList& atoms, int32_t fragment);
// Marks the riding hydrogens of every marked atom (its AFIX group in the file) for deletion
// too; returns how many were added.
int markRiders(Structure& ps);
// Unlinks the matching atoms in list order with their bond lists; returns how many went.
// Other atoms' bonds to them are stale until the connectivity is rebuilt. The grown atoms take
// the interaction lines along.
int removeAtoms(Structure& ps, DeleteTarget target);
// What follows every removal: bonds and fragments again, then the centre of what is left.
void settleAfterRemoval(Structure& ps);
