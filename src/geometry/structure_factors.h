// Structure factors of the model as it stands, against the reflections it was refined with:
// merging of equivalents as SHELXL does it, Fc from the atoms (not the peaks), the overall
// scale, R1, wR2 and GooF. The sums themselves come from gemmi (sfcalc.hpp, it92.hpp,
// fprime.hpp).
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "model/reflections.h"
#include "model/structure.h"

// What the instruction lines say of the refinement, with SHELXL's defaults.
struct RefinementSettings {
    double shelLow = std::numeric_limits<double>::infinity();  // SHEL: d from .. to (Å)
    double shelHigh = 0;
    int merg = 2;
    std::array<double, 6> wght{0.1, 0, 0, 0, 0, 1.0 / 3};  // WGHT a b c d e f
    double exti = 0;
    std::vector<double> freeVariables;  // FVAR: the overall scale first
    // SFAC's own coefficients (the long form: a1 b1 .. a4 b4 c f' f''), by element symbol
    struct Coefficients {
        std::string element;  // "C ", "CL" as the atoms carry it
        std::array<double, 9> gauss{};
        double fp = 0, fpp = 0;
    };
    std::vector<Coefficients> sfac;
};
RefinementSettings refinementSettingsOf(const Structure& ps);

// One scattering atom: occupancy from the sof and free variables, U with riding hydrogens'
// Uiso resolved.
struct ScatteringSite {
    std::string label, element;  // element as the atom carries it ("C ", "CL")
    double x = 0, y = 0, z = 0;
    double occupancy = 1;
    double uIso = 0;
    bool aniso = false;
    std::array<double, 6> u{};  // U11 U22 U33 U12 U13 U23
};
// How Fc are computed: the direct sum over the atoms and their images, or through the model's
// density on a grid and an FFT (structure_factors_fft.h); Auto takes the FFT when atoms ×
// operators × reflections passes kFftThreshold.
enum class FcMethod : uint8_t { Auto, Direct, Fft };
inline constexpr double kFftThreshold = 3e6;

struct ScatteringModel {
    std::array<double, 6> cell{};  // a b c α β γ
    double wavelength = 0.71073;
    SymOpList symOps;  // the identity first, centring and inversion copies included
    std::vector<ScatteringSite> sites;
    RefinementSettings settings;
    int parameters = 0;      // refined parameters as SHELXL counts them, roughly, for GooF
    bool dispersion = true;  // f' and f'' of the built-in table (comparisons without them)
    FcMethod method = FcMethod::Auto;
};
// The atoms of the structure that scatter: no peaks, no centroids, no deleted ones.
ScatteringModel scatteringModelOf(const Structure& ps);

// One unique reflection after merging.
struct MergedReflection {
    int h = 0, k = 0, l = 0;
    double f2 = 0, sigma = 0;          // mean Fo² and its σ
    int count = 0;                     // reflections merged into it
    double fileFc = 0, filePhase = 0;  // an .fcf's own |Fc| and φ (degrees)
    std::complex<double> fc;           // of the model, absolute scale, extinction applied
    std::complex<double> fcReal;       // the same without f'' (a density that is real)
};
struct MergedData {
    std::vector<MergedReflection> reflections;  // those used, in the order first met
    size_t read = 0;                            // reflections read
    size_t unique = 0;                          // after merging, before SHEL and absences
    size_t absent = 0;                          // systematically absent unique reflections
    size_t outside = 0;                         // unique reflections outside SHEL
    bool friedelApart = false;
};
// Equivalents merged (Friedel opposites kept apart in a non-centrosymmetric group under
// MERG 2, merged under MERG 3 and 4): the σ-weighted mean of Fo², its σ the larger of the
// one from the σ's and the one from the spread. SHEL and systematic absences taken out.
MergedData mergeReflections(const ReflectionSet& set, const ScatteringModel& model);

// Fc of every reflection from the model (IT92 form factors or SFAC's own, f' and f'' at the
// wavelength, EXTI); "" or why not (an element with no form factor). By the direct sum or the
// FFT as model.method says.
std::string computeStructureFactors(const ScatteringModel& model, MergedData& data);
// Whether computeStructureFactors takes the FFT for these data.
bool usesFft(const ScatteringModel& model, const MergedData& data);

// What an element scatters: f0(s) = Σ a_i exp(-b_i s²) + c, s = sinθ/λ, from IT92 or SFAC's
// own coefficients (in gemmi's order a1..a4 b1..b4 c), with f' and f''.
struct ElementScattering {
    std::array<double, 9> coef{};
    double fp = 0, fpp = 0;
    double f0(double stol2) const;
};
// Every element of the model's sites, keyed as the atoms carry it; "" or why not.
std::string elementScatteringOf(const ScatteringModel& model,
                                std::map<std::string, ElementScattering>& out);
// EXTI: Fc* = Fc [1 + 0.001 x Fc² λ³ / sin 2θ]^(-1/4) (SHELXL manual, EXTI); the factor.
double extinctionFactor(const ScatteringModel& model, double stol2, double fc2);

struct RefinementFigures {
    size_t read = 0, unique = 0, used = 0, nObs = 0;
    double r1All = 0, r1Obs = 0, wR2 = 0, goof = 0;
    double scale = 0;  // as FVAR's first number: Fo² = scale² Fc²
    int parameters = 0;
};
// R1 = Σ||Fo|-|Fc|| / Σ|Fo| (all data and Fo > 4σ(Fo)), wR2 = [Σw(Fo²-Fc²)² / Σw(Fo²)²]^½,
// GooF = [Σw(Fo²-Fc²)² / (n-p)]^½ with SHELXL's weights w = 1/[σ²(Fo²) + (aP)² + bP + d +
// e sinθ/λ], P = f·max(Fo²,0) + (1-f)Fc² (SHELXL manual, WGHT and L.S.). The scale is
// fitted by weighted least squares on Fo².
RefinementFigures refinementFigures(const ScatteringModel& model, const MergedData& data);

// All of it at once: model, merging, Fc, figures.
struct StructureFactorResult {
    ScatteringModel model;
    MergedData data;
    RefinementFigures figures;
    std::string error;  // "" when the figures hold
};
StructureFactorResult evaluateStructureFactors(const Structure& ps, const ReflectionSet& set);

// sin θ / λ of a reflection in a cell (a b c α β γ).
double stolOf(const std::array<double, 6>& cell, int h, int k, int l);
