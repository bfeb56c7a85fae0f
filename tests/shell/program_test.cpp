// The whole program driven by scripts: start-up, the main menu, the File command through the
// dialog, the view keys, the show/hide and input/output menus, and shutdown.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "program_session.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using program_test::readText;
using program_test::Session;

// Button centres in world coordinates.
constexpr const char* kQuit = "move 879 985\nclick\nwait 20\n";
constexpr const char* kFile = "move 879 935\nclick\nwait 20\n";
constexpr const char* kShowHide = "move 879 825\nclick\nwait 20\n";
constexpr const char* kInputOutput = "move 879 765\nclick\nwait 20\n";
constexpr const char* kStereoButton = "move 879 645\nclick\nwait 20\n";

// Rows count from 1 and run downwards 30 units apart: fileRow(1) clicks at y = 840 - 30 = 810,
// fileRow(2) at 780. Row k is the button numbered 10 + k in the state dumps, so captionOf can tell
// what a click will open.
std::string fileRow(int k) {
    return "move 890 " + std::to_string(840 - 30 * k) + "\nclick\nwait 20\n";
}
// The directory rows sit above the file rows: directoryRow(1) clicks at y = 980 and
// directoryRow(2) at 950, matching the buttons numbered 21 and 22. Row 1 is the ".." entry, so the
// first real folder is row 2.
std::string directoryRow(int k) {
    return "move 890 " + std::to_string(1010 - 30 * k) + "\nclick\nwait 20\n";
}

// Returns the first caption with this number, or "<undefined>" when no button has it, so a test
// can also assert that a row is absent. Padding blanks are kept and expected strings must include
// them: 19 characters on the main menu, 12 in the dialog's lists.
std::string captionOf(const json& state, int number) {
    for (const json& b : state["buttons"])
        if (b["number"] == number) return b["caption"];
    return "<undefined>";
}

}  // namespace

TEST(Program, StartsWithBuiltInElementsAndQuitsCleanly) {
    Session s("start");
    s.run("wait 50\nstate a.json\n" + std::string(kQuit));
    // Stops the test here with the program's stderr as the message: state() on a dump that was not
    // written would parse an empty text, and json::parse throws on that.
    ASSERT_EQ(s.status, 0) << s.err;
    json a = s.state("a.json");
    EXPECT_FALSE(a["state"]["structureLoaded"]);
    EXPECT_EQ(a["elements"][6]["symbol"], "C ");
    EXPECT_EQ(a["elements"][105]["name"], "Unknown");
    EXPECT_FLOAT_EQ(a["state"]["bondTolerance"].get<float>(), 1.1f);
    EXPECT_EQ(captionOf(a, 2), "Q U I T            ");
    EXPECT_EQ(captionOf(a, 12), "Stereo             ");
    EXPECT_EQ(a["state"]["startDirectory"], s.dir.string());
    EXPECT_FALSE(fs::exists(s.dir / "DISPLAY.TMP"));
}

// The program is copied into a folder of its own because the element file is found beside the
// binary, not in the start directory. Keeping bin and work apart shows which of the two is used.
TEST(Program, DefaultElementFileBesideTheProgramReplacesTheTable) {
    Session s("default_elt");
    fs::path bin = s.dir / "bin";
    fs::create_directories(bin);
    fs::copy_file(RESVIEW_BINARY, bin / "resview");
    // Two heading lines come first and the rows start on the third. The temporary stream closes at
    // the end of this statement, so the file is complete before the program starts.
    std::ofstream(bin / "DEFAULT.ELT") << "my elements\nsymbol no radius colour name\n"
                                       << "C    6  80  12       Carbon\n"
                                       << "H    1  30  11       Hydrogen\n";
    fs::path work = s.dir / "work";
    fs::create_directories(work);
    s.copyExample("benzene_p-1.res", work / "benzene.res");
    // run() changes into dir and state() reads from it, so this makes work the start directory.
    s.dir = work;
    s.run("wait 50\nstate a.json\n" + std::string(kQuit), "benzene.res",
          (bin / "resview").string());
    ASSERT_EQ(s.status, 0) << s.err;
    json a = s.state("a.json");
    EXPECT_EQ(a["elements"][6]["radius"], 80);
    EXPECT_EQ(a["elements"][8]["symbol"], "");  // rows the file leaves out stay empty
    EXPECT_EQ(a["atoms"][0]["colour"], 12);
    // peaks: the "Q " row is empty too, so they fall back to 1.00 Å and colour 8
    EXPECT_EQ(a["atoms"][9]["colour"], 8);
    // The destructor removes whatever dir names, so it is set back to the session's own folder,
    // which holds both bin and work.
    s.dir = s.dir.parent_path();
}

