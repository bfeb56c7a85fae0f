// Directory listings and path helpers of the host file services.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/host_files.h"

namespace fs = std::filesystem;

TEST(HostFiles, PathHelpers) {
    EXPECT_EQ(joinPath("/", "data"), "/data");
    EXPECT_EQ(joinPath("/data", "x.res"), "/data/x.res");
    EXPECT_EQ(joinPath("/data/", "x.res"), "/data/x.res");
    EXPECT_EQ(parentDirectory("/data/sub"), "/data");
    EXPECT_EQ(parentDirectory("/data"), "/");
    EXPECT_EQ(parentDirectory("/"), "/");
    EXPECT_EQ(directoryPart("/a/b.res"), "/a/");
    EXPECT_EQ(directoryPart("b.res"), "");
    EXPECT_EQ(namePart("/a/b.c.res"), "b.c");
    EXPECT_EQ(namePart("/a/.hidden"), ".hidden");
    EXPECT_EQ(fileNamePart("/a/b.res"), "b.res");
}

TEST(HostFiles, ListingFiltersAndSorts) {
    fs::path dir =
        fs::temp_directory_path() / ("resview_host_files_test_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "zeta");
    fs::create_directories(dir / "Alpha");
    fs::create_directories(dir / ".git");
    for (const char* name :
         {"b.res", "A.RES", "c.Res", "a_long_name.res", "x.ins", ".h.res", "noext", "b.res.bak"})
        std::ofstream(dir / name) << "x";
    fs::create_directories(dir / "dir.res");  // a directory never lists as a file
    DirectoryListing listing = listDirectory(dir.string(), ".res");
    EXPECT_TRUE(listing.readable);
    EXPECT_EQ(listing.directories, (std::vector<std::string>{"..", "Alpha", "dir.res", "zeta"}));
    EXPECT_EQ(listing.files,
              (std::vector<std::string>{"A.RES", "a_long_name.res", "b.res", "c.Res"}));
    DirectoryListing missing = listDirectory((dir / "none").string(), ".res");
    EXPECT_FALSE(missing.readable);
    EXPECT_TRUE(missing.files.empty());
    EXPECT_EQ(missing.directories, (std::vector<std::string>{".."}));  // the user can go up
    EXPECT_EQ(missing.reason, "No such file or directory");
    // structure files of both kinds, any case; the same name part in the order of full names
    EXPECT_EQ(listDirectory(dir.string(), std::vector<std::string>{".res", ".ins"}).files,
              (std::vector<std::string>{"A.RES", "a_long_name.res", "b.res", "c.Res", "x.ins"}));
    std::ofstream(dir / "b.ins") << "x";
    EXPECT_EQ(
        listDirectory(dir.string(), std::vector<std::string>{".res", ".ins"}).files,
        (std::vector<std::string>{"A.RES", "a_long_name.res", "b.ins", "b.res", "c.Res", "x.ins"}));
    EXPECT_EQ(listDirectory("/", ".res").directories.front() == "..", false);
    std::string error;
    EXPECT_TRUE(deleteFile((dir / "b.res").string(), error));
    EXPECT_FALSE(fileExists((dir / "b.res").string()));
    EXPECT_TRUE(deleteFile((dir / "b.res").string(), error));  // nothing there: fine
    fs::remove_all(dir);
}

// A directory that cannot be listed because its path is longer than the system takes: only
// "..", and the reason.
TEST(HostFiles, PathTooLongToListGivesTheReason) {
    std::string path = fs::temp_directory_path().string();
    while (path.size() <= 4200) path += "/" + std::string(200, 'd');
    DirectoryListing listing = listDirectory(path, ".res");
    EXPECT_FALSE(listing.readable);
    EXPECT_EQ(listing.reason, "File name too long");
    EXPECT_EQ(listing.directories, (std::vector<std::string>{".."}));
    EXPECT_EQ(parentDirectory(path).size(), path.size() - 201);
}
