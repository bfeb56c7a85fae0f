// The HFIX and ANIS lines of a structure file and the atoms they cover.
#include "files/request_lines.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <string_view>

#include "files/atom_names.h"
#include "base/text_format.h"

namespace {

bool isNumber(std::string_view word) {
    if (!word.empty() && word[0] == '+') word.remove_prefix(1);
    double value;
    const char* end = word.data() + word.size();
    auto [stop, ec] = std::from_chars(word.data(), end, value);
    return !word.empty() && ec == std::errc() && stop == end;
}

// The words of an instruction and the lines that continue it after "=", comments cut off.
std::vector<std::string_view> blockWords(const std::vector<SourceLine>& lines, size_t i) {
    std::vector<std::string_view> words;
    for (size_t j = i; j < lines.size(); ++j) {
        if (j > i && lines[j].kind != SourceLineKind::Continuation) break;
        std::string_view text = lines[j].text();
        text = text.substr(0, text.find('!'));
        std::vector<std::string_view> more = wordsOf(text);
        const bool goesOn = !more.empty() && more.back() == "=";
        if (goesOn) more.pop_back();
        words.insert(words.end(), more.begin(), more.end());
        if (!goesOn) break;
    }
    return words;
}

std::string stem(const std::string& element) {
    std::string out = element;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return upperName(out);
}

// The structure's atom lines, for looking names up.
struct AtomIndex {
    std::vector<const Atom*> inFileOrder;
    std::map<std::pair<int, std::string>, std::vector<int32_t>> byName;  // residue, label
    std::vector<int> residueAt;

    explicit AtomIndex(const Structure& ps) : residueAt(residueAtLines(ps.source)) {
        for (const Atom& atom : ps.atoms)
            if (atom.sourceLine >= 0 && atom.grownMark != 'S' &&
                static_cast<size_t>(atom.sourceLine) < ps.source.lines.size() &&
                ps.source.lines[static_cast<size_t>(atom.sourceLine)].kind == SourceLineKind::Atom)
                inFileOrder.push_back(&atom);
        std::stable_sort(inFileOrder.begin(), inFileOrder.end(), [](const Atom* a, const Atom* b) {
            return a->sourceLine < b->sourceLine;
        });
        for (const Atom* atom : inFileOrder)
            byName[{residueOfAtom(residueAt, *atom), upperName(atom->label)}].push_back(
                atom->sourceLine);
    }

    // Source lines of the atoms a name stands for.
    std::vector<int32_t> lookUp(std::string_view word, int defaultResidue) const {
        std::vector<int32_t> found;
        if (word.size() > 1 && word[0] == '$') {
            const std::string type = upperName(word.substr(1));
            for (const Atom* atom : inFileOrder)
                if (stem(atom->element) == type) found.push_back(atom->sourceLine);
            return found;
        }
        const NameWord name = splitName(word);
        const int residue = residueOfName(name, defaultResidue);
        const std::string label = upperName(name.label);
        for (const auto& [key, places] : byName)
            if (key.second == label && (residue == kAllResidues || key.first == residue))
                found.insert(found.end(), places.begin(), places.end());
        std::sort(found.begin(), found.end());
        return found;
    }

    // Atoms from `from` to `to` in file order, both included.
    std::vector<int32_t> range(int32_t from, int32_t to) const {
        if (from > to) std::swap(from, to);
        std::vector<int32_t> found;
        for (const Atom* atom : inFileOrder)
            if (atom->sourceLine >= from && atom->sourceLine <= to)
                found.push_back(atom->sourceLine);
        return found;
    }