TEST(Program, FileCommandThroughTheDialog) {
    Session s("dialog");
    s.copyExample("benzene_p-1.res", s.dir / "data" / "benzene.res");
    s.copyExample("benzene_p-1.res", s.dir / "data" / "sub" / "other.RES");
    s.copyExample("benzene_p-1.res", s.dir / "data" / "sub" / "run2.ins");
    std::ofstream(s.dir / "data" / "notes.txt") << "x";
    // Goes from the start directory to data, to sub, back to data and then to the first file. Both
    // downward clicks use row 2 because ".." takes row 1. A directory click keeps the dialog open,
    // while the file click ends it and loads the structure.
    std::string script = std::string(kFile) + "state dialog.json\n" +
                         directoryRow(2) +                       // "data" (after "..")
                         directoryRow(2) +                       // "sub"
                         "state sub.json\n" + directoryRow(1) +  // ".." back to data
                         fileRow(1) + "wait 50\nstate loaded.json\n" + kQuit;
    s.run(script);
    ASSERT_EQ(s.status, 0) << s.err;
    json dialog = s.state("dialog.json");
    EXPECT_EQ(captionOf(dialog, 21), "..          ");
    EXPECT_EQ(captionOf(dialog, 22), "data        ");
    json sub = s.state("sub.json");
    EXPECT_EQ(sub["state"]["dialogDirectory"], (s.dir / "data" / "sub").string());
    EXPECT_EQ(captionOf(sub, 11), "other.RES   ");  // with its extension, as it stands
    EXPECT_EQ(captionOf(sub, 12), "run2.ins    ");  // .ins files are listed too
    json loaded = s.state("loaded.json");
    EXPECT_TRUE(loaded["state"]["structureLoaded"]);
    EXPECT_EQ(loaded["state"]["structureFileName"], (s.dir / "data" / "benzene.res").string());
    EXPECT_EQ(loaded["atoms"].size(), 10u);
    EXPECT_EQ(loaded["state"]["scale"], 28);
    // side files go to the start directory, not to the structure's
    EXPECT_TRUE(fs::exists(s.dir / "xxx.dat"));
    EXPECT_FALSE(fs::exists(s.dir / "DISPLAY.TMP"));  // deleted at QUIT
}

// Esc in the File dialog keeps the structure that was open and shows its name again.
TEST(Program, EscapeInTheDialogKeepsTheStructure) {
    Session s("cancel");
    s.copyExample("benzene_p-1.res", s.dir / "benzene.res");
    s.run("wait 50\nstate before.json\n" + std::string(kFile) + "key Esc\nwait 50\nstate a.json\n" +
              kQuit,
          "benzene.res");
    ASSERT_EQ(s.status, 0) << s.err;
    json before = s.state("before.json");
    json a = s.state("a.json");
    EXPECT_TRUE(a["state"]["structureLoaded"]);
    EXPECT_EQ(a["atoms"].size(), before["atoms"].size());
    EXPECT_EQ(a["state"]["structureFileName"], (s.dir / "benzene.res").string());
    EXPECT_EQ(a["buttons"], before["buttons"]);  // the main menu as it was
}

