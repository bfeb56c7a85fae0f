// The interactions listing ("Write list"): hydrogen bonds and short contacts as a text file.
#pragma once

#include <string>
#include <vector>

#include "geometry/interactions.h"

// A header naming the limits, then one line per hydrogen bond and one per short contact.
std::string interactionsListText(const std::vector<HydrogenBond>& bonds,
                                 const std::vector<ShortContact>& contacts,
                                 const InteractionLimits& limits);
// NAME_interactions.txt in `directory` (the start directory), with the rules of the other
// listings (backup, temporary name). Returns the written file's name, empty on failure;
// `message` is "Written: NAME" or the error.
std::string writeInteractionsFile(const Structure& ps, const std::string& directory,
                                  const std::vector<HydrogenBond>& bonds,
                                  const std::vector<ShortContact>& contacts,
                                  const InteractionLimits& limits, std::string& message);
