// Reading a SHELX instruction or results file (.ins, .res) into the structure model.
//
// The file is first cut into lines (kept byte for byte in ps.source), then each line is
// classified by its first word: skipped, an instruction of the table below, another SHELX
// instruction (skipped silently), an atom, or a line not understood.
#include "files/ins_reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "base/parallel_parts.h"
#include "base/text_format.h"
#include "files/atom_names.h"
#include "files/cell_rules.h"
#include "files/label_rules.h"
#include "files/request_lines.h"
#include "model/symmetry.h"

namespace {

constexpr char kEndOfFile = '\x1a';    // ^Z ends a DOS text file
constexpr size_t kCopyCapacity = 255;  // argument text copied to DISPLAY.TMP, SYMM cards
constexpr size_t kSnippetLength = 40;  // start of a line quoted in an error message
constexpr float kDefaultSof = 11.0f;   // what SHELXL assumes when the column is missing
constexpr float kDefaultU = 0.05f;
constexpr int kMaxAtomNumbers = 11;  // SFAC number, x y z, sof, six U values
constexpr std::string_view kAbsent = "-";

enum class Action : uint8_t {
    Cell,
    Text,
    Symm,
    Copy,
    Latt,
    Acta,
    LeastSquares,
    Cgls,
    Afix,
    Sfac,
    Free
};

// [SECTION] The instruction tables

struct Instruction {
    const char* keyword;  // its whole name, which selects it; written to DISPLAY.TMP
    Action action;
    std::string ParameterTexts::*text;  // for Text, LeastSquares and Cgls
};

const Instruction kInstructions[] = {
    {"CELL", Action::Cell, nullptr},
    {"ZERR", Action::Text, &ParameterTexts::zerrText},
    {"TITL", Action::Text, &ParameterTexts::titlText},
    {"SYMM", Action::Symm, nullptr},
    {"DFIX", Action::Copy, nullptr},
    {"LATT", Action::Latt, nullptr},
    {"EXTI", Action::Text, &ParameterTexts::extiText},
    {"TEMP", Action::Text, &ParameterTexts::tempText},
    {"ACTA", Action::Acta, nullptr},
    {"SWAT", Action::Text, &ParameterTexts::swatText},
    {"FVAR", Action::Text, &ParameterTexts::fvarText},
    {"WGHT", Action::Text, &ParameterTexts::wghtText},
    {"GRID", Action::Text, &ParameterTexts::gridText},
    {"L.S.", Action::LeastSquares, &ParameterTexts::lsText},
    {"CGLS", Action::Cgls, &ParameterTexts::cglsText},
    {"FMAP", Action::Text, &ParameterTexts::fmapText},
    {"PLAN", Action::Text, &ParameterTexts::planText},
    {"HKLF", Action::Text, &ParameterTexts::hklfText},
    {"AFIX", Action::Afix, nullptr},
    {"SFAC", Action::Sfac, nullptr},
    {"UNIT", Action::Copy, nullptr},
    {"OMIT", Action::Copy, nullptr},
    {"BASF", Action::Copy, nullptr},
    {"TWIN", Action::Copy, nullptr},
    {"SADI", Action::Copy, nullptr},
    {"CHIV", Action::Copy, nullptr},
    {"FLAT", Action::Copy, nullptr},
    {"DELU", Action::Copy, nullptr},
    {"ISOR", Action::Copy, nullptr},
    {"SUMP", Action::Copy, nullptr},
    {"SLIM", Action::Copy, nullptr},
    {"BLOC", Action::Copy, nullptr},
    {"DAMP", Action::Copy, nullptr},
    {"LIST", Action::Copy, nullptr},
    {"SIZE", Action::Copy, nullptr},
    {"WPDB", Action::Copy, nullptr},
    {"RTAB", Action::Copy, nullptr},
    {"MPLA", Action::Copy, nullptr},
    {"CONN", Action::Copy, nullptr},
    {"BOND", Action::Copy, nullptr},
    {"DEFS", Action::Copy, nullptr},
    {"DISP", Action::Copy, nullptr},
    {"EADP", Action::Copy, nullptr},
    {"EQIV", Action::Copy, nullptr},
    {"EXYZ", Action::Copy, nullptr},
    {"FREE", Action::Free, nullptr},
    {"LAUE", Action::Copy, nullptr},
    {"MERG", Action::Copy, nullptr},
    {"MORE", Action::Copy, nullptr},
    {"SAME", Action::Copy, nullptr},
    {"SIMU", Action::Copy, nullptr},
    {"TIME", Action::Copy, nullptr},
    {"SHEL", Action::Copy, nullptr},
};

// Names of lines that are skipped whole (REM and END apart); ("SP" "EC") is SHELXL's
// special-position instruction.
const char* const kSkippedNames[] = {"ANIS", "BIND", "BUMP", "ESEL", "FRAG", "FEND", "HFIX",
                                     "MOLE", "MOVE", "PART", "PATT", "PHAN", "PSEE", "RESI",
                                     ("SP" "EC"), "SPIN", "SUBS", "TEXP", "TREF"};

// Instructions of the SHELX programs that the tables above do not cover; their lines are
// skipped without a message. Compared on the first four characters of the first word.
const char* const kOtherShelxKeywords[] = {
    "CONF", "ABIN", "ANSC", "ANSR", "BEDE", "DANG", "FIND", "HOPE", "HTAB", "INIT", "LONE",
    "MIND", "NCSY", "NEUT", "NTRY", "PATS", "PRIG", "RIGU", "SEED", "STIR", "TANG",
    "TWST", "VECT", "WIGL", "XNPD", "EGEN", "FMOL", "DSUL", "WEED", "SKIP", "NTPR"};

// `text` equals `word` (given in capitals) ignoring case.
// [SECTION] Words and numbers of a line

bool equalsIgnoringCase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (size_t n = 0; n < text.size(); ++n)
        if (toUpper(text[n]) != word[n]) return false;
    return true;
}

std::string_view trimBlanks(std::string_view text) {
    size_t start = 0;
    while (start < text.size() && isBlank(text[start])) ++start;
    size_t end = text.size();
    while (end > start && isBlank(text[end - 1])) --end;
    return text.substr(start, end - start);
}

std::string_view trimTrailing(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1])) --end;
    return text.substr(0, end);
}

