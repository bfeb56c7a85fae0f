// The restraint instructions of a SHELXL file, read from its own lines and written anew.
#include "files/restraint_lines.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/text_format.h"

namespace {

constexpr size_t kLineLimit = 77;  // SHELXL reads 80 columns; room left for " ="

// SHELXL manual, "Restraints" and "Constraints": the instructions that name atoms to tie.
constexpr std::array<std::string_view, 13> kKinds{"DFIX", "DANG", "SADI", "SAME", "FLAT",
                                                  "CHIV", "DELU", "SIMU", "RIGU", "ISOR",
                                                  "EADP", "EXYZ", "NCSY"};

std::string_view withoutComment(std::string_view text) {
    return text.substr(0, text.find('!'));
}

// Whether the reader takes the next line as this one's continuation: a trailing "=".
bool continues(std::string_view text) {
    // The comment goes first, then trailing blanks, so "C1 C2 = ! note" still counts as continued
    // while "C1 ! a =" does not.
    text = withoutComment(text);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return !text.empty() && text.back() == '=';
}

bool isNumber(std::string_view word) {
    // strtod needs a terminated string, which a view does not guarantee, hence the copy. Only a
    // word it reads to the end is a number.
    const std::string text(word);
    char* stop = nullptr;
    std::strtod(text.c_str(), &stop);
    return !text.empty() && stop && *stop == '\0';
}

}  // namespace

bool isRestraintKeyword(std::string_view word) {
    // Only the part before "_" is compared, so "sadi_2" matches as SADI. Without a "_" the entire
    // word is taken.
    const std::string keyword = upperCased(word.substr(0, word.find('_')));
    return keyword.size() == 4 && std::find(kKinds.begin(), kKinds.end(), keyword) != kKinds.end();
}

// "SADI_2 0.02 C1 C2 =" joined with "C3 C4" gives kind SADI, suffix 2, the value 0.02 and four
// atoms. The line fields keep their defaults; fileRestraints sets them.
RestraintLine parseRestraint(std::string_view text) {
    RestraintLine r;
    std::vector<std::string_view> words;
    size_t start = 0;
    // the lines of one instruction come joined by line ends; each loses its comment
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        for (std::string_view word : wordsOf(withoutComment(text.substr(start, end - start))))
            if (word != "=") words.push_back(word);
        // At the last piece end equals the text's size, so this step passes it and ends the loop.
        start = end + 1;
    }
    if (!words.empty() && words.back().size() > 1 && words.back().back() == '=')
        words.back().remove_suffix(1);
    if (words.empty() || !isRestraintKeyword(words[0])) return r;
    const std::string_view keyword = words[0];
    r.kind = upperCased(keyword.substr(0, 4));
    if (const size_t bar = keyword.find('_'); bar != std::string_view::npos)
        r.suffix = upperCased(keyword.substr(bar + 1));
    size_t n = 1;
    // Values stop at the first word that is not a number; anything after it, even a number, is
    // kept among the atoms.
    for (; n < words.size() && isNumber(words[n]); ++n) r.values.emplace_back(words[n]);
    for (; n < words.size(); ++n) r.atoms.emplace_back(words[n]);
    for (std::string_view word : words) r.text += (r.text.empty() ? "" : " ") + std::string(word);
    return r;
}

std::vector<RestraintLine> fileRestraints(const StructureSource& source,
                                          const std::vector<int32_t>& removed) {
    std::vector<RestraintLine> found;
    const std::vector<SourceLine>& lines = source.lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == SourceLineKind::AfterEnd) break;
        if (lines[i].kind != SourceLineKind::Instruction) continue;
        const std::vector<std::string_view> words = wordsOf(lines[i].text());
        if (words.empty() || !isRestraintKeyword(words[0])) continue;
        std::string text(lines[i].text());
        size_t last = i;
        // Both tests are needed: the current line must ask for a continuation and the next must
        // have been classed as one. The line ends kept between them let parseRestraint cut each
        // line's comment separately.
        while (last + 1 < lines.size() && continues(lines[last].text()) &&
               lines[last + 1].kind == SourceLineKind::Continuation)
            text.append("\n").append(lines[++last].text());
        // removed is matched against the instruction's first line only; its continuation lines go
        // with it.
        if (std::find(removed.begin(), removed.end(), static_cast<int32_t>(i)) == removed.end()) {
            RestraintLine r = parseRestraint(text);
            r.line = i;
            r.lineCount = last - i + 1;
            found.push_back(std::move(r));
        }
        // Jumps over the continuation lines whether or not the restraint was kept.
        i = last;
    }
    return found;
}

std::vector<std::string> instructionLines(const std::string& head,
                                          const std::vector<std::string>& words) {
    std::vector<std::string> lines{head};
    bool fresh = true;  // the line holds no word yet
    for (const std::string& word : words) {
        // A line of 72 characters takes a four-letter word, 72 + 1 + 4 = 77, but the next word
        // starts a new line, and " =" brings the full one to 79. The first word always stays
        // beside the head, however long, so the head is never left alone before a continuation.
        if (!fresh && lines.back().size() + 1 + word.size() > kLineLimit) {
            lines.back() += " =";
            lines.push_back("   ");
        }
        lines.back() += " " + word;
        fresh = false;
    }
    return lines;
}
