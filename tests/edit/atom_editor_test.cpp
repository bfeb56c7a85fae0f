// The atom editor's rules as tables: suffixes, the room a new suffix gets, renaming,
// retyping, peaks to carbon, and which atoms take a change of displacement kind.
#include "edit/atom_editor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Atom atomOf(const std::string& label, const std::string& element, char grown = ' ') {
    Atom atom;
    atom.label = atom.labelAsRead = label;
    atom.element = element;
    atom.grownMark = grown;
    return atom;
}

}  // namespace

TEST(AtomEditorRules, SuffixLooksAtTheLabelOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"C12", "12"}, {"CL3", "3"},  {"C1A", "1A"}, {"HA", ""},    {"H", ""},
        {"", ""},      {"Q12", "12"}, {"N1b", "1b"}, {"Ca1", "a1"}, {"OXY", "Y"},
    };
    for (auto [label, suffix] : cases) EXPECT_EQ(labelSuffix(label), suffix) << label;
}

TEST(AtomEditorRules, NewSuffixRoomAndAcceptance) {
    EXPECT_EQ(suffixCapacity("C "), 3);
    EXPECT_EQ(suffixCapacity("Q "), 3);
    EXPECT_EQ(suffixCapacity("CL"), 2);
    EXPECT_EQ(suffixCapacity("CC"), 2);
    for (const char* good : {"", "1", "12A", "0x"}) EXPECT_TRUE(suffixAcceptable(good)) << good;
    for (const char* bad : {"A1", " 1", "-1", "a"}) EXPECT_FALSE(suffixAcceptable(bad)) << bad;
}

TEST(AtomEditorRules, RenameJoinsTheSymbolAndTheUpperCasedEntry) {
    struct Case {
        const char* label;
        const char* element;
        const char* entry;
        const char* expected;
    };
    const Case cases[] = {
        {"C1", "C ", "12a", "C12A"}, {"CL1", "CL", "5", "CL5"},       {"C1", "C ", "", "C1"},
        {"Q3", "Q ", "7", "Q7"},     {"C1", "C ", "1\xe9", "C1\xe9"},  // beyond a..z stays
        {"X9", "CL", "123", "CL12"},  // a longer entry than the field allows is cut
    };
    for (const Case& c : cases) {
        Atom atom = atomOf(c.label, c.element);
        renameAtom(atom, c.entry);
        EXPECT_EQ(atom.label, c.expected) << c.label << " " << c.entry;
        EXPECT_EQ(atom.labelAsRead, c.label);
    }
}

TEST(AtomEditorRules, RetypeKeepsTheSuffixWithinFourCharacters) {
    struct Case {
        const char* label;
        const char* symbol;
        const char* expected;
    };
    const Case cases[] = {
        {"HA", "C ", "C"},   {"C12A", "CL", "CL12"}, {"C12A", "N ", "N12A"},
        {"CL3", "C ", "C3"}, {"Q12", "O ", "O12"},   {"C1", "CL", "CL1"},
    };
    for (const Case& c : cases) {
        Atom atom = atomOf(c.label, "C ");
        retypeAtom(atom, c.symbol);
        EXPECT_EQ(atom.element, c.symbol);
        EXPECT_EQ(atom.label, c.expected) << c.label << " to " << c.symbol;
    }
}

TEST(AtomEditorRules, PeaksBecomeCarbonAndNothingElseChanges) {
    AtomList atoms;
    atoms.push_back(atomOf("Q12", "Q "));
    atoms.push_back(atomOf("Q1", "C "));  // a carbon that only looks like a peak
    atoms.push_back(atomOf("QA", "Q "));
    atoms.push_back(atomOf("N1", "N "));
    peaksToCarbon(atoms);
    std::string result;
    for (const Atom& a : atoms) result += a.label + "/" + a.element + " ";
    EXPECT_EQ(result, "C12/C  Q1/C  C/C  N1/N  ");
    EXPECT_EQ(atoms.front().labelAsRead, "Q12");
}

TEST(AtomEditorRules, KindChangeSkipsPeaksHydrogensCentroidsAndGrownAtoms) {
    struct Case {
        const char* element;
        char grown;
        bool takes;
    };
    const Case cases[] = {
        {"C ", ' ', true},  {"HG", ' ', true},  {"CL", ' ', true},  {"Q ", ' ', false},
        {"H ", ' ', false}, {"CC", ' ', false}, {"C ", 'S', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(takesKindChange(atomOf("X1", c.element, c.grown)), c.takes)
            << c.element << c.grown;
    Atom atom = atomOf("C1", "C ");
    for (uint8_t expected : {2, 1, 2}) {
        toggleTargetKind(atom);
        EXPECT_EQ(atom.targetKind, expected);
    }
    atom.targetKind = 0;  // anything but 1 becomes 1
    toggleTargetKind(atom);
    EXPECT_EQ(atom.targetKind, 1);
    EXPECT_EQ(atom.kind, 1);
}
