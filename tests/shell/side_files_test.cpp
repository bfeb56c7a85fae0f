// xxx.dat: written by the shell after each rebuild, once per rebuild, a failure said once.
#include "edit/side_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "../model/model_fixtures.h"
#include "files/safe_output.h"
#include "model/connectivity.h"
#include "program_session.h"

namespace {

namespace fs = std::filesystem;
using program_test::readText;

int countingWrites = 0;
bool countingWrite(const std::string& path, std::string_view text, std::string& reason) {
    ++countingWrites;
    return replaceFile(path, text, reason);
}

TEST(SideFiles, FragmentListingFollowsEachRebuild) {
    const fs::path dir =
        fs::temp_directory_path() / ("resview_side_files_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ProgramState ps = cubicState(10);
    addAtom(ps, "C1", "C ", 0.10f, 0.1f, 0.1f);
    addAtom(ps, "O12", "O ", 0.5f, 0.5f, 0.5f);
    rebuildConnectivity(ps);
    writeFragmentListing(ps);  // no path: nothing written
    EXPECT_TRUE(fs::is_empty(dir));

    ps.fragmentListingPath = (dir / "xxx.dat").string();
    ps.writeSideFile = countingWrite;
    rebuildConnectivity(ps);
    writeFragmentListing(ps);
    EXPECT_EQ(readText(ps.fragmentListingPath), "C1         1\r\nO12         2\r\n");
    writeFragmentListing(ps);  // no rebuild since: not written again
    EXPECT_EQ(countingWrites, 1);
    ps.atoms.back().label = "O2";
    rebuildConnectivity(ps);
    writeFragmentListing(ps);
    EXPECT_EQ(readText(ps.fragmentListingPath), "C1         1\r\nO2         2\r\n");

    // an unwritable place is reported once and not tried again
    ps.fragmentListingPath = (dir / "missing" / "xxx.dat").string();
    rebuildConnectivity(ps);
    writeFragmentListing(ps);
    EXPECT_TRUE(ps.fragmentListingFailed);
    EXPECT_NE(ps.fragmentListingError.find("xxx.dat"), std::string::npos);
    rebuildConnectivity(ps);
    writeFragmentListing(ps);
    EXPECT_EQ(countingWrites, 3);
    fs::remove_all(dir);
}

// An undo key rebuilds outside any command that writes the listing itself: the menu loop's
// hook still brings xxx.dat up to date.
TEST(SideFiles, ScriptedUndoRewritesTheListing) {
    program_test::Session s("side_files");
    s.copyExample("benzene_p-1.res", s.dir / "benzene.res");
    const std::string deleteHydrogens =
        "move 879 855\nclick\nwait 20\nmove 879 735\nclick\nwait 50\n"
        "state deleted.json\nmove 879 855\nclick\nwait 20\n";
    s.run(deleteHydrogens + "key U\nwait 50\nstate undone.json\nmove 879 985\nclick\nwait 20\n",
          "benzene.res");
    ASSERT_EQ(s.status, 0) << s.err;
    const size_t deleted = s.state("deleted.json")["atoms"].size();
    const size_t undone = s.state("undone.json")["atoms"].size();
    ASSERT_LT(deleted, undone);
    const std::string listing = readText(s.dir / "xxx.dat");
    EXPECT_EQ(static_cast<size_t>(std::count(listing.begin(), listing.end(), '\n')), undone);
}

}  // namespace
