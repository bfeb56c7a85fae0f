// Writing the next SHELXL instruction file from the structure in memory.
//
// The file that was read (ps.source) is reproduced line by line with its own line ends; a
// second read of its text up to END gives the model as read, and only what differs from it
// is written anew: the kept instruction texts the user changed, ACTA, atoms whose values
// changed, the atoms' order after a sort, and the HFIX and ANIS requests. Peaks, grown atoms,
// centroids, deleted atoms and whatever followed END are left out; only Q peaks that are a
// map's own (Replace Q peaks) are written, after END as SHELXL writes them.
#include "files/ins_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "files/atom_names.h"
#include "files/ins_reader.h"
#include "files/request_lines.h"
#include "files/restraint_lines.h"
#include "files/safe_output.h"
#include "base/text_format.h"

// [SECTION] Small text helpers

namespace {

constexpr const char* kDefaultLineEnd = "\r\n";
constexpr size_t kLineLimit = 77;  // SHELXL reads 80 columns; room left for " ="
constexpr const char* kAbsent = "-";
constexpr const char* kDefaultWavelength = "0.71073";  // Mo K-alpha, when the file gave none
constexpr char kEndOfFile = '\x1a';

struct OutLine {
    std::string text;
    std::string end;
};
using OutLines = std::vector<OutLine>;

bool allBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isBlank);
}

// The first word in capitals, cut to `length` characters.
std::string keywordOf(std::string_view text, size_t length) {
    std::vector<std::string_view> words = wordsOf(text);
    return words.empty() ? std::string() : upperCased(words[0].substr(0, length));
}

bool parseInteger(std::string_view word, int& value) {
    if (!word.empty() && word[0] == '+') word.remove_prefix(1);
    size_t start = !word.empty() && word[0] == '-' ? 1 : 0;
    if (word.size() <= start || word.size() > 9) return false;
    for (size_t n = start; n < word.size(); ++n)
        if (word[n] < '0' || word[n] > '9') return false;
    value = std::stoi(std::string(word));
    return true;
}

// Whether the reader takes the line after this one as its continuation: a trailing "=",
// after any "!" comment is cut off. Titles and remarks never continue.
bool continues(std::string_view text) {
    std::string_view keyword = text.substr(0, 3);
    if (upperCased(keyword) == "TIT" || upperCased(keyword) == "REM") return false;
    text = text.substr(0, text.find('!'));
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return !text.empty() && text.back() == '=';
}

std::string formatted(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Words joined after `head`, continued with " =" on lines that start with blanks.
std::vector<std::string> wrappedLines(const std::string& head,
                                      const std::vector<std::string>& words) {
    return instructionLines(head, words);
}

bool sameValues(const Atom& a, const Atom& b) {
    return a.label == b.label && a.element == b.element && a.x == b.x && a.y == b.y && a.z == b.z &&
           a.fixedX == b.fixedX && a.fixedY == b.fixedY && a.fixedZ == b.fixedZ && a.sof == b.sof &&
           a.kind == b.kind && a.u11 == b.u11 && a.u22 == b.u22 && a.u33 == b.u33 &&
           a.u12 == b.u12 && a.u13 == b.u13 && a.u23 == b.u23;
}

bool becomesIsotropic(const Atom& atom) {
    return atom.kind == 2 && atom.targetKind == 1;
}

bool becomesAnisotropic(const Atom& atom) {
    return atom.kind == 1 && atom.targetKind == 2;
}

// Upper case, blanks collapsed: two spellings of one instruction compare equal.
std::string normalisedInstruction(std::string_view text) {
    std::string joined;
    for (std::string_view word : wordsOf(text))
        joined += (joined.empty() ? "" : " ") + upperCased(word);
    return joined;
}

bool isPeakLine(const Atom& atom) {
    return isPeak(atom) && !atom.label.empty() && toUpper(atom.label[0]) == 'Q';
}

// A peak is an atom whose label starts with Q; an atom line with SFAC number 0 and another
// label is the user's atom and is written.
bool isWritten(const Atom& atom) {
    return atom.grownMark != 'S' && !isPeakLine(atom) && !isCentroid(atom);
}

// "%*.*f" with at least one blank before the number, however wide it is.
std::string numberField(int width, int decimals, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals, value);
    std::string text = buffer;
    return text.size() >= static_cast<size_t>(width) && text[0] != ' ' ? " " + text : text;
}

