// Sorting the atom list by label suffix, element and number.
#include "model/sort_atoms.h"

#include <gtest/gtest.h>

#include <random>

#include "edit/program_state.h"
#include "model/connectivity.h"

namespace {

struct Entry {
    const char* label;
    const char* element;
};

// SFAC C H N O CL, as in a typical organic structure.
ProgramState withSfac() {
    ProgramState ps;
    buildElementTable(ps.elements);
    const std::pair<const char*, uint8_t> slots[] = {
        {"C ", 6}, {"H ", 1}, {"N ", 7}, {"O ", 8}, {"CL", 17}};
    for (const auto& [symbol, number] : slots) {
        ++ps.sfacCount;
        ps.sfacTable[ps.sfacCount].symbol = symbol;
        ps.sfacTable[ps.sfacCount].atomicNumber = number;
    }
    return ps;
}

std::string labels(const ProgramState& ps) {
    std::string text;
    for (const Atom& atom : ps.atoms) text += (text.empty() ? "" : " ") + atom.label;
    return text;
}

std::string sorted(std::initializer_list<Entry> entries) {
    ProgramState ps = withSfac();
    for (const Entry& entry : entries) {
        Atom& atom = appendAtom(ps);
        atom.label = atom.labelAsRead = entry.label;
        atom.element = entry.element;
    }
    sortAtoms(ps);
    return labels(ps);
}

TEST(SortAtoms, OrdersByLetterGroupThenHeavierElementThenNumber) {
    EXPECT_EQ(sorted({{"C10", "C "},
                      {"C2", "C "},
                      {"C1A", "C "},
                      {"O1", "O "},
                      {"N1", "N "},
                      {"H1", "H "},
                      {"CL1", "CL"}}),
              "CL1 O1 N1 C2 C10 H1 C1A");
}

TEST(SortAtoms, KeyCases) {
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"a label without digits comes before the numbered atoms of its element",
         {{"H2", "H "}, {"H1", "H "}, {"HA", "H "}},
         "HA H1 H2"},
        {"letters go before the element; a text sorts before its longer continuations",
         {{"C1AB", "C "}, {"H1B", "H "}, {"C1B", "C "}, {"H1A", "H "}, {"C", "C "}},
         "C H1A C1AB C1B H1B"},
        {"peaks and elements outside the SFAC table come last in their group",
         {{"Q1", "Q "}, {"H3", "H "}, {"FE1", "FE"}, {"Q2A", "Q "}, {"C1A", "C "}},
         "H3 Q1 FE1 C1A Q2A"},
        {"numbers compare as numbers, the second capital is part of the element",
         {{"C100", "C "}, {"C99", "C "}, {"CL9", "CL"}, {"CL10", "CL"}},
         "CL9 CL10 C99 C100"},
        {"equal keys end in the order the exchanges leave",
         {{"Q1", "Q "}, {"QB1", "Q "}, {"C1", "C "}},
         "C1 QB1 Q1"},
        {"an empty list stays empty", {}, ""},
    };
    for (const Case& c : cases) {
        ProgramState ps = withSfac();
        for (const Entry& entry : c.entries) {
            Atom& atom = appendAtom(ps);
            atom.label = entry.label;
            atom.element = entry.element;
        }
        sortAtoms(ps);
        EXPECT_EQ(labels(ps), c.expected) << c.name;
    }
}

TEST(SortAtoms, ContentsMoveBetweenRecordsAndBondsAreRebuilt) {
    ProgramState ps = withSfac();
    setCell(ps, 0.71073, 10, 10, 10, 90, 90, 90);
    struct Input {
        const char* label;
        const char* element;
        float x, y, z;
        int16_t hfixCode;
    };
    const Input inputs[] = {
        {"H1", "H ", 0.1f, 0.1f, 0.1f, 0},
        {"C2", "C ", 0.5f, 0.5f, 0.5f, 137},
        {"O1", "O ", 0.5f, 0.5f, 0.62f, 147},
    };
    int line = 0;
    for (const Input& in : inputs) {
        Atom& atom = appendAtom(ps);
        atom.label = atom.labelAsRead = in.label;
        atom.element = in.element;
        atom.x = in.x;
        atom.y = in.y;
        atom.z = in.z;
        atom.hfixCode = in.hfixCode;
        atom.sourceLine = line++;
    }
    centreStructure(ps);
    rebuildConnectivity(ps);
    const Atom* firstRecord = &ps.atoms.front();
    ASSERT_EQ(ps.atoms.back().fragment, 2);

    sortAtoms(ps);
    ASSERT_EQ(labels(ps), "O1 C2 H1");
    EXPECT_EQ(&ps.atoms.front(), firstRecord);  // records stay, contents move
    const Atom& o1 = ps.atoms.front();
    const Atom& c2 = *std::next(ps.atoms.begin());
    const Atom& h1 = ps.atoms.back();
    EXPECT_EQ(o1.hfixCode, 147);
    EXPECT_EQ(o1.sourceLine, 2);
    EXPECT_FLOAT_EQ(o1.z, 0.62f);
    EXPECT_EQ(h1.labelAsRead, "H1");
    EXPECT_FLOAT_EQ(h1.x, 0.1f);
    // the bond now lives on the earlier record, and fragments are renumbered in list order
    EXPECT_EQ(o1.bondList, std::vector<Atom*>{const_cast<Atom*>(&c2)});
    EXPECT_TRUE(c2.bondList.empty());
    EXPECT_TRUE(h1.bondList.empty());
    EXPECT_EQ(o1.fragment, 1);
    EXPECT_EQ(c2.fragment, 1);
    EXPECT_EQ(h1.fragment, 2);
}

}  // namespace

namespace {

// The exchange sort the fast sort replaced, kept as the reference for its order.
std::vector<size_t> exchangeSorted(const std::vector<int>& keys) {
    std::vector<size_t> record(keys.size());
    for (size_t n = 0; n < record.size(); ++n) record[n] = n;
    for (size_t p = 0; p < record.size(); ++p)
        for (size_t q = p + 1; q < record.size(); ++q)
            if (keys[record[q]] < keys[record[p]]) std::swap(record[p], record[q]);
    return record;
}

}  // namespace

// Random lists full of equal keys, few and many distinct ones, sorted and reversed runs:
// the order the exchanges left, equal keys included.
TEST(SortAtoms, SameOrderAsTheExchangeSortOnRandomLists) {
    std::mt19937 random(18);
    for (int list = 0; list < 400; ++list) {
        const size_t size = random() % (list < 300 ? 30 : 700);
        const int distinct = 1 + static_cast<int>(random() % (list % 4 == 0 ? 3 : 60));
        std::vector<int> keys(size);
        for (int& key : keys) key = static_cast<int>(random() % distinct);
        if (list % 5 == 1) std::sort(keys.begin(), keys.end());
        if (list % 5 == 2) std::sort(keys.rbegin(), keys.rend());
        auto less = [](int a, int b) { return a < b; };
        ASSERT_EQ(exchangeSortOrder(keys, less), exchangeSorted(keys)) << "list " << list;
    }
}
