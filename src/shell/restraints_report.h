// The restraints the next .ins holds and the free variables as JSON, for the report and the
// state dump.
#pragma once

#include <nlohmann/json.hpp>

#include "model/structure.h"
#include "shell/json_writer.h"

// [{kind, suffix, values, atoms, line, text, added}]: the file's own (line 1-based), those
// removed left out, then those added (line 0), names and numbers as written.
void writeRestraints(JsonWriter& w, const Structure& ps);
// [{number, value, atoms, complement}]: FVAR's values, number 1 the overall scale; the labels
// of the atoms whose occupancy is p fv(n) (atoms) or p (1 - fv(n)) (complement). A free
// variable the atoms use beyond FVAR's end is listed with a null value.
void writeFreeVariables(JsonWriter& w, const Structure& ps);
nlohmann::json restraintsJson(const Structure& ps);
nlohmann::json freeVariablesJson(const Structure& ps);
