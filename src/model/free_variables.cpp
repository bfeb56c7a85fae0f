#include "model/free_variables.h"

#include <charconv>
#include <cmath>

#include "base/text_format.h"

std::vector<double> parseFreeVariables(std::string_view text) {
    std::vector<double> values;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
        if (end == at) break;
        double value = 0;
        const auto [ptr, ec] = std::from_chars(text.data() + at, text.data() + end, value);
        if (ec != std::errc() || ptr != text.data() + end || !std::isfinite(value)) break;
        values.push_back(value);
        at = end;
    }
    return values;
}

std::vector<double> freeVariablesOf(const ParameterTexts& texts) {
    std::vector<double> values = parseFreeVariables(texts.fvarLeadText);
    // a word that is no number ends the list, in the earlier lines too
    if (values.size() != wordsOf(texts.fvarLeadText).size()) return values;
    const std::vector<double> last = parseFreeVariables(texts.fvarText);
    values.insert(values.end(), last.begin(), last.end());
    return values;
}

namespace {
// m of |sof| = 10m + p, with p in (-5, 5]: 21 is m 2, p 1; 10.5 is m 1, p 0.5; 0.5 is m 0.
int tens(double magnitude) {
    return static_cast<int>(std::floor((magnitude + 5.0) / 10.0));
}
}  // namespace

int freeVariableOf(double sof) {
    const int m = tens(std::fabs(sof));
    if (m < 2) return 0;
    return sof < 0 ? -m : m;
}

double occupancyOf(double sof, const std::vector<double>& fv) {
    const double magnitude = std::fabs(sof);
    const int m = tens(magnitude);
    if (m == 0) return sof;
    const double p = magnitude - 10.0 * m;
    if (m == 1) return sof < 0 ? -p : p;
    const size_t index = static_cast<size_t>(m) - 1;  // fv(1) is the scale, fv(2) the first
    const double value = index < fv.size() ? fv[index] : 1.0;
    return sof > 0 ? p * value : p * (1.0 - value);
}