TEST(Program, UnreadableFileLeavesTheProgramRunning) {
    Session s("unreadable");
    // The length is given because the text starts with a zero byte: without it the string would
    // end there and the file would be empty. Three control bytes and "junk" make the 7.
    std::ofstream(s.dir / "junk.res", std::ios::binary) << std::string("\0\1\2junk", 7);
    // a FIFO would hold the load up in open() for ever
    ASSERT_EQ(::mkfifo((s.dir / "f.res").c_str(), 0600), 0);
    // Both files go through one session. The status is checked before a.json is read, because the
    // dump from the first pass is still there during the second.
    for (const char* name : {"junk.res", "f.res"}) {
        SCOPED_TRACE(name);
        // the error tone lasts 100 ms before the message asks for a key
        s.run("wait 300\nkey Enter\nwait 50\nstate a.json\n" + std::string(kQuit), name);
        ASSERT_EQ(s.status, 0) << s.err;
        json a = s.state("a.json");
        EXPECT_FALSE(a["state"]["structureLoaded"]);
        EXPECT_NE(a["console"].get<std::string>().find("ERROR #5"), std::string::npos);
        EXPECT_NE(s.err.find(name), std::string::npos);  // the console is copied to stderr
    }
}

TEST(Program, ViewKeysAndTheirLimits) {
    Session s("viewkeys");
    s.copyExample("benzene_p-1.res", s.dir / "benzene.res");
    std::string script = "wait 20\n";
    // each view key drops keys typed ahead, so the script gives it time to redraw
    for (int n = 0; n < 20; ++n) script += "key +\nwait 10\n";
    script += "state big.json\n";
    for (int n = 0; n < 40; ++n) script += "key -\nwait 10\n";
    script += "state small.json\n";
    // 81 equal whole-number steps cannot add up to 800, so the expected offset of -800 shows that
    // the movement stops at a limit and does not just follow the number of presses.
    for (int n = 0; n < 81; ++n) script += "key 8\nwait 10\n";
    script +=
        "key l\nwait 10\nkey c\nwait 20\nstate panned.json\nkey 5\nwait 10\nkey s\nwait 20\n"
        "state stereo.json\n";
    s.run(script + kQuit, "benzene.res");
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.state("big.json")["state"]["scale"], 60);
    EXPECT_EQ(s.state("small.json")["state"]["scale"], 2);
    json panned = s.state("panned.json");
    EXPECT_EQ(panned["state"]["offsetY"], -800);
    EXPECT_TRUE(panned["state"]["showLabels"]);
    EXPECT_TRUE(panned["state"]["showCell"]);
    json stereo = s.state("stereo.json");
    EXPECT_EQ(stereo["state"]["offsetY"], 0);
    EXPECT_TRUE(stereo["state"]["stereo"]);
    EXPECT_EQ(stereo["state"]["drawColour"], 7);  // "S" leaves the drawing colour alone
    EXPECT_EQ(captionOf(stereo, 12), "Mono               ");
}

TEST(Program, MainMenuButtonsWithoutAStructure) {
    Session s("nostructure");
    // EDIT, DELETE, SHOW / HIDE, GROW, centroids, Measure, Interactions: nothing happens
    std::string script = "wait 20\nstate before.json\n";
    // The list leaves out 645, which is Stereo and is clicked after the second dump. If one of
    // these clicks opened a menu, the next would land on that menu's buttons instead.
    for (int y : {885, 855, 825, 795, 675, 615, 585})
        script += "move 879 " + std::to_string(y) + "\nclick\nwait 20\n";
    script += "state after.json\n" + std::string(kStereoButton) + "state stereo.json\n";
    s.run(script + kQuit);
    ASSERT_EQ(s.status, 0) << s.err;
    json before = s.state("before.json"), after = s.state("after.json");
    EXPECT_EQ(before["buttons"], after["buttons"]);
    EXPECT_EQ(before["state"], after["state"]);
    json stereo = s.state("stereo.json");
    EXPECT_TRUE(stereo["state"]["stereo"]);
    EXPECT_EQ(stereo["state"]["drawColour"], 3);
    EXPECT_EQ(captionOf(stereo, 12), "Mono               ");
}

