// Writing the element table as an element file that readElementText reads back unchanged.
//
// A row line is the two-character symbol, the atomic number, the radius in 0.01 Å and the
// colour, then seven blanks and the name: the reader skips seven characters after the colour
// and takes the next twelve as the name, trailing blanks included.
#include "files/element_writer.h"

#include <algorithm>
#include <cstdio>

#include "files/safe_output.h"

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr int kLargestNumber = 255;  // the reader keeps each number in one byte
constexpr size_t kNameCapacity = 12;

}  // namespace

std::string elementText(const ElementTable& table) {
    std::string text = std::string("Element file written by resview") + kLineEnd +
                       "Sym   Z rad col       Name" + kLineEnd;
    for (int row = 0; row < kElementRows; ++row) {
        const ElementInfo& element = table[static_cast<size_t>(row)];
        if (element.symbol.empty()) continue;
        std::string symbol = element.symbol.substr(0, 2);
        symbol.resize(2, ' ');
        char numbers[40];
        std::snprintf(numbers, sizeof numbers, " %3d %3d %3d       ", row,
                      std::clamp<int>(element.radius, 0, kLargestNumber),
                      std::clamp<int>(element.colour, 0, kLargestNumber));
        text += symbol + numbers + element.name.substr(0, kNameCapacity) + kLineEnd;
    }
    return text;
}

std::string writeElementFile(const Structure& ps, const std::string& directory,
                             std::string& message) {
    const std::string path = elementFilePath(directory);
    if (!writeFileSafely(path, elementText(ps.elements), message)) return {};
    return baseName(path);
}