std::string_view withoutComment(std::string_view text) {
    size_t bang = text.find('!');
    return bang == std::string_view::npos ? text : trimTrailing(text.substr(0, bang));
}

// Drops a trailing "=" (SHELX's continuation mark) and says whether there was one.
bool takeContinuationMark(std::string_view& text) {
    std::string_view trimmed = trimTrailing(text);
    if (trimmed.empty() || trimmed.back() != '=') return false;
    text = trimTrailing(trimmed.substr(0, trimmed.size() - 1));
    return true;
}

std::string_view restAfter(std::string_view text, size_t count) {
    return text.size() > count ? text.substr(count) : std::string_view();
}

// Tabs count as blanks; a copy is made only for lines that hold one.
std::string_view blanksForTabs(std::string_view text, std::string& buffer) {
    if (text.find('\t') == std::string_view::npos) return text;
    buffer.assign(text);
    for (char& c : buffer)
        if (c == '\t') c = ' ';
    return buffer;
}

// The next blank-separated word from `pos`; empty at the end of the text.
std::string_view nextWord(std::string_view text, size_t& pos) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    size_t start = pos;
    while (pos < text.size() && !isBlank(text[pos])) ++pos;
    return text.substr(start, pos - start);
}

// A decimal number filling the whole word. Infinite and NaN values are refused, as is
// anything from_chars reads beyond a plain number ("inf", "nan", out of range).
// Plain decimals of up to 15 digits ("-0.12345", "11.00000"), the numbers of nearly every
// line: the digits as an exact integer over an exact power of ten, one correctly rounded
// division, which is the value from_chars gives. False (untouched) for any other shape.
bool parseShortDecimal(std::string_view word, double& value) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    size_t n = word.size() > 0 && word[0] == '-' ? 1 : 0;
    const size_t intStart = n;
    uint64_t digits = 0;
    int count = 0, fraction = 0;
    for (; n < word.size() && isDigit(word[n]); ++n, ++count)
        digits = digits * 10 + (word[n] - '0');
    if (n == intStart) return false;
    if (n < word.size() && word[n] == '.') {
        const size_t fracStart = ++n;
        for (; n < word.size() && isDigit(word[n]); ++n, ++count)
            digits = digits * 10 + (word[n] - '0');
        fraction = static_cast<int>(n - fracStart);
        if (fraction == 0) return false;
    }
    if (n != word.size() || count > 15) return false;
    double magnitude = static_cast<double>(digits) / kPowers[fraction];
    value = intStart ? -magnitude : magnitude;
    return true;
}

bool parseReal(std::string_view word, double& value) {
    if (!word.empty() && word[0] == '+') word.remove_prefix(1);
    if (word.empty() || !(isDigit(word[0]) || word[0] == '.' || word[0] == '-')) return false;
    if (parseShortDecimal(word, value)) return true;
    const char* end = word.data() + word.size();
    auto [stop, ec] = std::from_chars(word.data(), end, value);
    return ec == std::errc() && stop == end && std::isfinite(value);
}

bool parseSingle(std::string_view word, float& value) {
    double wide;
    if (!parseReal(word, wide) || std::fabs(wide) > std::numeric_limits<float>::max()) return false;
    value = static_cast<float>(wide);
    return true;
}

// The first word of `text` as an integer in the range of int16_t.
bool parseShortInteger(std::string_view text, int16_t& value) {
    size_t pos = 0;
    std::string_view word = nextWord(text, pos);
    if (!word.empty() && word[0] == '+') word.remove_prefix(1);
    long wide = 0;
    const char* end = word.data() + word.size();
    auto [stop, ec] = std::from_chars(word.data(), end, wide);
    if (word.empty() || ec != std::errc() || stop != end) return false;
    if (wide < std::numeric_limits<int16_t>::min() || wide > std::numeric_limits<int16_t>::max())
        return false;
    value = static_cast<int16_t>(wide);
    return true;
}

// The numbers of an atom line after its label, read within the line and its continuation.
struct AtomNumbers {
    int sfac = 0;
    float value[kMaxAtomNumbers - 1] = {};  // x, y, z, sof, u11, u22, u33, u23, u13, u12
    int count = 0;                          // values read, SFAC number not counted
};

// Reads numbers from `text` into `numbers` until it is full; false on a word that is not a
// number. Words beyond the last column are not looked at.
bool readAtomValues(std::string_view text, AtomNumbers& numbers) {
    size_t pos = 0;
    while (numbers.count < kMaxAtomNumbers - 1) {
        std::string_view word = nextWord(text, pos);
        if (word.empty()) return true;
        if (!parseSingle(word, numbers.value[numbers.count])) return false;
        ++numbers.count;
    }
    return true;
}

// The start of a line for a message, control characters shown as "?".
std::string snippet(std::string_view text) {
    std::string out(trimTrailing(text.substr(0, kSnippetLength)));
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return out;
}

// [SECTION] Cutting the file into lines and parts

// Where a part of the file may begin: the start of the line after the first line end at or
// after `pos` (a CR, an LF or a CR LF pair), or the end of the body.
size_t lineStartAfter(std::string_view body, size_t pos) {
    while (pos < body.size() && body[pos] != '\n' && body[pos] != '\r') ++pos;
    if (pos == body.size()) return pos;
    return body[pos] == '\r' && pos + 1 < body.size() && body[pos + 1] == '\n' ? pos + 2 : pos + 1;
}

// Cuts [from, to) of the body into lines; `to` is a line start or the body's end. A line ends
// at its first CR or LF: one memchr finds the next LF (kept while lines end in CR before it)
// and one over the line its CR, rather than a test of every byte against both.
void splitRange(std::string_view body, size_t from, size_t to, std::vector<SourceLine>& lines) {
    const char* const base = body.data();
    const char* lf = nullptr;  // the next LF at or after pos, base + to when none
    for (size_t pos = from; pos < to;) {
        if (!lf || lf < base + pos) {
            lf = static_cast<const char*>(std::memchr(base + pos, '\n', to - pos));
            if (!lf) lf = base + to;
        }
        const void* cr = std::memchr(base + pos, '\r', static_cast<size_t>(lf - (base + pos)));
        const size_t stop = static_cast<size_t>((cr ? static_cast<const char*>(cr) : lf) - base);
        SourceLine& line = lines.emplace_back();
        line.start = base + pos;
        line.length = static_cast<uint32_t>(stop - pos);
        if (stop == body.size()) break;  // a last line without a line end
        line.endLength =
            body[stop] == '\r' && stop + 1 < body.size() && body[stop + 1] == '\n' ? 2 : 1;
        pos = stop + line.endLength;
    }
}

