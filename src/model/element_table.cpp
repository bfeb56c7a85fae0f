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
    {"LI", 123, 6, "Lithium"},
    {"BE", 89, 6, "Beryllium"},
    {"B ", 81, 6, "Boron"},
    {"C ", 77, 2, "Carbon"},
    {"N ", 77, 1, "Nitrogen"},
    {"O ", 66, 4, "Oxygen"},
    {"F ", 64, 5, "Fluorine"},
    {"NE", 70, 9, "Neon"},
    {"NA", 157, 6, "Sodium"},
    {"MG", 136, 6, "Magnesium"},
    {"AL", 125, 6, "Aluminium"},
    {"SI", 117, 6, "Silicon"},
    {"P ", 110, 5, "Phosphorous"},
    {"S ", 104, 5, "Sulphur"},
    {"CL", 99, 5, "Chlorine"},
    {"AR", 174, 9, "Argon"},
    {"K ", 203, 6, "Potassium"},
    {"CA", 174, 6, "Calcium"},
    {"SC", 144, 6, "Scandium"},
    {"TI", 132, 6, "Titanium"},
    {"V ", 122, 6, "Vanadium"},
    {"CR", 118, 6, "Chromium"},
    {"MN", 118, 6, "Manganese"},
    {"FE", 116, 6, "Iron"},
    {"CO", 116, 6, "Cobalt"},
    {"NI", 115, 6, "Nickel"},
    {"CU", 117, 6, "Copper"},
    {"ZN", 125, 6, "Zinc"},
    {"GA", 125, 6, "Gallium"},
    {"GE", 122, 6, "Germanium"},
    {"AS", 121, 6, "Arsenic"},
    {"SE", 117, 6, "Selenium"},
    {"BR", 114, 5, "Bromine"},
    {"KR", 191, 9, "Krypton"},
    {"RB", 216, 6, "Rubidium"},
    {"SR", 191, 6, "Strontium"},
    {"Y ", 162, 6, "Yttrium"},
    {"ZR", 145, 6, "Zirconium"},
    {"NB", 134, 6, "Niobium"},
    {"MO", 130, 6, "Molybdenum"},
    {"TC", 127, 6, "Technetium"},
    {"RU", 125, 6, "Ruthenium"},
    {"RH", 125, 6, "Rhodium"},
    {"PD", 128, 6, "Palladium"},
    {"AG", 134, 6, "Silver"},
    {"CD", 141, 6, "Cadmium"},
    {"IN", 150, 6, "Indium"},
    {"SN", 140, 6, "Tin"},
    {"SB", 141, 6, "Antimony"},
    {"TE", 137, 6, "Tellurium"},
    {"I ", 133, 5, "Iodine"},
    {"XE", 198, 9, "Xenon"},
    {"CS", 253, 6, "Cesium"},
    {"BA", 198, 6, "Barium"},
    {"LA", 169, 6, "Lanthanum"},
    {"CE", 165, 6, "Cerium"},
    {"PR", 165, 6, "Praesodymium"},
    {"ND", 164, 6, "Neodymium"},
    {"PM", 163, 6, "Promethium"},
    {"SM", 162, 6, "Samarium"},
    {"EU", 185, 6, "Europium"},
    {"GD", 161, 6, "Gadolinium"},
    {"TB", 159, 6, "Terbium"},
    {"DY", 159, 6, "Dysprosium"},
    {"HO", 158, 6, "Holmium"},
    {"ER", 157, 6, "Erbium"},
    {"TM", 156, 6, "Thulium"},
    {"YB", 174, 6, "Ytterbium"},
    {"LU", 156, 6, "Lutetium"},
    {"HF", 144, 6, "Hafnium"},
    {"TA", 134, 6, "Tantalum"},
    {"W ", 130, 6, "Tungsten"},
    {"RE", 128, 6, "Rhenium"},
    {"OS", 126, 6, "Osmium"},
    {"IR", 127, 6, "Irridium"},
    {"PT", 130, 6, "Platinum"},
    {"AU", 134, 6, "Gold"},
    {"HG", 144, 6, "Mercury"},
    {"TL", 155, 6, "Thallium"},
    {"PB", 154, 6, "Lead"},
    {"BI", 146, 6, "Bismuth"},
    {"PO", 146, 6, "Polonium"},
    {"AT", 145, 5, "Astatine"},
    {"RN", 240, 9, "Radon"},
    {"FR", 200, 6, "Francium"},
    {"RA", 190, 6, "Radium"},
    {"AC", 188, 6, "Actinium"},
    {"TH", 165, 6, "Thorium"},
    {"PA", 161, 6, "Protactinium"},
    {"U ", 142, 6, "Uranium"},
    {"NP", 155, 6, "Neptunium"},
    {"PU", 153, 6, "Plutonium"},
    {"AM", 160, 6, "Americium"},
    {"CM", 160, 6, "Curium"},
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
