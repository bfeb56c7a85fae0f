// The child-process runner: arguments reach the program as given, both pipes are read, the
// exit is reported, and a stop ends the whole process group.
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

ChildProcess runToEnd(const std::vector<std::string>& argv, const std::string& dir = "") {
    ChildProcess child;
    std::string error;
    EXPECT_TRUE(startChild(child, argv, dir, error)) << error;
    waitChild(child);
    return child;
}

TEST(ChildProcessTest, OutputAndExitAsTheProgramLeftThem) {
    struct Case {
        std::vector<std::string> argv;
        std::string out, err;
        int exitCode, signal;
    };
    const std::string sh = findProgram("sh");
    ASSERT_FALSE(sh.empty());
    const Case cases[] = {
        // no shell between: quotes, blanks and $ reach the program as they stand
        {{findProgram("echo"), "a b", "$HOME", "'q'"}, "a b $HOME 'q'\n", "", 0, 0},
        {{sh, "-c", "echo out; echo err >&2; exit 3"}, "out\n", "err\n", 3, 0},
        {{sh, "-c", "kill -SEGV $$"}, "", "", -1, SIGSEGV},
        // more than a pipe holds, so that the reader must keep up while it runs
        {{sh, "-c", "yes 0123456789 | head -c 200000; echo"}, "", "", 0, 0},
    };
    for (const Case& c : cases) {
        const ChildProcess child = runToEnd(c.argv);
        if (c.argv[2].find("yes") != std::string::npos)
            EXPECT_EQ(child.out.size(), 200001u);
        else
            EXPECT_EQ(child.out, c.out) << c.argv[2];
        EXPECT_EQ(child.err, c.err) << c.argv[2];
        EXPECT_EQ(child.exitCode, c.exitCode) << c.argv[2];
        EXPECT_EQ(child.signal, c.signal) << c.argv[2];
        EXPECT_FALSE(child.running);
        EXPECT_EQ(child.pid, -1);
    }
    EXPECT_EQ(endDescription(runToEnd({sh, "-c", "exit 3"})), "exit status 3");
    EXPECT_NE(endDescription(runToEnd({sh, "-c", "kill -SEGV $$"})).find("signal 11"),
              std::string::npos);
}

TEST(ChildProcessTest, RunsInTheFolderItIsGiven) {
    const fs::path dir = fs::temp_directory_path() / ("resview_child_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const ChildProcess child = runToEnd({findProgram("pwd")}, dir.string());
    EXPECT_EQ(child.out, fs::canonical(dir).string() + "\n");
    fs::remove_all(dir);
}

TEST(ChildProcessTest, AProgramThatIsNotThereDoesNotStart) {
    ChildProcess child;
    std::string error;
    EXPECT_FALSE(startChild(child, {"/no/such/engine"}, "", error));
    EXPECT_NE(error.find("/no/such/engine"), std::string::npos);
    EXPECT_EQ(child.pid, -1);
    EXPECT_FALSE(startChild(child, {}, "", error));
}

TEST(ChildProcessTest, FindsProgramsOnThePathOnly) {
    EXPECT_EQ(fs::path(findProgram("sh")).filename(), "sh");
    EXPECT_EQ(findProgram("resview-no-such-program"), "");
    EXPECT_EQ(findProgram("/etc/passwd"), "");  // there, but no program
    EXPECT_EQ(findProgram(""), "");
}

TEST(ChildProcessTest, PollingDoesNotWaitForTheEndAndAStopEndsItsWholeGroup) {
    ChildProcess child;
    std::string error;
    // the shell's own child must go too: an engine started by a script runs in one
    ASSERT_TRUE(
        startChild(child, {findProgram("sh"), "-c", "sleep 30 & echo $!; wait"}, "", error));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(pollChild(child, 0));
    while (child.out.find('\n') == std::string::npos && pollChild(child, 10)) {
    }
    const std::string grandchild = child.out.substr(0, child.out.find('\n'));
    stopChild(child);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(child.running);
    EXPECT_TRUE(child.killed);
    EXPECT_EQ(child.signal, SIGKILL);
    EXPECT_EQ(child.pid, -1);
    // the grandchild is gone, or dead and waiting to be reaped by whoever inherited it
    ASSERT_FALSE(grandchild.empty());
    bool gone = false;
    for (int n = 0; n < 200 && !gone; ++n) {
        std::ifstream stat("/proc/" + grandchild + "/stat");
        std::string pid, name, state;
        gone = !(stat >> pid >> name >> state) || state == "Z";
        if (!gone) ::usleep(10000);
    }
    EXPECT_TRUE(gone);
}

}  // namespace
