// Structure factors, merging and agreement figures; see structure_factors.h.
#include "geometry/structure_factors.h"

#include <gemmi/fprime.hpp>
#include <gemmi/it92.hpp>
#include <gemmi/sfcalc.hpp>
#include <gemmi/small.hpp>
#include <gemmi/unitcell.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>

#include "base/parallel_parts.h"
#include "base/text_format.h"
#include "geometry/adp.h"
#include "model/free_variables.h"

namespace {

// Compares a structure with its reflections. The instruction texts become settings and the atoms
// become scattering sites; the reflections are merged under the model's symmetry, Fc is summed
// over the sites, and a scale is fitted from which the R values follow. evaluateStructureFactors
// shows the order the steps need: merging uses the model's operators and settings, the Fc sum
// writes into the merged list in place, and the figures read Fc from there. An error text from the
// Fc sum leaves the figures at their defaults.
std::vector<double> numbersOf(std::string_view text) {
    std::vector<double> numbers;
    for (std::string_view word : wordsOf(text)) {
        std::string copy(word);
        char* end = nullptr;
        const double value = std::strtod(copy.c_str(), &end);
        // The first word that is not wholly a number ends the list instead of being skipped, so a
        // value's index always matches its place in the text: "0.05 x 3" gives only 0.05.
        if (end == copy.c_str() || *end != '\0') break;
        numbers.push_back(value);
    }
    return numbers;
}

// Symbols are two characters wide, padded with a blank; a bare "H" would not match.
bool isHydrogenSymbol(const std::string& element) {
    return element == "H " || element == "D ";
}

// The element as gemmi names it; deuterium scatters as hydrogen.
gemmi::Element gemmiElement(const std::string& element) {
    if (element == "D ") return gemmi::Element(gemmi::El::H);
    return gemmi::Element(gemmi::find_element(element.c_str()));
}

gemmi::UnitCell gemmiCell(const ScatteringModel& model) {
    const auto& c = model.cell;
    gemmi::UnitCell cell(c[0], c[1], c[2], c[3], c[4], c[5]);
    // Starts at 1 because gemmi adds the untransformed site itself. The identity therefore has to
    // be symOps[0]: any other operator there would be lost, and an identity further down would
    // count the site twice.
    for (size_t n = 1; n < model.symOps.size(); ++n) {
        const SymOp& op = model.symOps[n];
        gemmi::Mat33 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r.a[i][j] = op.r[i][j];
        cell.images.emplace_back(gemmi::Transform{r, gemmi::Vec3(op.t[0], op.t[1], op.t[2])});
    }
    cell.cs_count = static_cast<short>(cell.images.size());
    return cell;
}

// Looks at the rotation part only, so an inversion centre away from the origin counts as well.
bool isCentrosymmetric(const SymOpList& ops) {
    for (const SymOp& op : ops) {
        bool inversion = true;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) inversion = inversion && op.r[i][j] == (i == j ? -1 : 0);
        if (inversion) return true;
    }
    return false;
}

using Hkl = std::array<int, 3>;

// h·R: the index a reflection has under the rotation of an operator acting on x.
Hkl rotated(const Hkl& h, const SymOp& op) {
    Hkl out{};
    // The index is a row vector, so the sum runs down the columns of R. Exchanging i and j would
    // apply the transpose, which gives other indices for a threefold axis on hexagonal axes, for
    // instance.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) out[j] += h[i] * op.r[i][j];
    return out;
}

// An operator that leaves h as it is but shifts its phase by a fraction of a turn makes the
// contributions cancel. With (-x, y+1/2, -z), 0 3 0 has h·t = 1.5 and is absent, while 0 2 0 has 1
// and stays. A centring copy has the identity as its rotation, so it tests every reflection.
bool systematicallyAbsent(const Hkl& h, const SymOpList& ops) {
    for (const SymOp& op : ops)
        if (rotated(h, op) == h) {
            const double phase = h[0] * op.t[0] + h[1] * op.t[1] + h[2] * op.t[2];
            // The tolerance takes up rounding in translations such as 1/3, where h·t comes out
            // just beside a whole number.
            if (std::abs(phase - std::round(phase)) > 1e-3) return true;
        }
    return false;
}