// [SECTION] Finding instructions by their first letters

// A word of three or four characters in capitals packed into one number, so that each table
// is looked up by a binary search rather than compared entry by entry; 0 for other lengths.
uint32_t keyOf(std::string_view word, size_t length) {
    if (word.size() != length) return 0;
    uint32_t key = 0;
    for (char c : word) key = key << 8 | static_cast<unsigned char>(toUpper(c));
    return key;
}

// The keys of a table's names, sorted, each with the place of its first entry.
using KeyTable = std::vector<std::pair<uint32_t, size_t>>;
template <class Range>
KeyTable sortedKeys(const Range& names, size_t length) {
    KeyTable keys;
    for (std::string_view name : names) keys.push_back({keyOf(name, length), keys.size()});
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first; }),
               keys.end());
    return keys;
}

// The place in its table of the first name equal to `word` ignoring case; -1 when none.
long findKey(const KeyTable& keys, std::string_view word, size_t length) {
    uint32_t key = keyOf(word, length);
    if (key == 0) return -1;
    auto at = std::lower_bound(keys.begin(), keys.end(), std::make_pair(key, size_t(0)));
    return at != keys.end() && at->first == key ? static_cast<long>(at->second) : -1;
}

// An instruction is known by its whole name, as SHELXL reads it: the first word of the line,
// of which only the first four characters count ("TITLE" is TITL, "TIM" and "SIMA" are atoms).
std::string_view instructionName(std::string_view line) {
    size_t pos = 0;
    std::string_view word = nextWord(line, pos);
    word = word.substr(0, word.find_first_of("!="));
    return word.substr(0, 4);
}

const Instruction* findInstruction(std::string_view name) {
    static const KeyTable keys = [] {
        std::vector<std::string_view> names;
        for (const Instruction& instruction : kInstructions) names.push_back(instruction.keyword);
        return sortedKeys(names, 4);
    }();
    long at = findKey(keys, name, 4);
    return at < 0 ? nullptr : &kInstructions[at];
}

// What a line starting with this name is when it is skipped: REM (with any end, but REM1 is
// an atom), END alone, or one of kSkippedNames.
enum class SkipKind : uint8_t { None, Remark, End, Skipped };
SkipKind skipKindOf(std::string_view name) {
    static const KeyTable skipped = sortedKeys(kSkippedNames, 4);
    if (name.size() >= 3 && equalsIgnoringCase(name.substr(0, 3), "REM") &&
        !(name.size() > 3 && isDigit(name[3])))
        return SkipKind::Remark;
    if (equalsIgnoringCase(name, "END")) return SkipKind::End;
    return findKey(skipped, name, 4) >= 0 ? SkipKind::Skipped : SkipKind::None;
}

bool isOtherShelxInstruction(std::string_view word) {
    static const KeyTable keys = sortedKeys(kOtherShelxKeywords, 4);
    return findKey(keys, word.substr(0, 4), 4) >= 0;
}

std::string_view withoutContinuation(std::string_view text) {
    text = withoutComment(text);
    takeContinuationMark(text);
    return text;
}

// [SECTION] What each line is on its own, read on several threads

// What a line is on its own: the reader's choice for a line that neither follows END nor
// continues the line before. Only the line's text goes into it (and the next line's, for an
// atom continued there), so the lines of a large file are looked at in parts on several
// threads, then applied in file order.
enum class LineShape : uint8_t {
    Comment,   // blank or "!"
    Indented,  // starts with a blank: a continuation
    Include,   // "+file", a SHELXL include file
    Remark,    // REM
    End,       // END
    Skipped,   // another prefix of the skipped lines
    Known,     // an instruction of kInstructions
    Other,     // another SHELX instruction
    Atom,      // a well-formed atom line
    NotAtom,   // none of these
};
struct LineFacts {
    LineShape shape = LineShape::Comment;
    bool continues = false;   // ends in "=" once a comment is taken off
    uint8_t instruction = 0;  // for Known: its place in kInstructions
    // AFIX, the one instruction of nearly every atom group: its number read ahead
    bool afixRead = false;  // false: not AFIX, or its number unreadable
    bool afixContinues = false;
    int16_t afix = 0;
};

// What an atom line's own text tells of its element: the SFAC number (0 for a peak) and
// whether the label makes it a peak.
struct ParsedSfac {
    uint8_t sfac = 0;
    bool peak = false;
};

// What the lines before an atom line give its atom, filled in file order.
struct AtomContext {
    int32_t sourceLine = -1;  // -1: the line was read as no atom line
    int16_t ridingAfix = 0;
    int16_t part = 0, residue = 0;
    uint8_t slot = 0;   // of the SFAC table, or kUnknownSlot
    uint32_t cell = 0;  // the cell in force, as Reader::cells has it
};
constexpr uint8_t kUnknownSlot = 255;

// The atoms of the atom lines of a part of the file as far as their own text tells, in file
// order; the element, riding group and Cartesian place come from their contexts.
struct PartAtoms {
    AtomList atoms;
    std::vector<ParsedSfac> sfac;
};

LineFacts factsOf(std::string_view line, std::string_view& content) {
    LineFacts facts;
    content = withoutComment(line);
    facts.continues = takeContinuationMark(content);
    if (trimBlanks(line).empty() || line[0] == '!') return facts;
    if (isBlank(line[0])) {
        facts.shape = LineShape::Indented;
        return facts;
    }
    if (line[0] == '+') {
        facts.shape = LineShape::Include;
        return facts;
    }
    const std::string_view name = instructionName(line);
    const SkipKind skip = skipKindOf(name);
    if (skip != SkipKind::None) {
        facts.shape = skip == SkipKind::Remark ? LineShape::Remark
                      : skip == SkipKind::End  ? LineShape::End
                                               : LineShape::Skipped;
    } else if (const Instruction* known = findInstruction(name)) {
        facts.shape = LineShape::Known;
        facts.instruction = static_cast<uint8_t>(known - kInstructions);
        if (known->action == Action::Afix) {
            std::string_view argument = withoutComment(restAfter(line, 4));
            facts.afixContinues = takeContinuationMark(argument);
            facts.afixRead = parseShortInteger(argument, facts.afix);
        }
    } else if (isOtherShelxInstruction(name)) {
        facts.shape = LineShape::Other;
    } else {
        facts.shape = LineShape::Atom;  // until its numbers are read
    }
    return facts;
}

