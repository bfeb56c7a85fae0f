// Opening a structure in the window: the File dialog lists and a drop opens what the table of
// formats says, the list tops keep their place past 16 bits, and the window's load leaves the
// same structure as the batch load.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../ui/ui_test_support.h"
#include "files/structure_load.h"
#include "model/element_table.h"
#include "platform/device.h"
#include "shell/main_screen.h"
#include "ui/file_dialog.h"

namespace fs = std::filesystem;

namespace {

const fs::path kExample = fs::path(RESVIEW_EXAMPLES) / "benzene_p-1.res";
const fs::path kTwoBlocks = fs::path(RESVIEW_TEST_DATA) / "cif" / "two_blocks.cif";

struct TempDir {
    fs::path dir = fs::temp_directory_path() / ("rv_open_" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(dir); }
    ~TempDir() { fs::remove_all(dir); }
    std::string copy(const fs::path& from, const std::string& name) const {
        fs::copy_file(from, dir / name, fs::copy_options::overwrite_existing);
        return (dir / name).string();
    }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
};

struct Window {
    TestUi t;
    ProgramState ps;
    Window() { buildElementTable(ps.elements); }
    // The captions of the dialog's file rows while it waits for the Esc that cancels it.
    std::vector<std::string> fileRows(const std::string& directory) {
        std::vector<std::string> rows;
        t.backend.stateHook = [&](const std::string&) {
            for (int n = 11; n <= 20; ++n)
                if (t.ui.buttons[n].defined) rows.push_back(t.ui.buttons[n].caption);
        };
        ps.dialogDirectory = directory;
        t.play("wait 20\nstate rows\nkey Esc\nwait 20\n");
        fileCommand(ps, t.ui, ShellPaths{});
        t.backend.stateHook = nullptr;
        return rows;
    }
    std::string statusText(int first, int last) const {
        std::string text;
        for (int line = first; line <= last; ++line) text += t.ui.status[line].text + "|";
        return text;
    }
};

// What a load leaves in the structure, exactly, to compare two loads by.
std::string loadedStructure(const Structure& ps) {
    std::ostringstream out;
    out << std::hexfloat;
    for (const Atom& a : ps.atoms)
        out << a.label << " " << a.orthX << " " << a.orthY << " " << a.orthZ << " f" << a.fragment
            << " b" << a.bondList.size() << "\n";
    out << "ops " << ps.symOps.size() << " centre " << ps.structureCentre[0] << " "
        << ps.structureCentre[1] << " " << ps.structureCentre[2] << "\n";
    out << "block " << ps.cifBlock.path << " " << ps.cifBlock.name << " " << ps.cifBlock.index
        << "/" << ps.cifBlock.count << "\n";
    for (const ReaderError& e : ps.readerErrors) out << e.number << " " << e.message << "\n";
    out << "lines " << ps.source.lines.size() << " rebuilds " << ps.connectivityRebuilds;
    return out.str();
}

}  // namespace

TEST(StructureOpening, TheDialogListsTheTablesFiles) {
    TempDir d;
    struct Case {
        const char* name;
        bool listed;
    };
    const Case cases[] = {
        {"a.res", true},  {"B.INS", true},  {"c.Cif", true},
        {"d.hkl", false}, {"e.fcf", false}, {"notes.txt", false},
    };
    std::vector<std::string> listed;
    for (const Case& c : cases) {
        d.write(c.name, "TITL x\n");
        if (c.listed) listed.push_back(c.name);
    }
    std::sort(listed.begin(), listed.end());  // the stems' byte order: "B" before "a"
    Window w;
    EXPECT_EQ(w.fileRows(d.dir.string()), dialogFileRows(listed));
}

TEST(StructureOpening, ADropOpensTheTablesFilesAndRefusesOthers) {
    TempDir d;
    struct Case {
        const char* name;
        const fs::path* from;  // the file dropped; null: one the drop refuses
        const char* refusal;   // status lines 1..3
    };
    const Case cases[] = {
        {"a.res", &kExample, nullptr},
        {"B.INS", &kExample, nullptr},
        {"c.Cif", &kTwoBlocks, nullptr},
        {"/rv/d.hkl", nullptr, "Not a .res, .ins or|.cif file: /rv/d.hkl| |"},
        {"/rv/e.txt", nullptr, "Not a .res, .ins or|.cif file: /rv/e.txt| |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.from ? d.copy(*c.from, c.name) : "";
        Window w;
        w.ps.startDirectory = d.dir.string();
        // a relative name is taken from the start directory
        feedDrop(*w.t.ui.dev, c.name);
        openDroppedFile(w.ps, w.t.ui, ShellPaths{});
        if (c.from) {
            EXPECT_TRUE(w.ps.structureLoaded);
            EXPECT_EQ(w.ps.structureFileName, path);
            EXPECT_EQ(w.ps.dialogDirectory, d.dir.string());
            EXPECT_TRUE(w.t.tones().empty());
        } else {
            EXPECT_FALSE(w.ps.structureLoaded);
            EXPECT_EQ(w.ps.structureFileName, "");
            EXPECT_EQ(w.t.tones().size(), 1u);
            EXPECT_EQ(w.statusText(1, 3), c.refusal);
        }
    }
}

TEST(StructureOpening, TheWindowLoadsAsTheBatchDoes) {
    TempDir d;
    const std::string missing = (d.dir / "missing.res").string();
    const std::string cif = d.copy(kTwoBlocks, "two_blocks.cif");
    // the same CIF twice gives its second block; a failure leaves nothing of the one before
    const std::string loads[] = {
        kExample.string(),
        cif,
        cif,
        missing,
        d.write("binary.res", std::string("TITL x\n\0\1", 9)),
        std::string(RESVIEW_TEST_DATA) + "/reader/p21c_mepy.res",
        d.write("unknown.txt", "TITL y\nCELL 0.71 5 6 7 90 90 90\nC1 1 0.1 0.2 0.3\n"),
    };
    Window w;
    Structure batch;
    buildElementTable(batch.elements);
    for (const std::string& path : loads) {
        SCOPED_TRACE(path);
        const bool loaded = loadStructure(w.ps, w.t.ui, ShellPaths{}, path);
        EXPECT_EQ(loaded, loadStructureFile(batch, path, "").loaded);
        EXPECT_EQ(loaded, path != missing && path.find("binary") == std::string::npos);
        EXPECT_EQ(w.ps.structureLoaded, loaded);
        EXPECT_EQ(loadedStructure(w.ps), loadedStructure(batch));
    }
}

TEST(StructureOpening, ListTopsPast16BitsStay) {
    // 32 780 files: a top of 32 771 is the last full page, past what 16 bits hold
    TempDir d;
    constexpr int kFiles = 32780, kTop = 32771;
    for (int n = 0; n < kFiles; ++n) {
        const std::string name = (d.dir / ("f" + std::to_string(100000 + n) + ".res")).string();
        ::close(::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    Window w;
    w.ps.fileListTop = kTop;
    const std::vector<std::string> rows = w.fileRows(d.dir.string());
    EXPECT_EQ(w.ps.fileListTop, kTop);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows.front(), dialogFileRows({"f" + std::to_string(100000 + kTop - 1) + ".res"})[0]);
}
