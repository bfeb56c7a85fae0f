// Number formatting and rounding shared by the readers, the status lines and the pixel code.
#include "base/text_format.h"

#include <cmath>
#include <cstdio>

std::string formatFixed(double value, int decimals) {
    if (!std::isfinite(value)) return "?";
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text(buffer);
    // -0.000 reads as a negative value that is not there
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

std::string trimLeading(std::string_view text) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    return std::string(text.substr(start));
}

float toSingle(long double value) {
    constexpr long double kLimit = 1e30L;
    if (std::isnan(value)) return 0.0f;
    if (value > kLimit) return static_cast<float>(kLimit);
    if (value < -kLimit) return static_cast<float>(-kLimit);
    return static_cast<float>(value);
}

std::string upperCased(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = toUpper(c);
    return out;
}

std::vector<std::string_view> wordsOf(std::string_view text) {
    std::vector<std::string_view> words;
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && isBlank(text[pos])) ++pos;
        const size_t start = pos;
        while (pos < text.size() && !isBlank(text[pos])) ++pos;
        if (pos > start) words.push_back(text.substr(start, pos - start));
    }
    return words;
}