// The atom of an atom line: its text without comment and continuation mark, and when it
// ends in "=" the next line's (empty when there is none). False for a line that is no
// well-formed atom line.
bool parseAtomLine(std::string_view content, std::string_view next, bool continued,
                   PartAtoms& parsed) {
    size_t pos = 0;
    std::string_view label = nextWord(content, pos);
    AtomNumbers numbers;
    if (!readAtomSfacNumber(nextWord(content, pos), numbers.sfac)) return false;
    if (!readAtomValues(content.substr(pos), numbers)) return false;
    if (continued && !readAtomValues(withoutContinuation(next), numbers)) return false;
    const bool peak = toUpper(label[0]) == 'Q';
    // an anisotropic atom needs all six U values; a peak's extra column is its height
    if (numbers.count < 3 || (!peak && numbers.count > 5 && numbers.count < 10)) return false;

    Atom& atom = parsed.atoms.emplace_back();
    parsed.sfac.push_back({static_cast<uint8_t>(peak ? 0 : numbers.sfac), peak});
    const float* v = numbers.value;
    atom.x = v[0];
    atom.y = v[1];
    atom.z = v[2];
    atom.sof = numbers.count > 3 ? v[3] : kDefaultSof;
    atom.u11 = numbers.count > 4 ? v[4] : kDefaultU;
    atom.kind = 1;
    if (peak && numbers.count > 5) atom.peakHeight = v[5];
    if (!peak && numbers.count == 10) {
        atom.u22 = v[5];
        atom.u33 = v[6];
        atom.u23 = v[7];
        atom.u13 = v[8];
        atom.u12 = v[9];
        atom.kind = 2;
    }
    float* coordinate[3] = {&atom.x, &atom.y, &atom.z};
    uint8_t* fixed[3] = {&atom.fixedX, &atom.fixedY, &atom.fixedZ};
    for (int k = 0; k < 3; ++k) {
        *fixed[k] = 0;
        if (*coordinate[k] > 5.0f) {
            *coordinate[k] = static_cast<float>(*coordinate[k] - 10.0);
            *fixed[k] = 10;
        }
    }
    atom.label = cutText(label, kLabelCapacity);
    atom.labelAsRead = atom.label;
    atom.ridingAfix = 0;
    atom.targetKind = atom.kind;
    atom.hfixCode = 0;
    return true;
}

// The text of the line that starts at `pos`, without its line end.
std::string_view lineTextAt(std::string_view body, size_t pos) {
    size_t stop = pos;
    while (stop < body.size() && body[stop] != '\n' && body[stop] != '\r') ++stop;
    return body.substr(pos, stop - pos);
}

// The lines of one part of the file, looked at on their own.
struct LinePart {
    std::vector<SourceLine> lines;
    std::vector<LineFacts> facts;
    PartAtoms parsed;
    bool mayRequest = false;  // a line may be HFIX or ANIS
};

// Cuts [from, to) of the body into lines (`to` a line start or the body's end), tells what
// each is on its own and reads the atom lines' atoms.
void readPart(std::string_view body, size_t from, size_t to, LinePart& part) {
    splitRange(body, from, to, part.lines);
    part.facts.resize(part.lines.size());
    std::string buffer, nextBuffer;
    for (size_t n = 0; n < part.lines.size(); ++n) {
        std::string_view content;
        LineFacts& facts = part.facts[n] =
            factsOf(blanksForTabs(part.lines[n].text(), buffer), content);
        if (facts.shape == LineShape::Skipped && mayBeRequest(part.lines[n].text()))
            part.mayRequest = true;
        if (facts.shape != LineShape::Atom) continue;
        std::string_view next;
        if (facts.continues && n + 1 < part.lines.size())
            next = blanksForTabs(part.lines[n + 1].text(), nextBuffer);
        else if (facts.continues && to < body.size())
            next = blanksForTabs(lineTextAt(body, to), nextBuffer);
        if (!parseAtomLine(content, next, facts.continues, part.parsed))
            facts.shape = LineShape::NotAtom;
    }
}

// Below this many bytes a part (a few thousand lines) are read on one thread.
constexpr size_t kBytesPerPart = size_t{256} << 10;
constexpr unsigned kPartsPerThread = 4;

// The body's lines, what each is on its own and the atoms of its atom lines, read in parts
// (as many as `results` holds) on `threads` threads. The parts begin at line starts, so each
// line falls in one part whole; the atoms stay in their parts' lists, their SFAC numbers are
// gathered in `sfac`.
void readLines(std::string_view body, unsigned threads, std::vector<LinePart>& results,
               std::vector<SourceLine>& lines, std::vector<LineFacts>& facts,
               std::vector<ParsedSfac>& sfac) {
    const size_t parts = results.size();
    std::vector<size_t> cut(parts + 1, body.size());
    cut[0] = 0;
    for (size_t p = 1; p < parts; ++p)
        cut[p] = std::max(cut[p - 1], lineStartAfter(body, body.size() / parts * p));
    std::vector<std::exception_ptr> failed(parts);
    runTasks(parts, threads, [&](size_t p) {
        try {
            readPart(body, cut[p], cut[p + 1], results[p]);
        } catch (...) {  // out of memory: thrown again on the calling thread
            failed[p] = std::current_exception();
        }
    });
    for (const std::exception_ptr& failure : failed)
        if (failure) std::rethrow_exception(failure);
    if (parts == 1) {
        lines = std::move(results[0].lines);
        facts = std::move(results[0].facts);
        sfac = std::move(results[0].parsed.sfac);
        return;
    }
    size_t total = 0, atoms = 0;
    for (const LinePart& part : results) {
        total += part.lines.size();
        atoms += part.parsed.sfac.size();
    }
    lines.reserve(total);
    facts.reserve(total);
    sfac.reserve(atoms);
    for (LinePart& part : results) {
        lines.insert(lines.end(), part.lines.begin(), part.lines.end());
        facts.insert(facts.end(), part.facts.begin(), part.facts.end());
        sfac.insert(sfac.end(), part.parsed.sfac.begin(), part.parsed.sfac.end());
        part.lines = {};
        part.facts = {};
    }
}

