// Scripted runs of the question before unsaved changes are given up (QUIT, File) and of the
// undo and redo keys in the main menu.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kQuit = "move 879 985\nclick\nwait 20\n";
constexpr const char* kFile = "move 879 935\nclick\nwait 20\n";
// DELETE, All Q-Atoms, EXIT: one change
constexpr const char* kDeletePeaks =
    "move 879 855\nclick\nwait 20\nmove 879 765\nclick\nwait 20\nmove 879 855\nclick\nwait 20\n";

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ScriptedRun {
    fs::path dir;
    int status = -1;
    std::string err;

    std::string file = "benzene.res";

    explicit ScriptedRun(const std::string& name, const std::string& structure = "benzene.res")
        : file(structure) {
        dir = fs::temp_directory_path() /
              ("resview_unsaved_" + name + "_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(fs::path(RESVIEW_EXAMPLES) / "benzene_p-1.res", dir / file);
    }
    ~ScriptedRun() { fs::remove_all(dir); }

    void run(const std::string& script) {
        std::ofstream(dir / "script.txt") << "quit-after 600000\nwait 20\n" << script;
        const std::string command = "cd '" + dir.string() +
                                    "' && '" RESVIEW_BINARY
                                    "' --script script.txt '" + file + "' 2> stderr.txt < /dev/null";
        const int raw = std::system(command.c_str());
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        err = readText(dir / "stderr.txt");
    }

    json state(const std::string& name) { return json::parse(readText(dir / name)); }
};

std::string statusLine(const json& state, int line) {
    return state["status"][line - 1]["text"];
}

}  // namespace

TEST(UnsavedChanges, QuitWithoutChangesAsksNothing) {
    ScriptedRun r("none");
    r.run("state a.json\n" + std::string(kQuit));
    EXPECT_EQ(r.status, 0) << r.err;
    json a = r.state("a.json");
    EXPECT_FALSE(a["state"]["unsavedChanges"]);
    EXPECT_EQ(a["state"]["undoDepth"], 0);
}

TEST(UnsavedChanges, QuitAsksAndEscStaysThenNGoesOnWithoutWriting) {
    ScriptedRun r("quit_n");
    r.run(std::string(kDeletePeaks) + "state changed.json\n" + kQuit + "state asked.json\n" +
          "key Esc\nwait 20\nstate stayed.json\n" + kQuit + "key N\nwait 20\n");
    EXPECT_EQ(r.status, 0) << r.err;
    json changed = r.state("changed.json");
    EXPECT_TRUE(changed["state"]["unsavedChanges"]);
    EXPECT_EQ(changed["state"]["undoDepth"], 1);
    json asked = r.state("asked.json");
    EXPECT_EQ(statusLine(asked, 1), "Changes not written");
    EXPECT_EQ(statusLine(asked, 2), "to benzene.ins");
    EXPECT_EQ(statusLine(asked, 3), "W: write N: discard");
    EXPECT_EQ(statusLine(asked, 4), "Esc: stay");
    json stayed = r.state("stayed.json");
    EXPECT_FALSE(stayed["state"]["quitRequested"]);
    EXPECT_TRUE(stayed["state"]["structureLoaded"]);
    EXPECT_TRUE(stayed["state"]["unsavedChanges"]);
    EXPECT_FALSE(fs::exists(r.dir / "benzene.ins"));
}

TEST(UnsavedChanges, WWritesTheInsFileThenQuits) {
    ScriptedRun r("quit_w");
    r.run(std::string(kDeletePeaks) + kQuit + "key W\nwait 20\n");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string written = readText(r.dir / "benzene.ins");
    EXPECT_NE(written.find("END"), std::string::npos);
    EXPECT_EQ(written.find("Q1 "), std::string::npos);
}

// A W whose write fails stays, with the reason first on the status lines in red.
TEST(UnsavedChanges, AFailedWriteStaysAndSaysWhy) {
    ScriptedRun r("quit_w_fails");
    fs::create_directory(r.dir /
                         "benzene.ins");  // no file can replace a directory, not even as root
    r.run(std::string(kDeletePeaks) + kQuit + "key W\nwait 20\nstate failed.json\n" + kQuit +
          "key N\nwait 20\n");
    EXPECT_EQ(r.status, 0) << r.err;
    const json failed = r.state("failed.json");
    EXPECT_FALSE(failed["state"]["quitRequested"]);
    EXPECT_TRUE(failed["state"]["unsavedChanges"]);
    EXPECT_EQ(failed["status"][0]["colour"], 4);
    std::string shown;
    for (int line = 1; line <= 4; ++line) shown += statusLine(failed, line);
    EXPECT_NE(shown.find("benzene.ins"), std::string::npos) << shown;
    EXPECT_EQ(statusLine(failed, 1), "Is a directory:") << shown;  // the reason comes first
    EXPECT_TRUE(fs::is_directory(r.dir / "benzene.ins"));
}

