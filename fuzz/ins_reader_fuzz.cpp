// Fuzz target: the instruction-file reader on any text, then what a load does with the
// result (bonds, fragments, centring, the listing and the parameter texts).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "edit/program_state.h"
#include "files/ins_reader.h"
#include "model/connectivity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ElementTable kTable = [] {
        ElementTable table;
        buildElementTable(table);
        return table;
    }();
    ProgramState ps;
    ps.elements = kTable;
    std::string display;
    readStructureText(ps, std::string_view(reinterpret_cast<const char*>(data), size), &display);
    rebuildConnectivity(ps);
    centreStructure(ps);
    (void)fragmentListing(ps.atoms);
    (void)cellTextOf(ps.cell);
    return 0;
}
