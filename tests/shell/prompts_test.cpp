// What the panel says while a command waits for picks or a choice, and Esc leaving every
// sub-menu as its EXIT does: scripted runs of the whole program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_session.h"

namespace {

using nlohmann::json;
using program_test::Session;

constexpr const char* kQuit = "move 879 985\nclick\nwait 20\n";

std::string click(int x, int y) {
    return "move " + std::to_string(x) + " " + std::to_string(y) + "\nclick\nwait 20\n";
}

// The status lines from `first` on, joined by blanks up to the first empty one.
std::string promptText(const json& state, int first) {
    // Lines count from 1, so status[first - 1] is the first one read. A prompt longer than a panel
    // line is wrapped, and joining the parts with blanks gives back the sentence. A cleared line
    // may hold a single blank, so that ends the prompt just as an empty one does.
    std::string text;
    for (size_t line = static_cast<size_t>(first - 1); line < state["status"].size(); ++line) {
        const std::string part = state["status"][line]["text"];
        if (part.empty() || part == " ") break;
        text += (text.empty() ? "" : " ") + part;
    }
    return text;
}

// One command that waits for a pick. The script in reach must leave the program waiting, and end
// must begin with kEsc, because the test sends that first Esc itself and takes the rest from
// behind it.
struct PromptCase {
    const char* name;
    std::string reach;  // from the main menu to the wait
    int line;           // where the prompt starts
    const char* prompt;
    int colour;       // the command's caption colour
    std::string end;  // Esc, and whatever else brings the main menu back
};

// These strings are built at start-up, in the order in which they stand in the file. They must
// stay above the tables that use them, or those would be filled from strings not yet built.
const std::string kEdit = click(879, 885), kDelete = click(879, 855), kGrow = click(879, 795);
const std::string kEsc = "key Esc\nwait 20\n";

// Measure starts on the main menu, so one Esc is enough. The other commands sit in a sub-menu: the
// first Esc ends the wait and the second leaves the sub-menu.
const std::vector<PromptCase> kPromptCases = {
    {"Measure", click(879, 615), 1, "Pick atoms, Esc ends", 3, kEsc},
    {"DeleteAtoms", kDelete + click(879, 825), 1, "Pick the atoms to delete, Esc ends", 2,
     kEsc + kEsc},
    {"DeleteFragments", kDelete + click(879, 795), 1, "Pick the fragments to delete, Esc ends", 2,
     kEsc + kEsc},
    {"Attach", kGrow + click(879, 765), 1, "Pick an atom to attach to, Esc ends", 2, kEsc + kEsc},
    {"GrowAtom", kGrow + click(879, 735), 1, "Pick an atom to grow from, Esc ends", 2, kEsc + kEsc},
    {"GrowFragment", kGrow + click(879, 705), 1, "Pick a fragment to grow, Esc ends", 2,
     kEsc + kEsc},
    {"AtomName", kEdit + click(879, 855), 1, "Pick the atoms to rename, Esc ends", 2, kEsc + kEsc},
    {"AtomTypeList", kEdit + click(879, 825), 1, "Pick the new type, Esc ends", 2, kEsc + kEsc},
    // slot 1 of the list, then atoms to retype under the type's name
    {"AtomTypePick", kEdit + click(879, 825) + click(879, 585), 3, "Pick atoms, Esc ends", 2,
     kEsc + kEsc},
    {"ElementRecordList", kEdit + click(879, 795), 1, "Pick the type to edit, Esc ends", 2,
     kEsc + kEsc},
    {"IsoAniso", kEdit + click(879, 705), 1, "Pick atoms to switch iso/aniso, Esc ends", 2,
     kEsc + kEsc},
    {"HydrogenGroupList", kEdit + click(879, 675), 1, "Pick a group type, Esc ends", 2,
     kEsc + kEsc},
    {"HydrogenPick", kEdit + click(879, 675) + click(855, 585), 2, "Pick atoms, Esc ends", 2,
     kEsc + kEsc},
};

}  // namespace

TEST(CommandPrompts, EachCommandSaysWhatItWaitsForUntilItsLinesAreCleared) {
    for (const PromptCase& c : kPromptCases) {
        SCOPED_TRACE(c.name);
        Session s(std::string("prompt") + c.name);
        s.copyExample("benzene_p-1.res", s.dir / "benzene.res");
        // Cutting kEsc off the front leaves nothing for Measure and one more Esc for the others.
        // Thus ended.json shows the panel after the first Esc, before a sub-menu is left, and
        // main.json after the last.
        s.run("wait 20\n" + c.reach + "state waiting.json\n" + kEsc + "state ended.json\n" +
                  c.end.substr(kEsc.size()) + "state main.json\n" + kQuit,
              "benzene.res");
        ASSERT_EQ(s.status, 0) << s.err;
        json waiting = s.state("waiting.json");
        EXPECT_EQ(promptText(waiting, c.line), c.prompt);
        EXPECT_EQ(waiting["status"][c.line - 1]["colour"], c.colour);
        // Esc ends the wait and takes the prompt with it
        EXPECT_EQ(promptText(s.state("ended.json"), c.line), "");
        EXPECT_TRUE(s.state("main.json")["state"]["mainMenuShown"]);
    }
}

