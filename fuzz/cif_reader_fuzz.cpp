// Fuzz target: the CIF reader on any text, then the instruction-file reader on what it made
// and what a load does with the result (bonds, fragments, centring).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "edit/program_state.h"
#include "files/cif_reader.h"
#include "files/ins_reader.h"
#include "model/connectivity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ElementTable kTable = [] {
        ElementTable table;
        buildElementTable(table);
        return table;
    }();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CifText cif = cifToInsText(bytes, "fuzz.cif", 0);
    if (!cif.ok) return 0;
    ProgramState ps;
    ps.elements = kTable;
    readStructureText(ps, cif.text, nullptr);
    rebuildConnectivity(ps);
    centreStructure(ps);
    (void)fragmentListing(ps.atoms);
    return 0;
}
