// The reflections a structure was refined against: SHELX .hkl files (HKLF 4 and HKLF 3) and
// SHELXL's .fcf files (LIST 4 and LIST 6, CIF form). Reading only; what is made of them lies
// in geometry/structure_factors.h.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "model/reflections.h"

// An .hkl text in SHELX's fixed columns (3I4, 2F8.2, I4), read as SHELXL reads it: up to the
// 0 0 0 line (or the end). hklf is 4 (F²) or 3 (F). Returns "" or the message.
std::string readHklText(std::string_view text, int hklf, ReflectionSet& out);
// An .fcf text: its _refln_ loop with h, k, l, Fo², σ(Fo²) and either Fc² (LIST 4) or Fc and
// φ (LIST 6), and the _cell_ values. Returns "" or the message.
std::string readFcfText(std::string_view text, ReflectionSet& out);
// Reads the file by its ending (.fcf, else .hkl with hklf); "" or the message naming the path.
std::string readReflectionFile(const std::string& path, int hklf, ReflectionSet& out);

// "" when the reflections fit a structure of this cell (a, b, c, α, β, γ); else why not.
std::string reflectionMismatch(const ReflectionSet& set, const std::array<double, 6>& cell);

// The reflection file of a structure file: NAME.hkl beside it (any case of the ending), else
// NAME.fcf; "" when there is neither.
std::string reflectionFileBeside(const std::string& structurePath);
