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
// More distinct operators than this (translations taken modulo whole cells) are not a space
// group: Fm-3m, the largest, has 48 rotations times 4 centrings.
constexpr size_t kMostSymOps = 192;
// Complete the list from lattType: inverted copies, centring copies, then each operator once
// (translations compared modulo whole cells, the first kept, in order). A list of more than
// kMostSymOps distinct operators is left as the identity alone. Returns how many distinct
// operators there were, so that the reader can say why it kept only the identity.
size_t expandLattice(Structure& ps);
