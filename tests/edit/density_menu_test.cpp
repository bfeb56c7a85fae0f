// R1 of the open structure after every change: on opening, after an edit and after its undo,
// on status lines 7 and 8; Q peaks replaced by the map's and written after END; another
// reflection file and the phases chosen; a bad reflection file refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "../files/text_lines.h"
#include "phased_fcf.h"
#include "../ui/ui_test_support.h"
#include "edit/check_command.h"
#include "edit/density_menu.h"
#include "edit/edit_transaction.h"
#include "edit/program_state.h"
#include "files/ins_reader.h"
#include "files/ins_writer.h"
#include "files/structure_load.h"
#include "model/connectivity.h"
#include "ui/menu.h"

namespace fs = std::filesystem;

namespace {

// two atoms in P2₁ with the reflections of that very model beside them
const std::string kStructure = std::string(RESVIEW_TEST_DATA) + "/density/two_atoms.res";

struct Opened {
    TestUi t;
    ProgramState ps;
    explicit Opened(const std::string& path = kStructure) {
        buildElementTable(ps.elements);
        EXPECT_TRUE(loadStructureFile(ps, path, "").loaded);
        ps.structureLoaded = true;
        ps.structureFileName = path;
        openDensityBeside(ps, t.ui, path);
    }
    double r1() const { return ps.density.result.figures.r1All; }
};

bool removeLabel(ProgramState& ps, Ui& ui, const std::string& label) {
    return applyEdit(ps, ui, "delete of", [&](std::string&) {
        for (auto it = ps.atoms.begin(); it != ps.atoms.end(); ++it)
            if (it->label == label) {
                ps.atoms.erase(it);
                return EditOutcome::Changed;
            }
        return EditOutcome::Unchanged;
    });
}

TEST(DensityAfterChanges, OpenEditAndUndo) {
    Opened o;
    ASSERT_TRUE(o.ps.density.hasReflections);
    const double opened = o.r1();
    EXPECT_LT(opened, 0.01);  // the model the reflections were made from
    EXPECT_EQ(o.t.ui.status[kDensityFiguresLine].text.substr(0, 3), "R1 ");
    EXPECT_EQ(o.t.ui.status[kDensityFiguresLine].text, densityStatusTexts(o.ps.density)[0]);

    ASSERT_TRUE(removeLabel(o.ps, o.t.ui, "O1"));
    EXPECT_GT(o.r1(), 0.2);  // an oxygen of two atoms gone
    EXPECT_EQ(o.t.ui.status[kDensityFiguresLine].text, densityStatusTexts(o.ps.density)[0]);
    // the largest peak of the difference map is where the oxygen was
    ASSERT_FALSE(o.ps.density.peaks.empty());
    const MapPeak& top = o.ps.density.peaks[0];
    EXPECT_NEAR(top.distance, 1.49, 0.3);  // C1-O1 in the model

    Menu menu;
    useViewKeys(menu, o.ps, o.t.ui);
    ASSERT_TRUE(menu.sharedKeys('U'));
    EXPECT_NEAR(o.r1(), opened, 1e-9);
    EXPECT_EQ(o.t.ui.status[kDensityFiguresLine].text, densityStatusTexts(o.ps.density)[0]);
}

TEST(DensityAfterChanges, QPeaksReplacedByTheMapsInOneStep) {
    Opened o;
    ASSERT_TRUE(removeLabel(o.ps, o.t.ui, "O1"));
    const size_t before = undoDepth(o.ps);
    ASSERT_TRUE(replaceQPeaks(o.ps, o.t.ui));
    EXPECT_EQ(undoDepth(o.ps), before + 1);
    int peaks = 0;
    for (const Atom& atom : o.ps.atoms) peaks += isPeak(atom);
    EXPECT_EQ(peaks, static_cast<int>(o.ps.density.peaks.size()));
    EXPECT_EQ(o.ps.atoms.back().label, "Q" + std::to_string(peaks));
}

std::string writtenIns(const Structure& ps) {
    std::vector<std::string> warnings;
    return insText(ps, warnings);
}

// The lines from END on.
std::vector<std::string> afterEnd(const std::string& text) {
    const std::vector<std::string> lines = linesOf(text);
    for (size_t n = 0; n < lines.size(); ++n)
        if (lines[n] == "END") return {lines.begin() + static_cast<long>(n) + 1, lines.end()};
    return {"no END"};
}

TEST(DensityAfterChanges, ReplacedQPeaksAreWrittenAfterEndUntilUndone) {
    Opened o;
    ASSERT_TRUE(removeLabel(o.ps, o.t.ui, "O1"));
    const std::string plain = writtenIns(o.ps);
    EXPECT_EQ(afterEnd(plain), std::vector<std::string>{});
    ASSERT_TRUE(replaceQPeaks(o.ps, o.t.ui));
    const std::vector<MapPeak> peaks = o.ps.density.peaks;
    const DensityMap& map = (*o.ps.density.maps)[0];
    ASSERT_TRUE(o.ps.peaksFromMap.set);
    EXPECT_FLOAT_EQ(o.ps.peaksFromMap.highest, static_cast<float>(peaks[0].height));
    EXPECT_FLOAT_EQ(o.ps.peaksFromMap.deepest, static_cast<float>(map.min));
    EXPECT_FLOAT_EQ(o.ps.peaksFromMap.sigma, static_cast<float>(map.sigma));

    const std::string text = writtenIns(o.ps);
    const std::vector<std::string> tail = afterEnd(text);
    ASSERT_EQ(tail.size(), peaks.size() + 2);
    EXPECT_EQ(tail[0], "");
    double highest = 0, deepest = 0, sigma = 0;
    ASSERT_EQ(std::sscanf(tail[1].c_str(),
                          "REM Highest difference peak %lf, deepest hole %lf, 1-sigma level %lf",
                          &highest, &deepest, &sigma),
              3)
        << tail[1];
    EXPECT_NEAR(highest, peaks[0].height, 5e-4);
    EXPECT_NEAR(deepest, map.min, 5e-4);
    EXPECT_NEAR(sigma, map.sigma, 5e-4);
    // read back: the map's peaks, Q1 the highest, with their heights
    ProgramState back;
    buildElementTable(back.elements);
    readStructureText(back, text, nullptr);
    std::vector<const Atom*> read;
    for (const Atom& atom : back.atoms)
        if (isPeak(atom)) read.push_back(&atom);
    ASSERT_EQ(read.size(), peaks.size());
    for (size_t n = 0; n < peaks.size(); ++n) {
        EXPECT_EQ(read[n]->label, "Q" + std::to_string(n + 1));
        EXPECT_NEAR(read[n]->x, peaks[n].x, 5e-5);
        EXPECT_NEAR(read[n]->y, peaks[n].y, 5e-5);
        EXPECT_NEAR(read[n]->z, peaks[n].z, 5e-5);
        EXPECT_NEAR(read[n]->peakHeight, peaks[n].height, 0.005 + 1e-6);
    }

    // a peak deleted: the others are still the map's
    ASSERT_TRUE(removeLabel(o.ps, o.t.ui, "Q1"));
    EXPECT_TRUE(o.ps.peaksFromMap.set);
    EXPECT_EQ(afterEnd(writtenIns(o.ps)).size(), peaks.size() + 1);
    std::string message;
    ASSERT_TRUE(undoChange(o.ps, message));
    EXPECT_EQ(writtenIns(o.ps), text);
    // the replace undone: the file's way again, no peaks written
    ASSERT_TRUE(undoChange(o.ps, message));
    EXPECT_FALSE(o.ps.peaksFromMap.set);
    EXPECT_EQ(writtenIns(o.ps), plain);
    ASSERT_TRUE(redoChange(o.ps, message));
    EXPECT_TRUE(o.ps.peaksFromMap.set);
    EXPECT_EQ(writtenIns(o.ps), text);
    // another structure read: its own peaks are left out again
    ASSERT_TRUE(loadStructureFile(o.ps, kStructure, "").loaded);
    EXPECT_FALSE(o.ps.peaksFromMap.set);
}

TEST(DensityAfterChanges, ABadReflectionFileChangesNothing) {
    Opened o;
    const DensityState before = o.ps.density;
    const fs::path bad = fs::temp_directory_path() / "resview_density_bad.hkl";
    std::ofstream(bad) << "   1   2   3  100.00\n";
    EXPECT_EQ(openReflections(o.ps.density, o.ps, bad.string(), kStructure),
              "line 1: truncated: h k l, F^2, sigma(F^2) need columns 1-28: " + bad.string());
    fs::remove(bad);
    EXPECT_EQ(o.ps.density.reflections.path, before.reflections.path);
    EXPECT_EQ(o.ps.density.computations, before.computations);
}

// The fixture in a folder of its own with an .fcf of its reflections beside it.
struct WithFcf {
    fs::path dir = fs::temp_directory_path() / ("resview_density_fcf_" + std::to_string(::getpid()));
    std::string structure, fcf, hkl;
    WithFcf() {
        fs::remove_all(dir);
        fs::create_directories(dir);
        structure = (dir / "two_atoms.res").string();
        hkl = (dir / "two_atoms.hkl").string();
        fcf = (dir / "phased.fcf").string();
        fs::copy_file(kStructure, structure);
        fs::copy_file(std::string(RESVIEW_TEST_DATA) + "/density/two_atoms.hkl", hkl);
        writePhasedFcf(hkl, fcf);
    }
    ~WithFcf() { fs::remove_all(dir); }
};

TEST(DensityFiles, AnotherFileAndItsPhases) {
    WithFcf files;
    Opened o(files.structure);
    ProgramState& ps = o.ps;
    TestUi& t = o.t;
    ASSERT_EQ(ps.density.reflections.path, files.hkl);
    // the .hkl has no phases: the model's stay
    EXPECT_FALSE(useFilePhases(ps, t.ui, true));
    EXPECT_FALSE(ps.density.filePhases);

    ASSERT_TRUE(takeReflectionFile(ps, t.ui, files.fcf));
    EXPECT_EQ(t.ui.status[1].text.substr(0, 5), "Read:");
    EXPECT_EQ(t.ui.status[kDensityFiguresLine].text, densityStatusTexts(ps.density)[0]);
    EXPECT_EQ(ps.density.reflections.path, files.fcf);
    EXPECT_TRUE(ps.density.filePhases);  // an .fcf's own phases first
    ASSERT_TRUE(ps.map.maps);
    const DensityMap fileMap = (*ps.map.maps)[0];
    EXPECT_TRUE(fileMap.filePhases);

    ASSERT_TRUE(useFilePhases(ps, t.ui, false));
    ASSERT_TRUE(ps.map.maps);
    const DensityMap modelMap = (*ps.map.maps)[0];
    EXPECT_FALSE(modelMap.filePhases);
    EXPECT_GT(std::abs(modelMap.sigma - fileMap.sigma), 0.1 * fileMap.sigma);
    ASSERT_TRUE(useFilePhases(ps, t.ui, true));
    EXPECT_DOUBLE_EQ((*ps.map.maps)[0].sigma, fileMap.sigma);

    // a bad file: its reason on the status lines, the .fcf and its phases kept
    const std::string bad = (files.dir / "bad.hkl").string();
    std::ofstream(bad) << "   1   2   3  100.00\n";
    const uint64_t computations = ps.density.computations;
    EXPECT_FALSE(takeReflectionFile(ps, t.ui, bad));
    EXPECT_EQ(t.ui.status[1].text.substr(0, 7), "line 1:");
    EXPECT_EQ(ps.density.reflections.path, files.fcf);
    EXPECT_TRUE(ps.density.filePhases);
    EXPECT_EQ(ps.density.computations, computations);
}

// The two rows of the Density menu: Reflections... opens the file dialog beside the
// structure (the .fcf is its first file row), Phases: .fcf turns to the model's.
TEST(DensityFiles, TheMenuRowsChooseFileAndPhases) {
    WithFcf files;
    Opened o(files.structure);
    ProgramState& ps = o.ps;
    TestUi& t = o.t;
    std::vector<std::string> captions;
    t.backend.stateHook = [&](const std::string&) {
        captions.clear();
        for (int n = 10; n <= 11; ++n) captions.push_back(t.ui.buttons[n].caption);
    };
    t.play("wait 20\nmove 880 615\nclick\nwait 50\nmove 890 810\nclick\nwait 50\nstate a\n"
           "move 880 585\nclick\nwait 50\nkey Esc\nwait 20\n");
    densityMenu(ps, t.ui);
    EXPECT_EQ(ps.density.reflections.path, files.fcf);
    EXPECT_FALSE(ps.density.filePhases);  // the row turned the .fcf's phases off
    ASSERT_EQ(captions.size(), 2u);
    EXPECT_EQ(captions[1], padded("Phases: .fcf"));  // while the .fcf's were used
}

}  // namespace

