// The renderer's calls on the program state's parts.
#include "edit/program_state.h"

#include "edit/density_menu.h"
#include "render/atom_picking.h"
#include "render/structure_drawing.h"
#include "render/undo_keys.h"
#include "render/view_keys.h"
#include "ui/menu.h"

void drawStructure(ProgramState& ps, Ui& ui, int colour) {
    drawStructure(ps, ps, ps.picture, ui, colour);
}

bool pickAtom(ProgramState& ps, Ui& ui, Atom*& atom) {
    return pickAtom(shownStructure(ps), ui, atom);
}

void useViewKeys(Menu& menu, ProgramState& ps, Ui& ui) {
    useViewKeys(menu, shownStructure(ps), ui);
    // an undo or redo changes the structure as an edit does: R1 and the map follow it
    menu.sharedKeys = [keys = std::move(menu.sharedKeys), &ps, &ui](uint8_t key) {
        const bool taken = keys(key);
        if (taken && isUndoKey(key) && ps.density.hasReflections) {
            refreshDensity(ps, ui);
            if (ps.map.shown) {  // the mesh of the map as it now is
                clearStructureArea(ui);
                drawStructure(ps, ui, ps.drawColour);
            }
        }
        return taken;
    };
}
