// Pointing at an atom with the mouse: the ring pointer held inside the structure area, view
// keys handled on the way, the nearest atom within reach of the click.
#pragma once

#include "model/structure.h"
#include "render/shown_structure.h"
#include "ui/ui.h"

constexpr double kPickRadius = 6.0;  // view pixels

// Waits for a click or a key over the structure area. False when the user cancelled (Esc,
// right button, window closed); true otherwise, with atom the picked atom or nullptr when
// the click was near no eligible atom or a view key was handled. The atoms are where the
// last picture put them.
bool pickAtom(const ShownStructure& shown, Ui& ui, Atom*& atom);