// The representative of a reflection's equivalents: the largest index among them.
Hkl representative(const Hkl& h, const SymOpList& ops, bool friedelApart) {
    Hkl best = h;
    for (const SymOp& op : ops) {
        Hkl e = rotated(h, op);
        // Arrays compare by h, then k, then l. With the identity alone and Friedel opposites
        // merged, -1 2 0 and 1 -2 0 both give 1 -2 0, the one key mergeReflections needs for them.
        if (e > best) best = e;
        if (!friedelApart) {
            Hkl minus{-e[0], -e[1], -e[2]};
            if (minus > best) best = minus;
        }
    }
    return best;
}

}  // namespace

double stolOf(const std::array<double, 6>& cell, int h, int k, int l) {
    const gemmi::UnitCell c(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
    return std::sqrt(c.calculate_stol_sq({{h, k, l}}));
}

RefinementSettings refinementSettingsOf(const Structure& ps) {
    RefinementSettings settings;
    const std::vector<double> wght = numbersOf(ps.texts.wghtText);
    // Values left out keep their defaults: "0.05 0.3" sets a and b and leaves f at 1/3. Numbers
    // past the sixth are ignored.
    for (size_t n = 0; n < wght.size() && n < settings.wght.size(); ++n) settings.wght[n] = wght[n];
    const std::vector<double> exti = numbersOf(ps.texts.extiText);
    if (!exti.empty()) settings.exti = exti[0];
    settings.freeVariables = freeVariablesOf(ps.texts);
    for (const SourceLine& line : ps.source.lines) {
        if (line.kind != SourceLineKind::Instruction) continue;
        std::vector<std::string_view> words = wordsOf(line.text());
        if (words.empty()) continue;
        const std::string keyword = upperCased(words[0].substr(0, 4));
        // The distance from line.start includes blanks before the keyword, so the numbers begin
        // right after it. This relies on the words being views into the line's own text, not
        // copies.
        const std::vector<double> numbers = numbersOf(line.text().substr(
            std::min(line.text().size(),
                     words[0].size() + static_cast<size_t>(words[0].data() - line.start))));
        if (keyword == "SHEL") {
            if (numbers.size() > 0) settings.shelLow = numbers[0];
            if (numbers.size() > 1) settings.shelHigh = numbers[1];
        } else if (keyword == "MERG" && !numbers.empty()) {
            settings.merg = static_cast<int>(numbers[0]);
        } else if (keyword == "SFAC" && words.size() >= 12) {
            // SFAC E a1 b1 a2 b2 a3 b3 a4 b4 c f' f'' mu r wt
            const std::vector<double> values = numbersOf(line.text().substr(
                static_cast<size_t>(words[1].data() - line.start) + words[1].size()));
            // Twelve words can also be the short form, a plain list of elements. Its next word is
            // no number, so values stays empty and the line is passed over.
            if (values.size() < 11) continue;
            RefinementSettings::Coefficients c;
            c.element = upperCased(words[1].substr(0, 2));
            // Padded as the atoms carry it, since computeStructureFactors compares the two strings
            // directly.
            if (c.element.size() == 1) c.element += ' ';
            for (int n = 0; n < 9; ++n) c.gauss[n] = values[n];
            c.fp = values[9];
            c.fpp = values[10];
            settings.sfac.push_back(c);
        }
    }
    return settings;
}

ScatteringModel scatteringModelOf(const Structure& ps) {
    ScatteringModel model;
    const UnitCell& c = ps.cell;
    model.cell = {c.cellA, c.cellB, c.cellC, c.cellAlpha, c.cellBeta, c.cellGamma};
    if (c.wavelength > 0) model.wavelength = c.wavelength;
    model.symOps = ps.symOps;
    // Without operators the identity stands in, so that gemmiCell can leave out the first entry
    // and merging still has an operator to match the key with.
    if (model.symOps.empty())
        model.symOps.push_back(SymOp{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {}});
    model.settings = refinementSettingsOf(ps);
    const std::vector<double>& fv = model.settings.freeVariables;
    AdpWalk walk(ps.cell, 1.0);
    int parameters = static_cast<int>(std::max<size_t>(fv.size(), 1));
    if (model.settings.exti > 0) ++parameters;
    for (const Atom& atom : ps.atoms) {
        // Runs before the skip below, so the walk sees the atoms in their full order, including
        // those that do not scatter.
        const AtomAdp adp = walk.next(atom);  // keeps the Ueq riding hydrogens take
        if (isPeak(atom) || isCentroid(atom) || atom.deleteMark == 'D' || atom.grownMark == 'S')
            continue;
        ScatteringSite site;
        site.label = atom.label;
        site.element = atom.element;
        site.x = atom.x;
        site.y = atom.y;
        site.z = atom.z;
        site.occupancy = occupancyOf(atom.sof, fv);
        site.aniso = atom.kind == 2;
        if (site.aniso)
            site.u = {atom.u11, atom.u22, atom.u33, atom.u12, atom.u13, atom.u23};
        else
            site.uIso = adp.ueq;
        // A negative U on a hydrogen is a multiple of another atom's Ueq; such an atom adds
        // neither coordinates nor U to the count.
        const bool riding = isHydrogenSymbol(atom.element) && atom.u11 < 0;
        if (!riding) {
            parameters += (atom.fixedX ? 0 : 1) + (atom.fixedY ? 0 : 1) + (atom.fixedZ ? 0 : 1);
            // Outside 0 to 5 an isotropic U is not a free value of its own: 10.05 is SHELXL's way
            // of holding it at 0.05. The sof below follows the same idea, 11 being an occupancy
            // fixed at 1.
            parameters += site.aniso ? 6 : (atom.u11 < 0 || atom.u11 > 5 ? 0 : 1);
            if (std::abs(atom.sof) < 5) ++parameters;  // refined as given
        }
        // AFIX m7: a rotating group has its torsion refined
        if (atom.ridingAfix % 10 == 7) ++parameters;
        model.sites.push_back(site);
    }
    model.parameters = parameters;
    return model;
}

MergedData mergeReflections(const ReflectionSet& set, const ScatteringModel& model) {
    MergedData data;
    data.read = set.reflections.size();
    data.friedelApart = model.settings.merg < 3 && !isCentrosymmetric(model.symOps);
    struct Sum {
        double w = 0, wf = 0, wff = 0;
        int count = 0;
        size_t first = 0;
        double fileFc = 0, filePhase = 0;
    };
    std::map<Hkl, Sum> sums;
    // The map finds a reflection's group, while this list keeps the groups in the order first met,
    // which the map's sorting would lose.
    std::vector<Hkl> order;
    for (size_t n = 0; n < set.reflections.size(); ++n) {
        const Reflection& r = set.reflections[n];
        const Hkl key = representative({r.h, r.k, r.l}, model.symOps, data.friedelApart);
        auto [it, added] = sums.try_emplace(key);
        Sum& s = it->second;
        // Only the first member of a group supplies the file's Fc and phase; later ones add to the
        // sums of Fo² alone.
        if (added) {
            order.push_back(key);
            s.fileFc = r.fc;
            // φ of the representative: F(hR) = F(h) exp(-2πi h·t); with Friedel, φ(-h) = -φ(h)
            s.filePhase = r.phase;
            for (const SymOp& op : model.symOps) {
                const Hkl e = rotated({r.h, r.k, r.l}, op);
                // In degrees: h·t = 0.5 turns 30 into -150, and the Friedel opposite of that has
                // 150. The result is not brought back into one turn.
                const double shift = -360.0 * (r.h * op.t[0] + r.k * op.t[1] + r.l * op.t[2]);
                if (e == key) {
                    s.filePhase = r.phase + shift;
                    break;
                }
                if (Hkl{-e[0], -e[1], -e[2]} == key) {
                    s.filePhase = -(r.phase + shift);
                    break;
                }
            }
        }
        // A σ of zero would give an infinite weight and spoil the group's mean.
        const double sigma = std::max(r.sigma, 1e-6);
        const double w = 1 / (sigma * sigma);
        s.w += w;
        s.wf += w * r.f2;
        s.wff += w * r.f2 * r.f2;
        ++s.count;
    }
    data.unique = order.size();
    const RefinementSettings& settings = model.settings;
    for (const Hkl& key : order) {
        const Sum& s = sums[key];
        MergedReflection m;
        m.h = key[0];
        m.k = key[1];
        m.l = key[2];
        m.f2 = s.wf / s.w;
        double sigma = 1 / std::sqrt(s.w);
        if (s.count > 1) {
            // Two equally weighted values 100 and 110 with σ 1 have mean 105 and spread 25, so σ
            // becomes 5 instead of 0.71. The lower bound of 0 catches a tiny negative difference
            // from rounding when the values agree.
            const double spread = std::max(0.0, s.wff / s.w - m.f2 * m.f2);
            sigma = std::max(sigma, std::sqrt(spread / (s.count - 1)));
        }
        m.sigma = sigma;
        m.count = s.count;
        m.fileFc = s.fileFc;
        m.filePhase = s.filePhase;
        // Tested before the resolution limits, so each unique reflection is counted once: unique =
        // absent + outside + those kept.
        if (systematicallyAbsent(key, model.symOps)) {
            ++data.absent;
            continue;
        }
        const double stol = stolOf(model.cell, m.h, m.k, m.l);
        // sin θ / λ = 0.5 means d = 1 Å. 0 0 0 gets an infinite d, which passes the default limit
        // but falls outside any finite one.
        const double d = stol > 0 ? 1 / (2 * stol) : std::numeric_limits<double>::infinity();
        if (d > settings.shelLow || d < settings.shelHigh) {
            ++data.outside;
            continue;
        }
        data.reflections.push_back(m);
    }
    return data;
}

std::string computeStructureFactors(const ScatteringModel& model, MergedData& data) {
    const gemmi::UnitCell cell = gemmiCell(model);
    // per element: IT92 coefficients or SFAC's own, f' and f'' (Cromer & Liberman 1970 as
    // gemmi's fprime.hpp has them, at the wavelength's energy)
    struct Scatterer {
        // For each scatterer one of the two pointers is set: it92 points into gemmi's table, own
        // into model.settings, which has to outlive the sum.
        const gemmi::IT92<double>::Coef* it92 = nullptr;
        const RefinementSettings::Coefficients* own = nullptr;
        double fp = 0, fpp = 0;
    };
    std::map<std::string, Scatterer> scatterers;
    // In eV with λ in Å: 0.71073 Å is about 17445 eV.
    const double energy = gemmi::hc() / model.wavelength;
    for (const ScatteringSite& site : model.sites) {
        if (scatterers.count(site.element)) continue;
        Scatterer s;
        // The loop runs to the end, so the last SFAC line for an element wins.
        for (const auto& c : model.settings.sfac)
            if (c.element == site.element) s.own = &c;
        if (s.own) {
            s.fp = s.own->fp;
            s.fpp = s.own->fpp;
        } else {
            const gemmi::Element el = gemmiElement(site.element);
            if (el == gemmi::El::X || !gemmi::IT92<double>::has(el.elem))
                return "no scattering factor for element " + trimLeading(site.element) + " of " +
                       site.label;
            s.it92 = &gemmi::IT92<double>::get(el.elem);
            // model.dispersion governs only these table values; f' and f'' given on an SFAC line
            // are used either way.
            if (model.dispersion) s.fp = gemmi::cromer_liberman(el.atomic_number(), energy, &s.fpp);
        }
        scatterers[site.element] = s;
    }
    struct Prepared {
        gemmi::SmallStructure::Site site;
        const Scatterer* scatterer;
    };
    std::vector<Prepared> prepared;
    prepared.reserve(model.sites.size());
    for (const ScatteringSite& s : model.sites) {
        Prepared p;
        p.site.fract = gemmi::Fractional(s.x, s.y, s.z);
        p.site.occ = s.occupancy;
        p.site.u_iso = s.uIso;
        if (s.aniso) p.site.aniso = {s.u[0], s.u[1], s.u[2], s.u[3], s.u[4], s.u[5]};
        // The pointer stays good because a std::map does not move its entries.
        p.scatterer = &scatterers[s.element];
        prepared.push_back(p);
    }
    const double lambda3 = std::pow(model.wavelength, 3);
    const double exti = model.settings.exti;
    std::vector<MergedReflection>& list = data.reflections;
    constexpr size_t kPerPart = 256;
    // Rounded up: 600 reflections make 3 parts, the last holding 88.
    const size_t parts = (list.size() + kPerPart - 1) / kPerPart;
    runTasks(
        parts, partCount(list.size() * std::max<size_t>(prepared.size(), 1), 20000, 16),
        [&](size_t part) {
            // Each part has its own calculator, because the call for each reflection stores its
            // sin²θ/λ² in it. Parts write to separate stretches of the list, so no lock is needed.
            gemmi::StructureFactorCalculator<gemmi::IT92<double>> calc(cell);
            const size_t end = std::min(list.size(), (part + 1) * kPerPart);
            for (size_t n = part * kPerPart; n < end; ++n) {
                MergedReflection& m = list[n];
                const gemmi::Miller hkl{{m.h, m.k, m.l}};
                const double stol2 = cell.calculate_stol_sq(hkl);
                calc.set_stol2_and_scattering_factors(hkl);
                std::complex<double> f = 0, real = 0;
                for (const Prepared& p : prepared) {
                    const Scatterer& s = *p.scatterer;
                    double f0 = 0;
                    if (s.own) {
                        for (int g = 0; g < 4; ++g)
                            f0 += s.own->gauss[2 * g] * std::exp(-s.own->gauss[2 * g + 1] * stol2);
                        f0 += s.own->gauss[8];
                    } else {
                        f0 = s.it92->calculate_sf(stol2);
                    }
                    // With a form factor of 1 this is the site's occupancy, displacement and
                    // phases summed over its images. Both totals below reuse it and differ only in
                    // f''.
                    const std::complex<double> g =
                        calc.calculate_sf_from_atom_sf(p.site.fract, p.site, hkl, 1.0);
                    f += g * std::complex<double>(f0 + s.fp, s.fpp);
                    real += g * (f0 + s.fp);
                }
                double extinction = 1;
                if (exti > 0) {
                    // Fc* = Fc [1 + 0.001 x Fc² λ³ / sin 2θ]^(-1/4) (SHELXL manual, EXTI)
                    const double sinTheta = std::sqrt(stol2) * model.wavelength;
                    const double sin2Theta =
                        2 * sinTheta * std::sqrt(std::max(0.0, 1 - sinTheta * sinTheta));
                    // At 0 0 0 the division would be by zero, so the factor stays 1. With x = 1,
                    // Fc² = 10000 and λ³ / sin 2θ = 1 it is 11^(-1/4), about 0.55.
                    if (sin2Theta > 0)
                        extinction =
                            std::pow(1 + 0.001 * exti * std::norm(f) * lambda3 / sin2Theta, -0.25);
                }
                m.fc = f * extinction;
                m.fcReal = real * extinction;
            }
        });
    return "";
}

namespace {

// SHELXL's weight of a reflection whose Fo², σ and Fc² (k Fc² of the model) are on the data's
// scale. The scheme takes them on the absolute scale (divided by k), as the WGHT that SHELXL
// suggests does: b P and the rest count in electrons, whatever the data's scale. Returned on
// the data's scale, so that Σw(Fo² - kFc²)² is the absolute scale's sum.
double weightOf(const RefinementSettings& s, const MergedReflection& m, double fc2, double stol,
                double scale) {
    const double k = scale > 0 ? scale : 1;
    // A negative Fo² counts as 0 here. With f = 1/3, Fo² = 90, kFc² = 120 and k = 1, P is 30 + 80
    // = 110.
    const double p = (s.wght[5] * std::max(m.f2, 0.0) + (1 - s.wght[5]) * fc2) / k;
    const double a = s.wght[0], b = s.wght[1], sigma = m.sigma / k;
    const double denominator =
        sigma * sigma + (a * p) * (a * p) + b * p + s.wght[3] + s.wght[4] * stol;
    // The k² undoes the division of σ by k: with σ as the only term the weight is 1/σ², whatever k
    // is.
    return denominator > 0 ? 1 / (denominator * k * k) : 0;
}

}  // namespace

RefinementFigures refinementFigures(const ScatteringModel& model, const MergedData& data) {
    RefinementFigures fig;
    fig.read = data.read;
    fig.unique = data.unique;
    fig.used = data.reflections.size();
    fig.parameters = model.parameters;
    const auto& list = data.reflections;
    if (list.empty()) return fig;
    // Worked out once, since stolOf builds a cell at every call and the values serve each round
    // and the final sums.
    std::vector<double> stol(list.size());
    for (size_t n = 0; n < list.size(); ++n)
        stol[n] = stolOf(model.cell, list[n].h, list[n].k, list[n].l);
    // k in Fo² ≈ k Fc²: weighted least squares, the weights following k a few times
    double sumFF = 0, sumCC = 0;
    for (const MergedReflection& m : list) {
        // The full weights need a k to start with, so the first estimate uses 1/σ² alone: k =
        // ΣwFo²Fc² / ΣwFc⁴.
        const double w = 1 / std::max(m.sigma * m.sigma, 1e-12);
        sumFF += w * m.f2 * std::norm(m.fc);
        sumCC += w * std::norm(m.fc) * std::norm(m.fc);
    }
    double k = sumCC > 0 ? sumFF / sumCC : 1;
    for (int round = 0; round < 4; ++round) {
        double num = 0, den = 0;
        for (size_t n = 0; n < list.size(); ++n) {
            const double c2 = std::norm(list[n].fc);
            const double w = weightOf(model.settings, list[n], k * c2, stol[n], k);
            num += w * list[n].f2 * c2;
            den += w * c2 * c2;
        }
        if (den > 0) k = num / den;
    }
    double r1Num = 0, r1Den = 0, obsNum = 0, obsDen = 0, wNum = 0, wDen = 0;
    for (size_t n = 0; n < list.size(); ++n) {
        const MergedReflection& m = list[n];
        const double fc2 = k * std::norm(m.fc);
        const double fo = std::sqrt(std::max(m.f2, 0.0));
        const double difference = std::abs(fo - std::sqrt(fc2));
        r1Num += difference;
        r1Den += fo;
        // σ(Fo²) = 2 Fo σ(Fo), so Fo² > 2σ(Fo²) is the same test as Fo > 4σ(Fo).
        if (m.f2 > 2 * m.sigma) {  // Fo > 4σ(Fo)
            obsNum += difference;
            obsDen += fo;
            ++fig.nObs;
        }
        const double w = weightOf(model.settings, m, fc2, stol[n], k);
        // A negative Fo² enters as it is here, whereas R1 above takes its Fo as 0.
        wNum += w * (m.f2 - fc2) * (m.f2 - fc2);
        wDen += w * m.f2 * m.f2;
    }
    fig.scale = std::sqrt(k);
    fig.r1All = r1Den > 0 ? r1Num / r1Den : 0;
    fig.r1Obs = obsDen > 0 ? obsNum / obsDen : 0;
    fig.wR2 = wDen > 0 ? std::sqrt(wNum / wDen) : 0;
    // The count is made a double first, as an unsigned difference would wrap round when there are
    // more parameters than reflections; GooF is then 0.
    const double freedom = static_cast<double>(list.size()) - model.parameters;
    fig.goof = freedom > 0 ? std::sqrt(wNum / freedom) : 0;
    return fig;
}

StructureFactorResult evaluateStructureFactors(const Structure& ps, const ReflectionSet& set) {
    StructureFactorResult result;
    result.model = scatteringModelOf(ps);
    result.data = mergeReflections(set, result.model);
    result.error = computeStructureFactors(result.model, result.data);
    if (result.error.empty()) result.figures = refinementFigures(result.model, result.data);
    return result;
}
