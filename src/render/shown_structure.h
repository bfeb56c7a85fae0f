// The structure as the screen shows it: what the view keys, undo keys and picking work on.
#pragma once

#include "model/structure.h"
#include "render/projected_atoms.h"
#include "render/view_state.h"

struct ShownStructure {
    Structure& structure;       // drawn; changed only by undo and redo
    ViewState& view;            // changed by the view keys
    ProjectedAtoms& picture;    // the last picture, for picking
    const bool& mainMenuShown;  // S renames the main menu's stereo button while it shows
};
