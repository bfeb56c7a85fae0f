// Disorder by hand on the restraints fixture: an atom split into PART 1 and PART 2 on a new
// free variable as the next .ins writes it, split at a peak, the refusals, two halves
// joined, the free variables listed and set; and the menu's rows as undo steps.
#include "edit/disorder_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/text_format.h"
#include "edit/restraints_menu.h"
#include "edit_test_support.h"
#include "geometry/split_sites.h"
#include "model/free_variables.h"
#include "model/undo.h"
#include "restraints_fixture.h"

namespace {

using Words = std::vector<std::string>;

Words firstWords(const std::vector<std::string>& lines, size_t from, size_t count) {
    Words words;
    for (size_t n = from; n < from + count && n < lines.size(); ++n) {
        const std::vector<std::string_view> w = wordsOf(lines[n]);
        std::string text = w.empty() ? "" : std::string(w[0]);
        if (w.size() > 1 && (w[0] == "PART" || w.size() > 5)) text += " " + std::string(w[1]);
        if (w.size() > 5) text += " " + std::string(w[5]);  // the sof
        words.push_back(text);
    }
    return words;
}

size_t indexOf(const std::vector<std::string>& lines, const std::string& start) {
    for (size_t n = 0; n < lines.size(); ++n)
        if (lines[n].rfind(start, 0) == 0) return n;
    ADD_FAILURE() << start;
    return 0;
}

TEST(DisorderCommands, ASplitAtomIsWrittenInTwoPartsOnANewFreeVariable) {
    ProgramState ps;
    loadRestraintsFixture(ps);
    Atom& c1 = atomNamed(ps, "C1");
    const Atom before = c1;
    EXPECT_EQ(splitProblem(ps, c1), "");
    EXPECT_EQ(splitAtom(ps, c1), 3);
    rebuildConnectivity(ps);
    centreStructure(ps);
    const Atom& a = atomNamed(ps, "C1A");
    const Atom& b = atomNamed(ps, "C1B");
    EXPECT_EQ(ps.texts.fvarText, "1.0 0.6 0.5");
    // either side of the site by the r.m.s. displacement, sqrt(0.02) Å
    EXPECT_NEAR(atomDistance(a, b), 2 * std::sqrt(0.02), 1e-4);
    EXPECT_NEAR((a.x + b.x) / 2, before.x, 1e-6);
    EXPECT_EQ(b.kind, 2);
    EXPECT_EQ(b.u11, before.u11);
    const std::vector<std::string> lines = writtenLines(ps);
    EXPECT_EQ(lines[indexOf(lines, "FVAR")], "FVAR 1.0 0.6 0.5");
    const size_t at = indexOf(lines, "PART 1");
    EXPECT_EQ(firstWords(lines, at, 7), (Words{"PART 1", "C1A 1 31.00000", "0.02000", "PART 2",
                                               "C1B 1 -31.00000", "0.02000", "PART 0"}));
    EXPECT_EQ(lines[at + 7].rfind("C2 ", 0), 0u);
    // nothing else of the file was touched but the names of C1, now C1A, in its restraints
    std::vector<std::string> rest = lines;
    rest.erase(rest.begin() + static_cast<long>(at), rest.begin() + static_cast<long>(at) + 7);
    std::vector<std::string> file = linesOf(restraintsFixtureText());
    file.erase(file.begin() + 17, file.begin() + 19);  // C1's two lines
    rest[indexOf(rest, "FVAR")] = "FVAR 1.0 0.6";
    file[10] = "DFIX 1.54 C1A C2";
    file[14] = "SIMU 0.01 0.02 C1A > C4";
    EXPECT_EQ(rest, file);
}

TEST(DisorderCommands, SplitAtAPeakPutsTheSecondHalfThere) {
    ProgramState ps;
    loadRestraintsFixture(ps);
    Atom peak = atomNamed(ps, "O1");
    peak.label = "Q1";
    peak.element = "Q ";
    peak.sourceLine = -1;
    peak.bondList.clear();
    peak.x += 0.02f;
    ps.atoms.push_back(peak);
    const Atom* q = &ps.atoms.back();
    const float x = q->x;
    EXPECT_EQ(splitAtom(ps, atomNamed(ps, "O1"), q), 3);
    EXPECT_EQ(atomNamed(ps, "O1B").x, x);
    EXPECT_EQ(atomNamed(ps, "O1A").x, 0.28f);
    for (const Atom& atom : ps.atoms) EXPECT_NE(atom.label, "Q1");
}

TEST(DisorderCommands, AGroupSplitsOnOneFreeVariable) {
    ProgramState ps;
    loadRestraintsFixture(ps);
    int fv = 0;
    EXPECT_EQ(splitGroup(ps, {&atomNamed(ps, "C1"), &atomNamed(ps, "C3")}, {}, &fv),
              "C3 in PART 1");
    EXPECT_EQ(ps.atoms.size(), 9u);  // refused whole
    EXPECT_EQ(splitGroup(ps, {&atomNamed(ps, "C1"), &atomNamed(ps, "C2")}, {}, &fv), "");
    EXPECT_EQ(fv, 3);
    EXPECT_EQ(ps.texts.fvarText, "1.0 0.6 0.5");
    for (const char* label : {"C1A", "C2A"}) EXPECT_EQ(atomNamed(ps, label).sof, 31.0f);
    for (const char* label : {"C1B", "C2B"}) EXPECT_EQ(atomNamed(ps, label).sof, -31.0f);
    const std::vector<std::string> lines = writtenLines(ps);
    const size_t at = indexOf(lines, "PART 1");
    EXPECT_EQ(firstWords(lines, at, 14),
              (Words{"PART 1", "C1A 1 31.00000", "0.02000", "PART 2", "C1B 1 -31.00000", "0.02000",
                     "PART 0", "PART 1", "C2A 1 31.00000", "0.02000", "PART 2", "C2B 1 -31.00000",
                     "0.02000", "PART 0"}));
}

TEST(DisorderCommands, SplitAndJoinRefuseWhatTheyCannotDo) {
    ProgramState ps;
    loadRestraintsFixture(ps);
    atomNamed(ps, "F3").label = "F333";
    atomNamed(ps, "F2").label = "F1A";
    struct Case {
        const char* label;
        const char* problem;
    } cases[] = {
        {"C3", "C3 in PART 1"},
        {"F333", "F333: label too long"},
        {"F1", "F1A is taken"},
        {"O1", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(splitProblem(ps, atomNamed(ps, c.label)), c.problem);
    Atom& image = addInvertedImage(ps, "C2", 0);
    EXPECT_EQ(splitProblem(ps, image), "C2 is an image");
    EXPECT_EQ(joinProblem(atomNamed(ps, "C3"), atomNamed(ps, "C4")), "");
    EXPECT_EQ(joinProblem(atomNamed(ps, "C1"), atomNamed(ps, "C2")), "C1 C2: no pair");
    EXPECT_EQ(joinProblem(atomNamed(ps, "C3"), atomNamed(ps, "C3")), "C3 C3: no pair");
}

TEST(DisorderCommands, JoinUndoesASplitByHand) {
    ProgramState ps;
    loadRestraintsFixture(ps);
    const Atom before = atomNamed(ps, "O1");
    splitAtom(ps, atomNamed(ps, "O1"));
    EXPECT_EQ(joinProblem(atomNamed(ps, "O1A"), atomNamed(ps, "O1B")), "");
    joinParts(ps, atomNamed(ps, "O1A"), atomNamed(ps, "O1B"));
    const Atom& o1 = atomNamed(ps, "O1");
    EXPECT_EQ(o1.part, 0);
    EXPECT_EQ(o1.sof, 11.0f);
    EXPECT_NEAR(o1.x, before.x, 1e-6);
    EXPECT_NEAR(o1.y, before.y, 1e-6);
    EXPECT_EQ(ps.atoms.size(), 9u);
    const std::vector<std::string> lines = writtenLines(ps);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("PART", 0) == 0; }),
              3);  // the file's own
}