// [SECTION] The ordered pass: residues, BIND and FREE, the reader in file order

// A BIND or FREE of two atom names as read, resolved once every RESI is known.
struct PairInstruction {
    std::string keyword;  // with its suffix: "BIND_1"
    std::string first, second;
    int16_t residue = 0;  // in force at the line
    bool bind = false;
};

// A RESI line's number and class, either order (SHELXL manual, RESI); "RESI" alone or
// "RESI 0" goes back outside residues.
Residue residueOfLine(std::string_view argument) {
    Residue residue;
    size_t pos = 0;
    bool numbered = false;
    for (std::string_view word = nextWord(argument, pos); !word.empty();
         word = nextWord(argument, pos)) {
        int16_t number = 0;
        if (!numbered && parseShortInteger(word, number)) {
            residue.number = number;
            numbered = true;
        } else if (residue.className.empty() && isCapital(toUpper(word[0]))) {
            residue.className = upperName(word);
        }
    }
    if (!numbered) residue.number = 0;
    return residue;
}

// One read in progress.
struct Reader {
    Structure& ps;
    std::string* display;
    size_t lastParent = 0;  // the last atom that was no hydrogen, when hasParent
    bool hasParent = false;
    int16_t afixNumber = 0;
    int notUnderstood = 0;
    bool sfacOverflowReported = false;
    std::string buffer, nextBuffer;
    std::vector<LineFacts> facts;       // by line
    std::vector<ParsedSfac> sfac;       // of the atom lines, in file order
    std::vector<AtomContext> contexts;  // the same
    std::vector<UnitCell> cells;        // the cell before the first CELL line, then each
    size_t lineAtom = 0;                // of the line being read, when lineHasAtom
    bool lineHasAtom = false;
    int16_t part = 0, residue = 0;  // the PART and RESI in force
    std::vector<PairInstruction> pairInstructions;
    // atoms read as the unknown element, those of them whose SFAC number has no name
    size_t unknownElements = 0, pastSfacNames = 0;
    int firstUnknownLine = 0;

    Reader(Structure& state, std::string* displayText) : ps(state), display(displayText) {}

    void error(int number, int line, std::string message) {
        ps.readerErrors.push_back({number, line, std::move(message)});
    }

    void lineNotUnderstood(size_t index) {
        if (notUnderstood++ == 0)
            error(kErrorLineNotUnderstood, static_cast<int>(index) + 1,
                  "Line " + std::to_string(index + 1) +
                      " not understood: " + snippet(ps.source.lines[index].text()));
    }

    void writeDisplay(std::string_view keyword, std::string_view argument) {
        if (!display) return;
        display->append(keyword);
        display->append(argument.substr(0, kCopyCapacity));
        display->append("\r\n");
    }

    // Text of line index+1 for a continued instruction or atom, or empty when none.
    std::string_view continuationText(size_t index) {
        if (index + 1 >= ps.source.lines.size()) return {};
        return blanksForTabs(ps.source.lines[index + 1].text(), nextBuffer);
    }

    void storeText(std::string ParameterTexts::*text, std::string_view argument) {
        ps.texts.*text = trimLeading(argument.substr(0, kParameterCapacity));
    }

    // Returns false when the line's arguments cannot be used.
    bool runInstruction(const Instruction& instruction, std::string_view rawRest,
                        std::string_view argument, size_t index, bool continued) {
        ParameterTexts& texts = ps.texts;
        const int lineNumber = static_cast<int>(index) + 1;
        switch (instruction.action) {
            case Action::Cell: {
                double value[7];
                size_t pos = 0;
                for (double& number : value)
                    if (!parseReal(nextWord(argument, pos), number)) return false;
                setCell(ps, value[0], value[1], value[2], value[3], value[4], value[5], value[6]);
                cells.push_back(ps.cell);
                const std::string problem = cellProblem(value + 1);
                if (!problem.empty())
                    error(kErrorBadCell, lineNumber,
                          "line " + std::to_string(lineNumber) + ": " + problem);
                return true;
            }
            case Action::Text:
                // a list of free variables goes on over several FVAR lines
                if (instruction.text == &ParameterTexts::fvarText && texts.fvarText != kAbsent)
                    texts.fvarLeadText += (texts.fvarLeadText.empty() ? "" : " ") + texts.fvarText;
                storeText(instruction.text, argument);
                return true;
            case Action::Symm:
                writeDisplay(instruction.keyword, rawRest);
                parseSymmCard(ps, argument.substr(0, kCopyCapacity));
                return true;
            case Action::Copy:
                writeDisplay(instruction.keyword, rawRest);
                return true;
            case Action::Free:
                writeDisplay(instruction.keyword, rawRest);
                readPairInstruction(ps.source.lines[index].text(), false);
                return true;
            case Action::Latt:
                if (!parseShortInteger(argument, ps.lattType)) return false;
                writeDisplay("LATT ", std::to_string(ps.lattType));
                return true;
            case Action::Acta:
                ps.actaFlag = true;
                return true;
            case Action::LeastSquares:
                storeText(instruction.text, argument);
                if (texts.cglsText != kAbsent) {
                    error(kErrorLsAndCgls, lineNumber,
                          "Both L.S. and CGLS encountered - CGLS ignored");
                    texts.cglsText = kAbsent;
                }
                return true;
            case Action::Cgls:
                storeText(instruction.text, argument);
                if (texts.lsText != kAbsent) {
                    error(kErrorLsAndCgls, lineNumber,
                          "Both L.S. and CGLS encountered - CGLS ignored");
                    texts.cglsText = kAbsent;
                }
                return true;
            case Action::Afix:
                return parseShortInteger(argument, afixNumber);
            case Action::Sfac: {
                writeDisplay(instruction.keyword, rawRest);
                std::string names(argument);
                // a short list may go on after "=" on the next line
                if (continued) {
                    std::string_view more = withoutComment(continuationText(index));
                    takeContinuationMark(more);
                    names.append(" ").append(more);
                }
                if (parseSfacLine(ps, names) > 0 && !sfacOverflowReported) {
                    sfacOverflowReported = true;
                    error(kErrorTooManySfacNames, lineNumber,
                          "More than 10 SFAC names - the rest ignored");
                }
                return true;
            }
        }
        return true;
    }

