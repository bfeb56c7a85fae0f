// The pointer in the whole program: wheel notches, middle-button drags with and without
// Shift, F on a large structure, files dropped on the window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../../bench/large_structure_text.h"
#include "program_session.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using program_test::Session;

constexpr const char* kQuit = "move 879 985\nclick\nwait 20\n";
constexpr const char* kShowHide = "move 879 825\nclick\nwait 20\n";
// The same place as kShowHide: the first click opens the sub-menu, and a second one there leaves
// it. kQuit is for the main menu, so the scripts leave the sub-menu first.
constexpr const char* kShowHideExit = "move 879 825\nclick\nwait 20\n";

// Every atom's view position inside the square with the fit's margin.
void expectAllInsideTheSquare(const json& state) {
    // An empty list would pass without a check, so the callers first assert the number of atoms.
    // The bounds leave 24 pixels on either side of a square of 480.
    for (const json& a : state["atoms"]) {
        for (const char* axis : {"viewX", "viewY"}) {
            const int v = a[axis];
            // ASSERT leaves this helper at the first atom outside but does not end the test that
            // called it.
            ASSERT_GE(v, 24) << a["label"] << " " << axis;
            ASSERT_LE(v, 456) << a["label"] << " " << axis;
        }
    }
}

// The matrices are reached through different numbers of turns, so the last digits may differ by
// rounding.
void expectMatrixNear(const json& a, const json& b, const std::string& what) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(a[i][j].get<double>(), b[i][j].get<double>(), 1e-6)
                << what << " [" << i << "][" << j << "]";
}

}  // namespace

TEST(PointerGestures, WheelScalesInTheMainMenuAndInASubMenu) {
    Session s("wheel");
    s.copyExample("benzene_p-1.res", s.dir / "benzene.res");
    s.run("wait 20\nwheel up 2\nwait 20\nstate up.json\n" + std::string(kShowHide) +
              "wheel down\nwait 20\nstate sub.json\nwheel down 30\nwait 20\nstate low.json\n" +
              kShowHideExit + kQuit,
          "benzene.res");
    ASSERT_EQ(s.status, 0) << s.err;
    // From the default 28, two notches up give 32, so a notch is worth 2.
    EXPECT_EQ(s.state("up.json")["state"]["scale"], 32);
    json sub = s.state("sub.json");
    // Shows that the next notch really came in the sub-menu; it takes 32 to 30.
    EXPECT_FALSE(sub["state"]["mainMenuShown"]);
    EXPECT_EQ(sub["state"]["scale"], 30);
    // Thirty notches would lead from 30 to -30; the scale stops at 2.
    EXPECT_EQ(s.state("low.json")["state"]["scale"], 2);
}

