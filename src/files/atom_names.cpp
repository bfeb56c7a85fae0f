// Atom names as SHELX instructions use them; see atom_names.h.
#include "files/atom_names.h"
#include "base/text_format.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace {

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool parseNumber(std::string_view word, int& value) {
    if (word.empty()) return false;
    const char* end = word.data() + word.size();
    auto [stop, ec] = std::from_chars(word.data(), end, value);
    return ec == std::errc() && stop == end;
}

std::string_view firstWord(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && isBlank(text[start])) ++start;
    size_t stop = start;
    while (stop < text.size() && !isBlank(text[stop])) ++stop;
    return text.substr(start, stop - start);
}

// Instructions whose arguments are atom names (numbers and $ types among them are passed by).
constexpr const char* kNamingKeywords[] = {
    "DFIX", "DANG", "SADI", "SAME", "FLAT", "CHIV", "DELU", "SIMU", "RIGU", "ISOR", "EADP", "EXYZ",
    "FREE", "BIND", "HTAB", "CONN", "BOND", "MPLA", "CONF", "RTAB", "ANIS", "HFIX", "NCSY", "BLOC",
};

}  // namespace

std::vector<int> residueAtLines(const StructureSource& source) {
    std::vector<int> at(source.lines.size() + 1, kNoResidue);
    int current = kNoResidue;
    bool ended = false;
    for (size_t i = 0; i < source.lines.size(); ++i) {
        const SourceLine& line = source.lines[i];
        if (line.kind == SourceLineKind::AfterEnd) ended = true;
        if (!ended && line.kind == SourceLineKind::Instruction) {
            std::string keyword = upperName(firstWord(line.text()).substr(0, 4));
            if (keyword == "RESI") {
                // RESI class number or RESI number class: the integer is the number
                current = kNoResidue;
                size_t pos = 0;
                std::string_view text = line.text();
                for (int n = 0; pos < text.size(); ++n) {
                    while (pos < text.size() && isBlank(text[pos])) ++pos;
                    size_t stop = pos;
                    while (stop < text.size() && !isBlank(text[stop])) ++stop;
                    int value;
                    if (n > 0 && parseNumber(text.substr(pos, stop - pos), value)) {
                        current = value;
                        break;
                    }
                    pos = stop;
                }
            }
        }
        at[i] = current;
    }
    at[source.lines.size()] = current;
    return at;
}

int residueOfAtom(const std::vector<int>& residueAt, const Atom& atom) {
    if (atom.sourceLine >= 0 && static_cast<size_t>(atom.sourceLine) < residueAt.size())
        return residueAt[static_cast<size_t>(atom.sourceLine)];
    return residueAt.empty() ? kNoResidue : residueAt.back();
}

std::string labelProblem(std::string_view label) {
    if (label.empty() || label.size() > kLabelCapacity) return "Label needs 1 to 4 characters";
    if (!isLetter(label[0])) return "Label must start with a letter";
    constexpr std::string_view kForbidden = " !=_$^(),;*";
    for (char c : label) {
        if (kForbidden.find(c) != std::string_view::npos || c == '\t')
            return std::string("Label may not hold \"") + (c == '\t' ? ' ' : c) + "\"";
        if (static_cast<unsigned char>(c) < 32 || c == 127) return "Label may not hold a control";
    }
    return "";
}

std::string labelClash(const Structure& ps, const Atom& self, std::string_view label) {
    const std::vector<int> residueAt = residueAtLines(ps.source);
    const int residue = residueOfAtom(residueAt, self);
    const std::string wanted = upperName(label);
    for (const Atom& atom : ps.atoms) {
        if (&atom == &self || atom.grownMark == 'S' || isCentroid(atom)) continue;
        if (upperName(atom.label) == wanted && residueOfAtom(residueAt, atom) == residue)
            return "Label " + std::string(label) + " is taken";
    }
    return "";
}

namespace {

bool afixLine(const SourceLine& line, int& value) {
    if (line.kind != SourceLineKind::Instruction) return false;
    std::string_view text = line.text();
    if (upperName(firstWord(text).substr(0, 4)) != "AFIX") return false;
    size_t pos = text.find_first_of(" \t");
    value = 0;
    if (pos == std::string_view::npos) return true;
    parseNumber(firstWord(text.substr(pos)), value);
    return true;
}

}  // namespace