std::string elementName(const std::string& element) {
    std::string name = element;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// [SECTION] The writer: which lines stay, which atoms are written

// Lines inserted before a source line; `order` sorts those at the same place.
struct Insertion {
    size_t before;
    int order;
    std::vector<std::string> lines;
};

enum InsertionOrder : int {
    kTitle,
    kCell,
    kCellErrors,
    kInstruction,
    kHydrogenFixing,
    kAnisotropic,
    kAdded,
    kRestraints,
    kReflections,
};

class Writer {
public:
    Writer(const Structure& state, std::vector<std::string>& warningList)
        : ps(state), lines(state.source.lines), warnings(warningList) {}

    std::string run() {
        findParts();
        readBaseline();
        chooseAtoms();
        findRenames();
        keptInstructions();
        acta();
        fileRequests();
        requests();
        sfacAdditions();
        emptiedGroups();
        addedInstructions();
        removedRestraints();
        return emit();
    }

private:
    const Structure& ps;
    const std::vector<SourceLine>& lines;
    std::vector<std::string>& warnings;

    size_t afterEnd = 0;            // first line after END (lines.size() when none)
    size_t writtenEnd = 0;          // lines [0, writtenEnd) are written
    size_t endLine = 0;             // the END line, or writtenEnd when there is none
    bool hasEnd = false;            // the file has an END line
    std::vector<const Atom*> mapPeaks;  // written after END, in list order
    std::vector<size_t> atomLines;  // atom lines before END, in file order
    size_t headAnchor = 0;          // where new instructions and requests go
    size_t extrasAnchor = 0;        // where atoms without a line of their own go
    std::string defaultEnd = kDefaultLineEnd;

    Structure baseline;
    std::vector<const Atom*> baselineAt;  // the atom as read, by source line

    std::vector<bool> consumed;                           // not written as it stood
    std::map<size_t, std::vector<std::string>> replaced;  // new text of a line
    std::map<size_t, const Atom*> slotAtom;               // the atom written at an atom line
    std::vector<const Atom*> extras;                      // written at extrasAnchor
    std::map<const Atom*, std::vector<const Atom*>> followers;  // written after an atom's line
    bool reordered = false;  // the atoms take the atom lines in a new order
    std::vector<const Atom*> writtenAtoms;                // in list order
    std::vector<int> residueAt;                           // by source line
    std::map<const Atom*, int> residueOf;
    std::vector<Insertion> insertions;
    RenameMap renames;                                     // labels changed since the read
    std::map<size_t, std::string> renamedText;             // instruction lines naming them
    std::set<std::pair<const Atom*, int16_t>> hfixInFile;  // requests a file line still makes
    std::set<const Atom*> anisInFile;
    std::map<std::string, int> addedSlot;     // elements SFAC lacked, new numbers
    std::map<int32_t, const Atom*> fromLine;  // written atoms by source line

    std::string prefixOf(size_t i) const { return upperCased(lines[i].text().substr(0, 3)); }

    bool isInstruction(size_t i, std::string_view keyword4) const {
        return lines[i].kind == SourceLineKind::Instruction &&
               keywordOf(lines[i].text(), 4) == keyword4;
    }

    // The last line of the line's continuation chain.
    size_t blockEnd(size_t i) const {
        size_t j = i;
        while (j + 1 < writtenEnd && continues(lines[j].text()) &&
               lines[j + 1].kind == SourceLineKind::Continuation)
            ++j;
        return j;
    }

    void consumeBlock(size_t i) {
        for (size_t j = i; j <= blockEnd(i); ++j) consumed[j] = true;
    }

    void findParts() {
        afterEnd = lines.size();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == SourceLineKind::AfterEnd) {
                afterEnd = i;
                break;
            }
        // Blank lines after END are kept, so that an unchanged file is written as it was.
        bool blankTail = true;
        for (size_t i = afterEnd; i < lines.size(); ++i)
            blankTail = blankTail && allBlank(lines[i].text());
        writtenEnd = blankTail ? lines.size() : afterEnd;
        if (ps.peaksFromMap.set)
            for (const Atom& atom : ps.atoms)
                if (isPeakLine(atom) && atom.grownMark != 'S' && atom.deleteMark != 'D')
                    mapPeaks.push_back(&atom);
        if (!mapPeaks.empty()) writtenEnd = afterEnd;  // the peaks follow END at once
        consumed.assign(lines.size(), false);

        endLine = writtenEnd;
        for (size_t i = 0; i < afterEnd; ++i)
            if (lines[i].kind == SourceLineKind::Instruction && prefixOf(i) == "END") {
                endLine = i;
                hasEnd = true;
                break;
            }
        for (size_t i = 0; i < afterEnd; ++i)
            if (lines[i].kind == SourceLineKind::Atom) atomLines.push_back(i);
        for (const SourceLine& line : lines)
            if (!line.lineEnd().empty()) {
                defaultEnd = line.lineEnd();
                break;
            }

        // Atoms without a line of their own go before HKLF (or END), after the atom part.
        const size_t afterAtoms = atomLines.empty() ? 0 : blockEnd(atomLines.back()) + 1;
        extrasAnchor = endLine;
        for (size_t i = afterAtoms; i < endLine; ++i)
            if (lines[i].kind == SourceLineKind::Instruction && prefixOf(i) == "HKL") {
                extrasAnchor = i;
                break;
            }
        if (extrasAnchor < afterAtoms) extrasAnchor = afterAtoms;

        // Requests go before the first atom, and before the group lines that lead into it.
        headAnchor = extrasAnchor;
        if (!atomLines.empty()) {
            headAnchor = atomLines.front();
            while (headAnchor > 0 &&
                   (isInstruction(headAnchor - 1, "AFIX") ||
                    isInstruction(headAnchor - 1, "PART") ||
                    isInstruction(headAnchor - 1, "RESI") || isInstruction(headAnchor - 1, "MOLE")))
                --headAnchor;
        }
    }

    // The model as the reader makes it from the lines that are written, to tell what changed.
    void readBaseline() {
        std::string text;
        for (size_t i = 0; i < afterEnd; ++i)
            text.append(lines[i].text()).append(lines[i].lineEnd());
        baseline.elements = ps.elements;
        baseline.cell = ps.cell;  // a file without CELL keeps the cell it was read with
        readStructureBytes(baseline, std::move(text), nullptr);
        baselineAt.assign(lines.size(), nullptr);
        for (const Atom& atom : baseline.atoms)
            if (atom.sourceLine >= 0 && static_cast<size_t>(atom.sourceLine) < lines.size())
                baselineAt[static_cast<size_t>(atom.sourceLine)] = &atom;
    }

    bool hasOwnLine(const Atom& atom) const {
        return atom.sourceLine >= 0 && static_cast<size_t>(atom.sourceLine) < afterEnd &&
               lines[static_cast<size_t>(atom.sourceLine)].kind == SourceLineKind::Atom;
    }

    void chooseAtoms() {
        std::vector<const Atom*> placed;
        std::set<int32_t> taken;  // a copy of an atom does not take the original's line
        const Atom* lead = nullptr;  // the placed atom that atoms of a PART made after it follow
        for (const Atom& atom : ps.atoms) {
            if (!isWritten(atom)) continue;
            writtenAtoms.push_back(&atom);
            if (hasOwnLine(atom) && taken.insert(atom.sourceLine).second) {
                placed.push_back(&atom);
                lead = &atom;
            } else if (lead && (atom.part != 0 || ridesOn(atom, *lead))) {
                // the other half of a split atom, or a riding hydrogen placed on its parent
                followers[lead].push_back(&atom);
            } else {
                extras.push_back(&atom);
                lead = nullptr;
            }
        }
        std::vector<const Atom*> fileOrder = placed;
        std::stable_sort(fileOrder.begin(), fileOrder.end(), [](const Atom* a, const Atom* b) {
            return a->sourceLine < b->sourceLine;
        });
        std::vector<const Atom*> natural;
        for (const Atom* atom : fileOrder) {
            natural.push_back(atom);
            auto after = followers.find(atom);
            if (after != followers.end())
                natural.insert(natural.end(), after->second.begin(), after->second.end());
        }
        natural.insert(natural.end(), extras.begin(), extras.end());

        reordered = natural != writtenAtoms;
        if (reordered && groupsInAtomPart()) {
            warnings.push_back(kAtomOrderKept);
            reordered = false;
        }
        if (reordered) {
            // The atoms take the atom lines in their new order; the rest follow the atom part.
            extras.clear();
            followers.clear();
            for (size_t n = 0; n < writtenAtoms.size(); ++n) {
                if (n < fileOrder.size())
                    slotAtom[static_cast<size_t>(fileOrder[n]->sourceLine)] = writtenAtoms[n];
                else
                    extras.push_back(writtenAtoms[n]);
            }
        } else {
            for (const Atom* atom : placed) slotAtom[static_cast<size_t>(atom->sourceLine)] = atom;
        }

        residueAt = residueAtLines(ps.source);
        for (const auto& [line, atom] : slotAtom) {
            residueOf[atom] = residueAt[line];
            auto after = followers.find(atom);
            if (after != followers.end())
                for (const Atom* follower : after->second) residueOf[follower] = residueAt[line];
        }
        for (const Atom* atom : extras) residueOf[atom] = residueAt[extrasAnchor];
        duplicateLabels();
    }

    // A hydrogen the program placed on a parent that has an AFIX code for its riders.
    static bool ridesOn(const Atom& atom, const Atom& parent) {
        return atom.element == "H " && atom.sourceLine < 0 && parent.ridingAfix != 0;
    }

    // The PART in force at a line.
    int partAt(size_t line) const {
        int part = 0;
        for (size_t i = 0; i < line && i < afterEnd; ++i)
            if (isInstruction(i, "PART")) {
                std::vector<std::string_view> words = wordsOf(lines[i].text());
                if (words.size() < 2 || !parseInteger(words[1], part)) part = 0;
            }
        return part;
    }

    // The atom of an atom line and the atoms that follow it, each in its PART: a PART line
    // before an atom whose PART is not the one the file gives there, and the file's PART
    // again after them.
    void addAtomGroup(OutLines& out, size_t line, const Atom& atom) {
        auto after = followers.find(&atom);
        const Atom* asRead = baselineAt[line];
        const bool moved = !reordered && asRead && asRead->part != atom.part;
        if (!moved && after == followers.end()) {
            addAtom(out, atom);
            return;
        }
        const int inForce = partAt(line);
        int current = inForce;
        bool riding = false;  // under the parent's AFIX
        const auto inPart = [&](const Atom& a, bool rides) {
            if (riding && !rides) out.push_back({"AFIX 0", defaultEnd});
            if (a.part != current) out.push_back({"PART " + std::to_string(a.part), defaultEnd});
            current = a.part;
            if (rides && !riding)
                out.push_back({"AFIX " + std::to_string(atom.ridingAfix), defaultEnd});
            riding = rides;
            addAtom(out, a);
        };
        inPart(atom, false);
        if (after != followers.end())
            for (const Atom* follower : after->second) inPart(*follower, ridesOn(*follower, atom));
        if (riding) out.push_back({"AFIX 0", defaultEnd});
        if (current != inForce) out.push_back({"PART " + std::to_string(inForce), defaultEnd});
    }

    bool groupsInAtomPart() const {
        if (atomLines.empty()) return false;
        for (size_t i = atomLines.front(); i < atomLines.back(); ++i)
            if (isInstruction(i, "AFIX") || isInstruction(i, "PART") || isInstruction(i, "RESI"))
                return true;
        return false;
    }

    void duplicateLabels() {
        std::set<std::string> seen, reported;
        for (const Atom* atom : writtenAtoms) {
            std::string key = std::to_string(residueOf[atom]) + "|" + upperCased(atom->label);
            if (!seen.insert(key).second && reported.insert(key).second)
                warnings.push_back("Duplicate label " + atom->label);
        }
    }

    void insert(size_t before, int order, std::vector<std::string> text) {
        insertions.push_back({before, order, std::move(text)});
    }

    // [SECTION] The instructions and requests written anew

    void keptInstructions() {
        size_t afterTitle = 0, afterCell = 0;
        for (const ParameterTextField& field : kParameterTextFields) {
            const std::string keyword = field.keyword;
            const std::string prefix = keyword.substr(0, 3);
            std::vector<size_t> places;
            for (size_t i = 0; i < afterEnd; ++i)
                if (lines[i].kind == SourceLineKind::Instruction && prefixOf(i) == prefix)
                    places.push_back(i);
            if (keyword == "TITL" && !places.empty()) afterTitle = blockEnd(places.front()) + 1;
            if (keyword == "CELL")
                afterCell = places.empty() ? afterTitle : blockEnd(places.front()) + 1;

            const std::string& text = ps.texts.*field.text;
            // the FVAR lines before the last are written anew only when their numbers changed
            const bool leadChanged =
                keyword == "FVAR" && ps.texts.fvarLeadText != baseline.texts.fvarLeadText;
            if (text == baseline.texts.*field.text && !leadChanged)
                continue;  // unchanged: lines as they stand
            if (text == kAbsent) {
                for (size_t place : places) consumeBlock(place);
                continue;
            }
            std::string line = keyword;
            // six constants take the file's wavelength; seven bring their own
            if (keyword == "CELL" && wordsOf(text).size() != 7)
                line += " " + wavelengthText(places);
            if (!text.empty()) line += " " + text;
            std::vector<std::string> written = leadChanged ? fvarLeadLines() : std::vector<std::string>{};
            written.push_back(line);
            if (places.empty()) {
                if (keyword == "TITL")
                    insert(0, kTitle, {line});
                else if (keyword == "CELL")
                    insert(afterTitle, kCell, {line});
                else if (keyword == "ZERR")
                    insert(afterCell, kCellErrors, {line});
                else if (keyword == "HKLF")
                    insert(endLine, kReflections, {line});
                else
                    insert(headAnchor, kInstruction, written);
                continue;
            }
            // Several FVAR lines are one list of free variables; the screen shows the last.
            const size_t target = keyword == "FVAR" ? places.back() : places.front();
            for (size_t place : places)
                if (place == target || keyword != "FVAR" || leadChanged) consumeBlock(place);
            replaced[target] = written;
        }
    }

    // The earlier free variables as SHELXL lays them out, seven to an FVAR line.
    std::vector<std::string> fvarLeadLines() const {
        std::vector<std::string> out;
        const std::vector<std::string_view> words = wordsOf(ps.texts.fvarLeadText);
        for (size_t i = 0; i < words.size(); i += 7) {
            std::string line = "FVAR";
            for (size_t k = i; k < words.size() && k < i + 7; ++k) line += " " + std::string(words[k]);
            out.push_back(line);
        }
        return out;
    }

    std::string wavelengthText(const std::vector<size_t>& cellLines) const {
        if (!cellLines.empty()) {
            std::vector<std::string_view> words = wordsOf(lines[cellLines.front()].text());
            if (words.size() > 1) return std::string(words[1]);
        }
        if (ps.cell.wavelength > 0 && std::isfinite(ps.cell.wavelength)) {
            return formatted("%.5f", ps.cell.wavelength);
        }
        return kDefaultWavelength;
    }

    void acta() {
        if (ps.actaFlag == baseline.actaFlag) return;
        if (ps.actaFlag) {
            insert(headAnchor, kInstruction, {"ACTA"});
            return;
        }
        for (size_t i = 0; i < afterEnd; ++i)
            if (lines[i].kind == SourceLineKind::Instruction && prefixOf(i) == "ACT")
                consumeBlock(i);
    }

    std::string requestLabel(const Atom* atom) {
        const int residue = residueOf[atom];
        return residue == kNoResidue ? atom->label : atom->label + "_" + std::to_string(residue);
    }

    void requests() {
        std::vector<int16_t> codes;
        std::map<int16_t, std::vector<std::string>> labelsByCode;
        std::vector<std::string> anisotropic;
        for (const Atom* atom : writtenAtoms) {
            if (atom->hfixCode != 0 && !hfixInFile.count({atom, atom->hfixCode})) {
                if (!labelsByCode.count(atom->hfixCode)) codes.push_back(atom->hfixCode);
                labelsByCode[atom->hfixCode].push_back(requestLabel(atom));
            }
            if (becomesAnisotropic(*atom) && !anisInFile.count(atom))
                anisotropic.push_back(requestLabel(atom));
        }
        for (int16_t code : codes)
            insert(headAnchor, kHydrogenFixing,
                   wrappedLines("HFIX " + std::to_string(code), labelsByCode[code]));
        if (!anisotropic.empty())
            insert(headAnchor, kAnisotropic, wrappedLines("ANIS", anisotropic));
    }

    // [SECTION] Atom lines

    // The SFAC number to write: the one the line had while it still names the element, else
    // the first slot that does.
    int sfacNumber(const Atom& atom) {
        if (isPeak(atom)) return 0;  // an atom line read with SFAC number 0
        const int slots = std::clamp<int>(ps.sfacCount, 0, kSfacSlots - 1);
        int original = 0;
        if (atom.sourceLine >= 0 && static_cast<size_t>(atom.sourceLine) < lines.size()) {
            std::vector<std::string_view> words =
                wordsOf(lines[static_cast<size_t>(atom.sourceLine)].text());
            if (words.size() > 1 && !readAtomSfacNumber(words[1], original)) original = 0;
        }
        if (original >= 1 && original <= slots &&
            ps.sfacTable[static_cast<size_t>(original)].symbol == atom.element)
            return original;
        for (int slot = 1; slot <= slots; ++slot)
            if (ps.sfacTable[static_cast<size_t>(slot)].symbol == atom.element) return slot;
        if (auto added = addedSlot.find(atom.element); added != addedSlot.end())
            return added->second;
        warnings.push_back("Element " + elementName(atom.element) + " not in SFAC: " + atom.label);
        return original >= 1 ? original : 1;
    }

    // The atom's line (two for six U values) as SHELXL lays them out.
    std::vector<std::string> atomText(const Atom& atom) {
        char head[16];
        // "%-4s%3d" for SFAC numbers below 100, and never a label run into its number
        std::snprintf(head, sizeof head, "%-4s %2d", atom.label.c_str(), sfacNumber(atom));
        std::string first = head;
        first += numberField(12, 6, static_cast<double>(atom.x) + atom.fixedX);
        first += numberField(12, 6, static_cast<double>(atom.y) + atom.fixedY);
        first += numberField(12, 6, static_cast<double>(atom.z) + atom.fixedZ);
        first += numberField(12, 5, atom.sof);
        if (becomesIsotropic(atom)) {
            first += numberField(11, 5, equivalentU(ps.cell, atom));
            return {first};
        }
        if (atom.kind != 2) {
            first += numberField(11, 5, atom.u11);
            return {first};
        }
        first += numberField(11, 5, atom.u11) + numberField(11, 5, atom.u22) + " =";
        std::string second = "     ";
        for (float u : {atom.u33, atom.u23, atom.u13, atom.u12}) second += numberField(11, 5, u);
        return {first, second};
    }

    void addSourceLines(OutLines& out, size_t i) const {
        for (size_t j = i; j <= blockEnd(i); ++j)
            out.push_back({std::string(lines[j].text()), std::string(lines[j].lineEnd())});
    }

    void addAtom(OutLines& out, const Atom& atom) {
        if (!atom.label.empty() && toUpper(atom.label[0]) == 'Q')
            warnings.push_back("Label " + atom.label + " reads as a peak");
        if (hasOwnLine(atom)) {
            const Atom* asRead = baselineAt[static_cast<size_t>(atom.sourceLine)];
            if (asRead && sameValues(atom, *asRead) && !becomesIsotropic(atom)) {
                addSourceLines(out, static_cast<size_t>(atom.sourceLine));
                return;
            }
        }
        for (std::string& text : atomText(atom)) out.push_back({std::move(text), defaultEnd});
    }

    // AFIX and PART numbers still in force at `before`, reset for the atoms added there.
    std::vector<std::string> groupResets(size_t before) const {
        int afix = 0, part = 0;
        for (size_t i = 0; i < before && i < afterEnd; ++i) {
            const bool isAfix = isInstruction(i, "AFIX"), isPart = isInstruction(i, "PART");
            if (!isAfix && !isPart) continue;
            std::vector<std::string_view> words = wordsOf(lines[i].text());
            int value = 0;
            if (words.size() < 2 || !parseInteger(words[1], value)) value = 0;
            (isAfix ? afix : part) = value;
        }
        std::vector<std::string> resets;
        if (afix != 0) resets.push_back("AFIX 0");
        if (part != 0) resets.push_back("PART 0");
        return resets;
    }

    // The written atom read from a source line.
    const Atom* atomFromLine(int32_t line) const {
        auto found = fromLine.find(line);
        return found == fromLine.end() ? nullptr : found->second;
    }

    // [SECTION] Renames, the file's own requests, SFAC and AFIX mends

    // Old label -> new label per residue for atoms renamed since the read; a label two atoms
    // of one residue shared, or renamed two ways, is left alone.
    void findRenames() {
        std::map<std::pair<int, std::string>, int> asRead;
        for (const Atom& atom : baseline.atoms)
            if (hasOwnLine(atom))
                ++asRead[{residueAt[static_cast<size_t>(atom.sourceLine)], upperCased(atom.label)}];
        std::set<std::pair<int, std::string>> ambiguous;
        for (const Atom& atom : ps.atoms) {
            if (atom.grownMark == 'S' || !hasOwnLine(atom)) continue;
            const Atom* old = baselineAt[static_cast<size_t>(atom.sourceLine)];
            if (!old || old->label == atom.label) continue;
            const std::pair<int, std::string> key{residueAt[static_cast<size_t>(atom.sourceLine)],
                                                  upperCased(old->label)};
            if (asRead[key] != 1) continue;
            auto [place, fresh] = renames.emplace(key, atom.label);
            if (!fresh && place->second != atom.label) ambiguous.insert(key);
        }
        for (const auto& key : ambiguous) renames.erase(key);
        if (renames.empty()) return;
        for (size_t i = 0; i < afterEnd; ++i) {
            if (lines[i].kind != SourceLineKind::Instruction) continue;
            std::vector<std::string_view> words = wordsOf(lines[i].text());
            if (words.empty() || !namesAtoms(splitName(words[0]).label)) continue;
            const int residue = residueOfKeyword(words[0], residueAt[i]);
            for (size_t j = i; j <= blockEnd(i); ++j) {
                std::string text = renamedInLine(lines[j].text(), renames, residue, j == i);
                if (text != lines[j].text()) renamedText[j] = std::move(text);
            }
        }
    }

    // The file's HFIX and ANIS lines: kept while every atom they cover keeps its request,
    // else written again with those that do, or left out when none does.
    void fileRequests() {
        for (const Atom* atom : writtenAtoms) fromLine.emplace(atom->sourceLine, atom);
        for (const RequestLine& request : requestLines(baseline)) {
            std::vector<const Atom*> still;
            bool all = true;
            for (int32_t line : request.atoms) {
                const Atom* atom = atomFromLine(line);
                const bool keeps =
                    atom && (request.anis ? atom->targetKind == 2 : atom->hfixCode == request.code);
                if (keeps)
                    still.push_back(atom);
                else
                    all = false;
            }
            for (const Atom* atom : still) {
                if (request.anis)
                    anisInFile.insert(atom);
                else
                    hfixInFile.insert({atom, request.code});
            }
            if (all) continue;
            consumeBlock(request.line);
            std::vector<std::string> labels;
            for (const Atom* atom : still) labels.push_back(requestLabel(atom));
            if (!labels.empty()) replaced[request.line] = wrappedLines(request.head, labels);
        }
    }

    // Elements of written atoms that SFAC lacks get the next numbers, a name on the SFAC
    // line (a line of their own after long-form entries) and a count on UNIT.
    void sfacAdditions() {
        const int slots = std::clamp<int>(ps.sfacCount, 0, kSfacSlots - 1);
        std::vector<std::string> added;
        std::map<std::string, long> count;
        for (const Atom* atom : writtenAtoms) {
            const std::string& element = atom->element;
            if (element == "Q " || element == ps.elements[kUnknownRow].symbol) continue;
            bool known = false;
            for (int slot = 1; slot <= slots; ++slot)
                known = known || ps.sfacTable[static_cast<size_t>(slot)].symbol == element;
            if (known) continue;
            if (addedSlot.emplace(element, slots + 1 + static_cast<int>(added.size())).second)
                added.push_back(element);
            ++count[element];
        }
        if (added.empty()) return;
        std::vector<std::string> names;
        for (const std::string& element : added) {
            names.push_back(elementName(element));
            warnings.push_back("Added " + names.back() + " to SFAC and UNIT");
        }
        size_t sfacLine = lines.size(), unitLine = lines.size();
        for (size_t i = 0; i < afterEnd; ++i) {
            if (isInstruction(i, "SFAC")) sfacLine = i;
            if (isInstruction(i, "UNIT") && unitLine == lines.size()) unitLine = i;
        }
        std::string joined;
        for (const std::string& name : names) joined += " " + name;
        if (sfacLine == lines.size()) {
            insert(unitLine < lines.size() ? unitLine : headAnchor, kInstruction,
                   {"SFAC" + joined});
        } else {
            std::vector<std::string_view> words = wordsOf(lines[sfacLine].text());
            double number;
            const bool longForm = words.size() > 2 && parseNumberWord(words[2], number);
            const std::string_view text = lines[sfacLine].text();
            if (!longForm && blockEnd(sfacLine) == sfacLine &&
                text.find('!') == std::string_view::npos && !replaced.count(sfacLine) &&
                text.size() + joined.size() <= kLineLimit) {
                consumed[sfacLine] = true;
                replaced[sfacLine] = {std::string(text) + joined};
            } else {
                insert(blockEnd(sfacLine) + 1, kInstruction, {"SFAC" + joined});
            }
        }
        if (unitLine == lines.size()) return;
        std::vector<std::string> counts;
        for (size_t j = unitLine; j <= blockEnd(unitLine); ++j) {
            std::string_view text = lines[j].text();
            for (std::string_view word : wordsOf(text.substr(0, text.find('!'))))
                if (word != "=") counts.emplace_back(word);
        }
        counts.erase(counts.begin());  // the keyword
        const long operators = std::max<long>(1, static_cast<long>(ps.symOps.size()));
        for (const std::string& element : added)
            counts.push_back(std::to_string(count[element] * operators));
        consumeBlock(unitLine);
        replaced[unitLine] = wrappedLines("UNIT", counts);
    }

    static bool parseNumberWord(std::string_view word, double& value) {
        char* stop = nullptr;
        const std::string text(word);
        value = std::strtod(text.c_str(), &stop);
        return !text.empty() && stop && *stop == '\0';
    }

    // An AFIX group none of whose atoms is written loses its AFIX line, and the AFIX 0 that
    // closed it, so the next atoms do not ride on the wrong parent.
    void emptiedGroups() {
        int inForce = 0;
        for (size_t i = 0; i < afterEnd; ++i) {
            if (!isInstruction(i, "AFIX")) continue;
            const int before = inForce;
            inForce = afixValue(i);
            if (std::abs(inForce) / 10 == 0) continue;  // m = 0: no group of riding atoms
            size_t next = i + 1;
            bool anyAtom = false, anyWritten = false;
            for (; next < afterEnd && !isInstruction(next, "AFIX"); ++next) {
                if (lines[next].kind != SourceLineKind::Atom) continue;
                anyAtom = true;
                anyWritten = anyWritten || slotAtom.count(next);
            }
            if (!anyAtom || anyWritten || (extrasAnchor > i && extrasAnchor <= next)) continue;
            consumeBlock(i);
            if (next < afterEnd && afixValue(next) == 0 && before == 0) consumeBlock(next);
        }
    }

    int afixValue(size_t i) const {
        std::vector<std::string_view> words = wordsOf(lines[i].text());
        int value = 0;
        if (words.size() < 2 || !parseInteger(words[1], value)) value = 0;
        return value;
    }

    // The lines other commands add (EQIV/HTAB, then the restraints added by picking): with the
    // requests, but after the file's own EQIV and HTAB lines, outside any residue, and none the
    // file already has.
    void addedInstructions() {
        size_t anchor = headAnchor;
        std::set<std::string> present;
        for (size_t i = 0; i < endLine; ++i) {
            if (lines[i].kind != SourceLineKind::Instruction) continue;
            present.insert(normalisedInstruction(lines[i].text()));
            if (isInstruction(i, "EQIV") || isInstruction(i, "HTAB"))
                anchor = std::max(anchor, blockEnd(i) + 1);
        }
        // outside residues, where the names of residue 0 need no suffix (SHELXL manual, RESI)
        while (anchor > 0 && residueAt[anchor - 1] != kNoResidue) --anchor;
        std::vector<std::string> added;
        for (const std::string& line : ps.addedInstructions)
            if (present.insert(normalisedInstruction(line)).second) added.push_back(line);
        if (!added.empty()) insert(anchor, kAdded, std::move(added));
        std::vector<std::string> restraints;
        for (const std::vector<std::string>& entry : ps.addedRestraints)
            restraints.insert(restraints.end(), entry.begin(), entry.end());
        if (!restraints.empty()) insert(anchor, kRestraints, std::move(restraints));
        for (const auto& [line, text] : ps.restraintsBeforeAtoms)
            if (line >= 0 && static_cast<size_t>(line) < endLine)
                insert(static_cast<size_t>(line), kRestraints, text);
    }

    // The file's restraints taken out: exactly their lines, continuations included.
    void removedRestraints() {
        for (int32_t line : ps.removedRestraints)
            if (line >= 0 && static_cast<size_t>(line) < endLine) consumeBlock(static_cast<size_t>(line));
    }

    // [SECTION] The lines in order

    std::string emit() {
        std::stable_sort(insertions.begin(), insertions.end(),
                         [](const Insertion& a, const Insertion& b) { return a.order < b.order; });
        OutLines out;
        for (size_t i = 0; i < writtenEnd; ++i) {
            addInsertions(out, i);
            if (consumed[i] && !replaced.count(i)) continue;
            if (replaced.count(i)) {
                for (const std::string& text : replaced[i])
                    out.push_back({text, lines[i].lineEnd().empty()
                                             ? defaultEnd
                                             : std::string(lines[i].lineEnd())});
                continue;
            }
            if (i < afterEnd && lines[i].kind == SourceLineKind::Atom) {
                for (size_t j = i; j <= blockEnd(i); ++j) consumed[j] = true;
                auto slot = slotAtom.find(i);
                if (slot != slotAtom.end()) addAtomGroup(out, i, *slot->second);
                continue;
            }
            auto renamed = renamedText.find(i);
            out.push_back(
                {renamed == renamedText.end() ? std::string(lines[i].text()) : renamed->second,
                 std::string(lines[i].lineEnd())});
        }
        addInsertions(out, writtenEnd);
        addMapPeaks(out);

        std::string text;
        for (size_t n = 0; n < out.size(); ++n) {
            // every line but the last ends; a new line after a last line gives it an end
            const std::string& end =
                out[n].end.empty() && n + 1 < out.size() ? defaultEnd : out[n].end;
            text += out[n].text + end;
        }
        if (!ps.source.trailer.empty() && writtenEnd == lines.size()) text += kEndOfFile;
        return text;
    }

    // SHELXL's tail of a .res: a blank line, the map's figures in a REM, and the peaks as
    // "Q1    1   0.2829  0.4569  0.3627  11.00000  0.05    0.63" (height last).
    void addMapPeaks(OutLines& out) const {
        if (mapPeaks.empty()) return;
        if (!hasEnd) out.push_back({"END", defaultEnd});
        const PeaksFromMap& figures = ps.peaksFromMap;
        char buffer[160];
        std::snprintf(buffer, sizeof buffer,
                      "REM Highest difference peak %6.3f,  deepest hole %6.3f,  1-sigma level %6.3f",
                      figures.highest, figures.deepest, figures.sigma);
        out.push_back({"", defaultEnd});
        out.push_back({buffer, defaultEnd});
        for (const Atom* peak : mapPeaks) {
            std::snprintf(buffer, sizeof buffer, "%-5s%2d %8.4f%8.4f%8.4f%10.5f%6.2f%8.2f",
                          peak->label.c_str(), 1, peak->x, peak->y, peak->z, peak->sof, peak->u11,
                          peak->peakHeight);
            out.push_back({buffer, defaultEnd});
        }
    }

    // New lines at a place: instructions and requests, then the atoms that have no line of
    // their own, then an added HKLF, which must follow the atoms.
    void addInsertions(OutLines& out, size_t before) {
        for (const Insertion& insertion : insertions)
            if (insertion.before == before && insertion.order != kReflections)
                for (const std::string& text : insertion.lines) out.push_back({text, defaultEnd});
        if (before == extrasAnchor && !extras.empty()) {
            for (const std::string& text : groupResets(before)) out.push_back({text, defaultEnd});
            for (const Atom* atom : extras) addAtom(out, *atom);
        }
        for (const Insertion& insertion : insertions)
            if (insertion.before == before && insertion.order == kReflections)
                for (const std::string& text : insertion.lines) out.push_back({text, defaultEnd});
    }
};

}  // namespace

