// Whole-file reading: only regular files, up to the size limit, never blocking; a load that
// runs out of memory leaves nothing loaded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <new>

#include "edit/program_state.h"
#include "files/file_bytes.h"
#include "files/structure_load.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path dir = fs::temp_directory_path() / ("resview_file_bytes_" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(dir); }
    ~TempDir() { fs::remove_all(dir); }
};

}  // namespace

TEST(FileBytes, OnlyRegularFilesWithinTheLimitAreRead) {
    TempDir t;
    const std::string fifo = (t.dir / "f.res").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // sparse: a file a byte over the limit costs no disk space
    const std::string huge = (t.dir / "huge.res").string();
    { std::ofstream(huge) << ""; }
    fs::resize_file(huge, kMaxReadSize + 1);
    const std::string small = (t.dir / "small.res").string();
    std::ofstream(small, std::ios::binary) << "TITL x\r\n";
    struct Case {
        std::string path;
        const char* reason;  // nullptr: read
    };
    const Case cases[] = {
        {fifo, kNotRegularFile},
        {"/dev/zero", kNotRegularFile},
        {t.dir.string(), kNotRegularFile},
        {huge, kFileTooLarge},
        {(t.dir / "missing.res").string(), "No such file or directory"},
        {small, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string bytes = "kept ", reason;
        const bool read = readWholeFile(c.path, bytes, reason);
        EXPECT_EQ(read, c.reason == nullptr);
        EXPECT_EQ(reason, c.reason ? c.reason : "");
        EXPECT_EQ(bytes, c.reason ? "kept " : "kept TITL x\r\n");
    }
}

TEST(FileBytes, RunningOutOfMemoryLoadsNothing) {
    ProgramState ps;
    buildElementTable(ps.elements);
    ReadOutcome outcome = loadWithinMemory(ps, "/data/big.res", [&]() -> ReadOutcome {
        ps.atoms.emplace_back();
        ps.symOps.emplace_back();
        ps.readerErrors.push_back({2, 1, "Line 1 not understood: x"});
        ps.source.lines.emplace_back();
        throw std::bad_alloc();
    });
    EXPECT_FALSE(outcome.loaded);
    EXPECT_EQ(outcome.message, "not enough memory to load /data/big.res");
    EXPECT_TRUE(ps.atoms.empty());
    EXPECT_TRUE(ps.symOps.empty());
    EXPECT_TRUE(ps.readerErrors.empty());
    EXPECT_TRUE(ps.source.lines.empty());
}
