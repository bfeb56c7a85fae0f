// Reading an element file (.ELT): symbols, covalent radii, colours and names over the table.
//
// Two header lines, then one row per line: the symbol in characters 1-2, the atomic number,
// the radius in 0.01 Å and the colour as whole numbers 0..255, then the name in characters
// 8-19 of the text after the colour.
#include "files/element_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "files/file_bytes.h"
#include "base/text_format.h"

namespace {

constexpr char kEndOfFile = '\x1a';
constexpr int kHeaderLines = 2;
constexpr int kLargestNumber = 255;  // each number is kept in one byte
constexpr size_t kNameFieldLength = 21;
constexpr size_t kNameSkip = 7;
constexpr size_t kNameCapacity = 12;

// A whole number 0..255 at `pos` after any blanks, ending at a blank or the end of the line.
bool readByteNumber(std::string_view line, size_t& pos, int& value) {
    while (pos < line.size() && isBlank(line[pos])) ++pos;
    size_t start = pos;
    value = 0;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
        value = value * 10 + (line[pos] - '0');
        if (value > kLargestNumber) return false;
        ++pos;
    }
    return pos > start && (pos == line.size() || isBlank(line[pos]));
}

void readRow(ElementTable& table, std::string_view line) {
    if (line.size() < 2) return;
    size_t pos = 2;
    int atomicNumber, radius, colour;
    if (!readByteNumber(line, pos, atomicNumber) || !readByteNumber(line, pos, radius) ||
        !readByteNumber(line, pos, colour))
        return;
    if (atomicNumber >= kElementRows) return;
    std::string_view field = line.substr(pos, kNameFieldLength);
    ElementInfo& row = table[atomicNumber];
    row.symbol = std::string(line.substr(0, 2));
    row.atomicNumber = static_cast<uint8_t>(atomicNumber);
    row.radius = static_cast<int16_t>(radius);
    row.colour = static_cast<uint8_t>(colour);
    row.name = field.size() > kNameSkip ? std::string(field.substr(kNameSkip, kNameCapacity))
                                        : std::string();
}

}  // namespace

void readElementText(ElementTable& table, std::string_view text) {
    text = text.substr(0, text.find(kEndOfFile));
    size_t pos = 0;
    for (int lineNumber = 1; pos < text.size(); ++lineNumber) {
        size_t stop = text.find_first_of("\r\n", pos);
        if (stop == std::string_view::npos) stop = text.size();
        if (lineNumber > kHeaderLines) readRow(table, text.substr(pos, stop - pos));
        pos = stop;
        if (pos < text.size()) pos += text.compare(pos, 2, "\r\n") == 0 ? 2 : 1;
    }
}

bool readElementFile(ElementTable& table, const std::string& path, std::string& error) {
    std::string bytes, reason;
    try {
        if (!readWholeFile(path, bytes, reason)) {
            error = reason + ": " + path;
            return false;
        }
    } catch (const std::bad_alloc&) {
        error = notEnoughMemoryToLoad(path);
        return false;
    }
    readElementText(table, bytes);
    return true;
}
