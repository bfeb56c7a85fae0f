// Safe file output: backup, temporary name and rename, failures that leave the old file alone,
// and the names of the files the program writes.
#include "files/safe_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "files/structure_file.h"
#include "files/ins_writer.h"
#include "model/connectivity.h"
#include "model/element_table.h"
#include "edit/side_files.h"
#include "ui/message_text.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh, empty directory for one test.
fs::path scratch(const std::string& name) {
    fs::path dir = fs::temp_directory_path() /
                   ("resview_safe_output_" + name + "_" + std::to_string(::getpid()));
    std::error_code ignored;  // a directory left read-only by an earlier run
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The user's own file is never lost, however often the program writes: its first write
// keeps it as .bak (or the next free .bakN when .bak holds another file of the user's), later
// writes replace only the program's own output.
TEST(SafeOutput, TheUsersFileIsNeverLost) {
    fs::path dir = scratch("backup");
    const std::string path = (dir / "abc.ins").string();
    std::string message;
    ASSERT_TRUE(writeFileSafely(path, "first\n", message)) << message;
    EXPECT_EQ(message, "Written: abc.ins");
    ASSERT_TRUE(writeFileSafely(path, "second\n", message)) << message;
    EXPECT_EQ(message, "Written: abc.ins");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"abc.ins"});

    put(dir / "abc.ins", "users own\n");  // edited by hand between two writes
    put(dir / "abc.ins.bak", "users older\n");
    fs::create_directory(dir / "abc.ins.bak1");
    ASSERT_TRUE(writeFileSafely(path, "third\n", message)) << message;
    EXPECT_EQ(message, "Written: abc.ins, backup abc.ins.bak2");
    ASSERT_TRUE(writeFileSafely(path, "fourth\n", message)) << message;
    EXPECT_EQ(message, "Written: abc.ins");
    EXPECT_EQ(slurp(path), "fourth\n");
    EXPECT_EQ(slurp(dir / "abc.ins.bak"), "users older\n");
    EXPECT_EQ(slurp(dir / "abc.ins.bak2"), "users own\n");
    EXPECT_EQ(namesIn(dir),
              (std::vector<std::string>{"abc.ins", "abc.ins.bak", "abc.ins.bak1", "abc.ins.bak2"}));

    // a backup name that holds the program's own output is taken again
    fs::rename(path, dir / "abc.ins.bak3");
    put(dir / "abc.ins", "users newest\n");
    fs::remove(dir / "abc.ins.bak2");
    fs::rename(dir / "abc.ins.bak3", dir / "abc.ins.bak2");
    ASSERT_TRUE(writeFileSafely(path, "fifth\n", message)) << message;
    EXPECT_EQ(message, "Written: abc.ins, backup abc.ins.bak2");
    EXPECT_EQ(slurp(dir / "abc.ins.bak2"), "users newest\n");
    fs::remove_all(dir);
}

// A symbolic link where the program writes is replaced by the file; what it points to, here
// outside the start directory, is never written.
TEST(SafeOutput, LinksAreReplacedNeverFollowed) {
    fs::path dir = scratch("links");
    fs::create_directories(dir / "start");
    put(dir / "precious.txt", "precious\n");
    for (const char* name : {"DISPLAY.TMP", "xxx.dat", "abc.ins"})
        fs::create_symlink(dir / "precious.txt", dir / "start" / name);
    put(dir / "start" / "abc.res", "CELL 1 5 6 7 90 90 90\nSYMM -X, -Y, Z\nSFAC C\nC1 1 0.1 0.2 0.3\n");

    ProgramState ps;
    buildElementTable(ps.elements);
    ps.fragmentListingPath = (dir / "start" / "xxx.dat").string();
    ps.writeSideFile = replaceFile;
    ReadOutcome outcome = readStructureFile(ps, (dir / "start" / "abc.res").string(),
                                            (dir / "start" / "DISPLAY.TMP").string());
    ASSERT_TRUE(outcome.loaded) << outcome.message;
    EXPECT_EQ(outcome.displayTmpError, "");
    rebuildConnectivity(ps);
    writeFragmentListing(ps);
    EXPECT_EQ(ps.fragmentListingError, "");
    std::string message;
    ASSERT_TRUE(writeFileSafely((dir / "start" / "abc.ins").string(), "new\n", message));
    EXPECT_EQ(message, "Written: abc.ins, backup abc.ins.bak");

    EXPECT_EQ(slurp(dir / "precious.txt"), "precious\n");
    EXPECT_EQ(slurp(dir / "start" / "DISPLAY.TMP"), "SYMM -X, -Y, Z\r\nSFAC C\r\n");
    EXPECT_EQ(slurp(dir / "start" / "xxx.dat"), "C1         1\r\n");
    EXPECT_EQ(slurp(dir / "start" / "abc.ins"), "new\n");
    for (const char* name : {"DISPLAY.TMP", "xxx.dat", "abc.ins"})
        EXPECT_FALSE(fs::is_symlink(dir / "start" / name)) << name;
    EXPECT_TRUE(fs::is_symlink(dir / "start" / "abc.ins.bak"));  // the user's link, kept
    fs::remove_all(dir);
}

