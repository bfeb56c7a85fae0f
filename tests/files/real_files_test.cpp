// Real SHELXL files, read from the shared folder when it is there: every one loads cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "edit/program_state.h"
#include "files/structure_file.h"
#include "model/element_table.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<fs::path> structureFiles() {
    std::vector<fs::path> files;
    if (!fs::is_directory(RESVIEW_REAL_DATA)) return files;
    for (const auto& entry : fs::directory_iterator(RESVIEW_REAL_DATA)) {
        std::string ext = entry.path().extension().string();
        if (ext == ".res" || ext == ".ins") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

struct Counts {
    int atoms = 0, hydrogens = 0, peaks = 0;
};

// The folder's notes list "atoms / H / Q" per file, counted independently of this program,
// in table rows "| NAME.res | ... | 128 / 24 / 20 |".
std::map<std::string, Counts> listedCounts() {
    std::map<std::string, Counts> counts;
    std::istringstream notes(slurp(fs::path(RESVIEW_REAL_DATA) / "SOURCES.md"));
    for (std::string line; std::getline(notes, line);) {
        if (line.rfind("| ", 0) != 0) continue;
        std::string name = line.substr(2, line.find(' ', 2) - 2);
        size_t lastBar = line.find_last_of('|');
        size_t cellStart = line.find_last_of('|', lastBar - 1);
        if (lastBar == std::string::npos || cellStart == std::string::npos) continue;
        Counts c;
        char slash1 = 0, slash2 = 0;
        std::istringstream cell(line.substr(cellStart + 1, lastBar - cellStart - 1));
        if (cell >> c.atoms >> slash1 >> c.hydrogens >> slash2 >> c.peaks && slash1 == '/' &&
            slash2 == '/')
            counts[name] = c;
    }
    return counts;
}

std::string joined(const StructureSource& source) {
    std::string text;
    for (const SourceLine& line : source.lines) text.append(line.text()).append(line.lineEnd());
    return text + source.trailer;
}

}  // namespace

TEST(RealFiles, EveryFileLoadsWithoutErrorAndKeepsItsBytes) {
    std::vector<fs::path> files = structureFiles();
    if (files.empty()) GTEST_SKIP() << "no real files at " << RESVIEW_REAL_DATA;
    std::map<std::string, Counts> listed = listedCounts();
    if (fs::exists(fs::path(RESVIEW_REAL_DATA) / "SOURCES.md")) {
        EXPECT_FALSE(listed.empty());
    }
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        ProgramState ps;
        buildElementTable(ps.elements);
        ReadOutcome outcome = readStructureFile(ps, path.string(), "");
        ASSERT_TRUE(outcome.loaded) << outcome.message;
        for (const ReaderError& e : ps.readerErrors)
            ADD_FAILURE() << "ERROR #" << e.number << " : " << e.message;
        EXPECT_EQ(joined(ps.source), slurp(path));

        bool unknownName = false;
        for (int slot = 1; slot <= ps.sfacCount; ++slot)
            unknownName |= ps.sfacTable[slot].symbol == "??";
        Counts counted;
        for (const Atom& atom : ps.atoms) {
            EXPECT_FALSE(atom.label.empty());
            EXPECT_TRUE(std::isfinite(atom.x) && std::isfinite(atom.y) && std::isfinite(atom.z));
            EXPECT_TRUE(atom.element != "??" || unknownName) << atom.label;
            ASSERT_GE(atom.sourceLine, 0);
            EXPECT_TRUE(ps.source.lines[atom.sourceLine].kind == SourceLineKind::Atom ||
                        ps.source.lines[atom.sourceLine].kind == SourceLineKind::AfterEnd);
            if (atom.element == "Q ")
                ++counted.peaks;
            else
                ++counted.atoms;
            counted.hydrogens += atom.element == "H ";
        }
        auto found = listed.find(path.filename().string());
        if (found != listed.end()) {
            EXPECT_EQ(counted.atoms, found->second.atoms);
            EXPECT_EQ(counted.hydrogens, found->second.hydrogens);
            EXPECT_EQ(counted.peaks, found->second.peaks);
        } else {
            EXPECT_FALSE(ps.atoms.empty());
        }
    }
}

// Operator counts of the full space groups, for the files that test centring and long lists.
TEST(RealFiles, LatticeAndSymmetryCardsGiveTheWholeGroup) {
    const std::pair<const char*, size_t> cases[] = {
        {"ShelXFile__2240189.res", 36},      {"ShelXFile__2240189_EXPORTED.res", 36},
        {"ShelXFile__I-43d.res", 48},        {"NoSpherA2__CaF_Ag3.res", 192},
        {"hikari__NaCl.res", 192},           {"crystals__hibflq.ins", 16},
        {"olex2-gui__183.res", 8},           {"ShelXFile__p21c.res", 4},
        {"cctbx__ins_residues_3odl.ins", 6}, {"ShelXFile__unclosed_resi.res", 1},
    };
    int read = 0;
    for (const auto& [name, count] : cases) {
        fs::path path = fs::path(RESVIEW_REAL_DATA) / name;
        if (!fs::exists(path)) continue;
        SCOPED_TRACE(name);
        ProgramState ps;
        buildElementTable(ps.elements);
        ASSERT_TRUE(readStructureFile(ps, path.string(), "").loaded);
        EXPECT_EQ(ps.symOps.size(), count);
        ++read;
    }
    if (read == 0) GTEST_SKIP() << "no real files at " << RESVIEW_REAL_DATA;
}
