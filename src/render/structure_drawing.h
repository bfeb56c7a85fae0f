// The wire-frame picture of the structure in the structure viewport: markers, split bonds,
// the red/cyan stereo pair, the unit cell and the atom labels. Drawing the same picture in
// colour 0 erases it.
#pragma once

#include "model/structure.h"
#include "ui/ui.h"

// Draws the structure in view pixels; colour 0 draws the same figure in black, any other
// value in the atoms' colours. Nothing happens while no structure is loaded. Projects the
// structure first, so a pending view turn is applied by this call.
void drawStructure(ProgramState& ps, Ui& ui, int colour);

// Clears the structure viewport to black and leaves the full-screen viewport set.
void clearStructureArea(Ui& ui);
