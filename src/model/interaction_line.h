// A hydrogen bond or short contact drawn in the picture: a dashed line from one atom of the
// asymmetric unit to the image of its partner.
#pragma once

#include <array>
#include <string>

struct InteractionLine {
    std::array<float, 3> from{}, to{};  // fractional; `to` is the partner's image
    std::string fromLabel, toLabel;     // H and A of a hydrogen bond, the pair of a contact
    std::string op;                     // the image's EQIV text, "" for the atom as stored
    bool hydrogenBond = true;
    bool withHydrogen = true;  // an end is an H atom: hidden with the hydrogens
    bool operator==(const InteractionLine&) const = default;
};
