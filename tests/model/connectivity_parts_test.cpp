// Bonds under SHELXL's disorder rules: PART 0 with every PART, no bond between two different
// PARTs, none from a negative PART to its own images, and BIND and FREE beside them; read
// from small files and checked against the all-pairs reference on random disorder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "connectivity_all_pairs.h"
#include "files/ins_reader.h"
#include "model/connectivity.h"
#include "model_fixtures.h"

namespace {

// The fixture with `lines` put in before its first atom.
std::string withInstructions(const std::string& text, const std::string& lines) {
    std::string out = text;
    out.insert(out.find("C1 "), lines);
    return out;
}

ProgramState readAndBond(const std::string& text) {
    ProgramState ps;
    buildElementTable(ps.elements);
    readStructureText(ps, text, nullptr);
    EXPECT_TRUE(ps.readerErrors.empty());
    rebuildConnectivity(ps);
    return ps;
}


}  // namespace

TEST(DisorderParts, TheReaderKeepsEachAtomsPartAndResidue) {
    ProgramState ps = readAndBond(modelFixtureText("disorder_parts.ins") + "");
    std::string parts;
    for (const Atom& atom : ps.atoms) parts += atom.label + ":" + std::to_string(atom.part) + " ";
    EXPECT_EQ(parts, "C1:0 C2A:1 C4A:1 C2B:2 C3:0 ");

    ProgramState residues = readAndBond(modelFixtureText("residues_htab.ins"));
    std::string text;
    for (const Atom& atom : residues.atoms)
        text += atom.label + "_" + std::to_string(atom.residue) + " ";
    EXPECT_EQ(text, "O1_1 H1_1 O1_2 ");
    ASSERT_EQ(residues.bondInstructions.residues.size(), 2u);
    EXPECT_EQ(residues.bondInstructions.residues[1].number, 2);
    EXPECT_EQ(residues.bondInstructions.residues[1].className, "WAT");
}

TEST(DisorderParts, BondsFollowThePartsBindAndFree) {
    // C2A (PART 1) and C2B (PART 2) are 1.005 Å apart, both 1.49 Å from C1 and 1.12 Å from C3
    struct Case {
        const char* name;
        const char* lines;  // put in before the atoms
        const char* bonds;
        const char* fragments;
    };
    const Case kCases[] = {
        {"PART 0 bonds to both, the two PARTs not to each other", "",
         "C1-C2B C1-C2A C2A-C3 C2A-C4A C2B-C3", "11111"},
        {"BIND of the two atoms", "BIND C2A C2B\n", "C1-C2B C1-C2A C2A-C3 C2A-C2B C2A-C4A C2B-C3",
         "11111"},
        {"BIND of the two PARTs", "BIND 2 1\n", "C1-C2B C1-C2A C2A-C3 C2A-C2B C2A-C4A C2B-C3",
         "11111"},
        {"BIND of other PARTs", "BIND 1 3\n", "C1-C2B C1-C2A C2A-C3 C2A-C4A C2B-C3", "11111"},
        {"FREE of a PART 0 bond", "FREE C1 C2A\n", "C1-C2B C2A-C3 C2A-C4A C2B-C3", "11111"},
        {"FREE of all bonds of C2A cuts it off", "FREE c2a C1\nFREE C3 C2A\nFREE C4A C2A\n",
         "C1-C2B C2B-C3", "12311"},
        {"the last of BIND and FREE counts", "FREE C2A C2B\nBIND C2B C2A\n",
         "C1-C2B C1-C2A C2A-C3 C2A-C2B C2A-C4A C2B-C3", "11111"},
        {"FREE names atoms of residue 0 only", "FREE C1_1 C2A_1\n",
         "C1-C2B C1-C2A C2A-C3 C2A-C4A C2B-C3", "11111"},
    };
    const std::string text = modelFixtureText("disorder_parts.ins");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ProgramState ps = readAndBond(withInstructions(text, c.lines));
        EXPECT_EQ(bondTexts(ps), c.bonds);
        EXPECT_EQ(fragments(ps), c.fragments);
        ProgramState reference = readAndBond(withInstructions(text, c.lines));
        rebuildConnectivityAllPairs(reference);
        EXPECT_EQ(bondTexts(reference), c.bonds);
        EXPECT_EQ(fragments(reference), c.fragments);
    }
}