TEST(CommandPrompts, AtomNamePromptComesBackAfterEachRename) {
    // where the first atom is drawn when the file opens
    Session probe("promptrenameprobe");
    // A first run finds out where the atom is drawn; the second opens the same file in the same
    // way, so viewX and viewY still hold. They go to movepx, because move takes world coordinates.
    probe.copyExample("benzene_p-1.res", probe.dir / "benzene.res");
    probe.run("wait 20\nstate start.json\n" + std::string(kQuit), "benzene.res");
    ASSERT_EQ(probe.status, 0) << probe.err;
    const json first = probe.state("start.json")["atoms"][0];
    const std::string pickFirst = "movepx " + std::to_string(first["viewX"].get<int>()) + " " +
                                  std::to_string(first["viewY"].get<int>()) + "\nclick\nwait 20\n";

    Session s("promptrename");
    s.copyExample("benzene_p-1.res", s.dir / "benzene.res");
    // The rename command goes on after Enter and asks for the next atom, so two Escs are needed
    // afterwards: one for the command, one for the Edit menu.
    s.run("wait 20\n" + kEdit + click(879, 855) + pickFirst +
              "state asked.json\ntype 9\nkey Enter\nwait 20\nstate again.json\n" + kEsc + kEsc +
              kQuit + "key N\nwait 20\n",
          "benzene.res");
    ASSERT_EQ(s.status, 0) << s.err;
    // rfind with position 0 looks at the start only, so this checks what the line begins with.
    EXPECT_EQ(s.state("asked.json")["status"][0]["text"].get<std::string>().rfind(" Atom type", 0),
              0u);
    json again = s.state("again.json");
    EXPECT_EQ(again["atoms"][0]["label"], "C9");
    EXPECT_EQ(promptText(again, 1), "Pick the atoms to rename, Esc ends");
}

// shownButton must not occur in a main menu caption, since the test also expects it to be gone
// after leaving. key has no line end, unlike kEsc; the test adds it.
struct EscCase {
    const char* name;
    std::string open;         // from the main menu
    const char* shownButton;  // a caption the sub-menu shows
    const char* key;          // Esc, or the right button
};

const std::vector<EscCase> kEscCases = {
    {"Edit", kEdit, "Atom name", "key Esc"},
    {"Delete", kDelete, "Pick atoms", "key Esc"},
    {"ShowHide", click(879, 825), "Labels", "key Esc"},
    {"Grow", kGrow, "Grow atom", "key Esc"},
    {"InputOutput", click(879, 765), "Write .FRG file", "key Esc"},
    {"GrowRightButton", kGrow, "Grow atom", "click right"},
};

// Looks for part of a caption, so padding does not matter, but capitals do.
bool showsButton(const json& state, const std::string& caption) {
    for (const json& b : state["buttons"])
        if (b["caption"].get<std::string>().find(caption) != std::string::npos) return true;
    return false;
}

TEST(SubMenuEscape, EscLeavesEverySubMenuAsItsExitDoes) {
    for (const EscCase& c : kEscCases) {
        SCOPED_TRACE(c.name);
        Session s(std::string("esc") + c.name);
        s.copyExample("benzene_p-1.res", s.dir / "benzene.res");
        s.run("wait 20\n" + c.open + "state open.json\n" + c.key + "\nwait 20\nstate left.json\n" +
                  kQuit,
              "benzene.res");
        ASSERT_EQ(s.status, 0) << s.err;
        json open = s.state("open.json");
        EXPECT_FALSE(open["state"]["mainMenuShown"]);
        EXPECT_TRUE(showsButton(open, c.shownButton));
        json left = s.state("left.json");
        EXPECT_TRUE(left["state"]["mainMenuShown"]);
        EXPECT_TRUE(showsButton(left, "File :"));
        EXPECT_FALSE(showsButton(left, c.shownButton));
    }
}

TEST(SubMenuEscape, EscLeavesTheParameterScreenForItsMenu) {
    Session s("escparams");
    s.copyExample("benzene_p-1.res", s.dir / "benzene.res");
    // The screen is two levels deep and each Esc must go back one: first to the input and output
    // menu, then to the main menu. The dump between them would show a jump straight to the main
    // menu.
    s.run("wait 20\n" + click(879, 765) + click(879, 735) + "state params.json\n" + kEsc +
              "state io.json\n" + kEsc + "state main.json\n" + kQuit,
          "benzene.res");
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_TRUE(showsButton(s.state("params.json"), "ACTA"));
    json io = s.state("io.json");
    EXPECT_FALSE(showsButton(io, "ACTA"));
    EXPECT_TRUE(showsButton(io, "Write .FRG file"));
    EXPECT_TRUE(s.state("main.json")["state"]["mainMenuShown"]);
}
