// The symmetry-operator list of the loaded structure, built from SYMM cards and LATT.
#pragma once

#include <string_view>

#include "model/structure.h"

// The identity as the only operator.
void addIdentityOp(Structure& ps);
// Parse one SYMM argument text ("-X, 1/2+Y, 1/2-Z" or the numeric form); a valid card is
// appended. The numeric form sets lattType to -1. Returns whether the card was valid.
bool parseSymmCard(Structure& ps, std::string_view text);
// 16, 14, 13, 12, 23, 34 become 1/6, 1/4, 1/3, 1/2, 2/3, 3/4 (the digits of a fraction whose
// "/" was dropped); anything else is returned unchanged.
double normaliseFraction(double value);
// Complete the list from lattType: inverted copies, centring copies, duplicates removed.
void expandLattice(Structure& ps);