    // PART, RESI and BIND: what the atoms after them belong to, and bonds the file allows.
    void readSkipped(size_t index) {
        std::string_view line =
            withoutComment(blanksForTabs(ps.source.lines[index].text(), buffer));
        size_t pos = 0;
        std::string_view keyword = nextWord(line, pos).substr(0, 4);
        std::string_view argument = line.substr(pos);
        if (equalsIgnoringCase(keyword, "PART")) {
            // PART n sof: the sof is for the refinement, the number for the bonds
            if (!parseShortInteger(argument, part)) part = 0;
        } else if (equalsIgnoringCase(keyword, "RESI")) {
            Residue read = residueOfLine(argument);
            residue = read.number;
            std::vector<Residue>& residues = ps.bondInstructions.residues;
            if (residue != 0 && std::none_of(residues.begin(), residues.end(),
                                             [&](const Residue& r) { return r.number == residue; }))
                residues.push_back(std::move(read));
        } else if (equalsIgnoringCase(keyword, "BIND")) {
            readPairInstruction(line, true);
        }
    }

    // BIND atom1 atom2, BIND m n (two PART numbers) or FREE atom1 atom2.
    void readPairInstruction(std::string_view line, bool bind) {
        line = withoutComment(line);
        size_t pos = 0;
        std::string_view keyword = nextWord(line, pos);
        std::string_view first = nextWord(line, pos), second = nextWord(line, pos);
        if (first.empty() || second.empty()) return;
        int16_t partA = 0, partB = 0;
        if (bind && parseShortInteger(first, partA) && parseShortInteger(second, partB)) {
            ps.bondInstructions.partPairs.push_back({partA, partB});
            return;
        }
        pairInstructions.push_back(
            {std::string(keyword), std::string(first), std::string(second), residue, bind});
    }

    // Takes the atom parsed from line `index`, with what the lines before set: the SFAC
    // table's slot, the riding group, the cell. False when the line is no well-formed atom
    // line. The atoms themselves are completed afterwards, on the threads that made them.
    bool takeAtom(size_t index) {
        if (!lineHasAtom) return false;
        AtomContext& context = contexts[lineAtom];
        const uint8_t number = sfac[lineAtom].sfac;
        context.sourceLine = static_cast<int32_t>(index);
        context.slot = number <= ps.sfacCount ? number : kUnknownSlot;
        context.cell = static_cast<uint32_t>(cells.size() - 1);
        context.part = part;
        context.residue = residue;
        ++ps.atomCount;
        const std::string& symbol = symbolOf(ps, context.slot);
        // as completeAtom names it: an empty row is a peak or the unknown element
        const bool unknown = symbol.empty() ? !sfac[lineAtom].peak
                                            : symbol == ps.elements[kUnknownRow].symbol ||
                                                  symbol == "??";
        if (unknown) {
            if (unknownElements++ == 0) firstUnknownLine = static_cast<int>(index) + 1;
            if (context.slot == kUnknownSlot) ++pastSfacNames;
        }
        if (!isHydrogenSymbol(symbol)) {
            lastParent = lineAtom;
            hasParent = true;
            afixNumber = 0;
        } else if (hasParent) {
            contexts[lastParent].ridingAfix = afixNumber;
        }
        return true;
    }

    // After END only the peaks and the weights SHELXL suggests count; every other line is
    // kept as text and changes nothing.
    void readAfterEnd(size_t index, std::string_view line, bool& continuing) {
        ps.source.lines[index].kind = SourceLineKind::AfterEnd;
        std::string_view content = withoutComment(line);
        if (continuing) {
            continuing = takeContinuationMark(content);
            return;
        }
        if (trimBlanks(line).empty() || isBlank(line[0]) || line[0] == '!') return;
        size_t pos = 0;
        std::string_view firstWord = nextWord(line, pos);
        if (equalsIgnoringCase(firstWord.substr(0, 4), "WGHT")) {
            ps.suggestedWghtText = trimLeading(restAfter(content, 4).substr(0, kParameterCapacity));
            return;
        }
        if (equalsIgnoringCase(line.substr(0, 3), "REM")) return;
        continuing = takeContinuationMark(content);
        // a peak line was read as an atom line, on the same text
        if (toUpper(line[0]) == 'Q' && !takeAtom(index)) lineNotUnderstood(index);
    }

    void readInstruction(size_t index, const LineFacts& facts, bool& continuing) {
        const Instruction& instruction = kInstructions[facts.instruction];
        SourceLine& source = ps.source.lines[index];
        if (instruction.action == Action::Afix) {
            source.kind = facts.afixRead ? SourceLineKind::Instruction : SourceLineKind::Unknown;
            continuing = facts.afixContinues;
            if (facts.afixRead)
                afixNumber = facts.afix;
            else
                lineNotUnderstood(index);
            return;
        }
        std::string_view line = blanksForTabs(source.text(), buffer);
        source.kind = SourceLineKind::Instruction;
        std::string_view argument = restAfter(line, 4);
        const bool title =
            instruction.action == Action::Text && instruction.text == &ParameterTexts::titlText;
        if (!title) {
            argument = withoutComment(argument);
            continuing = takeContinuationMark(argument);
        }
        if (!runInstruction(instruction, restAfter(source.text(), 4), argument, index,
                            continuing)) {
            source.kind = SourceLineKind::Unknown;
            lineNotUnderstood(index);
        }
    }

    // A line that neither follows END nor continues the line before.
    void readLine(size_t index, const LineFacts& facts, bool& afterEnd, bool& continuing) {
        SourceLineKind& kind = ps.source.lines[index].kind;
        switch (facts.shape) {
            case LineShape::Comment:
            case LineShape::Remark:
                kind = SourceLineKind::Comment;
                return;
            case LineShape::Indented:
                kind = SourceLineKind::Continuation;
                return;
            case LineShape::Include:
                kind = SourceLineKind::Instruction;
                return;
            case LineShape::End:
                afterEnd = true;
                part = residue = 0;  // the peaks after END belong to neither
                kind = SourceLineKind::Instruction;
                continuing = facts.continues;
                return;
            case LineShape::Skipped:
                readSkipped(index);
                [[fallthrough]];
            case LineShape::Other:
                kind = SourceLineKind::Instruction;
                continuing = facts.continues;
                return;
            case LineShape::Known:
                readInstruction(index, facts, continuing);
                return;
            case LineShape::Atom:
            case LineShape::NotAtom:
                continuing = facts.continues;
                if (takeAtom(index)) {
                    kind = SourceLineKind::Atom;
                } else {
                    kind = SourceLineKind::Unknown;
                    lineNotUnderstood(index);
                }
                return;
        }
    }

