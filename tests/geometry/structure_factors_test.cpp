// Structure factors, merging, agreement figures and maps on structures whose answers are known
// in closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "geometry/density_map.h"
#include "geometry/structure_factors.h"

namespace {

constexpr double kPi = std::numbers::pi;

SymOp identityOp() {
    return SymOp{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}};
}

// One carbon atom in a 10 Å cubic P1 cell.
ScatteringModel oneAtom(double x, double y, double z, double uIso) {
    ScatteringModel model;
    model.cell = {10, 10, 10, 90, 90, 90};
    model.symOps = {identityOp()};
    ScatteringSite site;
    site.label = "C1";
    site.element = "C ";
    site.x = x, site.y = y, site.z = z;
    site.uIso = uIso;
    model.sites.push_back(site);
    return model;
}

MergedData reflectionsOf(std::initializer_list<std::array<int, 3>> indices) {
    MergedData data;
    for (const auto& h : indices) {
        MergedReflection m;
        m.h = h[0], m.k = h[1], m.l = h[2];
        data.reflections.push_back(m);
    }
    return data;
}

// F(h) = (f0 + f' + i f'') exp(-8π²U s²) exp(2πi h·x), f0 = Σ a exp(-b s²) + c, s = sinθ/λ
// (International Tables Vol. C, 6.1.1.4).
std::complex<double> closedForm(const std::array<double, 9>& g, double fp, double fpp,
                                const ScatteringSite& site, int h, int k, int l) {
    const double s2 = (h * h + k * k + l * l) / 400.0;  // (1/2d)² in the 10 Å cube
    double f0 = g[8];
    for (int n = 0; n < 4; ++n) f0 += g[2 * n] * std::exp(-g[2 * n + 1] * s2);
    const double phase = 2 * kPi * (h * site.x + k * site.y + l * site.z);
    return std::complex<double>(f0 + fp, fpp) * std::exp(-8 * kPi * kPi * site.uIso * s2) *
           std::polar(1.0, phase);
}

// carbon, International Tables Vol. C Table 6.1.1.4
constexpr std::array<double, 9> kCarbon{2.3100, 20.8439, 1.0200,  10.2075, 1.5886,
                                        0.5687, 0.8650,  51.6512, 0.2156};

TEST(StructureFactors, OneAtomAsInClosedForm) {
    struct Case {
        bool ownCoefficients;
        double fp, fpp, tolerance;
    };
    // SFAC's own coefficients are used as given; the built-in IT92 table and Cromer-Liberman
    // f' and f'' at Mo Kα (0.0033, 0.0016 for carbon) agree with the printed values
    const Case cases[] = {{true, 0.25, 0.5, 1e-9}, {false, 0.0033, 0.0016, 2e-3}};
    for (const Case& c : cases) {
        ScatteringModel model = oneAtom(0.1, 0.2, 0.35, 0.04);
        if (c.ownCoefficients) {
            RefinementSettings::Coefficients own;
            own.element = "C ";
            own.gauss = kCarbon;
            own.fp = c.fp;
            own.fpp = c.fpp;
            model.settings.sfac.push_back(own);
        }
        MergedData data = reflectionsOf({{1, 0, 0}, {0, 2, 0}, {1, 1, 1}, {3, 0, -2}, {-4, 5, 6}});
        ASSERT_EQ(computeStructureFactors(model, data), "");
        for (const MergedReflection& m : data.reflections) {
            const std::complex<double> expected =
                closedForm(kCarbon, c.fp, c.fpp, model.sites[0], m.h, m.k, m.l);
            EXPECT_NEAR(m.fc.real(), expected.real(), c.tolerance) << m.h << m.k << m.l;
            EXPECT_NEAR(m.fc.imag(), expected.imag(), c.tolerance) << m.h << m.k << m.l;
        }
    }
}

TEST(StructureFactors, AnUnknownElementIsNamed) {
    ScatteringModel model = oneAtom(0, 0, 0, 0.05);
    model.sites[0].element = "XX";
    MergedData data = reflectionsOf({{1, 0, 0}});
    EXPECT_EQ(computeStructureFactors(model, data), "no scattering factor for element XX of C1");
}

