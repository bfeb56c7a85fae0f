// The table of structure formats: which reader reads a file, which files the dialog lists and a
// drop opens, what a refused drop says; a reader running out of memory loads nothing.
#include "files/structure_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <new>

#include "files/structure_load.h"
#include "model/element_table.h"

namespace fs = std::filesystem;

namespace {

const std::string kExample = std::string(RESVIEW_EXAMPLES) + "/benzene_p-1.res";

struct TempDir {
    fs::path dir =
        fs::temp_directory_path() / ("resview_structure_file_" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(dir); }
    ~TempDir() { fs::remove_all(dir); }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
};

// Readers that say which of them read the file, for a table of the test's own.
std::string readAsFirst(Structure& ps, std::string, const std::string& path, std::string&) {
    ps.readerErrors.push_back({0, 0, "first " + path});
    return "";
}
std::string readAsReflections(Structure& ps, std::string, const std::string& path, std::string&) {
    ps.readerErrors.push_back({0, 0, "reflections " + path});
    return "";
}
// What a huge file does part way through.
std::string runOutOfMemory(Structure& ps, std::string, const std::string&, std::string&) {
    ps.atoms.emplace_back();
    ps.symOps.emplace_back();
    ps.readerErrors.push_back({2, 1, "Line 1 not understood: x"});
    throw std::bad_alloc();
}

constexpr std::string_view kFirstEndings[] = {".res"};
constexpr std::string_view kReflectionEndings[] = {".hkl", ".fcf"};
constexpr std::string_view kHugeEndings[] = {".big"};
constexpr StructureFormat kTestFormats[] = {
    {kFirstEndings, readAsFirst, true, true},
    {kReflectionEndings, readAsReflections, false, false},
    {kHugeEndings, runOutOfMemory, false, false},
};

}  // namespace

TEST(StructureFormats, TheTableDrivesTheDropAndTheDialog) {
    struct Case {
        const char* path;
        bool opens;  // on a drop
        bool cif;
    };
    const Case cases[] = {
        {"/d/a.res", true, false},      {"/d/B.INS", true, false},  {"x.Cif", true, true},
        {"/d/y.CIF", true, true},       {"/d/z.hkl", false, false}, {"/d/notes.txt", false, false},
        {"/d/.res", false, false},      {"/d/res", false, false},   {"/d.res/file", false, false},
        {"/d/a.res.txt", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(opensOnDrop(c.path), c.opens);
        EXPECT_EQ(isCifPath(c.path), c.cif);
    }
    EXPECT_EQ(dropRefusal("/d/z.hkl"), "Not a .res, .ins or .cif file: /d/z.hkl");
    EXPECT_EQ(listedExtensions(), (std::vector<std::string>{".res", ".ins", ".cif"}));
}

TEST(StructureFormats, TheRowOfTheEndingReadsTheFile) {
    TempDir t;
    struct Case {
        const char* name;
        const char* readBy;
    };
    // a name no row claims goes to the first row, as a command line may name any file
    const Case cases[] = {
        {"a.res", "first"},
        {"b.HKL", "reflections"},
        {"c.fcf", "reflections"},
        {"d.txt", "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Structure ps;
        const std::string path = t.write(c.name, "TITL x\n");
        const ReadOutcome outcome = readStructureFile(ps, path, "", kTestFormats);
        EXPECT_TRUE(outcome.loaded);
        ASSERT_EQ(ps.readerErrors.size(), 1u);
        EXPECT_EQ(ps.readerErrors[0].message, std::string(c.readBy) + " " + path);
    }
    // the program's own rows: instructions and CIF
    EXPECT_EQ(formatOfPath("x.RES"), &structureFormats()[0]);
    EXPECT_EQ(formatOfPath("x.ins"), &structureFormats()[0]);
    EXPECT_EQ(formatOfPath("x.cif"), &structureFormats()[1]);
    EXPECT_EQ(formatOfPath("x.hkl"), nullptr);
}

TEST(StructureFormats, AReaderRunningOutOfMemoryLoadsNothing) {
    TempDir t;
    Structure ps;
    buildElementTable(ps.elements);
    ASSERT_TRUE(loadStructureFile(ps, kExample, "").loaded);
    ASSERT_FALSE(ps.atoms.empty());
    const std::string path = t.write("huge.big", "TITL x\n");
    const ReadOutcome outcome = loadStructureFile(ps, path, "", kTestFormats);
    EXPECT_FALSE(outcome.loaded);
    EXPECT_EQ(outcome.message, "not enough memory to load " + path);
    EXPECT_TRUE(ps.atoms.empty());
    EXPECT_TRUE(ps.symOps.empty());
    EXPECT_TRUE(ps.readerErrors.empty());
    EXPECT_TRUE(ps.source.lines.empty());
}