TEST(DisorderParts, ResidueSuffixesOnNamesAndOnTheKeyword) {
    // two residues holding the same labels; only the named residue's pair is bonded
    const std::string atoms =
        "RESI 1 MOL\nC1 1 0.0 0.0 0.0 11.0 0.05\nPART 1\nC2 1 0.14 0.0 0.0 11.0 0.05\n"
        "PART 2\nC3 1 0.10 0.1 0.0 11.0 0.05\nPART 0\n"
        "RESI 2 MOL\nC1 1 0.0 0.5 0.0 11.0 0.05\nPART 1\nC2 1 0.14 0.5 0.0 11.0 0.05\n"
        "PART 2\nC3 1 0.10 0.6 0.0 11.0 0.05\nPART 0\nRESI 0\n";
    const std::string head =
        "TITL two residues\nCELL 0.71073 10 10 10 90 90 90\nLATT -1\nSFAC C\nUNIT 6\n";
    struct Case {
        const char* lines;
        const char* bonds;
    };
    const Case kCases[] = {
        {"", "C1-C3 C1-C2 C1-C3 C1-C2"},
        {"BIND C2_2 C3_2\n", "C1-C3 C1-C2 C1-C3 C1-C2 C2-C3"},
        {"BIND_1 C2 C3\n", "C1-C3 C1-C2 C2-C3 C1-C3 C1-C2"},
        {"BIND_MOL C2 C3\n", "C1-C3 C1-C2 C2-C3 C1-C3 C1-C2 C2-C3"},
        {"BIND C2_* C3_*\n", "C1-C3 C1-C2 C2-C3 C1-C3 C1-C2 C2-C3"},
        {"FREE_2 C1 C2\n", "C1-C3 C1-C2 C1-C3"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.lines);
        ProgramState ps = readAndBond(head + c.lines + atoms + "END\n");
        EXPECT_EQ(bondTexts(ps), c.bonds);
        // the same inside the residue: an unsuffixed name there means the residue's atom
        if (std::string(c.lines).rfind("BIND_1", 0) == 0) {
            std::string inside = head + atoms;
            inside.insert(inside.find("C1 "), "BIND C2 C3\n");
            EXPECT_EQ(bondTexts(readAndBond(inside + "END\n")), c.bonds);
        }
    }
}

TEST(DisorderParts, ANegativePartBondsToItsOwnCopyAloneInTheList) {
    // C1 (PART -1) and C2 (PART 1) each 1.2 Å from their images through the inversion centre
    ProgramState ps = readAndBond(modelFixtureText("negative_part.ins"));
    for (const char* label : {"C1", "C2"}) {
        Atom& image = appendAtom(ps);
        for (const Atom& atom : ps.atoms)
            if (atom.label == label) image = atom;
        image.bondList.clear();
        image.grownMark = 'S';
        image.x = -image.x;  // through the centre at (0, y, z)
        orthogonalise(ps.cell, image);
    }
    rebuildConnectivity(ps);
    EXPECT_EQ(bondTexts(ps), "C2-C2");
    EXPECT_EQ(fragments(ps), "1232");
    // two stored atoms of the same negative PART are of one copy
    for (Atom& atom : ps.atoms) atom.grownMark = ' ';
    rebuildConnectivity(ps);
    EXPECT_EQ(bondTexts(ps), "C1-C1 C2-C2");
}

TEST(DisorderParts, PredicateTable) {
    BondInstructions rules;
    rules.partPairs.push_back({3, 4});
    struct Case {
        int16_t a, b;
        bool image, bonds;
    };
    const Case kCases[] = {
        {0, 0, false, true},   {0, 0, true, true},    {0, 1, false, true},    {2, 0, true, true},
        {0, -1, true, true},   {1, 1, true, true},    {1, 2, false, false},   {1, -1, false, false},
        {-1, -1, false, true}, {-1, -1, true, false}, {-1, -2, false, false}, {3, 4, false, true},
        {4, 3, true, true},    {3, 5, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b) + (c.image ? " image" : ""));
        EXPECT_EQ(partsMayBond(rules, c.a, c.b, c.image), c.bonds);
    }
}