TEST(DisorderCommands, FreeVariablesListedAndSet) {
    ProgramState ps;
    loadRestraintsFixture(ps);
    const std::vector<FreeVariableUse> uses = freeVariableUses(ps);
    ASSERT_EQ(uses.size(), 2u);
    EXPECT_EQ(uses[1].number, 2);
    EXPECT_EQ(uses[1].value, 0.6);
    EXPECT_EQ(uses[1].atoms, 1);
    EXPECT_EQ(uses[1].complement, 1);
    struct Case {
        int number;
        const char* value;
        const char* problem;
        const char* fvar;
    } cases[] = {
        {2, "0.7", "", "1.0 0.7"},
        {4, "0.3", "", "1.0 0.6 0.5 0.3"},
        {2, "x", "Not a number", "1.0 0.6"},
        {0, "1", "No free variable", "1.0 0.6"},
    };
    for (const Case& c : cases) {
        ProgramState one;
        loadRestraintsFixture(one);
        EXPECT_EQ(setFreeVariable(one, c.number, c.value), c.problem);
        EXPECT_EQ(one.texts.fvarText, c.fvar);
    }
}

TEST(DisorderMenu, GroupSplitThenOneSimuForAllHalves) {
    EditRig rig;
    rig.load(restraintsFixtureText());
    rig.t.play(clickAt(879, 585) + clickAtom(rig.ps, rig.atom("C1")) +
               clickAtom(rig.ps, rig.atom("C2")) + kEsc + kEsc + "key S\nwait 20\n" +
               "state split\n" + clickAt(879, 885));
    restraintsMenu(rig.ps, rig.t.ui);
    const ProgramState& split = rig.snap("split").ps;
    EXPECT_EQ(split.addedRestraints,
              std::vector<std::vector<std::string>>{{"SIMU C1A C1B C2A C2B"}});
    EXPECT_EQ(rig.snap("split").status[1].text, "2 atoms: PART 1/2");
    EXPECT_EQ(undoDepth(rig.ps), 2u);
}

