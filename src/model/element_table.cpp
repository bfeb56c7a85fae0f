// The element table: built-in rows and the lookups by symbol.
#include "model/element_table.h"

namespace {

struct BuiltInRow {
    const char* symbol;
    int16_t radius;
    uint8_t colour;
    const char* name;
};

// Row number = atomic number; 0 is the peak, 104 the centroid, 105 the unknown element.
// one element a line
// clang-format off
constexpr BuiltInRow kBuiltInRows[kElementRows] = {
    {"Q ", 80, 7, "SHELX Peak"},
    {"H ", 50, 3, "Hydrogen"},
    {"HE", 70, 9, "Helium"},
    {"LI", 128, 6, "Lithium"},
    {"BE", 96, 6, "Beryllium"},
    {"B ", 81, 6, "Boron"},
    {"C ", 77, 2, "Carbon"},
    {"N ", 77, 1, "Nitrogen"},
    {"O ", 66, 4, "Oxygen"},
    {"F ", 64, 5, "Fluorine"},
    {"NE", 70, 9, "Neon"},
    {"NA", 166, 6, "Sodium"},
    {"MG", 141, 6, "Magnesium"},
    {"AL", 121, 6, "Aluminium"},
    {"SI", 117, 6, "Silicon"},
    {"P ", 110, 5, "Phosphorous"},
    {"S ", 104, 5, "Sulphur"},
    {"CL", 99, 5, "Chlorine"},
    {"AR", 174, 9, "Argon"},
    {"K ", 203, 6, "Potassium"},
    {"CA", 176, 6, "Calcium"},
    {"SC", 170, 6, "Scandium"},
    {"TI", 160, 6, "Titanium"},
    {"V ", 153, 6, "Vanadium"},
    {"CR", 139, 6, "Chromium"},
    {"MN", 139, 6, "Manganese"},
    {"FE", 132, 6, "Iron"},
    {"CO", 126, 6, "Cobalt"},
    {"NI", 124, 6, "Nickel"},
    {"CU", 132, 6, "Copper"},
    {"ZN", 122, 6, "Zinc"},
    {"GA", 122, 6, "Gallium"},
    {"GE", 122, 6, "Germanium"},
    {"AS", 121, 6, "Arsenic"},
    {"SE", 117, 6, "Selenium"},
    {"BR", 114, 5, "Bromine"},
    {"KR", 191, 9, "Krypton"},
    {"RB", 220, 6, "Rubidium"},
    {"SR", 195, 6, "Strontium"},
    {"Y ", 190, 6, "Yttrium"},
    {"ZR", 175, 6, "Zirconium"},
    {"NB", 164, 6, "Niobium"},
    {"MO", 154, 6, "Molybdenum"},
    {"TC", 147, 6, "Technetium"},
    {"RU", 146, 6, "Ruthenium"},
    {"RH", 142, 6, "Rhodium"},
    {"PD", 139, 6, "Palladium"},
    {"AG", 145, 6, "Silver"},
    {"CD", 144, 6, "Cadmium"},
    {"IN", 142, 6, "Indium"},
    {"SN", 139, 6, "Tin"},
    {"SB", 141, 6, "Antimony"},
    {"TE", 137, 6, "Tellurium"},
    {"I ", 133, 5, "Iodine"},
    {"XE", 198, 9, "Xenon"},
    {"CS", 244, 6, "Cesium"},
    {"BA", 215, 6, "Barium"},
    {"LA", 207, 6, "Lanthanum"},
    {"CE", 204, 6, "Cerium"},
    {"PR", 203, 6, "Praesodymium"},
    {"ND", 201, 6, "Neodymium"},
    {"PM", 199, 6, "Promethium"},
    {"SM", 198, 6, "Samarium"},
    {"EU", 198, 6, "Europium"},
    {"GD", 196, 6, "Gadolinium"},
    {"TB", 194, 6, "Terbium"},
    {"DY", 192, 6, "Dysprosium"},
    {"HO", 192, 6, "Holmium"},
    {"ER", 189, 6, "Erbium"},
    {"TM", 190, 6, "Thulium"},
    {"YB", 187, 6, "Ytterbium"},
    {"LU", 187, 6, "Lutetium"},
    {"HF", 175, 6, "Hafnium"},
    {"TA", 170, 6, "Tantalum"},
    {"W ", 162, 6, "Tungsten"},
    {"RE", 151, 6, "Rhenium"},
    {"OS", 144, 6, "Osmium"},
    {"IR", 141, 6, "Irridium"},
    {"PT", 136, 6, "Platinum"},
    {"AU", 136, 6, "Gold"},
    {"HG", 132, 6, "Mercury"},
    {"TL", 145, 6, "Thallium"},
    {"PB", 146, 6, "Lead"},
    {"BI", 148, 6, "Bismuth"},
    {"PO", 140, 6, "Polonium"},
    {"AT", 145, 5, "Astatine"},
    {"RN", 240, 9, "Radon"},
    {"FR", 200, 6, "Francium"},
    {"RA", 221, 6, "Radium"},
    {"AC", 215, 6, "Actinium"},
    {"TH", 206, 6, "Thorium"},
    {"PA", 200, 6, "Protactinium"},
    {"U ", 196, 6, "Uranium"},
    {"NP", 190, 6, "Neptunium"},
    {"PU", 187, 6, "Plutonium"},
    {"AM", 180, 6, "Americium"},
    {"CM", 169, 6, "Curium"},
    {"BK", 160, 6, "Berkelium"},
    {"CF", 160, 6, "Californium"},
    {"ES", 160, 6, "Einsteinium"},
    {"FM", 160, 6, "Fermium"},
    {"MD", 160, 6, "Mendelevium"},
    {"NO", 160, 6, "Nobelium"},
    {"LR", 160, 6, "Lawrencium"},
    {"CC", 0, 14, "Centroid"},
    {"??", 0, 15, "Unknown"},
};
// clang-format on

}  // namespace

void buildElementTable(ElementTable& table) {
    for (int row = 0; row < kElementRows; ++row) {
        const BuiltInRow& b = kBuiltInRows[row];
        table[row] = {b.symbol, static_cast<uint8_t>(row), b.radius, b.colour, b.name};
    }
}

void clearElementTable(ElementTable& table) {
    table.fill(ElementInfo{});
}

// Scans all rows: the last match wins, as element files may repeat a symbol.
static int lastRowWith(const ElementTable& table, std::string_view symbol) {
    int found = -1;
    for (int row = 0; row < kElementRows; ++row)
        if (table[row].symbol == symbol) found = row;
    if (found < 0 && symbol == kDeuterium) return lastRowWith(table, "H ");
    return found;
}

int findElement(const ElementTable& table, std::string_view symbol) {
    int row = lastRowWith(table, symbol);
    return row < 0 ? kUnknownRow : row;
}

float elementRadius(const ElementTable& table, std::string_view symbol) {
    int row = lastRowWith(table, symbol);
    return row < 0 ? 1.0f : static_cast<float>(table[row].radius / 100.0);
}

uint8_t elementColour(const ElementTable& table, std::string_view symbol) {
    int row = lastRowWith(table, symbol);
    return row < 0 ? 8 : table[row].colour;
}
