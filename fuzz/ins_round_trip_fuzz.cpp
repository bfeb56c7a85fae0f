// Fuzz target: read -> write -> read. The atoms of the written text must equal the atoms that
// were read, peaks aside: the writer may never lose, add or change an atom. With the first
// byte odd every atom is renamed first, so each atom line is laid out anew rather than copied.
// Text with a NUL byte is left out: the program refuses to load it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "files/ins_reader.h"
#include "files/ins_writer.h"

namespace {

const ElementTable& elementTable() {
    static const ElementTable table = [] {
        ElementTable built;
        buildElementTable(built);
        return built;
    }();
    return table;
}

std::vector<const Atom*> writtenAtoms(const ProgramState& ps) {
    std::vector<const Atom*> atoms;
    for (const Atom& atom : ps.atoms)
        if (atom.element != "Q ") atoms.push_back(&atom);
    return atoms;
}

// "A" and three base-36 digits: unique, legal, never a peak label or an instruction.
std::string freshLabel(size_t n) {
    const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string label = "A000";
    for (int i = 3; i >= 1 && n > 0; --i, n /= 36) label[static_cast<size_t>(i)] = digits[n % 36];
    return label;
}

// A value laid out anew keeps its printed decimals (six for coordinates, five for the rest).
bool near(double read, double reread, bool copied) {
    if (copied) return read == reread || (std::isnan(read) && std::isnan(reread));
    return std::fabs(read - reread) <= 1e-5 + 1e-6 * std::fabs(read);
}

[[noreturn]] void fail(const Atom& a, const Atom& b, const char* what) {
    std::fprintf(stderr, "atom %s (reread as %s): %s differs\n", a.label.c_str(),
                 b.label.c_str(), what);
    std::abort();
}

void compare(const Atom& a, const Atom& b, bool copied) {
    if (a.label != b.label) fail(a, b, "label");
    if (a.element != b.element) fail(a, b, "element");
    if (a.kind != b.kind) fail(a, b, "kind");
    const double ax = double(a.x) + a.fixedX, bx = double(b.x) + b.fixedX;
    const double ay = double(a.y) + a.fixedY, by = double(b.y) + b.fixedY;
    const double az = double(a.z) + a.fixedZ, bz = double(b.z) + b.fixedZ;
    if (!near(ax, bx, copied) || !near(ay, by, copied) || !near(az, bz, copied))
        fail(a, b, "position");
    if (!near(a.sof, b.sof, copied)) fail(a, b, "sof");
    const float ua[] = {a.u11, a.u22, a.u33, a.u12, a.u13, a.u23};
    const float ub[] = {b.u11, b.u22, b.u33, b.u12, b.u13, b.u23};
    for (int i = 0; i < (a.kind == 2 ? 6 : 1); ++i)
        if (!near(ua[i], ub[i], copied)) fail(a, b, "U");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool rename = data[0] & 1;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (text.find('\0') != std::string_view::npos) return 0;  // never loaded: not a text file
    ProgramState first;
    first.elements = elementTable();
    readStructureText(first, text, nullptr);
    if (rename) {
        size_t n = 0;
        for (Atom& atom : first.atoms)
            if (atom.element != "Q ") atom.label = freshLabel(n++);
    }
    std::vector<std::string> warnings;
    const std::string written = insText(first, warnings);
    if (std::getenv("RESVIEW_FUZZ_PRINT")) std::fwrite(written.data(), 1, written.size(), stderr);

    ProgramState second;
    second.elements = elementTable();
    readStructureText(second, written, nullptr);
    std::vector<const Atom*> before = writtenAtoms(first), after = writtenAtoms(second);
    if (before.size() != after.size()) {
        std::fprintf(stderr, "%zu atoms read, %zu after the write\n", before.size(), after.size());
        std::abort();
    }
    for (size_t i = 0; i < before.size(); ++i) compare(*before[i], *after[i], !rename);
    return 0;
}
