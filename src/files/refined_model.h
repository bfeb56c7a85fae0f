// A refinement's result brought into the model: an open engine's sites merged into the
// instruction file it was given (so that NAME.res is the file SHELXL would have left), and a
// refined model's values taken over by the open structure label by label.
#pragma once

#include <string>
#include <vector>

#include "files/refined_sites.h"
#include "model/structure.h"

// Sets coordinates and U of the atoms of `s` (read from the engine's .ins) from the sites of
// the same label, any case: fixed coordinates (10 + x), fixed U (10 + U) and riding U (-1.2)
// stay; occupancies and free variables, which smtbx.refine does not refine, stay too. Atoms
// without a site are named in `notes`. Returns how many atoms took values.
int mergeRefinedSites(Structure& s, const std::vector<RefinedSite>& sites,
                      std::vector<std::string>& notes);

// The instructions of `s` the open engine does not use ("EXTI", "SHEL", "TWIN", ...), each
// once, in the order found.
std::vector<std::string> instructionsOpenEngineIgnores(const Structure& s);

struct AdoptedChange {
    int atoms = 0;                 // atoms that took values
    int added = 0;                 // atoms of the result the model did not have
    int peaks = 0;                 // Q peaks of the result
    std::string movedMostLabel;    // of the atoms other than H and D; "" when none moved
    double movedMostDistance = 0;  // Å
};

// The open structure takes the refined one's atoms by label (any case, in order for repeated
// labels): coordinates, fixings, U, kind and sof, and its FVAR text; its Q peaks give way to
// the result's; atoms only the result has are added at the end. Bonds and centring are left
// to the caller.
AdoptedChange adoptRefinedModel(Structure& open, const Structure& refined);
