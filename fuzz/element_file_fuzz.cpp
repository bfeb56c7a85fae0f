// Fuzz target: the element-file reader on any text over the built-in table, then a small
// structure read and bonded with the table it left.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "edit/program_state.h"
#include "files/element_file.h"
#include "files/ins_reader.h"
#include "model/connectivity.h"

namespace {

// Peaks, carbons, a chlorine and an unknown SFAC name, so that every kind of lookup runs.
constexpr std::string_view kStructure =
    "TITL fuzz\n"
    "CELL 0.71073 8.0 9.0 10.0 90 100 90\n"
    "LATT 1\n"
    "SFAC C CL XX\n"
    "C1 1 0.10 0.10 0.10 11.0 0.05\n"
    "C2 1 0.25 0.10 0.10 11.0 0.05\n"
    "CL1 2 0.10 0.30 0.10 11.0 0.05\n"
    "X1 3 0.50 0.50 0.50 11.0 0.05\n"
    "Q1 1 0.12 0.12 0.12 11.0 0.05 1.2\n"
    "END\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ProgramState ps;
    buildElementTable(ps.elements);
    readElementText(ps.elements, std::string_view(reinterpret_cast<const char*>(data), size));
    readStructureText(ps, kStructure, nullptr);
    rebuildConnectivity(ps);
    centreStructure(ps);
    return 0;
}