    // The first `count` non-hydrogen atoms after a line (all of them when count < 0).
    std::vector<int32_t> following(size_t line, long count) const {
        std::vector<int32_t> found;
        for (const Atom* atom : inFileOrder) {
            if (count >= 0 && static_cast<long>(found.size()) >= count) break;
            if (static_cast<size_t>(atom->sourceLine) > line && !isHydrogenAtom(*atom) &&
                !isPeak(*atom))
                found.push_back(atom->sourceLine);
        }
        return found;
    }
};

void addUnique(std::vector<int32_t>& to, const std::vector<int32_t>& more) {
    for (int32_t line : more)
        if (std::find(to.begin(), to.end(), line) == to.end()) to.push_back(line);
}

// The names after `first` in the words of one line.
std::vector<int32_t> namedAtoms(const AtomIndex& index, const std::vector<std::string_view>& words,
                                size_t first, int residue) {
    std::vector<int32_t> covered;
    for (size_t w = first; w < words.size(); ++w) {
        const std::string_view word = words[w];
        if ((word == ">" || word == "<") && w > first && w + 1 < words.size()) {
            std::vector<int32_t> from = index.lookUp(words[w - 1], residue);
            std::vector<int32_t> to = index.lookUp(words[w + 1], residue);
            if (!from.empty() && !to.empty())
                addUnique(covered, index.range(from.front(), to.front()));
            continue;
        }
        addUnique(covered, index.lookUp(word, residue));
    }
    return covered;
}

}  // namespace

bool mayBeRequest(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && isBlank(text[start])) ++start;
    if (text.size() - start < 4) return false;
    char key[4];
    for (size_t n = 0; n < 4; ++n) key[n] = toUpper(text[start + n]);
    const std::string_view word(key, 4);
    return word == "HFIX" || word == "ANIS";
}

std::vector<RequestLine> requestLines(const Structure& ps) {
    const std::vector<SourceLine>& lines = ps.source.lines;
    std::vector<RequestLine> found;
    std::optional<AtomIndex> atomIndex;  // made at the first request: most files have none
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == SourceLineKind::AfterEnd) break;
        if (lines[i].kind != SourceLineKind::Instruction || !mayBeRequest(lines[i].text()))
            continue;
        const std::vector<std::string_view> words = blockWords(lines, i);
        if (words.empty()) continue;
        const std::string keyword = upperName(splitName(words[0]).label.substr(0, 4));
        if (keyword != "HFIX" && keyword != "ANIS") continue;
        if (!atomIndex) atomIndex.emplace(ps);
        const AtomIndex& index = *atomIndex;
        RequestLine request;
        request.line = i;
        request.anis = keyword == "ANIS";
        request.head = std::string(words[0]);
        size_t first = 1;
        while (first < words.size() && isNumber(words[first])) {
            request.head += ' ';
            request.head += words[first];
            ++first;
        }
        const int residue = residueOfKeyword(words[0], index.residueAt[i]);
        if (request.anis) {
            if (first == words.size()) {
                long count = -1;
                if (first > 1)
                    std::from_chars(words[1].data(), words[1].data() + words[1].size(), count);
                request.atoms = index.following(i, count);
            } else {
                request.atoms = namedAtoms(index, words, first, residue);
            }
        } else {
            int code = 0;
            if (first < 2 ||
                std::from_chars(words[1].data(), words[1].data() + words[1].size(), code).ec !=
                    std::errc())
                continue;
            request.code = static_cast<int16_t>(code);
            request.atoms = namedAtoms(index, words, first, residue);
        }
        found.push_back(std::move(request));
    }
    return found;
}

void applyRequestLines(Structure& ps) {
    const std::vector<RequestLine> requests = requestLines(ps);
    if (requests.empty()) return;
    std::map<int32_t, Atom*> atAtomLine;
    for (Atom& atom : ps.atoms)
        if (atom.sourceLine >= 0) atAtomLine.emplace(atom.sourceLine, &atom);
    for (const RequestLine& request : requests)
        for (int32_t line : request.atoms) {
            auto found = atAtomLine.find(line);
            if (found == atAtomLine.end()) continue;
            if (request.anis)
                found->second->targetKind = 2;
            else
                found->second->hfixCode = request.code;
        }
}
