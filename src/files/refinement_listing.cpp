// SHELXL's listing and REM lines read for their figures; see refinement_listing.h.
#include "files/refinement_listing.h"

#include <cstdlib>
#include <vector>

#include "base/text_format.h"

namespace {

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::optional<double> numberOf(std::string_view word) {
    const std::string text(word);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return std::nullopt;
    return value;
}

std::optional<int> countOf(std::string_view word) {
    const std::optional<double> value = numberOf(word);
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
}

// The word after the first `key` among `words` (offset words on).
std::optional<double> after(const std::vector<std::string_view>& words, std::string_view key,
                            size_t offset = 1) {
    for (size_t n = 0; n + offset < words.size(); ++n)
        if (words[n] == key) return numberOf(words[n + offset]);
    return std::nullopt;
}

bool startsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

std::string trimmed(std::string_view text, std::string_view junk) {
    const size_t first = text.find_first_not_of(junk);
    if (first == std::string_view::npos) return "";
    const size_t last = text.find_last_not_of(junk);
    return std::string(text.substr(first, last - first + 1));
}

// "R1 =  0.0312 for   4121 Fo > 4sig(Fo)  and  0.0410 for all   4897 data"
void readR1(const std::vector<std::string_view>& words, RefinementSummary& summary) {
    if (words.size() < 12 || words[1] != "=" || words[3] != "for") return;
    summary.r1Obs = numberOf(words[2]);
    summary.obsCount = countOf(words[4]);
    for (size_t n = 5; n + 4 < words.size(); ++n)
        if (words[n] == "and") {
            summary.r1All = numberOf(words[n + 1]);
            summary.allCount = countOf(words[n + 4]);
        }
}

}  // namespace

RefinementSummary summaryFromListing(std::string_view listing) {
    RefinementSummary summary;
    for (std::string_view line : linesOf(listing)) {
        const std::string text = trimLeading(line);
        const std::vector<std::string_view> words = wordsOf(text);
        if (words.empty()) continue;
        if (startsWith(text, "Least-squares cycle") && words.size() > 2) {
            summary.cycles = countOf(words[2]);
        } else if (startsWith(text, "R1 =") && text.find("Fo > 4sig") != std::string::npos) {
            readR1(words, summary);
        } else if (startsWith(text, "wR2 =") && text.find("for all data") != std::string::npos) {
            // "wR2 =  0.0819,  GooF = S =   1.047,  Restrained GooF = ..."
            summary.wR2 = numberOf(words[2]);
            summary.goof = after(words, "S", 2);
        } else if (startsWith(text, "Mean shift/")) {
            // "Mean shift/esd =   0.002    Maximum =  -0.049 for   z  Co"
            summary.meanShiftSu = after(words, "=");
            const std::optional<double> maximum = after(words, "Maximum", 2);
            summary.maxShiftSu = maximum ? std::optional<double>(std::abs(*maximum)) : maximum;
            summary.maxShiftParameter.clear();
            for (size_t n = 0; n < words.size(); ++n)
                if (words[n] == "for")
                    for (size_t m = n + 1; m < words.size(); ++m)
                        summary.maxShiftParameter +=
                            (summary.maxShiftParameter.empty() ? "" : " ") + std::string(words[m]);
        } else if (startsWith(text, "Highest peak") && words.size() > 2) {
            summary.peak = numberOf(words[2]);
        } else if (startsWith(text, "Deepest hole") && words.size() > 2) {
            summary.hole = numberOf(words[2]);
        }
    }
    return summary;
}

void addResultRemarks(RefinementSummary& summary, std::string_view resText) {
    for (std::string_view line : linesOf(resText)) {
        const std::vector<std::string_view> all = wordsOf(line);
        if (all.size() < 2 || upperCased(all[0]) != "REM") continue;
        const std::vector<std::string_view> words(all.begin() + 1, all.end());
        if (words[0] == "R1" && line.find("Fo > 4sig") != std::string_view::npos) {
            readR1(words, summary);
        } else if (words.size() > 6 && words[0] == "Highest" && words[1] == "difference") {
            // "Highest difference peak  0.200,  deepest hole -0.151,  1-sigma level  0.033"
            summary.peak = numberOf(words[3]);
            summary.hole = numberOf(words[6]);
        }
    }
}

std::string firstErrorLine(std::string_view output) {
    const std::vector<std::string_view> lines = linesOf(output);
    for (std::string_view line : lines) {
        const std::string text = trimmed(line, " \t");
        const std::string upper = upperCased(text);
        const bool starred =
            startsWith(text, "**") && text.find_first_not_of("* ") != std::string::npos;
        if (starred && upper.find("WARNING") == std::string::npos) return trimmed(text, " *");
        if (startsWith(upper, "ERROR")) return trimmed(text.substr(5), " :");
    }
    // a Python engine's traceback ends in the exception and its message
    if (output.find("Traceback (most recent call last):") != std::string_view::npos)
        for (size_t n = lines.size(); n-- > 0;)
            if (const std::string text = trimmed(lines[n], " \t"); !text.empty()) return text;
    return "";
}

std::string progressText(std::string_view output) {
    std::string cycle, shift, last;
    for (std::string_view line : linesOf(output)) {
        const std::string text = trimLeading(line);
        const std::vector<std::string_view> words = wordsOf(text);
        if (words.empty()) continue;
        last = trimmed(text, " \t");
        if (startsWith(text, "wR2 =") && text.find("before cycle") != std::string::npos &&
            words.size() > 5)
            cycle = "cycle " + std::string(words[5]) + "  wR2 " + std::string(words[2]);
        if (startsWith(text, "Mean shift/")) {
            const std::optional<double> maximum = after(words, "Maximum", 2);
            if (maximum) shift = "  shift/su " + formatFixed(std::abs(*maximum), 3);
        }
    }
    if (!cycle.empty()) return cycle + shift;
    return last;
}
