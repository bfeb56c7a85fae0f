// Distances, bond angles and torsion angles along a chain of picked atoms, and the status
// texts that show them.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "geometry/status_text.h"
#include "model/structure.h"

// Angle at p2 between p2→p1 and p2→p3 in degrees, 0..180; nullopt for a zero-length bond.
std::optional<double> bondAngle(const Atom& p1, const Atom& p2, const Atom& p3);

// Torsion of p1–p2–p3–p4 in degrees, in (-180, 180], positive when p2–p1 turns clockwise
// onto p3–p4 looking along p2→p3; nullopt for a zero-length bond or three consecutive atoms
// on one line.
std::optional<double> torsionAngle(const Atom& p1, const Atom& p2, const Atom& p3, const Atom& p4);

// The texts to write, in order, when the n-th atom (1..4) joins the chain; chain[0..n-1] are
// set. For n = 1 the first eight entries clear lines 1 to 8 (a single blank each). An
// undefined angle leaves its value and unit blank.
std::vector<StatusText> chainTexts(const std::array<const Atom*, 4>& chain, int n);

// The texts for a chain of one that was ended: label and fractional coordinates.
std::vector<StatusText> coordinateTexts(const Atom& atom);