TEST(Program, ShowHideMenuCaptionsFollowTheFlags) {
    Session s("showhide");
    s.copyExample("benzene_p-1.res", s.dir / "benzene.res");
    // Sub-menus reuse the panel's positions: y = 795 is GROW on the main menu but button 3 here,
    // and 705 is button 6, three rows of 30 further down. The clicks therefore depend on kShowHide
    // having opened the menu first.
    std::string script = "wait 20\n" + std::string(kShowHide) + "state menu.json\n" +
                         "move 879 795\nclick\nwait 20\n" +  // Hide "Q" atoms
                         "move 879 705\nclick\nwait 20\n" +  // Show Cell
                         "state toggled.json\nkey Esc\nwait 20\nstate back.json\n";
    s.run(script + kQuit, "benzene.res");
    ASSERT_EQ(s.status, 0) << s.err;
    json menu = s.state("menu.json");
    // A caption names what a click will do, so it reads the opposite of the flag: "Hide" while the
    // peaks are shown, "Show" once showQ is false.
    EXPECT_EQ(captionOf(menu, 3), "Hide \"Q\" atoms     ");
    EXPECT_EQ(captionOf(menu, 6), "Show Cell          ");
    json toggled = s.state("toggled.json");
    EXPECT_FALSE(toggled["state"]["showQ"]);
    EXPECT_TRUE(toggled["state"]["showCell"]);
    EXPECT_EQ(captionOf(toggled, 3), "Show \"Q\" atoms     ");
    EXPECT_EQ(captionOf(toggled, 6), "Hide Cell          ");
    json back = s.state("back.json");  // Esc acts as EXIT
    EXPECT_FALSE(back["state"]["showQ"]);
    EXPECT_TRUE(back["state"]["mainMenuShown"]);
    EXPECT_EQ(captionOf(back, 3), "File :             ");
}

TEST(Program, ElementFileDialogCancelRestoresTheBuiltInTable) {
    Session s("elements");
    fs::path bin = s.dir / "bin";
    fs::create_directories(bin);
    fs::copy_file(RESVIEW_BINARY, bin / "resview");
    std::ofstream(bin / "BIG.ELT") << "h\nh\nC    6 150  12       Carbon\n";
    std::string readElements = "move 879 675\nclick\nwait 20\n";
    // Reads the file, then opens the same dialog a second time and cancels it. The last click at
    // 879 765 leaves the sub-menu, since kQuit presses a button of the main menu.
    std::string script = "wait 20\n" + std::string(kInputOutput) + readElements + fileRow(1) +
                         "wait 20\nstate read.json\n" + readElements + "key Esc\nwait 20\n" +
                         "state cancelled.json\nmove 879 765\nclick\nwait 20\n";
    s.run(script + kQuit, "", (bin / "resview").string());
    ASSERT_EQ(s.status, 0) << s.err;
    json read = s.state("read.json");
    EXPECT_EQ(read["elements"][6]["radius"], 150);
    EXPECT_EQ(read["elements"][8]["symbol"], "O ");  // laid over the built-in table
    EXPECT_EQ(read["state"]["dialogDirectory"], bin.string());
    // Cancelling drops the values read before as well: the radius returns to the built-in 77 and
    // does not stay at 150.
    EXPECT_EQ(s.state("cancelled.json")["elements"][6]["radius"], 77);
}

TEST(Program, QuitRemovesDisplayTmpFromTheStartDirectory) {
    Session s("displaytmp");
    s.copyExample("benzene_p-1.res", s.dir / "elsewhere" / "benzene.res");
    s.run("wait 20\nstate a.json\n" + std::string(kQuit), "elsewhere/benzene.res");
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_TRUE(s.state("a.json")["state"]["structureLoaded"]);
    EXPECT_FALSE(fs::exists(s.dir / "DISPLAY.TMP"));
    EXPECT_FALSE(fs::exists(s.dir / "elsewhere" / "DISPLAY.TMP"));
    EXPECT_TRUE(fs::exists(s.dir / "xxx.dat"));
}

