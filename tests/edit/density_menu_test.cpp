// R1 of the open structure after every change: on opening, after an edit and after its undo,
// on status lines 7 and 8; Q peaks replaced by the map's; a bad reflection file refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../ui/ui_test_support.h"
#include "edit/check_command.h"
#include "edit/density_menu.h"
#include "edit/edit_transaction.h"
#include "edit/program_state.h"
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
    Opened() {
        buildElementTable(ps.elements);
        EXPECT_TRUE(loadStructureFile(ps, kStructure, "").loaded);
        ps.structureLoaded = true;
        openDensityBeside(ps, t.ui, kStructure);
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
