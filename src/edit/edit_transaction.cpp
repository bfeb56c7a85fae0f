// One change to the structure and its undo step; see edit_transaction.h.
#include "edit/edit_transaction.h"

#include "edit/density_menu.h"
#include "edit/side_files.h"
#include "model/connectivity.h"
#include "model/undo.h"
#include "render/structure_drawing.h"
#include "render/view_fit.h"

bool applyEdit(ProgramState& ps, Ui& ui, std::string what, const EditChange& change,
               EditSteps steps) {
    StructureSnapshot before = takeSnapshot(ps);
    const EditOutcome outcome = change(what);
    if (outcome == EditOutcome::Cancelled) return false;
    if (steps.rebuild) rebuildConnectivity(ps);
    if (steps.rebuild && steps.listing) showListingError(ui, ps);
    if (steps.centre) centreStructure(ps);
    if (steps.fitWhenOutside && !shownAtomsInView(ps, ps)) fitViewToAtoms(ps, ps);
    refreshDensity(ps, ui);  // R1 and the map of the structure as it now stands
    if (steps.redraw) {
        clearStructureArea(ui);
        drawStructure(ps, ui, ps.drawColour);
    }
    return outcome == EditOutcome::Changed && recordChange(ps, std::move(before), std::move(what));
}