TEST(Program, ScriptEndAndTimeLimitStatuses) {
    Session s("statuses");
    s.run("wait 20\n");
    EXPECT_EQ(s.status, 2) << s.err;
    s.run("quit-after 100\nwait 1000\n");
    EXPECT_EQ(s.status, 3) << s.err;
    s.run("bogus command\n");
    EXPECT_EQ(s.status, 4) << s.err;
    EXPECT_NE(s.err.find("line 2"), std::string::npos) << s.err;
}

// A directory the user may not list, as a user who is not root (tests run as root, so the
// program runs under setpriv; skipped where that cannot be done): the dialog shows ".." to
// leave it and says why on the status lines, in the failure colour.
TEST(Program, DialogInADirectoryThatCannotBeListed) {
    Session s("unlistable");
    fs::create_directories(s.dir / "locked");
    s.copyExample("benzene_p-1.res", s.dir / "locked" / "hidden.res");
    fs::permissions(s.dir, fs::perms::all);  // the state dumps are written here
    fs::permissions(s.dir / "locked", fs::perms::owner_all);
    // The script is written by hand because run() quotes its binary as one word and cannot put
    // setpriv and its options in front. It therefore has to supply the quit-after line itself.
    std::ofstream(s.dir / "script.txt") << "quit-after 600000\n"
                                        << kFile << "state top.json\n"
                                        << directoryRow(2) << "state locked.json\n"
                                        << directoryRow(1) << "state back.json\nkey Esc\nwait 20\n"
                                        << kQuit;
    // The shell opens stderr.txt before setpriv changes the user. RESVIEW_BINARY is joined to the
    // literal after it at compile time, so it must remain a string literal.
    const std::string command = "cd '" + s.dir.string() +
                                "' && setpriv --reuid 65534 --regid 65534 --clear-groups '" +
                                RESVIEW_BINARY "' --script script.txt 2> stderr.txt < /dev/null";
    const int raw = std::system(command.c_str());
    // This comes before the check of the exit status, so that a host where setpriv is missing or
    // refused skips the test and does not fail it. top.json is the script's first dump, the sign
    // that the program got going.
    if (::geteuid() != 0 || !fs::exists(s.dir / "top.json"))
        GTEST_SKIP() << "cannot run the program as an unprivileged user";
    ASSERT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0) << readText(s.dir / "stderr.txt");
    EXPECT_EQ(captionOf(s.state("top.json"), 22), "locked      ");
    json locked = s.state("locked.json");
    EXPECT_EQ(locked["state"]["dialogDirectory"], (s.dir / "locked").string());
    EXPECT_EQ(captionOf(locked, 21), "..          ");
    EXPECT_EQ(captionOf(locked, 22), "<undefined>");
    EXPECT_EQ(captionOf(locked, 11), "<undefined>");
    EXPECT_EQ(locked["status"][0]["text"], "Permission denied:");
    EXPECT_EQ(locked["status"][0]["colour"], 4);
    std::string named;
    // Panel lines hold 20 characters, so the path is cut across several and "locked" may be split
    // between two. Joining them first lets the search find it wherever the cut falls.
    for (int line = 1; line < 4; ++line) named += locked["status"][line]["text"].get<std::string>();
    EXPECT_NE(named.find("locked"), std::string::npos) << named;
    json back = s.state("back.json");
    EXPECT_EQ(back["state"]["dialogDirectory"], s.dir.string());
    EXPECT_EQ(back["status"][0]["text"], " ");  // the reason goes with the directory
}

