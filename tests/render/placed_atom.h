// An atom put at a Cartesian place (Å from the middle of a cubic cell), for the drawing tests.
#pragma once

#include <string>

#include "model/structure.h"

inline Atom& place(Structure& ps, const std::string& label, const std::string& element, double x,
                   double y, double z) {
    Atom& atom = appendAtom(ps);
    atom.label = atom.labelAsRead = label;
    atom.element = element;
    const double edge = ps.cell.cellA;
    atom.x = static_cast<float>(x / edge + 0.5);
    atom.y = static_cast<float>(y / edge + 0.5);
    atom.z = static_cast<float>(z / edge + 0.5);
    return atom;
}