// The map of the open structure feeds the Check's residual-density alerts: none while the
// model is the one the reflections came from, the highest peak graded A once its oxygen is
// gone (a peak of an oxygen against Zmax 6 of carbon).
TEST(DensityAfterChanges, TheCheckTakesTheMapsPeakAndHole) {
    Opened o;
    const auto densityCodes = [&o] {
        CheckOptions options;
        options.voids = false;
        options.density = residualDensityOf(o.ps.density);
        EXPECT_TRUE(options.density.has_value());
        std::string codes;
        for (const Alert& alert : checkStructure(o.ps, options).alerts)
            if (alert.code == "DMX" || alert.code == "DMN")
                codes += std::string(1, alertLevelLetter(alert.level)) + alert.code + " ";
        return codes;
    };
    EXPECT_EQ(densityCodes(), "");
    ASSERT_TRUE(removeLabel(o.ps, o.t.ui, "O1"));
    const std::optional<ResidualDensity> residual = residualDensityOf(o.ps.density);
    ASSERT_TRUE(residual);
    EXPECT_EQ(residual->highestPeak, (*o.ps.density.maps)[0].max);
    EXPECT_EQ(residual->peaks.size(), o.ps.density.peaks.size());
    EXPECT_NE(densityCodes().find("ADMX"), std::string::npos) << densityCodes();
    EXPECT_FALSE(residualDensityOf(DensityState{}));  // no reflections, no map
}