TEST(PointerGestures, MiddleDragEqualsTheKeyTurnsAndShiftDragMoves) {
    // 20 pixels right and 10 down are Left, Left, Up by key (5 degrees each); the pointer is
    // held in the panel meanwhile, the drag counts the hand's way
    Session s("drag");
    s.copyExample("benzene_p-1.res", s.dir / "benzene.res");
    // The drag comes in three moves of 10 pixels. back.json is taken after the keys and before the
    // Shift-drag, as the matrix that drag must leave alone.
    s.run(
        "wait 20\nmovepx 200 200\ndown middle\nmovepx 210 200\nwait 10\nmovepx 220 200\n"
        "wait 10\nmovepx 220 210\nwait 10\nup middle\nwait 20\nstate drag.json\n"
        "key Right\nwait 10\nkey Right\nwait 10\nkey Down\nwait 20\nstate back.json\n"
        "down shift\ndown middle\nmovepx 250 190\nwait 10\nup middle\nup shift\nwait 20\n"
        "state moved.json\n" +
            std::string(kQuit),
        "benzene.res");
    ASSERT_EQ(s.status, 0) << s.err;
    // The key turns run in a session of their own, so both start from the same fresh view.
    Session k("dragkeys");
    k.copyExample("benzene_p-1.res", k.dir / "benzene.res");
    k.run("wait 20\nkey Left\nwait 10\nkey Left\nwait 10\nkey Up\nwait 20\nstate keys.json\n" +
              std::string(kQuit),
          "benzene.res");
    ASSERT_EQ(k.status, 0) << k.err;
    json drag = s.state("drag.json");
    expectMatrixNear(drag["state"]["viewMatrix"], k.state("keys.json")["state"]["viewMatrix"],
                     "drag against keys");
    // If neither the drag nor the keys had turned anything, the comparison above would hold as
    // well.
    EXPECT_NE(drag["state"]["viewMatrix"],
              json(std::vector<std::vector<double>>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    // the same atoms land on the same pixels
    for (size_t n = 0; n < drag["atoms"].size(); ++n)
        EXPECT_EQ(drag["atoms"][n]["viewX"], k.state("keys.json")["atoms"][n]["viewX"]) << n;

    json moved = s.state("moved.json");
    // The pointer was left at 220, 210 and went to 250, 190, which is 30 right and 20 up; up is
    // negative.
    EXPECT_EQ(moved["state"]["offsetX"], 30);
    EXPECT_EQ(moved["state"]["offsetY"], -20);
    // Compared with back.json and not with the identity: the keys undo the turns in the order they
    // were made, not in reverse, so the view need not be back at its start.
    expectMatrixNear(moved["state"]["viewMatrix"], s.state("back.json")["state"]["viewMatrix"],
                     "a Shift-drag does not turn");
}

TEST(PointerGestures, FitPutsEveryAtomOfALargeStructureInsideTheSquare) {
    Session s("fit");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the program opens it.
    std::ofstream(s.dir / "large.res") << largeStructureText(20000);
    s.run("wait 20\nkey Left\nwait 20\nkey 6\nwait 20\nkey F\nwait 20\nstate fit.json\n" +
              std::string(kQuit),
          "large.res");
    ASSERT_EQ(s.status, 0) << s.err;
    json fit = s.state("fit.json");
    // Makes sure that the check of the positions below has atoms to look at.
    ASSERT_GE(fit["atoms"].size(), 20000u);
    const int scale = fit["state"]["scale"];
    EXPECT_GE(scale, 2);
    EXPECT_LE(scale, 60);
    expectAllInsideTheSquare(fit);
}

TEST(PointerGestures, DropOutsideTheMainMenuSoundsATone) {
    Session s("dropsub");
    s.copyExample("benzene_p-1.res", s.dir / "benzene.res");
    s.copyExample("benzene_p-1.res", s.dir / "other.res");
    s.run("wait 20\n" + std::string(kShowHide) +
              "state before.json\ndrop other.res\nwait 50\n"
              "state after.json\n" +
              kShowHideExit + kQuit,
          "benzene.res");
    ASSERT_EQ(s.status, 0) << s.err;
    json after = s.state("after.json");
    // One tone and no more, while the file name below shows that benzene is still the open
    // structure.
    EXPECT_EQ(after["tones"].size(), 1u);
    EXPECT_NE(after["state"]["structureFileName"].get<std::string>().find("benzene.res"),
              std::string::npos);
}

TEST(PointerGestures, ALargeStructureOpensFittedAndASmallOneAtTheDefaultScale) {
    Session s("fittedopen");
    std::ofstream(s.dir / "large.res") << largeStructureText(20000);
    s.copyExample("benzene_p-1.res", s.dir / "benzene.res");
    // the command line, then the same structure dropped: both open the way the dialog does
    s.run(
        "wait 20\nstate large.json\ndrop benzene.res\nwait 50\nstate small.json\n"
        "drop large.res\nwait 50\nstate dropped.json\n" +
            std::string(kQuit),
        "large.res");
    ASSERT_EQ(s.status, 0) << s.err;
    for (const char* name : {"large.json", "dropped.json"}) {
        json large = s.state(name);
        ASSERT_GE(large["atoms"].size(), 20000u) << name;
        // 28 is the default scale, which the small structure gets below; less than that shows that
        // the fit took place.
        EXPECT_LT(large["state"]["scale"], 28) << name;
        expectAllInsideTheSquare(large);
    }
    json small = s.state("small.json");
    EXPECT_EQ(small["state"]["scale"], 28);
    EXPECT_EQ(small["state"]["offsetX"], 0);
    EXPECT_EQ(small["state"]["offsetY"], 0);
}

TEST(PointerGestures, DropInTheMainMenuOpensTheFileAsTheDialogWould) {
    Session s("dropmain");
    s.copyExample("benzene_p-1.res", s.dir / "benzene.res");
    fs::create_directories(s.dir / "more");
    std::ifstream in(RESVIEW_TEST_DATA "/reader/p21c_mepy.res", std::ios::binary);
    // The copy has an upper-case ending and lies in a folder of its own, so one drop tests the
    // ending, a relative name and the change of folder.
    std::ofstream(s.dir / "more" / "MEPY.RES", std::ios::binary) << in.rdbuf();
    // The view is changed by key before the drop, so that the scale checked below shows a reset
    // and not an untouched view.
    s.run("wait 20\nkey Left\nkey +\nwait 20\ndrop more/MEPY.RES\nwait 50\nstate opened.json\n" +
              std::string(kQuit),
          "benzene.res");
    ASSERT_EQ(s.status, 0) << s.err;
    json opened = s.state("opened.json");
    // The drop named a relative path; the state holds the full one.
    EXPECT_EQ(opened["state"]["structureFileName"], (s.dir / "more" / "MEPY.RES").string());
    EXPECT_EQ(opened["state"]["dialogDirectory"], (s.dir / "more").string());
    EXPECT_TRUE(opened["state"]["structureLoaded"]);
    EXPECT_TRUE(opened["state"]["mainMenuShown"]);
    EXPECT_EQ(opened["state"]["scale"], 28);  // a fresh view, as after the dialog
    EXPECT_EQ(opened["tones"].size(), 0u);
}

TEST(PointerGestures, DropAsksAboutUnsavedChangesAndRefusesOtherFiles) {
    // DELETE, All H-Atoms, EXIT: one change
    constexpr const char* kDeleteHydrogens =
        "move 879 855\nclick\nwait 20\nmove 879 735\nclick\nwait 20\nmove 879 855\nclick\nwait "
        "20\n";
    Session s("dropguard");
    s.copyExample("benzene_p-1.res", s.dir / "benzene.res");
    s.copyExample("benzene_p-1.res", s.dir / "other.ins");
    std::ofstream(s.dir / "notes.txt") << "not a structure\n";
    // The order matters: notes.txt is dropped while nothing has changed, so its refusal is not
    // mixed with the question. other.ins is dropped twice after the deletion, answered first with
    // Esc and then with N.
    s.run("wait 20\ndrop notes.txt\nwait 50\nstate refused.json\n" + std::string(kDeleteHydrogens) +
              "drop other.ins\nwait 50\nstate asked.json\nkey Esc\nwait 20\nstate stayed.json\n"
              "drop other.ins\nwait 50\nkey N\nwait 50\nstate opened.json\n" +
              kQuit,
          "benzene.res");
    ASSERT_EQ(s.status, 0) << s.err;
    json refused = s.state("refused.json");
    EXPECT_EQ(refused["tones"].size(), 1u);
    EXPECT_EQ(refused["status"][0]["colour"], 4);
    EXPECT_NE(refused["status"][0]["text"].get<std::string>().find("Not a .res"),
              std::string::npos);
    // A refused file leaves the open structure in place.
    EXPECT_NE(refused["state"]["structureFileName"].get<std::string>().find("benzene.res"),
              std::string::npos);

    EXPECT_EQ(s.state("asked.json")["status"][0]["text"], "Changes not written");
    json stayed = s.state("stayed.json");
    // Esc keeps both the open structure and the changes, so the second drop has to ask again.
    EXPECT_TRUE(stayed["state"]["unsavedChanges"]);
    EXPECT_NE(stayed["state"]["structureFileName"].get<std::string>().find("benzene.res"),
              std::string::npos);
    json opened = s.state("opened.json");
    EXPECT_EQ(opened["state"]["structureFileName"], (s.dir / "other.ins").string());
    // N opens the new file without writing the changes, and the mark for them is gone with the old
    // structure.
    EXPECT_FALSE(opened["state"]["unsavedChanges"]);
    EXPECT_TRUE(opened["state"]["structureLoaded"]);
}
