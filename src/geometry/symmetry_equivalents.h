// Symmetry-equivalent positions of an atom and the texts that name them: the operator text
// (-X,1/2+Y,1/2-Z) and the lattice translation text (+(1,0,-1)).
#pragma once

#include <array>
#include <string>

#include "model/structure.h"

// x, y, z := op applied to x, y, z (double arithmetic, stored as float).
void applySymOp(const SymOp& op, Atom& atom);

// Move x, y, z into cell (i, j, k), each into [i, i + 1); returns the whole-cell shift that
// was added. Huge or NaN coordinates are clamped rather than overflowing the shift.
std::array<int, 3> placeInCell(Atom& atom, int i, int j, int k);

// Orthogonal coordinates from the fractional ones, minus structureCentre.
void toViewFrame(const ProgramState& ps, Atom& atom);

// Whether some atom of the list lies closer than 0.1 Å to `atom` (view frame).
bool positionOccupied(const ProgramState& ps, const Atom& atom);

// Every field, bondList included; whoever puts the copy into the list empties its bonds.
void copyAtom(const Atom& source, Atom& destination);

// Translation component as twelfths: "", "1/6", "1/4", "1/3", "1/2", "2/3", "3/4", else "?".
std::string fractionText(double t);

// "X,Y,Z", "-X,1/2+Y,1/2-Z", "X-Y,X,1/6+Z".
std::string symOpText(const SymOp& op);

// "+(ta,tb,tc)".
std::string translationText(int ta, int tb, int tc);

// floor(value) as an int, clamped to +-1e9, 0 for NaN.
int clampedFloor(double value);
