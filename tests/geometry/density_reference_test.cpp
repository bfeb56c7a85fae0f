// Optional checks against cctbx (Debian's python3-cctbx, run by /usr/bin/python3): the Fo-Fc
// map of an .fcf with its own phases, sampled on the same grid.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "edit/density_menu.h"
#include "edit/program_state.h"
#include "files/structure_load.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRefinement = fs::path(RESVIEW_REAL_DATA) / "refinement";
const fs::path kScripts = fs::path(RESVIEW_TEST_DATA).parent_path() / "geometry";
constexpr const char* kPython = "/usr/bin/python3";

// The script's one line of output, "" when it could not run.
std::string runPython(const std::string& arguments) {
    const std::string command = std::string(kPython) + " " + arguments + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return "";
    std::string out;
    std::array<char, 256> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
    return out;
}

bool cctbxAvailable() {
    return fs::exists(kPython) && runPython("-c 'import cctbx.miller; print(1)'") == "1\n";
}

TEST(DensityReference, FcfMapAsCctbxMakesIt) {
    const fs::path res = kRefinement / "olex2-gui__sucrose.res";
    const fs::path fcf = kRefinement / "NoSpherA2__sucrose.fcf";
    if (!fs::exists(res) || !fs::exists(fcf)) GTEST_SKIP() << "no sucrose files at " << kRefinement;
    if (!cctbxAvailable()) GTEST_SKIP() << "no cctbx for " << kPython;
    ProgramState ps;
    buildElementTable(ps.elements);
    ASSERT_TRUE(loadStructureFile(ps, res.string(), "").loaded);
    ASSERT_EQ(openReflections(ps.density, ps, fcf.string(), res.string()), "");
    ASSERT_TRUE(ps.density.maps);
    const DensityMap& map = (*ps.density.maps)[0];
    ASSERT_TRUE(map.filePhases);
    double sigma = 0, max = 0, min = 0;
    const std::string out = runPython((kScripts / "cctbx_fcf_map.py").string() + " " +
                                      fcf.string() + " " +
                                      std::to_string(ps.density.result.model.settings.shelHigh) +
                                      " " + std::to_string(map.nu) + " " + std::to_string(map.nv) +
                                      " " + std::to_string(map.nw));
    ASSERT_EQ(std::sscanf(out.c_str(), "%lf %lf %lf", &sigma, &max, &min), 3) << out;
    EXPECT_NEAR(map.sigma, sigma, 0.02 * sigma);
    EXPECT_NEAR(map.max, max, 0.02 * max);
    EXPECT_NEAR(map.min, min, 0.02 * std::abs(min));
}

}  // namespace
