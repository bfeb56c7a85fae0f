// Riding hydrogen atoms placed as SHELXL's HFIX places them before a refinement: the AFIX code
// from the parent's element, its neighbours and their geometry, the X-H distance from the
// table for the temperature, the directions from the bonds.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/structure.h"

using Cartesian = std::array<double, 3>;

struct HydrogenPlan {
    int afix = 0;          // 13 CH, 23 CH2, 43 aromatic CH/NH, 93 =CH2/NH2, 137 CH3/NH3, 147 OH
    double distance = 0;   // Å
    double uFactor = 1.2;  // riding Uiso as a multiple of the parent's Ueq
    std::vector<Cartesian> positions;  // orthogonal Å, as the atoms' orthX..orthZ
    std::string problem;               // why none is placed, "" when they are
};

// SHELXL's X-H distances for AFIX m (SHELXL manual, AFIX/HFIX) at the temperature in °C:
// the room-temperature values, 0.02 Å longer at -70 °C and below (librational shortening).
double ridingDistance(int afix, const std::string& element, double celsius);

// The plan for the hydrogens of `parent`, from its bonded non-hydrogen neighbours (peaks,
// centroids and hydrogens left out): C with 3 neighbours not planar AFIX 13; 2 neighbours
// at 115° or more AFIX 43, less AFIX 23; 1 neighbour nearer than 1.40 Å AFIX 93, else 137 (N
// alike); O with 1 neighbour AFIX 147. Staggered (trans) to a neighbour of the neighbour when
// there is one. An atom that already carries a hydrogen is refused.
HydrogenPlan planHydrogens(const Structure& ps, const Atom& parent, double celsius);

// The temperature of a TEMP text ("-173"), 20 °C when it gives none.
double temperatureOf(const std::string& tempText);