TEST(DisorderMenu, SplitThenEadpAreTwoStepsToUndo) {
    EditRig rig;
    rig.load(restraintsFixtureText());
    rig.t.play(clickAt(879, 615) + clickAtom(rig.ps, rig.atom("C2")) + kEsc + "key E\nwait 20\n" +
               "state split\nkey U\nwait 20\nstate one\nkey U\nwait 20\nstate none\n" +
               clickAt(879, 885));
    restraintsMenu(rig.ps, rig.t.ui);
    const ProgramState& split = rig.snap("split").ps;
    EXPECT_EQ(split.addedRestraints, std::vector<std::vector<std::string>>{{"EADP C2A C2B"}});
    EXPECT_EQ(split.texts.fvarText, "1.0 0.6 0.5");
    EXPECT_EQ(split.atoms.size(), 10u);
    EXPECT_EQ(rig.snap("split").status[1].text, "C2A C2B: PART 1/2");
    EXPECT_TRUE(rig.snap("one").ps.addedRestraints.empty());
    EXPECT_EQ(rig.snap("one").ps.atoms.size(), 10u);
    EXPECT_EQ(rig.snap("none").ps.atoms.size(), 9u);
    EXPECT_EQ(rig.snap("none").ps.texts.fvarText, "1.0 0.6");
}

}  // namespace

// A long list of free variables goes on over several FVAR lines: every line counts, the
// earlier ones stay as they stand unless their numbers change, and a new variable goes last.
TEST(DisorderCommands, FreeVariablesOverSeveralFvarLines) {
    const auto load = [](ProgramState& ps, const std::string& text) {
        buildElementTable(ps.elements);
        readStructureText(ps, text, nullptr);
        ps.structureLoaded = true;
        rebuildConnectivity(ps);
        centreStructure(ps);
    };
    std::string text = restraintsFixtureText();
    const size_t fvar = text.find("FVAR 1.0 0.6");
    ASSERT_NE(fvar, std::string::npos);
    text.replace(fvar, 12, "FVAR 1.0\nFVAR 0.6");
    ProgramState ps;
    load(ps, text);
    EXPECT_EQ(ps.texts.fvarText, "0.6");  // the screen shows the last line
    EXPECT_EQ(freeVariablesOf(ps.texts), (std::vector<double>{1.0, 0.6}));
    EXPECT_EQ(freeVariableUses(ps)[1].value, 0.6);
    EXPECT_EQ(writtenLines(ps), linesOf(text));

    ProgramState split = ps;
    EXPECT_EQ(splitAtom(split, atomNamed(split, "C1")), 3);
    std::vector<std::string> lines = writtenLines(split);
    size_t at = indexOf(lines, "FVAR");
    EXPECT_EQ(lines[at], "FVAR 1.0");
    EXPECT_EQ(lines[at + 1], "FVAR 0.6 0.5");

    ProgramState set = ps;
    EXPECT_EQ(setFreeVariable(set, 1, "0.8"), "");
    lines = writtenLines(set);
    at = indexOf(lines, "FVAR");
    EXPECT_EQ(lines[at], "FVAR 0.8");
    EXPECT_EQ(lines[at + 1], "FVAR 0.6");
    std::vector<std::string> warnings;
    ProgramState again;
    load(again, insText(set, warnings));
    EXPECT_EQ(freeVariablesOf(again.texts), (std::vector<double>{0.8, 0.6}));
}

// SHELXL writes seven numbers to an FVAR line; a changed list of more keeps that layout.
TEST(DisorderCommands, ChangedLongFreeVariableListsKeepSevenToALine) {
    std::string text = restraintsFixtureText();
    const size_t fvar = text.find("FVAR 1.0 0.6");
    ASSERT_NE(fvar, std::string::npos);
    text.replace(fvar, 12, "FVAR 1.0 0.6 0.5 0.5 0.5 0.5 0.5\nFVAR 0.5 0.5");
    ProgramState ps;
    buildElementTable(ps.elements);
    readStructureText(ps, text, nullptr);
    EXPECT_EQ(freeVariablesOf(ps.texts).size(), 9u);
    EXPECT_EQ(setFreeVariable(ps, 3, "0.25"), "");
    const std::vector<std::string> lines = writtenLines(ps);
    const size_t at = indexOf(lines, "FVAR");
    EXPECT_EQ(lines[at], "FVAR 1.0 0.6 0.25 0.5 0.5 0.5 0.5");
    EXPECT_EQ(lines[at + 1], "FVAR 0.5 0.5");
}
