// Hydrogen bonds and short contacts as JSON, for the report and the state dump.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "geometry/interactions.h"
#include "model/atom_naming.h"
#include "shell/json_writer.h"

// [{donor, hydrogen, acceptor, op, dDH, dHA, dDA, angleDHA}], distances to 0.001 Å and the
// angle to 0.1° as the listing shows them. Atoms are named by `names` when given (O7_2 where
// labels repeat across residues), else by label.
void writeHydrogenBonds(JsonWriter& w, const std::vector<HydrogenBond>& bonds,
                        const AtomNaming* names = nullptr);
// [{atom1, atom2, op, distance}].
void writeShortContacts(JsonWriter& w, const std::vector<ShortContact>& contacts,
                        const AtomNaming* names = nullptr);
// "asymmetricUnit" or "shownAtoms": which atoms the search took.
const char* interactionScopeName(InteractionScope scope);
// The same as trees (the state dump adds them to its document).
nlohmann::json hydrogenBondsJson(const std::vector<HydrogenBond>& bonds);
nlohmann::json shortContactsJson(const std::vector<ShortContact>& contacts);
