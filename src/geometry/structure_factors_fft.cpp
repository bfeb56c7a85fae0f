// Fc through the model's density and an FFT; see structure_factors_fft.h.
#include "geometry/structure_factors_fft.h"

// as density_map.cpp: pocketfft takes plain malloc (aligned_alloc refuses its sizes), and the
// two files must instantiate it alike
#define POCKETFFT_NO_VECTORS
#include <gemmi/formfact.hpp>
#include <gemmi/fourier.hpp>
#include <gemmi/grid.hpp>
#include <gemmi/symmetry.hpp>
#include <gemmi/unitcell.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "base/parallel_parts.h"

namespace {

// Grid points per d_min along each axis (gemmi's default 1.5) and the blur: the narrowest
// Gaussian's B (the smallest B plus the blur) at least 8π² × spacing² (Refmac's choice, as
// gemmi's set_refmac_compatible_blur, has 1/1.1 of it). Measured on random structures
// (structure_factors_fft_test.cpp): 1.5 and 1 leave aliased images up to 1 % of a weak
// reflection; 2 and 1 at most 1.5e-4 of |Fc| above 1 % of the largest, and fewer points per
// atom than 1.5 with the blur raised to the same accuracy.
constexpr double kRate = 2;
constexpr double kBlurPerSpacing2 = 1;
// density left out beyond each atom's radius (e/Å³; gemmi's default 1e-5)
constexpr double kCutoff = 1e-6;

constexpr double kUtoB = 8 * std::numbers::pi * std::numbers::pi;

using Coef = gemmi::GaussianCoef<4, 1, double>;

int goodSize(double wanted) {
    int n = std::max(2, static_cast<int>(std::ceil(wanted)));
    while (!gemmi::has_small_factorization(n)) ++n;
    return n;
}

// What one site puts on the grid: five Gaussians (four of f0, one of c + f') and f'' on the
// fifth's shape; each Gaussian only out to where it falls below kCutoff, so the narrow ones
// cost nothing in the wide shell the widest needs.
struct IsoDensity {
    gemmi::ExpSum<5, double> sum;
    double fpp = 0;
};
struct AnisoDensity {
    gemmi::ExpAnisoSum<5, double> sum;
    double fpp = 0;
};
struct Reach {
    std::array<double, 5> r2{};  // squared radius of each Gaussian
    double radius = 0;           // of the widest
};

struct Image {
    gemmi::Fractional at;
    double occupancy = 1;
    int dv = 0, dw = 0;  // grid planes it reaches across
    int reach = 0;       // index into the sites' reaches
    int iso = -1;        // index into the iso sums, or
    int aniso = -1;      // into the aniso ones
};

}  // namespace

