// "Add H": the riding hydrogens of a picked atom placed as SHELXL's HFIX places them, put in
// the list after their parent so that the next .ins writes them under their AFIX.
#pragma once

#include <string>
#include <vector>

#include "edit/program_state.h"

// The labels the parent's n hydrogens take: the parent's label with H for its first letter
// (C12: H12, or H12A H12B H12C for more than one); "H" before the whole label where those are
// taken; empty when neither fits four characters or is free.
std::vector<std::string> hydrogenLabels(const Structure& ps, const Atom& parent, size_t count);

// Places them (planHydrogens at TEMP's temperature): riding Uiso -1.2 (-1.5 for CH3 and OH),
// the parent's sof and PART, the parent's ridingAfix the AFIX code. The problem when none is
// placed, "" when they are; `labels` gets their labels.
std::string addRidingHydrogens(Structure& ps, Atom& parent, std::vector<std::string>* labels);
