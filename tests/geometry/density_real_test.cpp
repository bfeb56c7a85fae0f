// The three refined structures with their reflections (optional): R1, data counts, the map's
// σ and extremes and its highest peaks against what SHELXL wrote in the .res after the run;
// wR2 and GooF against SHELXL's where its listing (or Olex2's copy of it in the .res) has them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "edit/density_menu.h"
#include "edit/program_state.h"
#include "files/structure_load.h"

namespace fs = std::filesystem;

namespace {

const fs::path kRefinement = fs::path(RESVIEW_REAL_DATA) / "refinement";

// What SHELXL's REM lines state.
struct ShelxlFigures {
    double r1Obs = 0, r1All = 0;
    int nObs = 0, nAll = 0;
    double peak = 0, hole = 0, sigma = 0;
    double wR2 = 0, goof = 0;  // 0 where no file states them
    std::vector<std::array<double, 3>> qPeaks;
};

// wR2 and GooF from SHELXL's lines: the listing's last "wR2 = 0.0819,  GooF = S = 1.047", the
// .res's "REM wR2 = ..., GooF = S = ...", or Olex2's "REM wR_ref = 0.0665" and "REM GOOF =".
void readWr2AndGoof(const fs::path& file, ShelxlFigures& f) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find_first_not_of(' ');
        if (at == std::string::npos) continue;
        const char* text = line.c_str() + at;
        double wR2 = 0, goof = 0;
        if (std::sscanf(text, "wR2 = %lf, GooF = S = %lf", &wR2, &goof) == 2 ||
            std::sscanf(text, "REM wR2 = %lf, GooF = S = %lf", &wR2, &goof) == 2) {
            f.wR2 = wR2;
            f.goof = goof;
        }
        std::sscanf(text, "REM wR_ref = %lf", &f.wR2);
        std::sscanf(text, "REM GOOF = %lf", &f.goof);
    }
}

ShelxlFigures remFigures(const fs::path& res) {
    ShelxlFigures f;
    readWr2AndGoof(res, f);
    // SHELXL's listing of the same run, beside the .res or among the real files
    const std::string name = res.stem().string();
    for (const fs::path& lst : {fs::path(res).replace_extension(".lst"),
                                res.parent_path().parent_path() / (name + "_shelxl.lst")})
        if (fs::exists(lst)) readWr2AndGoof(lst, f);
    std::ifstream in(res);
    std::string line;
    while (std::getline(in, line)) {
        std::sscanf(line.c_str(), "REM R1 = %lf for %d Fo > 4sig(Fo) and %lf for all %d", &f.r1Obs,
                    &f.nObs, &f.r1All, &f.nAll);
        std::sscanf(line.c_str(),
                    "REM Highest difference peak %lf, deepest hole %lf, 1-sigma level %lf", &f.peak,
                    &f.hole, &f.sigma);
        char label[8];
        int sfac;
        std::array<double, 3> x;
        if (line.size() > 1 && line[0] == 'Q' &&
            std::sscanf(line.c_str(), "%7s %d %lf %lf %lf", label, &sfac, &x[0], &x[1], &x[2]) == 5)
            f.qPeaks.push_back(x);
    }
    return f;
}

// The shortest distance from a map peak to a Q peak through the structure's operators.
double nearestQPeak(const ProgramState& ps, const MapPeak& peak, const ShelxlFigures& rem) {
    double best = 1e30;
    const UnitCell& c = ps.cell;
    const double ca = std::cos(c.cellAlpha * M_PI / 180), cb = std::cos(c.cellBeta * M_PI / 180),
                 cg = std::cos(c.cellGamma * M_PI / 180);
    for (const auto& q : rem.qPeaks)
        for (const SymOp& op : ps.symOps) {
            std::array<double, 3> d{};
            for (int i = 0; i < 3; ++i) {
                const double image =
                    op.r[i][0] * peak.x + op.r[i][1] * peak.y + op.r[i][2] * peak.z + op.t[i];
                d[i] = image - q[i] - std::round(image - q[i]);
            }
            const double a = d[0] * c.cellA, b = d[1] * c.cellB, cc = d[2] * c.cellC;
            const double length2 =
                a * a + b * b + cc * cc + 2 * a * b * cg + 2 * a * cc * cb + 2 * b * cc * ca;
            best = std::min(best, std::sqrt(std::max(0.0, length2)));
        }
    return best;
}

TEST(DensityRealData, AgreesWithShelxlsOwnFigures) {
    if (!fs::is_directory(kRefinement)) GTEST_SKIP() << "no real data at " << kRefinement;
    int checked = 0, withWr2 = 0;
    for (const char* name : {"olex2-gui__sucrose", "olex2-gui__thpp", "olex2-gui__Co110"}) {
        const fs::path res = kRefinement / (std::string(name) + ".res");
        if (!fs::exists(res) || !fs::exists(kRefinement / (std::string(name) + ".hkl"))) continue;
        SCOPED_TRACE(name);
        ProgramState ps;
        buildElementTable(ps.elements);
        ASSERT_TRUE(loadStructureFile(ps, res.string(), "").loaded);
        ASSERT_EQ(openReflections(ps.density, ps, "", res.string()), "");
        const ShelxlFigures rem = remFigures(res);
        const RefinementFigures& f = ps.density.result.figures;
        EXPECT_NEAR(f.r1Obs, rem.r1Obs, 0.01);
        EXPECT_NEAR(f.r1All, rem.r1All, 0.01);
        EXPECT_NEAR(static_cast<double>(f.nObs), rem.nObs, 0.02 * rem.nObs);
        EXPECT_NEAR(static_cast<double>(f.used), rem.nAll, 0.02 * rem.nAll);
        // with SHELXL's weights on the absolute scale: 0.0671 (0.0665) and 1.046 (1.052) for
        // sucrose, 0.0823 (0.0819) and 1.044 (1.047) for Co110
        if (rem.wR2 > 0) {
            EXPECT_NEAR(f.wR2, rem.wR2, 0.002);
            EXPECT_NEAR(f.goof, rem.goof, 0.02 * rem.goof);
            ++withWr2;
        }
        ASSERT_TRUE(ps.density.maps);
        const DensityMap& map = (*ps.density.maps)[0];
        EXPECT_NEAR(map.sigma, rem.sigma, 0.4 * rem.sigma);
        EXPECT_NEAR(map.max, rem.peak, 0.4 * rem.peak);
        EXPECT_NEAR(map.min, rem.hole, 0.4 * std::abs(rem.hole));
        ASSERT_GE(ps.density.peaks.size(), 3u);
        for (int n = 0; n < 3; ++n)
            EXPECT_LT(nearestQPeak(ps, ps.density.peaks[n], rem), 0.3) << "peak " << n + 1;
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "none of the refinement files at " << kRefinement;
    EXPECT_GT(withWr2, 0) << "no SHELXL wR2 found beside the refinement files";
}

}  // namespace
