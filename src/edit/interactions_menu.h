// The Interactions menu: hydrogen bonds and short contacts through symmetry, listed on the
// status lines and drawn in the picture, their limits, HTAB/EQIV lines for the next .ins and
// the listing file.
#pragma once

#include <string>
#include <vector>

#include "edit/program_state.h"
#include "geometry/interactions.h"
#include "ui/ui.h"

// The listing as pages of the status lines 1..8: each interaction a few lines of 20
// characters, as many whole ones on a page as fit.
using ListingItem = std::vector<std::string>;
std::vector<ListingItem> hydrogenBondItems(const std::vector<HydrogenBond>& bonds);
std::vector<ListingItem> contactItems(const std::vector<ShortContact>& contacts);
std::vector<std::vector<ListingItem>> listingPages(const std::vector<ListingItem>& items);
// Shows the pages one after another on lines 1..8, a key or click for the next, until the
// last is passed or Esc; the view keys turn the picture meanwhile.
void runListingPages(ProgramState& ps, Ui& ui, const std::vector<ListingItem>& items);

// Line 2 after a search among the shown atoms (grown or packed ones there too).
inline constexpr const char* kShownAtomsText = "among shown atoms";

void interactionsMenu(ProgramState& ps, Ui& ui);
