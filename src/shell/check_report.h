// The Check's findings as JSON, for the report (--validate) and the state dump.
#pragma once

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "geometry/validation.h"
#include "shell/json_writer.h"

// [{level, code, message, atoms, values}].
void writeAlerts(JsonWriter& w, const std::vector<AlertRecord>& alerts);
// [{atom1, atom2, deltaMSDA}], ΔMSDA in Å² to 1e-6.
void writeRigidBonds(JsonWriter& w, const std::vector<RigidBondPair>& pairs);
// {count, largest, total, percentOfCell, volumes, probe, gridStep, grid}, volumes in Å³ to 0.1.
void writeVoids(JsonWriter& w, const VoidSummary& voids);
nlohmann::json alertsJson(const std::vector<AlertRecord>& alerts);
nlohmann::json voidsJson(const VoidSummary& voids);
