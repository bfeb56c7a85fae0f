// Messages for the screen: code page, names cut in the middle, lines.
#include "ui/message_text.h"

#include <algorithm>
#include <cstdint>

namespace {

// The Latin letters of the code page above 127: Unicode code point and code.
struct CodePageLetter {
    char32_t unicode;
    uint8_t code;
};
constexpr CodePageLetter kLatinLetters[] = {
    {U'Ç', 128}, {U'ü', 129}, {U'é', 130}, {U'â', 131}, {U'ä', 132}, {U'à', 133}, {U'å', 134},
    {U'ç', 135}, {U'ê', 136}, {U'ë', 137}, {U'è', 138}, {U'ï', 139}, {U'î', 140}, {U'ì', 141},
    {U'Ä', 142}, {U'Å', 143}, {U'É', 144}, {U'æ', 145}, {U'Æ', 146}, {U'ô', 147}, {U'ö', 148},
    {U'ò', 149}, {U'û', 150}, {U'ù', 151}, {U'ÿ', 152}, {U'Ö', 153}, {U'Ü', 154}, {U'ƒ', 159},
    {U'á', 160}, {U'í', 161}, {U'ó', 162}, {U'ú', 163}, {U'ñ', 164}, {U'Ñ', 165}, {U'ª', 166},
    {U'º', 167}, {U'ß', 225},
};

// One UTF-8 sequence at `text[pos]`: its code point and length, or length 0 when the bytes
// there are not well-formed UTF-8.
size_t decodeUtf8(std::string_view text, size_t pos, char32_t& point) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(pos);
    size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (lead >= 0xF5 || length == 0 || pos + length > text.size()) return 0;
    point = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) return 0;
        point = (point << 6) | (byte(pos + i) & 0x3F);
    }
    const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    return point < smallest || point > 0x10FFFF ? 0 : length;
}

// Lines of at most `width` characters, broken after the last blank that fits; a word longer
// than a line is broken where the line ends.
std::vector<std::string> wrapped(std::string_view text, size_t width) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        size_t take = std::min(width, text.size());
        if (take < text.size()) {
            const size_t blank = text.substr(0, take + 1).rfind(' ');
            if (blank != std::string_view::npos && blank > 0) take = blank;
        }
        std::string line(text.substr(0, take));
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
        text.remove_prefix(take);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    return lines;
}

}  // namespace

std::string toCodePage(std::string_view utf8) {
    std::string out;
    for (size_t pos = 0; pos < utf8.size();) {
        const auto c = static_cast<uint8_t>(utf8[pos]);
        if (c < 0x80) {
            out += c >= 0x20 && c != 0x7F ? static_cast<char>(c) : '?';
            ++pos;
            continue;
        }
        char32_t point = 0;
        const size_t length = decodeUtf8(utf8, pos, point);
        const auto* letter =
            std::find_if(std::begin(kLatinLetters), std::end(kLatinLetters),
                         [&](const CodePageLetter& l) { return l.unicode == point; });
        out +=
            length > 0 && letter != std::end(kLatinLetters) ? static_cast<char>(letter->code) : '?';
        pos += length > 0 ? length : 1;
    }
    return out;
}

std::string shortenMiddle(std::string_view text, size_t width) {
    if (text.size() <= width) return std::string(text);
    if (width == 0) return std::string();
    // the end (the file's own name) gets the larger share
    const size_t head = (width - 1) / 3;
    const size_t tail = width - 1 - head;
    return std::string(text.substr(0, head)) + "~" + std::string(text.substr(text.size() - tail));
}

std::string withCodePagePath(std::string_view message, std::string_view path) {
    const size_t at = path.empty() ? std::string_view::npos : message.find(path);
    if (at == std::string_view::npos) return std::string(message);
    return std::string(message.substr(0, at)) + toCodePage(path) +
           std::string(message.substr(at + path.size()));
}

std::vector<std::string> messageLines(std::string_view message, std::string_view path, size_t width,
                                      size_t maxLines) {
    if (width == 0 || maxLines == 0) return {};
    std::vector<std::string> lines = wrapped(message, width);
    const size_t at = path.empty() ? std::string_view::npos : message.find(path);
    if (lines.size() > maxLines && at != std::string_view::npos) {
        const std::string_view before = message.substr(0, at);
        const std::string_view after = message.substr(at + path.size());
        // a shortened name gets a line of its own, with what clings to it (the "," after it)
        const size_t clinging = std::min(after.find(' '), after.size());
        const size_t line = width > clinging ? width - clinging : 1;
        for (size_t length = std::min(path.size(), line); length > 0; --length) {
            lines = wrapped(std::string(before) + shortenMiddle(path, length) + std::string(after),
                            width);
            if (lines.size() <= maxLines) break;
        }
    }
    if (lines.size() > maxLines) lines.resize(maxLines);
    return lines;
}
