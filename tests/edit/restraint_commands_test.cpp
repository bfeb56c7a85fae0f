// Restraints added from picked atoms: the refusals, the questions, the lines written into the
// next .ins byte for byte (residue suffixes, images through EQIV), the file's own restraints
// matched to picked atoms and removed line for line.
#include "edit/restraint_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "restraints_fixture.h"

namespace {

// Checks restraint commands from picked atoms to the text of the next .ins, against a fixture
// whose lines are known. A Rig loads that fixture anew and looks up atoms and rules by name.
// Picked atoms go through the questions of refusal and doubt, addRestraint or addSame queues the
// lines, and the written file is compared line by line. The listing functions then read the
// restraints back, from the file and the queue alike, and removal must restore the text exactly.
struct Rig {
    ProgramState ps;
    Rig() { loadRestraintsFixture(ps); }
    // Keeps the order and repeats of the labels, as SADI reads its atoms in pairs and names C5
    // once for each bond. The pointers lead into ps and end with the Rig.
    std::vector<const Atom*> atoms(const std::vector<std::string>& labels) {
        std::vector<const Atom*> found;
        for (const std::string& label : labels) found.push_back(&atomNamed(ps, label));
        return found;
    }
    const RestraintRule& rule(const std::string& kind) {
        const RestraintRule* r = restraintRule(kind);
        EXPECT_TRUE(r) << kind;
        return *r;
    }
};

// The lines written between FVAR and the first atom.
std::vector<std::string> insertedLines(const ProgramState& ps) {
    const std::vector<std::string> lines = writtenLines(ps);
    std::vector<std::string> between;
    bool in = false;
    for (const std::string& line : lines) {
        if (line.rfind("C1 ", 0) == 0) break;
        // The line is taken before the flag is set, so FVAR itself stays out. The blank in "C1 "
        // keeps a label such as C10 from ending the search.
        if (in) between.push_back(line);
        in = in || line.rfind("FVAR", 0) == 0;
    }
    return between;
}

TEST(RestraintCommands, AddedLinesAreWrittenBeforeTheFirstAtomAsShelxlReadsThem) {
    struct Case {
        const char* kind;
        std::vector<std::string> atoms;
        std::vector<std::string> values;
        std::vector<std::string> written;
    } cases[] = {
        {"DFIX", {"C1", "C2"}, {"1.53", "0.01"}, {"DFIX 1.53 0.01 C1 C2"}},
        // an omitted s.u. ends the numbers
        {"DFIX", {"C1", "C2"}, {"1.53", "", "0.01"}, {"DFIX 1.53 C1 C2"}},
        {"DANG", {"C1", "O1"}, {"2.5"}, {"DANG 2.5 C1 O1"}},
        // atoms of residue 1 carry its number: the lines stand outside residues
        {"SADI", {"C5", "F1", "C5", "F2", "C5", "F3"}, {}, {"SADI C5_1 F1_1 C5_1 F2_1 C5_1 F3_1"}},
        {"FLAT", {"C1", "C2", "O1", "C3"}, {"0.1"}, {"FLAT 0.1 C1 C2 O1 C3"}},
        {"CHIV", {"C5"}, {}, {"CHIV C5_1"}},
        {"DELU", {"C1", "C2"}, {}, {"DELU C1 C2"}},
        {"SIMU", {"C1", "C2", "O1"}, {"0.01"}, {"SIMU 0.01 C1 C2 O1"}},
        {"RIGU", {"C1", "O1"}, {}, {"RIGU C1 O1"}},
        {"ISOR", {"C2"}, {"0.1", "0.2"}, {"ISOR 0.1 0.2 C2"}},
        {"EADP", {"F1", "F2", "F3"}, {}, {"EADP F1_1 F2_1 F3_1"}},
        {"EXYZ", {"C3", "C4"}, {}, {"EXYZ C3 C4"}},
        // past 77 columns the line goes on after " ="
        {"SADI",
         {"C1", "C2", "C2", "O1", "O1", "C3", "C3", "C4", "C5", "F1", "C5", "F2", "C5", "F3",
          "C1", "C2", "C2", "O1", "O1", "C3", "C3", "C4", "C5", "F1", "C5", "F2", "C5", "F3"},
         {"0.02"},
         {"SADI 0.02 C1 C2 C2 O1 O1 C3 C3 C4 C5_1 F1_1 C5_1 F2_1 C5_1 F3_1 C1 C2 C2 O1 =",
          "    O1 C3 C3 C4 C5_1 F1_1 C5_1 F2_1 C5_1 F3_1"}},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case, or the lines queued by earlier ones would turn up in
        // insertedLines.
        Rig r;
        const std::vector<const Atom*> atoms = r.atoms(c.atoms);
        EXPECT_EQ(restraintProblem(r.ps, r.rule(c.kind), atoms), "") << c.kind;
        const std::vector<std::string> lines = addRestraint(r.ps, r.rule(c.kind), c.values, atoms);
        EXPECT_EQ(lines, c.written) << c.kind;
        // The returned lines are what the user is shown, these are what the file gets; both must
        // agree, with a wrapped restraint counting as two lines.
        EXPECT_EQ(insertedLines(r.ps), c.written) << c.kind;
    }
}

// One anisotropic atom is enough for RIGU and DELU: C1 with O1 passes in the test above, O1 with
// C3 is refused here. For SADI an odd count is reported before a missing pair, so three atoms give
// "one atom over" and two give "Needs 2 pairs".
TEST(RestraintCommands, RefusesWhatShelxlWouldRefuse) {
    struct Case {
        const char* kind;
        std::vector<std::string> atoms;
        const char* problem;
    } cases[] = {
        {"DFIX", {"C1"}, "Needs 2 atoms"},
        {"DFIX", {"C1", "C2", "O1"}, "Needs 2 atoms"},
        {"SADI", {"C1", "C2"}, "Needs 2 pairs"},
        {"SADI", {"C1", "C2", "O1"}, "Pairs: one atom over"},
        {"FLAT", {"C1", "C2", "O1"}, "Needs 4 atoms"},
        {"CHIV", {"C2"}, "C2: 3 bonds?"},
        {"RIGU", {"O1", "C3"}, "No anisotropic atom"},
        {"DELU", {"O1", "C3"}, "No anisotropic atom"},
        {"ISOR", {"O1"}, "No anisotropic atom"},
        {"EADP", {"C1", "O1"}, "Iso and aniso mixed"},
        {"SIMU", {"C1"}, "Needs 2 atoms"},
    };
    for (const Case& c : cases) {
        Rig r;
        EXPECT_EQ(restraintProblem(r.ps, r.rule(c.kind), r.atoms(c.atoms)), c.problem) << c.kind;
    }
}

// A doubt is a question and not a refusal, so an empty text means there is nothing to ask. DFIX
// expects bonded atoms and DANG atoms two bonds apart, so C1 and O1 raise a question for the first
// and none for the second.
TEST(RestraintCommands, AsksBeforeADistanceOnAtomsNotNear) {
    struct Case {
        const char* kind;
        std::vector<std::string> atoms;
        const char* doubt;
    } cases[] = {
        {"DFIX", {"C1", "C2"}, ""},
        {"DFIX", {"C1", "O1"}, "Not bonded"},
        {"DANG", {"C1", "O1"}, ""},
        {"DANG", {"C1", "C3"}, "Not 1,3"},
    };
    for (const Case& c : cases) {
        Rig r;
        EXPECT_EQ(restraintDoubt(r.ps, r.rule(c.kind), r.atoms(c.atoms)), c.doubt) << c.kind;
    }
    // The measured distance comes from steps of 1.44 and 1.35 A: the squares add up to 3.8961,
    // whose root is 1.974 to three places.
    Rig r;
    // C1 (0.8, 0.9, 1.0) and O1 (2.24, 2.25, 1.0) Å
    EXPECT_EQ(measuredValue(r.rule("DANG"), r.atoms({"C1", "O1"})), "1.974");
    // SADI only makes distances equal and has no target value, so nothing is offered.
    EXPECT_EQ(measuredValue(r.rule("SADI"), r.atoms({"C1", "O1"})), "");
}

TEST(RestraintCommands, ImagesAreNamedThroughEquivOnlyWhereShelxlTakesThem) {
    Rig r;
    // The last argument is the cell shift: 0 gives -x, -y, -z and 1 gives -x+1, -y+1, -z+1, as the
    // EQIV lines below show.
    const Atom& image = addInvertedImage(r.ps, "C1", 0);
    const Atom& shifted = addInvertedImage(r.ps, "F1", 1);
    const std::vector<const Atom*> pair{&atomNamed(r.ps, "C2"), &image};
    EXPECT_EQ(restraintProblem(r.ps, r.rule("SIMU"), pair), "C1 is an image");
    EXPECT_EQ(restraintProblem(r.ps, r.rule("EADP"), pair), "C1 is an image");
    EXPECT_EQ(restraintProblem(r.ps, r.rule("DFIX"), pair), "");
    EXPECT_EQ(addRestraint(r.ps, r.rule("DFIX"), {"3.2"}, pair),
              std::vector<std::string>{"DFIX 3.2 C2 C1_$1"});
    // the second image under the same operator takes the same EQIV; another shift its own
    EXPECT_EQ(addRestraint(r.ps, r.rule("DANG"), {"4"}, {&atomNamed(r.ps, "O1"), &image}),
              std::vector<std::string>{"DANG 4 O1 C1_$1"});
    // In F1_1_$2 the residue number comes first and the symmetry operator after it.
    EXPECT_EQ(addRestraint(r.ps, r.rule("DFIX"), {"5"}, {&atomNamed(r.ps, "C5"), &shifted}),
              std::vector<std::string>{"DFIX 5 C5_1 F1_1_$2"});
    // All EQIV lines stand before the restraints, also $2, which was queued after two of them, so
    // an operator is defined before it is used.
    EXPECT_EQ(
        insertedLines(r.ps),
        (std::vector<std::string>{"EQIV $1 -x, -y, -z", "EQIV $2 -x+1, -y+1, -z+1",
                                  "DFIX 3.2 C2 C1_$1", "DANG 4 O1 C1_$1", "DFIX 5 C5_1 F1_1_$2"}));
}

TEST(RestraintCommands, AnEquivAlreadyQueuedIsUsedByItsNumber) {
    Rig r;
    // Written in capitals on purpose: the match must go by the operator, not by the text.
    r.ps.addedInstructions = {"EQIV $4 -X+1, -Y+1, -Z+1", "HTAB O1 F1_$4"};
    const Atom& shifted = addInvertedImage(r.ps, "C1", 1);
    EXPECT_EQ(addRestraint(r.ps, r.rule("DFIX"), {"5"}, {&atomNamed(r.ps, "C2"), &shifted}),
              std::vector<std::string>{"DFIX 5 C2 C1_$4"});
    const Atom& image = addInvertedImage(r.ps, "C2", 0);
    addRestraint(r.ps, r.rule("DFIX"), {"5"}, {&atomNamed(r.ps, "C1"), &image});
    // The new number follows the highest in use, 4, and does not fall back to the free $1.
    EXPECT_EQ(r.ps.addedInstructions.back(), "EQIV $5 -x, -y, -z");
}

// Writes each restraint as KIND@line, counted from 1 in the file; an added one, which has no line
// there yet, shows as @0.
std::string joined(const std::vector<ListedRestraint>& listed) {
    std::string text;
    for (const ListedRestraint& l : listed)
        text +=
            (text.empty() ? "" : " | ") + l.restraint.kind + "@" + std::to_string(l.restraint.line);
    return text;
}

TEST(RestraintCommands, TheFilesRestraintsOfPickedAtoms) {
    struct Case {
        std::vector<std::string> atoms;
        const char* found;
    } cases[] = {
        {{}, "DFIX@11 | SADI@12 | RIGU@14 | SIMU@15 | EADP@16"},
        {{"C1", "C2"}, "DFIX@11 | RIGU@14 | SIMU@15"},
        // inside the range C1 > C4
        {{"O1"}, "RIGU@14 | SIMU@15"},
        {{"C3", "C4"}, "RIGU@14 | SIMU@15 | EADP@16"},
        // the class names every residue of it
        {{"F2"}, "SADI@12 | RIGU@14"},
    };
    // A restraint is found when it covers all picked atoms, and no pick at all lists everything.
    // RIGU names no atoms and so covers each of them, which is why it appears in every row.
    for (const Case& c : cases) {
        Rig r;
        EXPECT_EQ(joined(restraintsOfAtoms(r.ps, r.atoms(c.atoms))), c.found);
    }
    Rig r;
    // An image is matched through the atom it was made from, so it finds the same restraints as C5
    // itself.
    const Atom& image = addInvertedImage(r.ps, "C5", 0);
    EXPECT_EQ(joined(restraintsOfAtoms(r.ps, {&image})), "SADI@12 | RIGU@14");
}

TEST(RestraintCommands, RemovalTakesOutExactlyTheRestraintsLines) {
    Rig r;
    const std::vector<std::string> before = linesOf(restraintsFixtureText());
    const std::vector<ListedRestraint> sadi = restraintsOfAtoms(r.ps, r.atoms({"C5"}));
    ASSERT_EQ(joined(sadi), "SADI@12 | RIGU@14");
    removeRestraint(r.ps, sadi[0]);
    addRestraint(r.ps, r.rule("EXYZ"), {}, r.atoms({"C3", "C4"}));
    std::vector<std::string> expected = before;
    expected.erase(expected.begin() + 11, expected.begin() + 13);  // the SADI and its "="
    expected.insert(expected.begin() + 15, "EXYZ C3 C4");          // after FVAR
    EXPECT_EQ(writtenLines(r.ps), expected);
    // The others keep the line numbers of the file as read: RIGU is still 14 although two lines
    // before it are gone.
    EXPECT_EQ(joined(listedRestraints(r.ps)), "DFIX@11 | RIGU@14 | SIMU@15 | EADP@16 | EXYZ@0");
    // an added one goes as it came
    removeRestraint(r.ps, listedRestraints(r.ps).back());
    expected.erase(expected.begin() + 15);
    EXPECT_EQ(writtenLines(r.ps), expected);
}

// A mark with two atoms is a distance, written C1-C2 with its target after the colon; a mark with
// one atom stands for a restraint on a group, so C3 and C4 appear once for SIMU and again for
// EADP.
TEST(RestraintCommands, MarksDrawnForTheFilesRestraints) {
    Rig r;
    std::string drawn;
    for (const RestraintMark& m : restraintMarks(r.ps, listedRestraints(r.ps)))
        drawn += (drawn.empty() ? "" : " ") + m.first->label +
                 (m.second ? "-" + m.second->label : "") + (m.text.empty() ? "" : ":" + m.text);
    // DFIX, the SADI's pairs of the class's residue, SIMU's range, EADP; RIGU names none
    EXPECT_EQ(drawn, "C1-C2:1.54 C5-F1 C5-F2 C5-F3 C1 C2 O1 C3 C4 C3 C4");
}

}  // namespace

