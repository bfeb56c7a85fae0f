// The editing menus reached from the real program's main screen, run with a script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The click itself carries no position, so the pointer has to be moved first. The wait gives the
// program time to act and redraw before the next command.
std::string click(int x, int y) {
    return "move " + std::to_string(x) + " " + std::to_string(y) + "\nclick\nwait 50\n";
}

std::string readText(const fs::path& path) {
    // A file that cannot be opened yields an empty text, on which json::parse() throws, so a state
    // file that was never written fails the test.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program on a copy of chain.res in a fresh folder; returns the exit status.
int runProgram(const std::string& name, const std::string& script, fs::path& dir) {
    // The process number keeps test runs going on at the same time out of each other's folders;
    // anything left under the same name is removed first.
    dir = fs::temp_directory_path() / ("resview_edit_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(fs::path(RESVIEW_TEST_DATA) / "edit" / "chain.res", dir / "chain.res");
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before the program starts. QUIT and the answer N are added to every script so that the
    // program ends by itself.
    std::ofstream(dir / "script.txt") << "quit-after 600000\nwait 50\n"
                                      << script << click(879, 985)  // QUIT
                                      << "key N\nwait 20\n";        // unsaved changes: not written
    // The program is started inside the folder because the scripts name their state files without
    // a path; they and stderr.txt then land where the test reads them.
    const std::string command = "cd '" + dir.string() + "' && '" + RESVIEW_BINARY +
                                "' --script script.txt chain.res 2> stderr.txt < /dev/null";
    const int raw = std::system(command.c_str());
    // std::system() returns a wait status and not the exit code, so it has to be unpacked; -1
    // stands for a shell that did not exit normally.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string labels(const json& state) {
    std::string text;
    for (const json& atom : state["atoms"])
        text += (text.empty() ? "" : " ") + atom["label"].get<std::string>();
    return text;
}

}  // namespace

TEST(EditMenuProgram, EditDeleteAndParameterScreenFromTheMainMenu) {
    fs::path dir;
    // The same spot means different things on different screens: (879, 885) opens EDIT from the
    // main menu and is EXIT inside it, and (879, 855) does the same for DELETE. Leaving out or
    // adding one click therefore shifts the meaning of those after it.
    const std::string script = click(879, 885) +                             // EDIT
                               click(879, 645) +                             // Change Q's to C's
                               click(879, 885) +                             // EXIT
                               "state edited.json\n" + click(879, 855) +     // DELETE
                               click(879, 735) +                             // All H-Atoms
                               click(879, 855) +                             // EXIT
                               "state deleted.json\n" + click(879, 765) +    // INPUT/OUTPUT
                               click(879, 735) +                             // Write .INS file
                               click(45, 675) +                              // ACTA
                               "state parameters.json\n" + click(45, 975) +  // EXIT
                               click(879, 765) +                             // EXIT
                               "state back.json\n";
    // A failure here ends the test before the folder is removed, so the script and the state files
    // remain to be looked at.
    ASSERT_EQ(runProgram("menus", script, dir), 0) << readText(dir / "stderr.txt");
    const json edited = json::parse(readText(dir / "edited.json"));
    EXPECT_EQ(labels(edited), "C1 H1 C2 H2 O1 CL1 C1");
    EXPECT_TRUE(edited["state"]["mainMenuShown"]);
    const json deleted = json::parse(readText(dir / "deleted.json"));
    // The converted peak stays as the second C1, and the two hydrogens go, which takes the count
    // from 7 to 5.
    EXPECT_EQ(labels(deleted), "C1 C2 O1 CL1 C1");
    EXPECT_EQ(deleted["state"]["atomCount"], 5);
    const json parameters = json::parse(readText(dir / "parameters.json"));
    EXPECT_TRUE(parameters["actaFlag"]);
    bool actaShown = false;
    for (const json& b : parameters["buttons"]) actaShown |= b["caption"] == "ACTA";
    EXPECT_TRUE(actaShown);
    const json back = json::parse(readText(dir / "back.json"));
    // The flag has to outlive the parameter screen on which it was set, so it is read again from
    // the main menu.
    EXPECT_TRUE(back["actaFlag"]);
    EXPECT_TRUE(back["state"]["mainMenuShown"]);
    fs::remove_all(dir);
}
