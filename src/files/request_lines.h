// The HFIX and ANIS lines of a structure file: which atoms each one names, so that the reader
// shows them as requests and the writer never writes a request twice.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/structure.h"

struct RequestLine {
    size_t line = 0;             // the instruction line; continuation lines belong to it
    bool anis = false;           // ANIS, else HFIX
    int16_t code = 0;            // the HFIX code
    std::string head;            // the keyword and the numbers before the names: "HFIX 43 1.2"
    std::vector<int32_t> atoms;  // source lines of the atoms it covers, in file order
};

// Every HFIX and ANIS line before END with the atom lines it covers: names (C1, C1_2, C1_*,
// ranges C1 > C5), element types ($C), and ANIS n or a bare ANIS for the non-hydrogen atoms
// that follow.
std::vector<RequestLine> requestLines(const Structure& ps);
// Whether the line's first word begins with HFIX or ANIS in any case: only such a line can be
// a request.
bool mayBeRequest(std::string_view text);
// Marks the covered atoms as if requested: hfixCode for HFIX, targetKind 2 for ANIS.
void applyRequestLines(Structure& ps);