namespace {

// SAME applies to the atoms that follow it, so the fragment is given by its first atom and must be
// as long as the reference: F3 has too few atoms after it, and starting at C2 would overlap the
// reference.
TEST(RestraintCommands, SameGoesJustBeforeTheFragmentItDescribes) {
    Rig r;
    struct Case {
        std::vector<std::string> reference;
        const char* first;
        const char* problem;
    } cases[] = {
        {{"C1"}, "C5", "Needs 2 atoms"},
        {{"C1", "C2"}, "F3", "2 atoms from F3?"},
        {{"C1", "C2"}, "C2", "C2 in both"},
        {{"C1", "C2", "O1"}, "C5", ""},
    };
    // The check changes nothing, so one Rig serves all cases and is still untouched for addSame
    // below.
    for (const Case& c : cases)
        EXPECT_EQ(sameProblem(r.ps, r.atoms(c.reference), atomNamed(r.ps, c.first)), c.problem)
            << c.first;
    // inside residue 1 the names of residue 0 carry their number
    EXPECT_EQ(addSame(r.ps, {"0.02", ""}, r.atoms({"C1", "C2", "O1"}), atomNamed(r.ps, "C5")),
              std::vector<std::string>{"SAME 0.02 C1_0 C2_0 O1_0"});
    const std::vector<std::string> lines = writtenLines(r.ps);
    const auto at = std::find(lines.begin(), lines.end(), "SAME 0.02 C1_0 C2_0 O1_0");
    ASSERT_NE(at, lines.end());
    // RESI comes before SAME, which puts the line inside residue 1; without the suffix _0 its
    // names would be looked for there.
    EXPECT_EQ(at[-1], "RESI 1 CCF");
    EXPECT_EQ(at[1].rfind("C5 ", 0), 0u);
    EXPECT_EQ(lines.size(), linesOf(restraintsFixtureText()).size() + 1);
    EXPECT_EQ(joined(listedRestraints(r.ps)),
              "DFIX@11 | SADI@12 | RIGU@14 | SIMU@15 | EADP@16 | SAME@0");
    // The added restraint is listed last, and taking it out must give back the fixture's text line
    // for line.
    removeRestraint(r.ps, listedRestraints(r.ps).back());
    EXPECT_EQ(writtenLines(r.ps), linesOf(restraintsFixtureText()));
}

}  // namespace