TEST(SafeOutput, FailureLeavesTheOldFileAndNoTemporaryFile) {
    struct Case {
        const char* name;
        // prepares the directory; returns the path to write and the path named in the message
        std::function<std::pair<std::string, std::string>(const fs::path&)> setUp;
        int error;
    };
    const Case cases[] = {
        {"directory missing",
         [](const fs::path& dir) {
             std::string p = (dir / "missing" / "abc.ins").string();
             return std::make_pair(p, p);
         },
         ENOENT},
        {"a file where the directory should be",
         [](const fs::path& dir) {
             put(dir / "plain", "x");
             std::string p = (dir / "plain" / "abc.ins").string();
             return std::make_pair(p, p);
         },
         ENOTDIR},
        {"a directory where the file should be",
         [](const fs::path& dir) {
             fs::remove(dir / "abc.ins");
             fs::create_directory(dir / "abc.ins");
             std::string p = (dir / "abc.ins").string();
             return std::make_pair(p, p);
         },
         EISDIR},
        {"read-only directory",
         [](const fs::path& dir) {
             fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
             std::string p = (dir / "abc.ins").string();
             return std::make_pair(p, p);
         },
         EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.error == EACCES && ::geteuid() == 0) continue;  // root writes anyway
        fs::path dir = scratch("failure");
        put(dir / "abc.ins", "old text\n");
        auto [path, named] = c.setUp(dir);
        const std::vector<std::string> before = namesIn(dir);
        std::string message;
        EXPECT_FALSE(writeFileSafely(path, "new text\n", message));
        EXPECT_EQ(message, std::string(std::strerror(c.error)) + ": " + named);
        if (fs::is_regular_file(dir / "abc.ins")) {
            EXPECT_EQ(slurp(dir / "abc.ins"), "old text\n");
        }
        EXPECT_EQ(namesIn(dir), before);
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }
}

// A directory the user may not write to, as a user who is not root: the reason comes first,
// and on the status lines the name is shortened, never the reason. Tests run as root, so the
// write runs in a child that has given up root (skipped where it cannot).
TEST(SafeOutput, ReadOnlyDirectoryAsAnUnprivilegedUser) {
    fs::path dir = scratch("unprivileged");
    fs::create_directories(dir / "a_rather_long_folder_name");
    const std::string path = (dir / "a_rather_long_folder_name" / "abc.ins").string();
    put(path, "old text\n");
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
        if (::geteuid() == 0) ::_exit(77);
        std::string message;
        const bool written = writeFileSafely(path, "new text\n", message);
        (void)!::write(pipeFds[1], message.data(), message.size());
        ::_exit(written ? 1 : 0);
    }
    ::close(pipeFds[1]);
    std::string message;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot drop root";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "written as an unprivileged user";
    EXPECT_EQ(message, "Permission denied: " + path);
    EXPECT_EQ(slurp(path), "old text\n");
    const std::vector<std::string> lines = messageLines(message, path, 20, 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Permission denied:");
    EXPECT_EQ(lines[1], shortenMiddle(path, 20));
    EXPECT_EQ(lines[1].substr(lines[1].size() - 8), "/abc.ins");
    fs::remove_all(dir);
}

TEST(SafeOutput, FileNames) {
    struct Case {
        std::string got, expected;
    };
    const Case cases[] = {
        {insPathFor("/x/run1/abc.res"), "/x/run1/abc.ins"},
        {insPathFor("/x/run1/abc.ins"), "/x/run1/abc.ins"},
        {insPathFor("/X/ABC.RES"), "/X/ABC.INS"},
        {insPathFor("abc.res"), "abc.ins"},
        {insPathFor("/x/run.2/abc"), "/x/run.2/abc.ins"},
        {elementFilePath("/start"), "/start/ELEMENTS.ELT"},
        {elementFilePath("/start/"), "/start/ELEMENTS.ELT"},
        {atomListPath("/start", "/x/run1/abc.res"), "/start/abc_atoms.txt"},
        {frgPath("/start", "/x/run1/abc.res"), "/start/abc.frg"},
        {baseName("/x/run1/abc.ins"), "abc.ins"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(SafeOutput, InsFileIsWrittenBesideTheStructureFile) {
    fs::path dir = scratch("ins");
    fs::copy_file(fs::path(RESVIEW_TEST_DATA) / "writer" / "editing.res", dir / "editing.res");
    ProgramState ps;
    buildElementTable(ps.elements);
    ReadOutcome outcome = readStructureFile(ps, (dir / "editing.res").string(), "");
    ASSERT_TRUE(outcome.loaded) << outcome.message;
    ps.structureLoaded = true;
    ps.structureFileName = (dir / "editing.res").string();

    std::string message;
    std::vector<std::string> warnings;
    EXPECT_EQ(writeInsFile(ps, message, warnings), "editing.ins");
    EXPECT_EQ(message, "Written: editing.ins");
    EXPECT_EQ(slurp(dir / "editing.ins"), insText(ps, warnings));
    EXPECT_EQ(writeInsFile(ps, message, warnings), "editing.ins");
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"editing.ins", "editing.res"}));

    ps.structureFileName = (dir / "gone" / "editing.res").string();
    EXPECT_EQ(writeInsFile(ps, message, warnings), "");
    EXPECT_EQ(message, "No such file or directory: " + (dir / "gone" / "editing.ins").string());
    fs::remove_all(dir);
}
