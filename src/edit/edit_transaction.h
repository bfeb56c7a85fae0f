// One change to the structure as every editing command makes it: the structure kept before
// it, the change itself, bonds and fragments again, the centre, the picture, and one step to
// undo.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "edit/program_state.h"
#include "ui/ui.h"

// What a change did.
enum class EditOutcome : uint8_t {
    Changed,    // the steps follow; one undo step when the structure differs from before
    Unchanged,  // nothing to record, but the steps follow as after a change
    Cancelled,  // given up before anything changed: no steps, nothing recorded
};

// The change; it may complete the undo step's name once it knows what it did ("delete of"
// becomes "delete of 3 atoms").
using EditChange = std::function<EditOutcome(std::string& what)>;

// What follows a change, in this order; each command keeps the ones its picture always had.
struct EditSteps {
    bool rebuild = true;  // bonds and fragments
    // xxx.dat for the rebuild and what the rebuild has to say, at once; else the menu loop
    // does it when the command is over
    bool listing = true;
    bool centre = true;  // about the mean of the atoms now there
    // the view fitted when an atom shown now lies outside it (atoms added all around)
    bool fitWhenOutside = false;
    bool redraw = true;  // the structure area cleared and the structure drawn
};
// A change that moves no atom and shows nothing in the picture.
constexpr EditSteps kRecordOnly{.rebuild = false,
                                 .listing = false,
                                 .centre = false,
                                 .fitWhenOutside = false,
                                 .redraw = false};
// A change that moves no atom but shows in the picture.
constexpr EditSteps kRedrawOnly{.rebuild = false,
                                 .listing = false,
                                 .centre = false,
                                 .fitWhenOutside = false,
                                 .redraw = true};

// Runs the change and its steps; true when an undo step named `what` was recorded.
bool applyEdit(ProgramState& ps, Ui& ui, std::string what, const EditChange& change,
               EditSteps steps = {});
