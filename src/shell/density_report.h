// The difference density as JSON, for the report and the state dump.
#pragma once

#include <nlohmann/json.hpp>

#include "geometry/density_state.h"
#include "shell/json_writer.h"

// {reflectionsRead, unique, used, r1All, r1Obs, nObs, wR2, goof, scale, parameters, map:
// {type, sigma, max, min, nu, nv, nw, level, shown, radius}, peaks: [{x, y, z, height,
// nearest, distance}], file, error}.
void writeDensity(JsonWriter& w, const DensityState& density, const MapView& view);
nlohmann::json densityJson(const DensityState& density, const MapView& view);
