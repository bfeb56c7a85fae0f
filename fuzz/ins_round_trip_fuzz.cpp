// Fuzz target: read -> write -> read. The atoms of the written text must equal the atoms that
// were read, peaks aside: the writer may never lose, add or change an atom. With the first
// byte odd every atom is renamed first, so each atom line is laid out anew rather than copied.
// Text with a NUL byte is left out: the program refuses to load it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "round_trip_check.h"

namespace {

const ElementTable& elementTable() {
    static const ElementTable table = [] {
        ElementTable built;
        buildElementTable(built);
        return built;
    }();
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool rename = data[0] & 1;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (text.find('\0') != std::string_view::npos) return 0;  // never loaded: not a text file
    std::string written;
    const std::string fault = round_trip::fault(text, rename, elementTable(), &written);
    if (std::getenv("RESVIEW_FUZZ_PRINT")) std::fwrite(written.data(), 1, written.size(), stderr);
    if (!fault.empty()) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