TEST(UnsavedChanges, UndoBackToTheLoadedStructureLeavesNothingUnsaved) {
    ScriptedRun r("undo");
    r.run(std::string(kDeletePeaks) + "key U\nwait 50\nstate undone.json\nkey Y\nwait 50\n" +
          "state redone.json\nkey U\nwait 50\nkey U\nwait 50\nstate nothing.json\n" + kQuit);
    EXPECT_EQ(r.status, 0) << r.err;  // no question: nothing unsaved
    json undone = r.state("undone.json");
    EXPECT_FALSE(undone["state"]["unsavedChanges"]);
    EXPECT_EQ(undone["state"]["undoDepth"], 0);
    EXPECT_EQ(undone["state"]["redoDepth"], 1);
    EXPECT_EQ(statusLine(undone, 1), "Undone:");
    EXPECT_EQ(statusLine(undone, 2), "delete of 4 peaks");
    json redone = r.state("redone.json");
    EXPECT_TRUE(redone["state"]["unsavedChanges"]);
    EXPECT_EQ(statusLine(redone, 1), "Redone:");
    EXPECT_EQ(redone["atoms"].size() + 4, undone["atoms"].size());
    EXPECT_EQ(statusLine(r.state("nothing.json"), 1), "Nothing to undo");
}

// Esc in the dialog keeps the edited structure; a chosen file (here the same one again) asks
// first, and only N gives the edits up.
TEST(UnsavedChanges, FileKeepsTheStructureUntilAChoiceIsConfirmed) {
    ScriptedRun r("file");
    const std::string firstFileRow = "move 890 810\nclick\nwait 20\n";
    r.run(std::string(kDeletePeaks) + "state changed.json\n" + kFile + "state dialog.json\n" +
          "key Esc\nwait 20\nstate cancelled.json\n" + kFile + "click right\nwait 20\n" +
          "state right.json\n" + kFile + firstFileRow + "state asked.json\nkey Esc\nwait 20\n" +
          "state stayed.json\n" + kFile + firstFileRow + "key N\nwait 20\n" +
          "state reloaded.json\n" + kQuit);
    EXPECT_EQ(r.status, 0) << r.err;
    const json changed = r.state("changed.json");
    EXPECT_TRUE(r.state("dialog.json")["state"]["structureLoaded"]);
    EXPECT_NE(statusLine(r.state("dialog.json"), 1), "Changes not written");
    for (const char* name : {"cancelled.json", "right.json", "stayed.json"}) {
        const json kept = r.state(name);
        EXPECT_TRUE(kept["state"]["structureLoaded"]) << name;
        EXPECT_TRUE(kept["state"]["unsavedChanges"]) << name;
        EXPECT_EQ(kept["state"]["undoDepth"], 1) << name;
        EXPECT_EQ(kept["state"]["structureFileName"], changed["state"]["structureFileName"]);
        EXPECT_EQ(kept["atoms"].size(), changed["atoms"].size()) << name;
        EXPECT_TRUE(kept["state"]["mainMenuShown"]) << name;
    }
    const json asked = r.state("asked.json");
    EXPECT_EQ(statusLine(asked, 1), "Changes not written");
    EXPECT_EQ(statusLine(asked, 2), "to benzene.ins");
    const json reloaded = r.state("reloaded.json");
    EXPECT_TRUE(reloaded["state"]["structureLoaded"]);
    EXPECT_FALSE(reloaded["state"]["unsavedChanges"]);
    EXPECT_EQ(reloaded["atoms"].size(), changed["atoms"].size() + 4);  // the peaks are back
    EXPECT_FALSE(fs::exists(r.dir / "benzene.ins"));
}

TEST(UnsavedChanges, FileWithoutChangesLoadsTheChoiceAtOnce) {
    ScriptedRun r("file_clean");
    fs::copy_file(fs::path(RESVIEW_EXAMPLES) / "benzene_p-1.res", r.dir / "another.res");
    // "another.res" is the first file row; no question comes before it is loaded
    r.run(std::string(kFile) + "move 890 810\nclick\nwait 50\nstate loaded.json\n" + kQuit);
    EXPECT_EQ(r.status, 0) << r.err;
    const json loaded = r.state("loaded.json");
    EXPECT_EQ(loaded["state"]["structureFileName"], (r.dir / "another.res").string());
    EXPECT_NE(statusLine(loaded, 1), "Changes not written");
    EXPECT_TRUE(loaded["state"]["mainMenuShown"]);
}

TEST(UnsavedChanges, TheEndOfAScriptIsNeverHeldUp) {
    ScriptedRun r("forced");
    r.run(std::string(kDeletePeaks) + kQuit + "state asked.json\n");  // ends while asking
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(statusLine(r.state("asked.json"), 1), "Changes not written");
    EXPECT_FALSE(fs::exists(r.dir / "benzene.ins"));
}

TEST(UnsavedChanges, ALongNameKeepsItsStartAndItsExtension) {
    ScriptedRun r("long", "crystals__wf5140.res");
    r.run(std::string(kDeletePeaks) + kQuit + "state asked.json\nkey N\nwait 20\n");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string line = statusLine(r.state("asked.json"), 2);
    EXPECT_LE(line.size(), 20u) << line;
    EXPECT_EQ(line.rfind("to crys", 0), 0u) << line;
    EXPECT_NE(line.find('~'), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 8), "5140.ins") << line;
}

