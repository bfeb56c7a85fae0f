// Fc through the density and the FFT against the direct sum, on random structures in a few
// space groups; and the choice between the two.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <random>
#include <string>

#include "edit/density_menu.h"
#include "edit/program_state.h"
#include "files/structure_load.h"
#include "geometry/structure_factors.h"
#include "geometry/structure_factors_fft.h"

namespace {

using Rows = std::array<std::array<int16_t, 3>, 3>;

SymOp op(Rows r, float tx = 0, float ty = 0, float tz = 0) {
    return SymOp{r, {tx, ty, tz}};
}
constexpr Rows kOne{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
constexpr Rows kBar{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};

struct Group {
    const char* name;
    std::array<double, 6> cell;
    SymOpList ops;
};

// P-1 and P2₁/c centrosymmetric, P2₁2₁2₁ and C2 not (C2 with its centring copies); a model
// with no operators at all is P1
std::vector<Group> groups() {
    const Rows twoY{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
    const Rows mY{{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
    const Rows twoZ{{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
    const Rows twoX{{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
    return {
        {"P-1", {9.1, 10.3, 11.2, 78, 84, 69}, {op(kOne), op(kBar)}},
        {"P21/c",
         {8.4, 12.1, 10.6, 90, 103.5, 90},
         {op(kOne), op(twoY, 0, 0.5f, 0.5f), op(kBar), op(mY, 0, 0.5f, 0.5f)}},
        {"P212121",
         {7.9, 10.2, 13.4, 90, 90, 90},
         {op(kOne), op(twoZ, 0.5f, 0, 0.5f), op(twoY, 0, 0.5f, 0.5f), op(twoX, 0.5f, 0.5f, 0)}},
        {"C2",
         {14.2, 7.5, 9.8, 90, 112, 90},
         {op(kOne), op(twoY), op(kOne, 0.5f, 0.5f, 0), op(twoY, 0.5f, 0.5f, 0)}},
        {"no operators (P1)", {10.5, 11.5, 9.5, 90, 90, 90}, {}},
    };
}

// 40 atoms: C, N, O and H (isotropic, the hydrogens with small U), two heavy ones (Br, Pt:
// large f'') anisotropic with the carbons, a few half or 0.7 occupied.
ScatteringModel randomModel(const Group& group, unsigned seed) {
    ScatteringModel model;
    model.cell = group.cell;
    model.symOps = group.ops;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> place(0, 1), spread(-1, 1);
    const char* elements[] = {"C ", "N ", "O ", "H "};
    for (int n = 0; n < 40; ++n) {
        ScatteringSite site;
        site.element = n == 0 ? "BR" : n == 1 ? "PT" : elements[n % 4];
        site.label = "A" + std::to_string(n + 1);
        site.x = place(random), site.y = place(random), site.z = place(random);
        site.occupancy = n % 7 == 3 ? 0.5 : n % 11 == 5 ? 0.7 : 1.0;
        site.aniso = n < 2 || site.element == "C ";
        const double u =
            site.element == "H " ? 0.012 + 0.02 * place(random) : 0.015 + 0.05 * place(random);
        if (site.aniso) {
            // U* of a positive definite Cartesian tensor is positive definite too; a diagonal
            // with small off-diagonal terms is enough for that
            site.u = {u,
                      u * (0.7 + 0.6 * place(random)),
                      u * (0.7 + 0.6 * place(random)),
                      0.2 * u * spread(random),
                      0.2 * u * spread(random),
                      0.2 * u * spread(random)};
        } else {
            site.uIso = u;
        }
        model.sites.push_back(site);
    }
    return model;
}

// Every index with h ≥ 0 to d = 0.8 Å (both of each Friedel pair with h = 0).
MergedData reflectionsTo(const ScatteringModel& model, double dMin) {
    MergedData data;
    const int most[3] = {static_cast<int>(model.cell[0] / dMin) + 1,
                         static_cast<int>(model.cell[1] / dMin) + 1,
                         static_cast<int>(model.cell[2] / dMin) + 1};
    for (int h = 0; h <= most[0]; ++h)
        for (int k = -most[1]; k <= most[1]; ++k)
            for (int l = -most[2]; l <= most[2]; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                const double stol = stolOf(model.cell, h, k, l);
                if (2 * stol > 1 / dMin) continue;
                MergedReflection m;
                m.h = h, m.k = k, m.l = l;
                data.reflections.push_back(m);
            }
    return data;
}

struct Agreement {
    double r1 = 0;        // Σ||F|-|F'|| / Σ|F|
    double worst = 0;     // the largest |F - F'| / |F| among |F| above 1 % of the largest
    size_t compared = 0;  // reflections above 1 % of the largest
};
Agreement agreementOf(const MergedData& direct, const MergedData& fft, bool real) {
    Agreement a;
    double largest = 0;
    for (const MergedReflection& m : direct.reflections)
        largest = std::max(largest, std::abs(real ? m.fcReal : m.fc));
    double num = 0, den = 0;
    for (size_t n = 0; n < direct.reflections.size(); ++n) {
        const std::complex<double> f =
            real ? direct.reflections[n].fcReal : direct.reflections[n].fc;
        const std::complex<double> g = real ? fft.reflections[n].fcReal : fft.reflections[n].fc;
        num += std::abs(std::abs(f) - std::abs(g));
        den += std::abs(f);
        if (std::abs(f) > 0.01 * largest) {
            a.worst = std::max(a.worst, std::abs(f - g) / std::abs(f));
            ++a.compared;
        }
    }
    a.r1 = den > 0 ? num / den : 0;
    return a;
}

// |Fc| and φ: |F_fft - F_direct| ≤ 0.5 % of |F_direct| for every reflection above 1 % of the
// largest (so |Fc| within 0.5 % and φ within 0.3°), R1 between the two below 0.002; with and
// without f'', with EXTI and with SFAC's own coefficients. (Measured: at most 1.5e-4, R1 below
// 1e-6.)
TEST(StructureFactorsFft, AgreesWithTheDirectSum) {
    struct Variant {
        const char* what;
        double exti;
        bool ownCoefficients;
        double dMin;
    };
    const Variant variants[] = {{"plain", 0, false, 0.8},
                                {"EXTI", 0.05, false, 0.8},
                                {"SFAC's own", 0, true, 0.8},
                                {"low resolution", 0, false, 1.6}};
    unsigned seed = 27;
    for (const Group& group : groups())
        for (const Variant& v : variants) {
            SCOPED_TRACE(std::string(group.name) + ", " + v.what);
            ScatteringModel model = randomModel(group, seed++);
            model.settings.exti = v.exti;
            if (v.ownCoefficients) {
                // carbon, International Tables Vol. C Table 6.1.1.4, with made-up f' and f''
                RefinementSettings::Coefficients own;
                own.element = "C ";
                own.gauss = {2.3100, 20.8439, 1.0200,  10.2075, 1.5886,
                             0.5687, 0.8650,  51.6512, 0.2156};
                own.fp = 0.1, own.fpp = 0.3;
                model.settings.sfac.push_back(own);
            }
            MergedData direct = reflectionsTo(model, v.dMin);
            MergedData fft = direct;
            model.method = FcMethod::Direct;
            ASSERT_EQ(computeStructureFactors(model, direct), "");
            model.method = FcMethod::Fft;
            ASSERT_EQ(computeStructureFactors(model, fft), "");
            for (bool real : {false, true}) {
                SCOPED_TRACE(real ? "without f''" : "with f''");
                const Agreement a = agreementOf(direct, fft, real);
                EXPECT_GT(a.compared, direct.reflections.size() / 3);  // C2: half absent
                EXPECT_LT(a.worst, 0.005);
                EXPECT_LT(a.r1, 0.002);
            }
        }
}

TEST(StructureFactorsFft, TakenForLargeProblemsOnly) {
    ScatteringModel model = randomModel(groups()[1], 5);
    MergedData data = reflectionsTo(model, 0.8);
    EXPECT_FALSE(usesFft(model, data));  // 40 × 4 × ~10⁴: the direct sum
    while (model.sites.size() * model.symOps.size() * data.reflections.size() <= kFftThreshold)
        model.sites.insert(model.sites.end(), model.sites.begin(), model.sites.end());
    EXPECT_TRUE(usesFft(model, data));
    model.method = FcMethod::Direct;
    EXPECT_FALSE(usesFft(model, data));
}

TEST(StructureFactorsFft, AnElementWithoutAFormFactorIsRefused) {
    ScatteringModel model = randomModel(groups()[0], 3);
    model.sites[5].element = "XX";
    model.method = FcMethod::Fft;
    MergedData data = reflectionsTo(model, 2);
    EXPECT_EQ(computeStructureFactors(model, data), "no scattering factor for element XX of A6");
}

// The three refined structures (optional): R1 through the FFT as through the direct sum.
TEST(StructureFactorsFft, RealStructuresGiveTheDirectSumsR1) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(RESVIEW_REAL_DATA) / "refinement";
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no real data at " << folder;
    int checked = 0;
    for (const char* name : {"olex2-gui__sucrose", "olex2-gui__thpp", "olex2-gui__Co110"}) {
        const fs::path res = folder / (std::string(name) + ".res");
        if (!fs::exists(res) || !fs::exists(folder / (std::string(name) + ".hkl"))) continue;
        SCOPED_TRACE(name);
        ProgramState ps;
        buildElementTable(ps.elements);
        ASSERT_TRUE(loadStructureFile(ps, res.string(), "").loaded);
        ASSERT_EQ(openReflections(ps.density, ps, "", res.string()), "");
        ScatteringModel model = scatteringModelOf(ps);
        MergedData direct = mergeReflections(ps.density.reflections, model);
        MergedData fft = direct;
        model.method = FcMethod::Direct;
        ASSERT_EQ(computeStructureFactors(model, direct), "");
        const RefinementFigures d = refinementFigures(model, direct);
        model.method = FcMethod::Fft;
        ASSERT_EQ(computeStructureFactors(model, fft), "");
        const RefinementFigures f = refinementFigures(model, fft);
        EXPECT_NEAR(f.r1All, d.r1All, 0.001);
        EXPECT_NEAR(f.r1Obs, d.r1Obs, 0.001);
        EXPECT_EQ(f.nObs, d.nObs);
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "none of the refinement files at " << folder;
}

}  // namespace
