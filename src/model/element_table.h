// The element table: symbol, covalent radius, drawing colour and name of every element, plus
// the special rows for difference-map peaks, centroids and unknown symbols.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int kElementRows = 106;  // rows 0..105
constexpr int kPeakRow = 0;        // "Q "
constexpr int kCentroidRow = 104;  // "CC"
constexpr int kUnknownRow = 105;   // "??"

// Deuterium has no row of its own: hydrogen's row serves it, under its own symbol.
constexpr std::string_view kDeuterium = "D ";
// Hydrogen or deuterium.
// An element slot as a bare upper-case symbol: "Cl" -> "CL", "C " -> "C".
inline std::string symbolOf(std::string_view element) {
    std::string symbol;
    for (char c : element)
        if (c != ' ') symbol += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return symbol;
}

inline bool isHydrogenSymbol(std::string_view symbol) {
    return symbol == "H " || symbol == kDeuterium;
}

struct ElementInfo {
    std::string symbol;        // two capitals, one-letter symbols padded: "C ", "CL"; max 2
    uint8_t atomicNumber = 0;  // the row's own index
    int16_t radius = 0;        // covalent radius in 0.01 Å
    uint8_t colour = 0;        // palette index 0..15
    std::string name;          // max 12
    bool operator==(const ElementInfo&) const = default;
};

using ElementTable = std::array<ElementInfo, kElementRows>;

// Store the built-in rows.
void buildElementTable(ElementTable& table);
// Every row empty, as before the table is filled.
void clearElementTable(ElementTable& table);

// Row of the last symbol equal to `symbol` (exactly, blank included); kUnknownRow when none.
// "D " without a row of its own finds hydrogen's, here and in the two below.
int findElement(const ElementTable& table, std::string_view symbol);
// Radius in Å of the last row carrying `symbol`; 1.0 when no row does.
float elementRadius(const ElementTable& table, std::string_view symbol);
// Colour of the last row carrying `symbol`; 8 when no row does.
uint8_t elementColour(const ElementTable& table, std::string_view symbol);
