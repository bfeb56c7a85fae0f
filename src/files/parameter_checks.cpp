// What each kept instruction text must hold; see parameter_checks.h.
#include "files/parameter_checks.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "base/text_format.h"

namespace {

// The counts of numbers a text may hold and whether the first must be an integer. An empty
// text writes the keyword alone, which SHELXL reads with its defaults, except where marked.
struct Rule {
    const char* keyword;
    int least, most;  // most < 0: no limit
    bool integerFirst;
    bool required;      // may not be left out
    bool needsNumbers;  // the keyword alone is unreadable: an empty text leaves it out
    const char* need;   // what the message says is needed
};

// The cell text holds the six constants; the writer puts the wavelength before them unless a
// seventh number gives it.
constexpr Rule kRules[] = {
    {"TITL", 0, -1, false, false, false, ""},
    {"CELL", 6, 7, false, true, true, "six numbers"},
    {"ZERR", 7, 7, false, false, true, "seven numbers"},
    {"LATT", 1, 1, true, false, false, "an integer"},
    {"L.S.", 1, 4, true, false, false, "an integer"},
    {"CGLS", 1, 4, true, false, false, "an integer"},
    {"FMAP", 1, 3, true, false, false, "an integer"},
    {"GRID", 0, 6, false, false, false, "numbers"},
    {"PLAN", 1, 4, true, false, false, "an integer"},
    {"TEMP", 0, 1, false, false, false, "one number"},
    {"EXTI", 0, 1, false, false, false, "one number"},
    {"SWAT", 0, 2, false, false, false, "numbers"},
    {"WGHT", 1, 6, false, false, false, "one to six numbers"},
    {"FVAR", 1, -1, false, false, false, "at least one number"},
    {"HKLF", 1, 14, true, true, true, "an integer"},
};

const Rule* ruleFor(std::string_view keyword) {
    for (const Rule& rule : kRules)
        if (keyword == rule.keyword) return &rule;
    return nullptr;
}

bool isReal(std::string_view word) {
    if (!word.empty() && word[0] == '+') word.remove_prefix(1);
    double value;
    const char* end = word.data() + word.size();
    auto [stop, ec] = std::from_chars(word.data(), end, value);
    return !word.empty() && ec == std::errc() && stop == end && std::isfinite(value);
}

bool isInteger(std::string_view word) {
    if (!word.empty() && word[0] == '+') word.remove_prefix(1);
    long value;
    const char* end = word.data() + word.size();
    auto [stop, ec] = std::from_chars(word.data(), end, value);
    return !word.empty() && ec == std::errc() && stop == end;
}

}  // namespace

bool mayBeAbsent(std::string_view keyword) {
    const Rule* rule = ruleFor(keyword);
    return !rule || !rule->required;
}

std::string parameterTextProblem(std::string_view keyword, std::string_view text) {
    const Rule* rule = ruleFor(keyword);
    if (!rule || (rule->most < 0 && rule->least == 0)) return "";
    const std::vector<std::string_view> words = wordsOf(text);
    const std::string name(keyword);
    if (words.empty() || (words.size() == 1 && words[0] == "-"))
        return rule->required ? name + " cannot be left out" : "";
    const int count = static_cast<int>(words.size());
    bool numbers = true;
    for (std::string_view word : words) numbers = numbers && isReal(word);
    const bool countFits = count >= rule->least && (rule->most < 0 || count <= rule->most);
    if (!numbers || !countFits || (rule->integerFirst && !isInteger(words[0])))
        return name + " needs " + rule->need;
    return "";
}

std::string keptParameterText(std::string_view keyword, std::string_view text) {
    const Rule* rule = ruleFor(keyword);
    if (rule && rule->needsNumbers && wordsOf(text).empty()) return "-";
    return std::string(text);
}