    void run() {
        std::vector<SourceLine>& lines = ps.source.lines;
        bool afterEnd = false;
        bool continuing = false;  // the line before ended with "="
        size_t nextAtom = 0;
        contexts.resize(sfac.size());
        cells.assign(1, ps.cell);
        for (size_t index = 0; index < lines.size(); ++index) {
            const LineFacts& line = facts[index];
            // every atom line has its parsed atom, taken or left for the line it is
            lineHasAtom = line.shape == LineShape::Atom;
            if (lineHasAtom) lineAtom = nextAtom++;
            if (afterEnd) {
                readAfterEnd(index, blanksForTabs(lines[index].text(), buffer), continuing);
            } else if (continuing) {
                lines[index].kind = SourceLineKind::Continuation;
                continuing = line.continues;
            } else {
                readLine(index, line, afterEnd, continuing);
            }
        }
    }

    // Each part's atoms completed from their contexts on a thread of its own (those of lines
    // read as no atom line dropped), then the parts' lists joined in file order.
    void completeAtoms(std::vector<LinePart>& parts, unsigned threads) {
        std::vector<size_t> first(parts.size() + 1, 0);
        for (size_t p = 0; p < parts.size(); ++p)
            first[p + 1] = first[p] + parts[p].parsed.atoms.size();
        runTasks(parts.size(), threads, [&](size_t p) {
            AtomList& atoms = parts[p].parsed.atoms;
            size_t n = first[p];
            for (auto atom = atoms.begin(); atom != atoms.end(); ++n) {
                if (contexts[n].sourceLine < 0)
                    atom = atoms.erase(atom);
                else
                    completeAtom(*atom++, contexts[n], sfac[n].peak);
            }
        });
        for (LinePart& part : parts) ps.atoms.splice(ps.atoms.end(), part.parsed.atoms);
    }

    void completeAtom(Atom& atom, const AtomContext& context, bool peak) const {
        atom.sourceLine = context.sourceLine;
        atom.ridingAfix = context.ridingAfix;
        atom.part = context.part;
        atom.residue = context.residue;
        const std::string& symbol = symbolOf(ps, context.slot);
        // An element file may leave the peak and unknown rows empty; an empty symbol would
        // make a peak an ordinary atom and match every empty row.
        if (!symbol.empty())
            atom.element.assign(symbol, 0, kSymbolCapacity);
        else
            atom.element = peak ? "Q " : "??";
        orthogonalise(cells[context.cell], atom);
    }

    // A slot's symbol; every slot is filled once, so the table at the end gives what it gave
    // when the atom was read.
    static const std::string& symbolOf(const Structure& ps, uint8_t slot) {
        return slot == kUnknownSlot ? ps.elements[kUnknownRow].symbol : ps.sfacTable[slot].symbol;
    }
};

}  // namespace

// [SECTION] The reader's entry points

bool isInstructionLine(std::string_view name) {
    if (trimBlanks(name).empty()) return false;
    return skipKindOf(instructionName(name)) == SkipKind::None;
}

bool hasCellLine(const Structure& ps) {
    for (const SourceLine& line : ps.source.lines) {
        if (line.kind != SourceLineKind::Instruction) continue;
        const Instruction* known = findInstruction(instructionName(line.text()));
        if (known && known->action == Action::Cell) return true;
    }
    return false;
}

bool readsAsAtomLabel(std::string_view label) {
    const std::string line = std::string(label) + " 1 0 0 0";
    std::string_view content;
    return factsOf(line, content).shape == LineShape::Atom;
}

bool readAtomSfacNumber(std::string_view word, int& sfac) {
    double value;
    if (!parseReal(word, value) || value < 0 || value > 255 || value != std::floor(value))
        return false;
    sfac = static_cast<int>(value);
    return true;
}

int parseSfacLine(Structure& ps, std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = isBlank(c) ? ' ' : toUpper(c);
    std::string_view names = upper;
    size_t pos = 0;
    std::string_view first = nextWord(names, pos);
    if (first.empty()) return 0;
    // The long form gives one element and its scattering-factor numbers.
    size_t afterFirst = pos;
    double number;
    const bool longForm = parseReal(nextWord(names, afterFirst), number);
    int dropped = 0;
    pos = 0;
    for (std::string_view name = nextWord(names, pos); !name.empty();
         name = longForm ? std::string_view() : nextWord(names, pos)) {
        if (ps.sfacCount >= kSfacSlots - 1) {
            ++dropped;
            continue;
        }
        char key[2] = {name[0], ' '};
        if (name.size() > 1 && name[1] >= 'A' && name[1] <= 'z') key[1] = name[1];
        ++ps.sfacCount;
        // the peak and centroid rows are the program's own, never an element a file names
        int row = findElement(ps.elements, {key, 2});
        if (row == kPeakRow || row == kCentroidRow) row = kUnknownRow;
        SfacEntry& slot = ps.sfacTable[ps.sfacCount];
        slot = ps.elements[row];
        if (std::string_view(key, 2) == kDeuterium && slot.symbol != kDeuterium) {
            // deuterium: hydrogen's row under its own symbol, so it is written back as D
            slot.symbol = kDeuterium;
            slot.name = "Deuterium";
        }
    }
    return dropped;
}

std::string cellTextOf(const UnitCell& cell) {
    return formatFixed(cell.cellA, 4) + " " + formatFixed(cell.cellB, 4) + " " +
           formatFixed(cell.cellC, 4) + " " + formatFixed(cell.cellAlpha, 3) + " " +
           formatFixed(cell.cellBeta, 3) + " " + formatFixed(cell.cellGamma, 3);
}

