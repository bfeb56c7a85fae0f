// The Density menu driven by a script through the whole program: another reflection file
// chosen in the dialog, the phases switched, the Q peaks replaced, each seen in the state dump.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "../edit/phased_fcf.h"
#include "program_session.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Button centres in world coordinates: the main menu's Density row, then the DENSITY menu's
// rows (row n from 0 below its top at 870) and the dialog's first file row.
constexpr const char* kDensity = "move 879 555\nclick\nwait 50\n";
std::string densityRow(int n) {
    return "move 879 " + std::to_string(855 - 30 * n) + "\nclick\nwait 50\n";
}
constexpr const char* kFirstFile = "move 890 810\nclick\nwait 50\n";
constexpr int kReplaceRow = 7, kReflectionsRow = 8, kPhasesRow = 9;

TEST(DensityProgram, FileAndPhasesChosenAndPeaksReplacedByScript) {
    program_test::Session s("density");
    const std::string data = std::string(RESVIEW_TEST_DATA) + "/density/";
    fs::copy_file(data + "two_atoms.res", s.dir / "two_atoms.res");
    fs::copy_file(data + "two_atoms.hkl", s.dir / "two_atoms.hkl");
    writePhasedFcf((s.dir / "two_atoms.hkl").string(), (s.dir / "phased.fcf").string());
    s.run("wait 300\nstate opened.json\n" + std::string(kDensity) + densityRow(kReflectionsRow) +
              kFirstFile + "state fcf.json\n" + densityRow(kPhasesRow) + "state model.json\n" +
              densityRow(kReplaceRow) + "state replaced.json\n",
          "two_atoms.res");
    EXPECT_EQ(s.status, 2) << s.err;  // the script ended, the program with it
    const json opened = s.state("opened.json")["density"];
    EXPECT_TRUE(fs::equivalent(s.dir / opened["file"].get<std::string>(), s.dir / "two_atoms.hkl"));
    EXPECT_FALSE(opened["phasesInFile"]);
    const json fcf = s.state("fcf.json")["density"];
    EXPECT_EQ(fcf["file"], (s.dir / "phased.fcf").string());
    EXPECT_TRUE(fcf["phasesInFile"]);
    EXPECT_TRUE(fcf["map"]["filePhases"]);
    const json model = s.state("model.json")["density"];
    EXPECT_FALSE(model["map"]["filePhases"]);
    EXPECT_NE(model["map"]["sigma"], fcf["map"]["sigma"]);
    EXPECT_FALSE(model["peaksFromMap"]);
    const json replaced = s.state("replaced.json");
    ASSERT_FALSE(model["peaks"].empty());
    EXPECT_TRUE(replaced["density"]["peaksFromMap"]);
    // Q1, the last atom but as many as there are peaks, with the highest peak's height
    const json& atoms = replaced["atoms"];
    const json& q1 = atoms[atoms.size() - model["peaks"].size()];
    EXPECT_EQ(q1["label"], "Q1");
    EXPECT_NEAR(q1["peakHeight"].get<double>(), model["peaks"][0]["height"].get<double>(), 1e-6);
}

}  // namespace
