// Number formatting, rounding and small character tests shared by the readers, the status
// lines and the pixel code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Fixed-point text with `decimals` places, no leading blanks, "-" when negative
// (1.234, -60.5). Non-finite values give "?" so no "nan" or "inf" reaches the screen.
std::string formatFixed(double value, int decimals);

// Nearest integer, ties to even; clamped to +-1e9 and 0 for NaN, so a wild value never
// overflows the pixel arithmetic. Inline, for the pixel code's millions of calls: within the
// clamp, adding 1.5 · 2^52 leaves no fraction, so the sum is rounded to the nearest integer,
// ties to even, as nearbyint rounds, and taking it off again is exact.
inline int32_t roundToInt(double value) {
    if (value != value) return 0;
    if (value > 1e9) return 1000000000;
    if (value < -1e9) return -1000000000;
    constexpr double kShift = 6755399441055744.0;  // 1.5 · 2^52
    return static_cast<int32_t>((value + kShift) - kShift);
}

// A computed value stored as a 4-byte real. A cell that gives no real geometry (edge 0,
// impossible angles) or an absurd coordinate must not carry NaN, infinity or an
// out-of-range conversion into every position and from there into the pixel code.
float toSingle(long double value);

// Cut a text to its capacity.
inline std::string cutText(std::string_view text, size_t capacity) {
    return std::string(text.substr(0, capacity));
}

// A blank or a tab: what separates the words of an instruction line.
constexpr bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool isCapital(char c) {
    return c >= 'A' && c <= 'Z';
}
// a..z to capitals, every other character as it is (no locale).
constexpr char toUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
// The words of a line, blanks and tabs separating them.
std::vector<std::string_view> wordsOf(std::string_view text);
// The text with toUpper applied to each character.
std::string upperCased(std::string_view text);

// The text without its leading blanks.
std::string trimLeading(std::string_view text);

// Characters of code page 437 used in screen texts.
constexpr char kAngstrom = '\x8f';    // 143
constexpr char kDegree = '\xf8';      // 248
constexpr char kTau = '\xe7';         // 231
constexpr char kSigma = '\xe4';       // 228
constexpr char kSmallSigma = '\xe5';  // 229, the standard deviation's σ
constexpr char kTripleBar = '\xf0';   // 240
constexpr char kSolidBlock = '\xdb';  // 219