TEST(Program, DialogPagesThroughALongFileList) {
    Session s("pages");
    // The two-digit numbers make name order the same as number order. With a_rather_long_name.res
    // sorting first, file fNN sits at position NN + 1 in the list of 26.
    for (int n = 1; n <= 25; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "f%02d.res", n);
        s.copyExample("benzene_p-1.res", s.dir / name);
    }
    s.copyExample("benzene_p-1.res", s.dir / "a_rather_long_name.res");
    // A page is ten rows, buttons 11 to 20. Paging down goes from top 1 to 11 (f10), then is held
    // at 26 - 10 + 1 = 17 (f16), which keeps the last page full. Paging up goes to 7 (f06), then
    // is held at 1 because 7 - 10 lies before the first row.
    std::string pageDown = "move 980 600\nclick\nwait 20\n";
    std::string pageUp = "move 980 790\nclick\nwait 20\n";
    // 26 files: the top runs 1, 11, then 17 (the last full page), 7, 1
    std::string script = std::string(kFile) + "state p1.json\n" + "move 890 810\nwait 20\n" +
                         "state over.json\n" + pageDown + "state p11.json\n" + pageDown +
                         "state p17.json\n" + pageUp + "state p7.json\n" + pageUp +
                         "state back.json\nkey Esc\nwait 20\nstate cancelled.json\n";
    s.run(script + kQuit);
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(captionOf(s.state("p1.json"), 11), "a_r~name.res");  // start and end show
    // the row under the pointer names its file in full
    json over = s.state("over.json");
    // The full name has 22 characters and a panel line holds 20, so "es" runs over to the next
    // line.
    EXPECT_EQ(over["status"][4]["text"], "a_rather_long_name.r");
    EXPECT_EQ(over["status"][5]["text"], "es");
    EXPECT_EQ(captionOf(s.state("p11.json"), 11), "f10.res     ");
    EXPECT_EQ(captionOf(s.state("p17.json"), 11), "f16.res     ");
    EXPECT_EQ(captionOf(s.state("p17.json"), 20), "f25.res     ");
    EXPECT_EQ(captionOf(s.state("p7.json"), 11), "f06.res     ");
    EXPECT_EQ(captionOf(s.state("back.json"), 11), "a_r~name.res");
    json cancelled = s.state("cancelled.json");
    EXPECT_EQ(cancelled["state"]["fileListTop"], 1);
    EXPECT_FALSE(cancelled["state"]["structureLoaded"]);
}

// A closed window raises the same quit request as the end of a script: every menu gives way,
// and the program still shuts down as after QUIT.
TEST(Program, QuitRequestLeavesEveryMenu) {
    for (const char* menu : {kShowHide, kInputOutput, kFile}) {
        Session s("quitrequest");
        s.copyExample("benzene_p-1.res", s.dir / "benzene.res");
        s.run(std::string("wait 20\n") + menu + "wait 50\n", "benzene.res");
        EXPECT_EQ(s.status, 2) << menu << s.err;
        EXPECT_NE(s.err.find("script ended"), std::string::npos) << s.err;
        EXPECT_FALSE(fs::exists(s.dir / "DISPLAY.TMP")) << menu;
    }
}

TEST(Program, WriteCommandsOfTheInputOutputMenu) {
    Session s("writers");
    s.copyExample("benzene_p-1.res", s.dir / "data" / "benzene.res");
    auto at = [](int x, int y) {
        return "move " + std::to_string(x) + " " + std::to_string(y) + "\nclick\nwait 30\n";
    };
    // The frg and elt dumps directly follow their own writes, because the status lines are reused
    // by the next command. The closing click at 879 765 goes back to the main menu for kQuit.
    std::string script = "wait 20\n" + std::string(kInputOutput) + at(879, 735) +     // .INS screen
                         at(125, 435) + "wait 30\nsnap params.png\n" + at(45, 975) +  // write, EXIT
                         at(879, 705) + "state frg.json\n" + at(879, 645) + "state elt.json\n" +
                         at(879, 615) + "state atoms.json\n" + at(879, 765);
    s.run(script + kQuit, "data/benzene.res");
    ASSERT_EQ(s.status, 0) << s.err;
    // the instruction file beside the structure, the others in the start directory
    std::string ins = readText(s.dir / "data" / "benzene.ins");
    EXPECT_NE(ins.find("C1 "), std::string::npos);
    EXPECT_EQ(ins.find("Q1 "), std::string::npos);  // peaks are not written
    EXPECT_TRUE(fs::exists(s.dir / "benzene.frg"));
    EXPECT_TRUE(fs::exists(s.dir / "ELEMENTS.ELT"));
    EXPECT_TRUE(fs::exists(s.dir / "benzene_atoms.txt"));
    EXPECT_EQ(s.state("frg.json")["status"][0]["text"], "Written: benzene.frg");
    json elt = s.state("elt.json");
    // "Written: ELEMENTS.ELT" has 21 characters, one more than a panel line holds, so its last
    // letter is on the second line. "Written: benzene.frg" has exactly 20 and fits.
    EXPECT_EQ(
        elt["status"][0]["text"].get<std::string>() + elt["status"][1]["text"].get<std::string>(),
        "Written: ELEMENTS.ELT");
}

