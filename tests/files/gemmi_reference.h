// What the CIF tests ask of gemmi, behind plain types: gemmi's CIF document types do not
// compile as C++20 under clang 14, so only gemmi_reference.cpp includes gemmi (as C++17).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

struct GemmiOperator {
    std::string triplet;                      // "-x,y+1/2,-z+1/2"
    std::array<std::array<int, 3>, 3> rot{};  // whole numbers
    std::array<double, 3> tran{};             // fractions of a cell
};

// The operators of the space group named so in gemmi's table; false when gemmi has none.
bool gemmiGroupOperators(const std::string& name, std::vector<GemmiOperator>& operators);
// Rows of the _atom_site loop of the first block that holds one, as gemmi counts them.
size_t gemmiSiteRows(const std::string& path);
