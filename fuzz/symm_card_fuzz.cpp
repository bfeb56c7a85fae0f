// Fuzz target: SYMM cards, one per line after a first byte that picks the lattice type,
// then the lattice expansion over the cards that were valid.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "edit/program_state.h"
#include "model/symmetry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    ProgramState ps;
    addIdentityOp(ps);
    ps.lattType = static_cast<int16_t>(data[0] % 15 - 7);  // -7..7
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    while (!text.empty()) {
        size_t end = text.find('\n');
        parseSymmCard(ps, text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    expandLattice(ps);
    return 0;
}