TEST(Program, WithoutADisplayItSaysSoInOneLine) {
    Session s("nodisplay");
    // run() would pass --script, so the command is built by hand. The video driver variable is
    // cleared along with the two display ones, so that a driver chosen in the test environment
    // cannot stand in for a display.
    std::string command =
        "cd '" + s.dir.string() +
        "' && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '" RESVIEW_BINARY
        "' 2> stderr.txt < /dev/null";
    int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
    std::string err = readText(s.dir / "stderr.txt");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("--script"), std::string::npos) << err;
}

// Scripted runs show a fixed budget less the heap the program holds, not the host's memory,
// so two runs of one script show the same figure.
TEST(Program, ScriptedFreeMemoryIsAFixedBudgetLessTheHeap) {
    std::string figures[2];
    for (std::string& figure : figures) {
        // Both passes use the same folder name, so the paths handed to the program have the same
        // length and cannot make the heap figures differ.
        Session s("memory");
        s.copyExample("benzene_p-1.res", s.dir / "benzene.res");
        s.run("wait 20\nstate a.json\n" + std::string(kQuit), "benzene.res");
        ASSERT_EQ(s.status, 0) << s.err;
        figure = s.state("a.json")["status"][8]["text"];
    }
    EXPECT_EQ(figures[0], figures[1]);
    // atof reads the number in front and stops at the text after it; without a number it gives 0,
    // which the next check rejects. The upper bound is 64 * 1024 * 1024 / 1000 = 67108.864, and
    // the figure must lie below it because the heap is taken off.
    const double kilobytes = std::atof(figures[0].c_str());
    EXPECT_GT(kilobytes, 0.0) << figures[0];
    EXPECT_LT(kilobytes, 64.0 * 1024 * 1024 / 1000) << figures[0];
    EXPECT_NE(figures[0].find(" kB free:"), std::string::npos) << figures[0];
}

// The file list's arrows move it one row at a time and stop at either end.
TEST(Program, DialogArrowsScrollOneRowWithinTheList) {
    Session s("arrows");
    for (int n = 1; n <= 25; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "f%02d.res", n);
        s.copyExample("benzene_p-1.res", s.dir / name);
    }
    s.copyExample("benzene_p-1.res", s.dir / "a_rather_long_name.res");
    const std::string down = "move 980 535\nclick\nwait 20\n";
    const std::string up = "move 980 825\nclick\nwait 20\n";
    // Up at the top changes nothing. Two clicks down make the top row 3, which is f02. Twenty more
    // would make it 23, but it stops at 17 (f16), where the last ten files fill the page; one
    // click up then gives 16 (f15).
    std::string script =
        std::string(kFile) + up + "state top.json\n" + down + down + "state two.json\n";
    for (int n = 0; n < 20; ++n) script += down;
    script += "state end.json\n" + up + "state back.json\nkey Esc\nwait 20\n";
    s.run(script + kQuit);
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(captionOf(s.state("top.json"), 11), "a_r~name.res");
    EXPECT_EQ(captionOf(s.state("two.json"), 11), "f02.res     ");
    EXPECT_EQ(captionOf(s.state("end.json"), 11), "f16.res     ");  // the last full page
    EXPECT_EQ(captionOf(s.state("end.json"), 20), "f25.res     ");
    EXPECT_EQ(captionOf(s.state("back.json"), 11), "f15.res     ");
}