std::string computeStructureFactorsByFft(const ScatteringModel& model, MergedData& data,
                                         FftGridFigures* figures) {
    std::map<std::string, ElementScattering> scatterers;
    if (std::string error = elementScatteringOf(model, scatterers); !error.empty()) return error;
    std::vector<MergedReflection>& list = data.reflections;
    if (list.empty()) return "";
    const auto& c = model.cell;
    const gemmi::UnitCell cell(c[0], c[1], c[2], c[3], c[4], c[5]);

    // [SECTION] the grid: kRate points per d_min along each axis, FFT-friendly sizes
    int most[3] = {1, 1, 1};
    for (const MergedReflection& m : list) {
        most[0] = std::max(most[0], std::abs(m.h));
        most[1] = std::max(most[1], std::abs(m.k));
        most[2] = std::max(most[2], std::abs(m.l));
    }
    gemmi::Grid<float> real;
    real.unit_cell = cell;
    real.spacegroup = &gemmi::get_spacegroup_p1();
    real.axis_order = gemmi::AxisOrder::XYZ;
    real.set_size_without_checking(goodSize(2 * kRate * most[0]), goodSize(2 * kRate * most[1]),
                                   goodSize(2 * kRate * most[2]));
    const int nu = real.nu, nv = real.nv, nw = real.nw;
    const double spacing = std::max({real.spacing[0], real.spacing[1], real.spacing[2]});

    // [SECTION] the sites' B (Cartesian) and the blur that makes the narrowest wide enough
    // U* to Cartesian: U_cart = O N U* N Oᵀ, N = diag(a*, b*, c*) (Grosse-Kunstleve & Adams
    // 2002, J. Appl. Cryst. 35, 477); an image under (R, t) has O R N U* N Rᵀ Oᵀ.
    const gemmi::Mat33 on =
        cell.orth.mat.multiply(gemmi::Mat33(cell.ar, 0, 0, 0, cell.br, 0, 0, 0, cell.cr));
    double bMin = 1e30;
    for (const ScatteringSite& s : model.sites) {
        double b = kUtoB * s.uIso;
        if (s.aniso) {
            const gemmi::SMat33<double> u{s.u[0], s.u[1], s.u[2], s.u[3], s.u[4], s.u[5]};
            const auto eigen = u.transformed_by<double>(on).calculate_eigenvalues();
            b = kUtoB * std::min({eigen[0], eigen[1], eigen[2]});
        }
        bMin = std::min(bMin, b);
    }
    const double blur = std::max(0.0, kBlurPerSpacing2 * kUtoB * spacing * spacing - bMin);
    if (figures) *figures = {nu, nv, nw, blur};

    // [SECTION] every image of every site with its Gaussians (the site itself when the model
    // has no operators, as the direct sum takes it)
    const SymOpList operators =
        model.symOps.empty() ? SymOpList{SymOp{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}}}
                             : model.symOps;
    bool anyFpp = false;
    std::vector<IsoDensity> isoSums;
    std::vector<AnisoDensity> anisoSums;
    std::vector<Image> images;
    images.reserve(model.sites.size() * operators.size());
    std::vector<Reach> reaches;
    reaches.reserve(model.sites.size());
    for (const ScatteringSite& s : model.sites) {
        const ElementScattering& e = scatterers[s.element];
        Coef coef;
        coef.set_coefs(e.coef);
        const gemmi::GaussianCoef<0, 1, double> fppCoef{{e.fpp}};
        anyFpp = anyFpp || e.fpp != 0;
        const gemmi::SMat33<double> u{s.u[0], s.u[1], s.u[2], s.u[3], s.u[4], s.u[5]};
        // each Gaussian a exp(-4π² r² / (B + b)) below kCutoff beyond r: along the widest
        // direction of an anisotropic B (its determinant, so a, the same in every image)
        double bWidest = kUtoB * s.uIso + blur;
        std::array<double, 5> amplitude{};
        int iso = -1;
        if (!s.aniso) {
            iso = static_cast<int>(isoSums.size());
            isoSums.push_back({coef.precalculate_density_iso(bWidest, e.fp),
                               fppCoef.precalculate_density_iso(bWidest).a[0]});
            for (int g = 0; g < 5; ++g) amplitude[g] = isoSums.back().sum.a[g];
        } else {
            const auto eigen = u.transformed_by<double>(on).calculate_eigenvalues();
            bWidest = kUtoB * std::max({eigen[0], eigen[1], eigen[2]}) + blur;
            const gemmi::SMat33<double> b =
                u.transformed_by<double>(on).scaled(kUtoB).added_kI(blur);
            const auto precal = coef.precalculate_density_aniso_b(b, e.fp);
            for (int g = 0; g < 5; ++g) amplitude[g] = precal.a[g];
            amplitude[4] = std::max(std::abs(amplitude[4]),
                                    std::abs(fppCoef.precalculate_density_aniso_b(b).a[0]));
        }
        if (iso >= 0) amplitude[4] = std::max(std::abs(amplitude[4]), std::abs(isoSums.back().fpp));
        const auto widest = coef.precalculate_density_iso(bWidest, e.fp);
        Reach reach;
        for (int g = 0; g < 5; ++g) {
            const double a = std::abs(amplitude[g]);
            reach.r2[g] = a > kCutoff ? std::log(kCutoff / a) / widest.b[g] : 0;
            reach.radius = std::max(reach.radius, std::sqrt(reach.r2[g]));
        }
        reaches.push_back(reach);
        const double radius = reach.radius;
        for (const SymOp& op : operators) {
            Image image;
            image.occupancy = s.occupancy;
            double p[3];
            for (int i = 0; i < 3; ++i) {
                p[i] = op.r[i][0] * s.x + op.r[i][1] * s.y + op.r[i][2] * s.z + op.t[i];
                p[i] -= std::floor(p[i]);
            }
            image.at = gemmi::Fractional(p[0], p[1], p[2]);
            image.reach = static_cast<int>(reaches.size() - 1);
            image.dv = static_cast<int>(std::ceil(radius / real.spacing[1]));
            image.dw = static_cast<int>(std::ceil(radius / real.spacing[2]));
            image.iso = iso;
            if (s.aniso) {
                gemmi::Mat33 r;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) r.a[i][j] = op.r[i][j];
                const gemmi::SMat33<double> b =
                    u.transformed_by<double>(cell.orth.mat.multiply(r).multiply(gemmi::Mat33(
                                                 cell.ar, 0, 0, 0, cell.br, 0, 0, 0, cell.cr)))
                        .scaled(kUtoB)
                        .added_kI(blur);
                image.aniso = static_cast<int>(anisoSums.size());
                anisoSums.push_back({coef.precalculate_density_aniso_b(b, e.fp),
                                     fppCoef.precalculate_density_aniso_b(b).a[0]});
            }
            images.push_back(image);
        }
    }

    // [SECTION] the density, slab by slab along w on several threads: each slab takes the
    // points of every image that reach into it, so no two threads write the same point
    gemmi::Grid<float> imaginary;
    if (anyFpp) {
        imaginary.copy_metadata_from(real);
        imaginary.data.assign(real.data.size(), 0.0f);
    }
    std::vector<std::vector<int>> byW(static_cast<size_t>(nw));
    int reachW = 0;
    for (size_t n = 0; n < images.size(); ++n) {
        const int w0 = static_cast<int>(std::lround(images[n].at.z * nw)) % nw;
        byW[static_cast<size_t>(w0)].push_back(static_cast<int>(n));
        reachW = std::max(reachW, images[n].dw);
    }
    const unsigned threads = partCount(images.size() * 500, 20000, 16);
    const int slabs = std::min(nw, static_cast<int>(threads) * 4);
    const gemmi::Position step = gemmi::Position(cell.orth.mat.column_copy(0)) * (1.0 / nu);
    const double stepLength2 = step.length_sq();
    runTasks(static_cast<size_t>(slabs), threads, [&](size_t slab) {
        const int lo = static_cast<int>(slab) * nw / slabs;
        const int hi = (static_cast<int>(slab) + 1) * nw / slabs;
        // Along a grid row d(u) = d0 - u e, so each Gaussian's exponent is quadratic in u and
        // exp of it follows by two products a point (E(u+1) = E(u) R(u), R(u+1) = R(u) C), over
        // the span of the row where that Gaussian reaches.
        auto addImage = [&](const Image& image) {
            const Reach& reach = reaches[static_cast<size_t>(image.reach)];
            const double r2Max = reach.radius * reach.radius;
            const int v0 = static_cast<int>(std::lround(image.at.y * nv));
            const int w0 = static_cast<int>(std::lround(image.at.z * nw));
            const IsoDensity* iso =
                image.iso >= 0 ? &isoSums[static_cast<size_t>(image.iso)] : nullptr;
            const AnisoDensity* aniso =
                image.aniso >= 0 ? &anisoSums[static_cast<size_t>(image.aniso)] : nullptr;
            const double fpp = image.occupancy * (iso ? iso->fpp : aniso->fpp);
            for (int w = w0 - image.dw; w <= w0 + image.dw; ++w) {
                const int wq = ((w % nw) + nw) % nw;
                if (wq < lo || wq >= hi) continue;
                for (int v = v0 - image.dv; v <= v0 + image.dv; ++v) {
                    const gemmi::Position d0 = cell.orthogonalize_difference(
                        image.at - gemmi::Fractional(0, double(v) / nv, double(w) / nw));
                    const double ed = step.dot(d0);
                    const double centre = ed / stepLength2;
                    const double p = d0.length_sq() - ed * centre;  // the row's distance²
                    if (p >= r2Max) continue;
                    const size_t row = real.index_q(0, ((v % nv) + nv) % nv, wq);
                    for (int g = 0; g < 5; ++g) {
                        if (reach.r2[g] <= p) continue;
                        const double half = std::sqrt((reach.r2[g] - p) / stepLength2);
                        const int first = static_cast<int>(std::ceil(centre - half));
                        const int last = static_cast<int>(std::floor(centre + half));
                        if (first > last) continue;
                        // exponent q0 - 2u·eMd0 + u²·eMe
                        double q0, eMd0, eMe, amplitude;
                        if (iso) {
                            const double b = iso->sum.b[g];
                            q0 = b * d0.length_sq(), eMd0 = b * ed, eMe = b * stepLength2;
                            amplitude = iso->sum.a[g];
                        } else {
                            const gemmi::SMat33<double>& m = aniso->sum.b[g];
                            q0 = m.r_u_r(d0), eMd0 = step.dot(m.multiply(d0)), eMe = m.r_u_r(step);
                            amplitude = aniso->sum.a[g];
                        }
                        amplitude *= image.occupancy;
                        double value =
                            std::exp(q0 - 2 * first * eMd0 + double(first) * first * eMe);
                        double ratio = std::exp(-2 * eMd0 + (2 * first + 1) * eMe);
                        const double growth = std::exp(2 * eMe);
                        int uq = ((first % nu) + nu) % nu;
                        const bool imaginaryToo = anyFpp && g == 4;
                        for (int u = first; u <= last; ++u) {
                            real.data[row + static_cast<size_t>(uq)] +=
                                static_cast<float>(amplitude * value);
                            if (imaginaryToo)
                                imaginary.data[row + static_cast<size_t>(uq)] +=
                                    static_cast<float>(fpp * value);
                            value *= ratio;
                            ratio *= growth;
                            if (++uq == nu) uq = 0;
                        }
                    }
                }
            }
        };
        if (2 * reachW + (hi - lo) >= nw) {
            for (const Image& image : images) addImage(image);
            return;
        }
        for (int w = lo - reachW; w < hi + reachW; ++w)
            for (int n : byW[static_cast<size_t>(((w % nw) + nw) % nw)])
                addImage(images[static_cast<size_t>(n)]);
    });

    // [SECTION] the FFTs (the two at once) and Fc read at each reflection, the blur divided out
    gemmi::FPhiGrid<float> fReal, fImaginary;
    runParts(anyFpp ? 2 : 1, [&](unsigned part) {
        if (part == 0)
            fReal = gemmi::transform_map_to_f_phi(real, /*half_l=*/true);
        else
            fImaginary = gemmi::transform_map_to_f_phi(imaginary, /*half_l=*/true);
    });
    for (MergedReflection& m : list) {
        const gemmi::Miller hkl{{m.h, m.k, m.l}};
        const double stol2 = cell.calculate_stol_sq(hkl);
        const double unblur = std::exp(blur * stol2);
        const std::complex<double> a(fReal.get_value_by_hkl(hkl));
        std::complex<double> f = a;
        if (anyFpp)
            f +=
                std::complex<double>(0, 1) * std::complex<double>(fImaginary.get_value_by_hkl(hkl));
        const double extinction = extinctionFactor(model, stol2, std::norm(f) * unblur * unblur);
        m.fc = f * (unblur * extinction);
        m.fcReal = a * (unblur * extinction);
    }
    return "";
}
