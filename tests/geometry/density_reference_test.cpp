// Optional checks against cctbx (Debian's python3-cctbx, run by /usr/bin/python3): the Fo-Fc
// map of an .fcf with its own phases, sampled on the same grid.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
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

const fs::path kSucrose = kRefinement / "olex2-gui__sucrose.res";

// Why the check cannot run ("" when it can): the files or cctbx missing.
std::string missing(const fs::path& reflections) {
    if (!fs::exists(kSucrose) || !fs::exists(reflections))
        return "no sucrose files at " + kRefinement.string();
    if (!cctbxAvailable()) return std::string("no cctbx for ") + kPython;
    return "";
}

// Sucrose as SHELXL left it, with the reflections of `path`.
void openSucrose(ProgramState& ps, const fs::path& reflections) {
    buildElementTable(ps.elements);
    ASSERT_TRUE(loadStructureFile(ps, kSucrose.string(), "").loaded);
    ASSERT_EQ(openReflections(ps.density, ps, reflections.string(), kSucrose.string()), "");
}

TEST(DensityReference, FcfMapAsCctbxMakesIt) {
    const fs::path fcf = kRefinement / "NoSpherA2__sucrose.fcf";
    if (const std::string why = missing(fcf); !why.empty()) GTEST_SKIP() << why;
    ProgramState ps;
    ASSERT_NO_FATAL_FAILURE(openSucrose(ps, fcf));
    ASSERT_TRUE(ps.density.maps);
    const DensityMap& map = (*ps.density.maps)[0];
    ASSERT_TRUE(map.filePhases);
    double sigma = 0, max = 0, min = 0;
    const std::string out = runPython(
        (kScripts / "cctbx_fcf_map.py").string() + " " + fcf.string() + " " +
        std::to_string(ps.density.result.model.settings.shelHigh) + " " + std::to_string(map.nu) +
        " " + std::to_string(map.nv) + " " + std::to_string(map.nw));
    ASSERT_EQ(std::sscanf(out.c_str(), "%lf %lf %lf", &sigma, &max, &min), 3) << out;
    EXPECT_NEAR(map.sigma, sigma, 0.02 * sigma);
    EXPECT_NEAR(map.max, max, 0.02 * max);
    EXPECT_NEAR(map.min, min, 0.02 * std::abs(min));
}

// |Fc| of every used reflection of sucrose, ours against cctbx's from the same .res with the
// same form factors (IT1992) and neither dispersion nor extinction.
TEST(DensityReference, FcAsCctbxComputesIt) {
    const fs::path hkl = kRefinement / "olex2-gui__sucrose.hkl";
    if (const std::string why = missing(hkl); !why.empty()) GTEST_SKIP() << why;
    ProgramState ps;
    ASSERT_NO_FATAL_FAILURE(openSucrose(ps, hkl));
    ScatteringModel model = ps.density.result.model;
    model.dispersion = false;
    model.settings.exti = 0;
    MergedData data = ps.density.result.data;
    ASSERT_EQ(computeStructureFactors(model, data), "");
    const fs::path indices = fs::temp_directory_path() / "resview_density_indices.txt";
    {
        std::FILE* out = std::fopen(indices.c_str(), "w");
        ASSERT_NE(out, nullptr);
        for (const MergedReflection& m : data.reflections)
            std::fprintf(out, "%d %d %d\n", m.h, m.k, m.l);
        std::fclose(out);
    }
    const std::string out = runPython((kScripts / "cctbx_fc.py").string() + " " +
                                      kSucrose.string() + " < " + indices.string());
    fs::remove(indices);
    std::istringstream values(out);
    size_t n = 0, worse = 0;
    for (double value = 0; n < data.reflections.size() && values >> value; ++n) {
        const double ours = std::abs(data.reflections[n].fc);
        if (std::abs(ours - value) > 0.005 * value + 1e-3) ++worse;
    }
    EXPECT_EQ(n, data.reflections.size());
    EXPECT_EQ(worse, 0u);
}

}  // namespace