// P2₁: x,y,z and -x,1/2+y,-z, in a 10 Å cell.
ScatteringModel p21() {
    ScatteringModel model = oneAtom(0.1, 0.2, 0.3, 0.05);
    model.symOps.push_back(SymOp{{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, {0, 0.5f, 0}});
    return model;
}

TEST(Merging, EquivalentsFriedelOppositesShelAndAbsences) {
    ReflectionSet set;
    set.reflections = {
        {1, 2, 3, 100, 10},  {-1, 2, -3, 200, 10},  // equivalent under the 2₁ axis
        {-1, -2, -3, 50, 5},                        // Friedel opposite of the first
        {0, 1, 0, 30, 3},                           // 0k0 with k odd: absent
        {1, 0, 0, 40, 4},                           // d = 10 Å, outside SHEL 8
        {5, 0, 0, 60, 6},
    };
    struct Case {
        int merg;
        size_t unique, used;
        double firstMean, firstSigma;
    };
    // MERG 2 keeps Friedel opposites apart in a non-centrosymmetric group; MERG 3 merges them
    const Case cases[] = {{2, 5, 3, 150, 50}, {3, 4, 2, (100 + 200 + 4 * 50) / 6.0, 0}};
    for (const Case& c : cases) {
        ScatteringModel model = p21();
        model.settings.merg = c.merg;
        model.settings.shelLow = 8;
        const MergedData data = mergeReflections(set, model);
        EXPECT_EQ(data.read, 6u);
        EXPECT_EQ(data.unique, c.unique) << c.merg;
        EXPECT_EQ(data.absent, 1u);
        EXPECT_EQ(data.outside, 1u);
        ASSERT_EQ(data.reflections.size(), c.used) << c.merg;
        // the σ-weighted mean; σ from the spread when it is larger than from the σ's
        EXPECT_NEAR(data.reflections[0].f2, c.firstMean, 1e-9) << c.merg;
        if (c.firstSigma > 0) {
            EXPECT_NEAR(data.reflections[0].sigma, c.firstSigma, 1e-9);
        }
    }
}

TEST(Figures, AScaledCopyOfFcAgreesExactly) {
    ScatteringModel model = p21();
    model.settings.wght = {0.05, 0.2, 0, 0, 0, 1.0 / 3};
    MergedData data = reflectionsOf({{1, 0, 0}, {0, 2, 0}, {1, 1, 1}, {3, 0, -2}, {-4, 5, 6}});
    ASSERT_EQ(computeStructureFactors(model, data), "");
    for (MergedReflection& m : data.reflections) {
        m.f2 = 9 * std::norm(m.fc);  // scale 3
        m.sigma = 0.01 * m.f2 + 0.1;
    }
    RefinementFigures f = refinementFigures(model, data);
    EXPECT_NEAR(f.scale, 3, 1e-9);
    EXPECT_NEAR(f.r1All, 0, 1e-9);
    EXPECT_NEAR(f.wR2, 0, 1e-9);
    EXPECT_EQ(f.nObs, 5u);
    // one reflection 21 % too strong in F: R1 = ΔF / ΣF with the scale refitted
    data.reflections[4].f2 *= 1.21;
    f = refinementFigures(model, data);
    EXPECT_GT(f.r1All, 0.0);
    EXPECT_GT(f.wR2, 0.0);
    EXPECT_GT(f.goof, 0.0);
}

// SHELXL's weights take Fo², σ and Fc² on the absolute scale, so the data's scale (FVAR) leaves
// wR2 and GooF as they are; the b P term alone would not, on the data's scale.
TEST(Figures, WR2AndGoofDoNotDependOnTheDatasScale) {
    ScatteringModel model = p21();
    model.settings.wght = {0.03, 0.6, 0, 0, 0, 1.0 / 3};
    MergedData data = reflectionsOf({{1, 0, 0}, {0, 2, 0}, {1, 1, 1}, {3, 0, -2}, {-4, 5, 6}});
    ASSERT_EQ(computeStructureFactors(model, data), "");
    const double misfit[] = {1.1, 0.95, 1.0, 1.2, 0.9};
    auto scaled = [&](double k) {
        MergedData d = data;
        for (size_t n = 0; n < d.reflections.size(); ++n) {
            MergedReflection& m = d.reflections[n];
            m.f2 = k * misfit[n] * std::norm(m.fc);
            m.sigma = k * (0.02 * misfit[n] * std::norm(m.fc) + 0.5);
        }
        return refinementFigures(model, d);
    };
    const RefinementFigures absolute = scaled(1);
    EXPECT_GT(absolute.goof, 0.1);
    for (double k : {0.19, 13.2}) {
        const RefinementFigures f = scaled(k);
        EXPECT_NEAR(f.scale, std::sqrt(k) * absolute.scale, 1e-9 * f.scale) << k;
        EXPECT_NEAR(f.wR2, absolute.wR2, 1e-9) << k;
        EXPECT_NEAR(f.goof, absolute.goof, 1e-9) << k;
    }
}

// Two reflections ±h of one amplitude F and phase φ: ρ(x) = (2F/V) cos(φ - 2π h·x), whose
// maximum is 2F/V and rms √2 F/V.
TEST(DensityMaps, OnePairOfReflectionsIsACosineWave) {
    ScatteringModel model = oneAtom(0, 0, 0, 0.05);
    MergedData data = reflectionsOf({{1, 0, 0}});
    const double f = 50, phi = 0.6;
    data.reflections[0].fc = data.reflections[0].fcReal = std::polar(f, phi);
    data.reflections[0].f2 = 4 * f * f;  // Fo = 2F on the absolute scale
    struct Case {
        MapKind kind;
        double amplitude;
    };
    for (const Case c :
         {Case{MapKind::Fo, 2 * f}, Case{MapKind::FoFc, f}, Case{MapKind::TwoFoFc, 3 * f}}) {
        const DensityMap map = computeDensityMap(model, data, 1.0, c.kind, false);
        const double v = 1000;
        EXPECT_LE(10.0 / map.nu, 0.3);
        // the crest lies between grid points, at most half a step from one
        const double sampled = 2 * c.amplitude / v * (1 - std::cos(kPi / map.nu)) + 1e-6;
        EXPECT_NEAR(map.max, 2 * c.amplitude / v, sampled) << mapKindName(c.kind);
        EXPECT_NEAR(map.min, -2 * c.amplitude / v, sampled);
        EXPECT_NEAR(map.sigma, std::sqrt(2.0) * c.amplitude / v, 1e-6);
        // the crest at x = φ / 2π
        const int u = static_cast<int>(std::lround(phi / (2 * kPi) * map.nu));
        EXPECT_NEAR(map.at(u, 3, 5), map.max, 0.01 * map.max);
    }
}

// The Fo map of one atom has its peak on the atom.
TEST(DensityMaps, TheFoMapOfOneAtomPeaksOnIt) {
    ScatteringModel model = oneAtom(0.31, 0.47, 0.62, 0.03);
    MergedData data;
    for (int h = -8; h <= 8; ++h)
        for (int k = -8; k <= 8; ++k)
            for (int l = -8; l <= 8; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                MergedReflection m;
                m.h = h, m.k = k, m.l = l;
                data.reflections.push_back(m);
            }
    ASSERT_EQ(computeStructureFactors(model, data), "");
    for (MergedReflection& m : data.reflections) m.f2 = std::norm(m.fc);
    const DensityMap map = computeDensityMap(model, data, 1.0, MapKind::Fo, false);
    const std::vector<MapPeak> peaks = findMapPeaks(map, model, 3);
    ASSERT_FALSE(peaks.empty());
    EXPECT_EQ(peaks[0].nearest, "C1");
    EXPECT_LT(peaks[0].distance, 0.05);
    EXPECT_NEAR(peaks[0].height, map.max, 0.1 * map.max);
    // and the difference map of the model itself is flat
    const DensityMap difference = computeDensityMap(model, data, 1.0, MapKind::FoFc, false);
    EXPECT_LT(difference.sigma, 1e-4);
}

}  // namespace