// [SECTION] Ueq and the file text

float equivalentU(const UnitCell& cell, const Atom& atom) {
    if (atom.kind != 2) return atom.u11;
    // Ueq = 1/3 sum_ij Uij a*_i a*_j a_i.a_j (Fischer & Tillmanns 1988, Acta Cryst C44, 775)
    const double trace = (static_cast<double>(atom.u11) + atom.u22 + atom.u33) / 3.0;
    const double volume = cell.cellA * cell.cellB * cell.cellC * cell.volumeFactor;
    if (!(volume > 0) || !std::isfinite(volume)) return static_cast<float>(trace);
    auto sine = [](double cosine) { return std::sqrt(std::max(0.0, 1.0 - cosine * cosine)); };
    // a a*, b b*, c c*: with V = abc volumeFactor, a a* = sin(alpha) / volumeFactor
    const double ra = sine(cell.cosAlpha) / cell.volumeFactor;
    const double rb = sine(cell.cosBeta) / cell.volumeFactor;
    const double rc = sine(cell.cosGamma) / cell.volumeFactor;
    const double sum = atom.u11 * ra * ra + atom.u22 * rb * rb + atom.u33 * rc * rc +
                       2.0 * atom.u12 * ra * rb * cell.cosGamma +
                       2.0 * atom.u13 * ra * rc * cell.cosBeta +
                       2.0 * atom.u23 * rb * rc * cell.cosAlpha;
    const double ueq = sum / 3.0;
    return std::isfinite(ueq) ? static_cast<float>(ueq) : static_cast<float>(trace);
}

std::string insText(const Structure& ps, std::vector<std::string>& warnings) {
    Writer writer(ps, warnings);
    return writer.run();
}

std::string writeInsFile(const Structure& ps, std::string& message,
                         std::vector<std::string>& warnings) {
    if (!ps.structureLoaded || ps.structureFileName.empty()) {
        message = "No structure loaded";
        return {};
    }
    const std::string path = insPathFor(ps.structureFileName);
    std::string text = insText(ps, warnings);
    if (!writeFileSafely(path, text, message)) return {};
    return baseName(path);
}
