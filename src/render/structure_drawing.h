// The wire-frame picture of the structure in the structure viewport: markers, split bonds,
// the red/cyan stereo pair, the unit cell and the atom labels. Drawing the same picture in
// colour 0 erases it.
#pragma once

#include <array>

#include "model/structure.h"
#include "render/projected_atoms.h"
#include "render/view_state.h"
#include "ui/ui.h"

// Draws the structure in view pixels; colour 0 draws the same figure in black, any other
// value in the atoms' colours. Nothing happens while no structure is loaded. Projects the
// structure into `picture` first.
void drawStructure(const Structure& s, const ViewState& view, ProjectedAtoms& picture, Ui& ui,
                   int colour);

// The same picture again, right after a drawStructure of this picture, when only the view has
// changed since: the structure, its atoms and element table as that drawing found them (the
// view keys' redraw after their erase). Draws from what that drawing copied of the atoms.
void redrawStructure(const Structure& s, const ViewState& view, ProjectedAtoms& picture, Ui& ui,
                     int colour);
// Tests set it to draw every picture from the atom list itself, nothing copied or kept.
bool& drawStructureOneByOne();

// Clears the structure viewport to black and leaves the full-screen viewport set.
void clearStructureArea(Ui& ui);

// The rules of the mono picture, for the figures that redraw it in vector form. An atom's
// element colour is its picture entry's.
struct PictureRules {
    static bool atomShown(const ViewState& view, const Atom& atom);
    // drawn as two halves: both ends shown, neither marked for deletion
    static bool bondDrawn(const ViewState& view, const Atom& a, const Atom& b);
    static bool marker(const ViewState& view, const Atom& atom);  // the "+" of a lone atom
    static int atomColour(const ViewState& view, const Atom& atom, int elementColour);
    static int labelColour(const ViewState& view, const Atom& atom, int elementColour);
    // where the bond from a to b changes colour, as a fraction of the way from a
    static double splitFraction(const Atom& a, const Atom& b);
    static constexpr int kCellColour = 7;
    static constexpr int kCellLabelColour = 15;
    // corner pairs (0..7) of the cell edges; corners 0, 1, 3, 4 carry "0", "a", "b", "c"
    static const std::array<std::array<int, 2>, 12>& cellEdges();
    static constexpr std::array<int, 4> kLabelledCorners{0, 1, 3, 4};
    static constexpr std::array<const char*, 4> kCornerTexts{"0", "a", "b", "c"};
};