std::vector<int32_t> ridingGroupLines(const StructureSource& source, int32_t parentLine) {
    std::vector<int32_t> riders;
    const std::vector<SourceLine>& lines = source.lines;
    if (parentLine < 0) return riders;
    size_t i = static_cast<size_t>(parentLine) + 1;
    int value = 0;
    for (; i < lines.size(); ++i) {
        const SourceLine& line = lines[i];
        if (line.kind == SourceLineKind::Atom || line.kind == SourceLineKind::AfterEnd)
            return riders;
        if (afixLine(line, value)) break;
    }
    if (i == lines.size() || std::abs(value) / 10 == 0) return riders;
    for (++i; i < lines.size(); ++i) {
        if (lines[i].kind == SourceLineKind::AfterEnd || afixLine(lines[i], value)) break;
        if (lines[i].kind == SourceLineKind::Atom) riders.push_back(static_cast<int32_t>(i));
    }
    return riders;
}

std::string upperName(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

NameWord splitName(std::string_view word) {
    NameWord name;
    const size_t bar = word.find('_');
    name.label = word.substr(0, bar);
    if (bar != std::string_view::npos) {
        name.suffix = word.substr(bar + 1);
        name.hasSuffix = true;
    }
    return name;
}

bool namesAtoms(std::string_view keyword) {
    const std::string key = upperName(keyword.substr(0, 4));
    return std::any_of(std::begin(kNamingKeywords), std::end(kNamingKeywords),
                       [&](const char* k) { return key == k; });
}

int residueOfName(const NameWord& name, int lineResidue) {
    if (!name.hasSuffix) return lineResidue;
    const std::string_view suffix = name.suffix;
    if (!suffix.empty() && suffix[0] == '$') return lineResidue;  // a symmetry equivalent
    if (suffix == "*") return kAllResidues;
    int number;
    if (parseNumber(suffix, number)) return number;
    if (!suffix.empty() && isLetter(suffix[0])) return kAllResidues;  // a residue class
    return kUnknownResidue;
}

int residueOfKeyword(std::string_view keywordWord, int lineResidue) {
    const NameWord keyword = splitName(keywordWord);
    if (!keyword.hasSuffix) return lineResidue;
    return residueOfName(keyword, lineResidue);
}

namespace {

// The new label for one name, or empty to leave it.
std::string renameOf(const NameWord& name, const RenameMap& renames, int residue) {
    if (name.label.empty() || !isLetter(name.label[0])) return {};
    const std::string key = upperName(name.label);
    if (residue == kUnknownResidue) return {};
    if (residue != kAllResidues) {
        auto found = renames.find({residue, key});
        return found == renames.end() ? std::string() : found->second;
    }
    // every residue: only when each one that renames the label renames it alike
    std::string common;
    for (const auto& [place, label] : renames) {
        if (place.second != key) continue;
        if (!common.empty() && upperName(common) != upperName(label)) return {};
        common = label;
    }
    return common;
}

}  // namespace

std::string renamedInLine(std::string_view text, const RenameMap& renames, int defaultResidue,
                          bool skipFirst) {
    const size_t comment = text.find('!');
    const std::string_view body = text.substr(0, comment);
    std::string out;
    size_t pos = 0;
    bool first = true;
    while (pos < body.size()) {
        size_t start = pos;
        while (start < body.size() && isBlank(body[start])) ++start;
        out.append(body.substr(pos, start - pos));
        size_t stop = start;
        while (stop < body.size() && !isBlank(body[stop])) ++stop;
        const std::string_view word = body.substr(start, stop - start);
        pos = stop;
        if (word.empty()) break;
        const bool keyword = first && skipFirst;
        first = false;
        if (keyword || isDigit(word[0])) {
            out.append(word);
            continue;
        }
        const NameWord name = splitName(word);
        const int residue = name.hasSuffix ? residueOfName(name, defaultResidue) : defaultResidue;
        const std::string label = renameOf(name, renames, residue);
        if (label.empty()) {
            out.append(word);
        } else {
            out.append(label);
            if (name.hasSuffix) out.append("_").append(name.suffix);
        }
    }
    if (comment != std::string_view::npos) out.append(text.substr(comment));
    return out;
}