namespace {

// What a read starts from: no atoms, operators, texts or errors of the last file.
void clearForRead(Structure& ps, std::string* displayTmp) {
    if (displayTmp) displayTmp->clear();
    // the cell text is made anew after every read
    for (const ParameterTextField& field : kParameterTextFields) ps.texts.*field.text = kAbsent;
    ps.texts.fvarLeadText.clear();
    ps.actaFlag = false;
    releaseAtoms(ps);
    releaseSymOps(ps);
    ps.readerErrors.clear();
    ps.source = StructureSource();
    ps.suggestedWghtText.clear();
    ps.bondInstructions = {};
    ps.atomCount = 0;
    ps.sfacCount = 0;
    ps.sfacTable[0] = ps.elements[kPeakRow];
    ps.lattType = 1;
    addIdentityOp(ps);
}

// The residues a suffix means where `current` is in force (SHELXL manual, RESI): none, or a
// symmetry code "$n", the current one; "n" that number; "*" every residue; a class each
// residue of it; "+" and "-" the next and the previous residue in the file.
std::vector<int16_t> residuesOfSuffix(const std::vector<Residue>& residues, const NameWord& name,
                                      int16_t current) {
    if (!name.hasSuffix || (!name.suffix.empty() && name.suffix[0] == '$')) return {current};
    std::vector<int16_t> found;
    int16_t number = 0;
    if (parseShortInteger(name.suffix, number)) return {number};
    if (name.suffix == "+" || name.suffix == "-") {
        auto at = std::find_if(residues.begin(), residues.end(),
                               [&](const Residue& r) { return r.number == current; });
        if (at == residues.end()) return found;
        if (name.suffix == "+" && at + 1 != residues.end()) found.push_back((at + 1)->number);
        if (name.suffix == "-" && at != residues.begin()) found.push_back((at - 1)->number);
        return found;
    }
    const std::string wanted = upperName(name.suffix);
    for (const Residue& r : residues)
        if (wanted == "*" || r.className == wanted) found.push_back(r.number);
    return found;
}

// More atom pairs than this from one file's BIND and FREE lines ("_*" on both names of
// thousands of residues) are not kept.
constexpr size_t kMostAtomPairs = 100000;

// BIND and FREE of atom names as the pairs of atoms they name: a suffix on the keyword
// ("BIND_1") sets the residue of names without one (SHELXL manual, RESI).
void resolvePairInstructions(Structure& ps, const std::vector<PairInstruction>& pending) {
    BondInstructions& rules = ps.bondInstructions;
    for (const PairInstruction& instruction : pending) {
        const NameWord first = splitName(instruction.first);
        const NameWord second = splitName(instruction.second);
        for (int16_t residue :
             residuesOfSuffix(rules.residues, splitName(instruction.keyword), instruction.residue))
            for (int16_t a : residuesOfSuffix(rules.residues, first, residue))
                for (int16_t b : residuesOfSuffix(rules.residues, second, residue)) {
                    if (rules.atomPairs.size() >= kMostAtomPairs) return;
                    rules.atomPairs.push_back({{upperName(first.label), a},
                                               {upperName(second.label), b},
                                               instruction.bind});
                }
    }
}

// What follows the lines: the lattice, the requests (when a line may be one), the defaults of
// absent texts.
void finishRead(Structure& ps, int notUnderstood, bool mayRequest) {
    ParameterTexts& texts = ps.texts;
    const size_t operators = expandLattice(ps);
    if (operators > kMostSymOps)
        ps.readerErrors.push_back({kErrorTooManySymOps, 0,
                                   std::to_string(operators) + " symmetry operators: more than " +
                                       std::to_string(kMostSymOps) +
                                       " is no space group - read as P1"});
    if (mayRequest) applyRequestLines(ps);
    if (texts.zerrText == kAbsent) texts.zerrText = "1  0.0  0.0  0.0  0.0  0.0  0.0";
    if (texts.fmapText == kAbsent) texts.fmapText = "2";
    if (texts.planText == kAbsent) texts.planText = "-20";
    texts.cellText = cutText(cellTextOf(ps.cell), kParameterCapacity);
    if (texts.lsText == kAbsent && texts.cglsText == kAbsent) texts.lsText = "4";
    if (texts.hklfText == kAbsent) texts.hklfText = "4";
    if (notUnderstood > 1) {
        int more = notUnderstood - 1;
        ps.readerErrors.push_back({kErrorMoreLinesNotUnderstood, 0,
                                   std::to_string(more) +
                                       (more == 1 ? " more line" : " more lines") +
                                       " not understood"});
    }
}

}  // namespace

void readStructureBytes(Structure& ps, std::string text, std::string* displayTmp,
                        const ReadOptions& options) {
    clearForRead(ps, displayTmp);
    auto bytes = std::make_shared<const std::string>(std::move(text));
    ps.source.bytes = bytes;
    std::string_view all = *bytes;
    const size_t end = std::min(all.find(kEndOfFile), all.size());
    ps.source.trailer.assign(all.substr(end));
    std::string_view body = all.substr(0, end);
    const unsigned threads = options.threads > 0 ? std::min(options.threads, 64u)
                                                 : partCount(body.size(), kBytesPerPart);
    Reader reader(ps, displayTmp);
    std::vector<LinePart> results(threads == 1 ? 1 : threads * kPartsPerThread);
    readLines(body, threads, results, ps.source.lines, reader.facts, reader.sfac);
    reader.run();
    reader.completeAtoms(results, threads);
    if (reader.unknownElements > 0) {
        const size_t named = reader.unknownElements - reader.pastSfacNames;
        std::string why;
        if (reader.pastSfacNames > 0)
            why = std::to_string(reader.pastSfacNames) + " with an SFAC number past the SFAC names";
        if (named > 0)
            why += (why.empty() ? "" : ", ") + std::to_string(named) +
                   " of an SFAC name that is no element";
        ps.readerErrors.push_back(
            {kErrorUnknownElements, reader.firstUnknownLine,
             std::to_string(reader.unknownElements) +
                 (reader.unknownElements == 1 ? " atom is" : " atoms are") +
                 " of no known element, shown as ?? (" + why + "), the first on line " +
                 std::to_string(reader.firstUnknownLine)});
    }
    resolvePairInstructions(ps, reader.pairInstructions);
    const bool mayRequest = std::any_of(results.begin(), results.end(),
                                        [](const LinePart& part) { return part.mayRequest; });
    finishRead(ps, reader.notUnderstood, mayRequest);
}

void readStructureText(Structure& ps, std::string_view text, std::string* displayTmp,
                       const ReadOptions& options) {
    readStructureBytes(ps, std::string(text), displayTmp, options);
}
