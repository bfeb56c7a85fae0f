// What the report's writers print, as a tree for the state dump, and the rounding they print
// values with.
#pragma once

#include <cmath>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "shell/json_writer.h"

// The value `write` prints, parsed back.
inline nlohmann::json printedTree(const std::function<void(JsonWriter&)>& write) {
    std::ostringstream text;
    {
        JsonWriter w(text);
        write(w);
    }
    return nlohmann::json::parse(text.str());
}

// value rounded to 1/perUnit (perUnit 1000: to 0.001).
inline double roundedTo(double value, double perUnit) {
    return std::round(value * perUnit) / perUnit;
}
