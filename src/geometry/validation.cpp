// The checks behind the alerts: rigid bonds, displacement ellipsoids, neighbours, contacts,
// hydrogen-bond donors, disorder occupancies, residual density and voids.
#include "geometry/validation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/text_format.h"
#include "geometry/adp.h"
#include "geometry/interactions.h"
#include "model/connectivity.h"
#include "model/free_variables.h"

// [SECTION] Atoms and their names

using namespace check_limits;

namespace {

// Runs the structure checks and gathers what they find as alerts, each with a level, a short code,
// a message, the atoms concerned and the figures behind it. checkStructure calls the checks in
// turn, adds density and voids only on request, and sorts by level; alertRecords then turns atom
// pointers into names. The checks share the filter checked for the atoms they judge, while
// neighbourMap makes the one-sided bond lists two-sided and admits grown atoms as partners. Alerts
// point into the structure's atom list, so that list must stay in place while they are used.
bool isHydrogenBare(const std::string& s) {
    return s == "H" || s == "D";
}

// The atoms of the model the checks look at: stored ones, neither peaks, centroids, grown
// images nor marked for deletion.
bool checked(const Atom& atom) {
    return !isPeak(atom) && !isCentroid(atom) && atom.grownMark != 'S' && atom.deleteMark != 'D';
}
// A partner that counts as a neighbour: any real atom, grown ones too.
bool realAtom(const Atom& atom) {
    return !isPeak(atom) && !isCentroid(atom) && atom.deleteMark != 'D';
}

Alert alert(AlertLevel level, const char* code, std::string message, std::vector<const Atom*> atoms,
            std::vector<double> values) {
    return {level, code, std::move(message), std::move(atoms), std::move(values)};
}

// Both directions of the list's bonds: each is stored on one of its atoms only.
std::unordered_map<const Atom*, std::vector<const Atom*>> neighbourMap(const Structure& ps) {
    // An atom without real partners gets no key at all, so callers use find and treat a miss as no
    // bonds. Each stored bond adds one entry on both sides; a bond stored on both atoms would
    // count twice in neighbourAlerts.
    std::unordered_map<const Atom*, std::vector<const Atom*>> map;
    for (const Atom& a : ps.atoms) {
        if (!realAtom(a)) continue;
        for (const Atom* b : a.bondList) {
            if (!realAtom(*b)) continue;
            map[&a].push_back(b);
            map[b].push_back(&a);
        }
    }
    return map;
}

}  // namespace

// The enumerators index the letters directly, so their order must stay A, B, C, G from zero;
// checkStructure sorts by the same order.
char alertLevelLetter(AlertLevel level) {
    static constexpr char kLetters[] = {'A', 'B', 'C', 'G'};
    return kLetters[static_cast<int>(level)];
}

// [SECTION] Rigid bonds and ellipsoids

std::vector<Alert> rigidBondAlerts(const std::vector<RigidBondPair>& pairs) {
    std::vector<Alert> alerts;
    for (const RigidBondPair& p : pairs) {
        // A difference exactly at a limit still belongs to the milder side: at kRigidBondC there
        // is no alert, at kRigidBondB the level is C.
        if (p.deltaMsda <= kRigidBondC) continue;
        const AlertLevel level = p.deltaMsda > kRigidBondB ? AlertLevel::B : AlertLevel::C;
        alerts.push_back(alert(level, "RBT",
                               "Hirshfeld test " + htabName(*p.atom1) + "-" + htabName(*p.atom2) +
                                   " dMSDA " + formatFixed(p.deltaMsda, 4) + " A2",
                               {p.atom1, p.atom2}, {p.deltaMsda}));
    }
    return alerts;
}

std::vector<Alert> adpAlerts(const Structure& ps) {
    std::vector<Alert> alerts;
    std::unordered_map<const Atom*, double> ueq;
    AdpWalk walk(ps.cell, 1.0);
    for (const Atom& atom : ps.atoms) {
        // The walk is advanced for every atom, before the filter, so that it stays in step with
        // the list even over peaks and grown images.
        const AtomAdp adp = walk.next(atom);
        if (!checked(atom)) continue;
        // Filled for isotropic atoms too, since the second loop compares them as well. Grown atoms
        // never get in, which is how they drop out of the neighbours' mean later.
        ueq[&atom] = adp.ueq;
        if (atom.kind != 2) continue;
        const std::string name = htabName(atom);
        if (adp.npd) {
            alerts.push_back(
                alert(AlertLevel::A, "NPD", name + " ADP not positive definite", {&atom}, {}));
            // The ratio below would mean nothing for such a tensor, whose smallest eigenvalue may
            // be zero or negative.
            continue;
        }
        const SymmetricEigen e = symmetricEigen(cartesianU(ps.cell, atom, 0));
        // Relies on the eigenvalues running from largest to smallest. Values 0.08, 0.02 and 0.01
        // give the ratio 8, and since 0.08/0.02 = 4 exceeds 0.02/0.01 = 2 the ellipsoid is
        // prolate; with 0.06 in the middle, 1.33 against 6 makes it oblate.
        const double ratio = e.values[0] / e.values[2];
        if (ratio <= kAdpRatioC) continue;
        // a cigar when the middle axis is nearer the smallest, a disc when nearer the largest
        const bool prolate = e.values[0] / e.values[1] > e.values[1] / e.values[2];
        alerts.push_back(alert(
            ratio > kAdpRatioB ? AlertLevel::B : AlertLevel::C, "ADR",
            name + " ADP max/min " + formatFixed(ratio, 1) + (prolate ? " prolate" : " oblate"),
            {&atom}, {ratio}));
    }
    // Ueq against the bonded non-H neighbours
    const auto neighbours = neighbourMap(ps);
    // A second pass, because a neighbour may stand later in the list and its Ueq must be known by
    // now.
    for (const Atom& atom : ps.atoms) {
        if (!checked(atom) || isHydrogenBare(symbolOf(atom.element))) continue;
        const auto own = ueq.find(&atom);
        const auto near = neighbours.find(&atom);
        if (own == ueq.end() || own->second <= 0 || near == neighbours.end()) continue;
        double sum = 0;
        int count = 0;
        for (const Atom* b : near->second) {
            const auto other = ueq.find(b);
            if (other == ueq.end() || isHydrogenBare(symbolOf(b->element))) continue;
            sum += other->second;
            ++count;
        }
        // Without a usable neighbour, or with a mean that is not positive, there is nothing to
        // divide by.
        if (count == 0 || sum <= 0) continue;
        // An atom of 0.08 between neighbours of 0.03 and 0.05 is held against their mean 0.04 and
        // gets 2.00. A ratio exactly on either limit is reported.
        const double ratio = own->second / (sum / count);
        if (ratio < kUeqHigh && ratio > kUeqLow) continue;
        alerts.push_back(alert(AlertLevel::C, "UEQ",
                               htabName(atom) + (ratio >= kUeqHigh ? " high" : " low") +
                                   " Ueq: " + formatFixed(ratio, 2) + " x neighbours",
                               {&atom}, {ratio}));
    }
    return alerts;
}

// [SECTION] Neighbours

namespace {

// Most bonds an element makes to non-metals; metals and elements not listed are not judged.
int mostNeighbours(const std::string& symbol) {
    static const std::map<std::string, int> kMost{{"H", 1}, {"D", 1}, {"C", 4}, {"N", 4},
                                                  {"O", 2}, {"F", 1}, {"B", 4}};
    // The 0 for an unlisted element switches off the too-many-neighbours test in neighbourAlerts,
    // which asks for most > 0.
    const auto at = kMost.find(symbol);
    return at == kMost.end() ? 0 : at->second;
}

bool isNonMetal(const std::string& s) {
    static const std::set<std::string> kNonMetals{"H", "D", "B",  "C",  "N",  "O",  "F",  "SI",
                                                  "P", "S", "CL", "AS", "SE", "BR", "TE", "I"};
    return kNonMetals.count(s) > 0;
}

// A single atom that is at home alone: an alkali or alkaline-earth cation, a halide, a noble gas.
bool lonelyIon(const std::string& s) {
    static const std::set<std::string> kIons{"LI", "NA", "K",  "RB", "CS", "BE", "MG",
                                             "CA", "SR", "BA", "F",  "CL", "BR", "I",
                                             "HE", "NE", "AR", "KR", "XE"};
    return kIons.count(s) > 0;
}

// Neighbours as a disorder counts them: those of PART 0 and of the busiest other PART, since
// the PARTs are alternatives of one another.
int partAwareCount(const std::vector<const Atom*>& partners, bool nonMetalsOnly) {
    // Two partners in PART 0, two in PART 1 and two in PART 2 count as 2 + 2 = 4, not 6. Negative
    // PARTs are groups of their own like the positive ones. Without any partner that counts, the
    // result is 0.
    std::map<int16_t, int> perPart;
    for (const Atom* b : partners)
        if (!nonMetalsOnly || isNonMetal(symbolOf(b->element))) ++perPart[b->part];
    int most = 0;
    for (const auto& [part, n] : perPart)
        if (part != 0) most = std::max(most, n);
    const auto zero = perPart.find(0);
    return (zero == perPart.end() ? 0 : zero->second) + most;
}

// The atoms within bonding distance of `a` through symmetry (other operators and lattice
// translations), for the few atoms the list shows with too few bonds.
std::vector<const Atom*> symmetryNeighbours(const Structure& ps, const Atom& a) {
    // Tries each atom of the list under every operator and 27 lattice translations. An atom enters
    // the result once, however many of its images are near, because the loops stop at the first.
    // Images of the atom itself may be found too, as long as they lie at least 0.1 Å away.
    std::vector<const Atom*> found;
    for (const Atom& b : ps.atoms) {
        if (!checked(b) || isPeak(b)) continue;
        const double limit = bondLimit(a, b, ps.bondTolerance);
        bool near = false;
        for (size_t op = 0; op < ps.symOps.size() && !near; ++op) {
            const SymOp& s = ps.symOps[op];
            const double p[3] = {b.x, b.y, b.z};
            double f[3];
            for (int r = 0; r < 3; ++r) {
                f[r] = s.t[r];
                for (int k = 0; k < 3; ++k) f[r] += s.r[r][k] * p[k];
            }
            const double d0[3] = {f[0] - a.x, f[1] - a.y, f[2] - a.z};
            for (int i = -1; i <= 1 && !near; ++i)
                for (int j = -1; j <= 1 && !near; ++j)
                    for (int k = -1; k <= 1 && !near; ++k) {
                        // The difference is first brought to within half a cell on each axis, then
                        // moved by -1, 0 and 1: 0.7 becomes -0.3 and is tried at -1.3, -0.3 and
                        // 0.7. The nearest image by fractions need not be the shortest vector in
                        // an oblique cell, hence the neighbouring translations.
                        Atom diff;
                        diff.x = float(d0[0] - std::round(d0[0]) + i);
                        diff.y = float(d0[1] - std::round(d0[1]) + j);
                        diff.z = float(d0[2] - std::round(d0[2]) + k);
                        orthogonalise(ps.cell, diff);
                        const double d = std::sqrt(double(diff.orthX) * diff.orthX +
                                                   double(diff.orthY) * diff.orthY +
                                                   double(diff.orthZ) * diff.orthZ);
                        // the atom itself under the identity, or the same site again
                        if (d < 0.1) continue;
                        if (d < limit && mayBond(ps.bondInstructions, a, b, op != 0)) near = true;
                    }
        }
        if (near) found.push_back(&b);
    }
    return found;
}

}  // namespace

std::vector<Alert> neighbourAlerts(const Structure& ps, double searchPairs) {
    std::vector<Alert> alerts;
    double searched = 0;
    int unsearched = 0;
    // Price of one symmetry search in atom and operator pairs: 500 atoms under 8 operators cost
    // 4000. An empty operator list counts as one.
    const double perAtom = double(ps.atoms.size()) * double(std::max<size_t>(ps.symOps.size(), 1));
    const auto neighbours = neighbourMap(ps);
    // Carbon with a single neighbour is suspicious only if the model has hydrogens at all; without
    // any, every methyl carbon would be reported.
    bool anyHydrogen = false;
    for (const Atom& atom : ps.atoms)
        anyHydrogen = anyHydrogen || (checked(atom) && isHydrogenBare(symbolOf(atom.element)));
    for (const Atom& atom : ps.atoms) {
        if (!checked(atom)) continue;
        const std::string symbol = symbolOf(atom.element);
        const auto at = neighbours.find(&atom);
        std::vector<const Atom*> partners;
        // A copy, since partners found through symmetry are appended below and must not alter the
        // shared map.
        if (at != neighbours.end()) partners = at->second;
        const int most = mostNeighbours(symbol);
        // the list holds only the bonds within the asymmetric unit: through symmetry there
        // may be more for the atoms that seem short of them
        const bool few = partners.empty() ||
                         (symbol == "C" && anyHydrogen && partAwareCount(partners, false) < 2);
        // Once the next search would exceed the budget, the atom is judged by its listed bonds
        // alone and counted for the NSY note at the end. This keeps the time bounded, as the
        // search cost grows with the square of the atom count.
        if (few && searched + perAtom > searchPairs) {
            ++unsearched;
        } else if (few) {
            searched += perAtom;
            // Atoms already bonded in the list are not added again, so an image of a known partner
            // does not raise the count.
            for (const Atom* b : symmetryNeighbours(ps, atom))
                if (std::find(partners.begin(), partners.end(), b) == partners.end())
                    partners.push_back(b);
        }
        const std::string name = htabName(atom);
        if (partners.empty()) {
            // The lonely ions come first, so a lone halide or alkali cation gives only a G note, a
            // lone O a C, and anything else a B.
            const AlertLevel level = lonelyIon(symbol) ? AlertLevel::G
                                     : symbol == "O"   ? AlertLevel::C
                                                       : AlertLevel::B;
            alerts.push_back(alert(level, "ISO", name + " has no bonds", {&atom}, {}));
            continue;
        }
        // For elements other than hydrogen, bonds to metals are left out: an O bound to two C and
        // one metal counts 2 and stays within its limit. A hydrogen is counted with all its
        // partners, metals included.
        const int count = partAwareCount(partners, symbol != "H" && symbol != "D");
        if (most > 0 && count > most) {
            alerts.push_back(alert(AlertLevel::B, "NBH",
                                   name + " has " + std::to_string(count) + " neighbours, " +
                                       std::to_string(most) + " at most",
                                   {&atom}, {double(count)}));
        } else if (symbol == "C" && anyHydrogen && partAwareCount(partners, false) < 2) {
            // Partners are not empty here and their count is below 2, so it is exactly 1, which
            // lets message and value be fixed. The count includes metals, unlike the one tested
            // above.
            alerts.push_back(
                alert(AlertLevel::C, "NBL", name + " has 1 neighbour: H missing?", {&atom}, {1.0}));
        }
    }
    if (unsearched > 0)
        alerts.push_back(
            alert(AlertLevel::G, "NSY",
                  std::to_string(unsearched) + " atoms judged without symmetry neighbours", {},
                  {double(unsearched)}));
    return alerts;
}

// [SECTION] Contacts and hydrogen bonds

std::vector<Alert> contactAlerts(const Structure& ps) {
    std::vector<Alert> alerts;
    InteractionLimits limits;  // the field's usual search, whatever the menu's settings
    const std::vector<HydrogenBond> bonds = findHydrogenBonds(ps, limits);
    // a hydrogen bond's D...A and H...A are meant to be short
    std::set<std::pair<const Atom*, const Atom*>> bonded;
    std::unordered_set<const Atom*> donating;
    for (const HydrogenBond& b : bonds) {
        // Both orders are entered because a short contact may name its two atoms either way round.
        for (const Atom* end : {b.donor, b.hydrogen}) {
            bonded.insert({end, b.acceptor});
            bonded.insert({b.acceptor, end});
        }
        donating.insert(b.hydrogen);
    }
    // Set only after the hydrogen bonds are found, so that their search still ran with the default
    // limits.
    limits.margin = -kContactMarginC;
    for (const ShortContact& c : findShortContacts(ps, limits)) {
        // The key holds atoms without an operator: once two atoms are hydrogen-bonded, contacts
        // between them are passed over at whatever operator they occur.
        if (bonded.count({c.atom1, c.atom2})) continue;
        // atoms of two disorder components, or of one negative PART against an image of its
        // own (a disorder across a special position), are alternatives: not there together
        const int16_t p1 = c.atom1->part, p2 = c.atom2->part;
        // PART 1 against 2 and PART -1 against -1 are skipped; PART 1 against 1, and PART 0
        // against anything, remain contacts.
        if (p1 != 0 && p2 != 0 && (p1 != p2 || p1 < 0)) continue;
        const double sum =
            vanDerWaalsRadius(c.atom1->element) + vanDerWaalsRadius(c.atom2->element);
        // How far the contact falls short of the radii: a sum of 3.2 Å and a distance of 2.9 Å
        // give 0.3, which is compared with kContactMarginB.
        const double below = sum - c.distance;
        alerts.push_back(alert(below > kContactMarginB ? AlertLevel::B : AlertLevel::C, "VDW",
                               "Short contact " + htabName(*c.atom1) + "..." + htabName(*c.atom2) +
                                   " " + formatFixed(c.distance, 3) + " A" +
                                   (c.op.empty() ? "" : " at " + c.op),
                               {c.atom1, c.atom2}, {c.distance, sum}));
    }
    const auto neighbours = neighbourMap(ps);
    for (const Atom& atom : ps.atoms) {
        // What remains are hydrogens that take part in none of the hydrogen bonds found above.
        if (!checked(atom) || !isHydrogenBare(symbolOf(atom.element)) || donating.count(&atom))
            continue;
        const auto at = neighbours.find(&atom);
        if (at == neighbours.end()) continue;
        for (const Atom* donor : at->second) {
            const std::string d = symbolOf(donor->element);
            if (d != "O" && d != "N") continue;
            alerts.push_back(alert(d == "O" ? AlertLevel::C : AlertLevel::G, "HBD",
                                   htabName(*donor) + "-" + htabName(atom) + " has no acceptor",
                                   {donor, &atom}, {}));
            // One alert per hydrogen is enough, given for the first O or N it is bonded to.
            break;
        }
    }
    return alerts;
}

// [SECTION] Disorder

namespace {

// A partner of a disorder component: an atom of another positive PART within this distance
// of one of its atoms (the alternatives of a site overlap).
constexpr double kPartnerReach = 2.0;  // Å

bool hasPartnerNearby(const Structure& ps, const std::vector<const Atom*>& component) {
    // The component must hold at least one atom. Distances run between atoms as the list holds
    // them, without symmetry images, and atoms in PART 0 or a negative PART do not qualify as
    // partners.
    const int16_t part = component.front()->part;
    for (const Atom& other : ps.atoms) {
        if (!checked(other) || other.part <= 0 || other.part == part) continue;
        for (const Atom* atom : component)
            if (atomDistance(*atom, other) < kPartnerReach) return true;
    }
    return false;
}

}  // namespace

std::vector<Alert> disorderAlerts(const Structure& ps) {
    std::vector<Alert> alerts;
    const std::vector<double> fv = freeVariablesOf(ps.texts);
    // per free variable: the PARTs tied to it, each with its first atom and the share of the
    // variable it takes (fv or 1 - fv)
    struct Component {
        const Atom* first;
        double share;
        std::vector<const Atom*> atoms;
    };
    // Variable number, then PART, then the component. Being ordered maps, they give the alerts by
    // rising variable whatever the order of atoms.
    std::map<int, std::map<int16_t, Component>> byVariable;
    // Remembers the variables already reported, so each gives one FVR alert, naming the first atom
    // tied to it.
    std::set<int> outOfRange;
    for (const Atom& atom : ps.atoms) {
        if (!checked(atom)) continue;
        // The sign tells which share the atom takes, the magnitude which variable. Numbers below 2
        // are no tie to judge: the first value of a SHELXL FVAR list is the overall scale factor.
        const int tie = freeVariableOf(atom.sof);
        const int variable = std::abs(tie);
        if (variable < 2) continue;
        // Variable 2 is the second value of the list, index 1. A variable the list does not hold
        // counts as 1, so its shares become 1 and 0.
        const size_t index = size_t(variable) - 1;
        const double value = index < fv.size() ? fv[index] : 1.0;
        if ((value < 0 || value > 1) && outOfRange.insert(variable).second)
            alerts.push_back(alert(AlertLevel::B, "FVR",
                                   "Free variable " + std::to_string(variable) + " = " +
                                       formatFixed(value, 3) + " outside 0..1",
                                   {&atom}, {double(variable), value}));
        if (atom.part <= 0) continue;  // negative PARTs pair with their own images
        // try_emplace leaves an existing component alone, so the first atom of a PART fixes its
        // share and later ones only join the atom list. With a variable at 0.65, a tie of +2 takes
        // 0.65 and one of -2 takes 0.35.
        auto [at, fresh] = byVariable[variable].try_emplace(atom.part, Component{&atom, 0, {}});
        if (fresh) at->second.share = tie > 0 ? value : 1.0 - value;
        at->second.atoms.push_back(&atom);
    }
    for (const auto& [variable, parts] : byVariable) {
        std::vector<const Atom*> atoms;
        for (const auto& [part, component] : parts)
            atoms.insert(atoms.end(), component.atoms.begin(), component.atoms.end());
        // With a single PART there is no sum to test; the question is only whether its alternative
        // can be found elsewhere.
        if (parts.size() == 1) {
            const auto& [part, component] = *parts.begin();
            // components each on a variable of their own (tied by SUMP) have their partners
            // on other variables: atoms of another PART at the same place
            if (hasPartnerNearby(ps, component.atoms)) continue;
            alerts.push_back(alert(AlertLevel::C, "PRT",
                                   "PART " + std::to_string(part) + " on FV " +
                                       std::to_string(variable) + " has no partner",
                                   atoms, {double(part), double(variable)}));
            continue;
        }
        double sum = 0;
        for (const auto& [part, component] : parts) sum += component.share;
        // Shares 0.65 and 0.35 add to 1 and pass. Two PARTs tied with the same sign would give
        // 0.65 + 0.65 = 1.30 and raise the alert. The slack absorbs rounding.
        if (std::fabs(sum - 1.0) <= kOccupancySlack) continue;
        alerts.push_back(
            alert(AlertLevel::B, "OCC",
                  "PARTs on FV " + std::to_string(variable) + " add to " + formatFixed(sum, 3),
                  atoms, {double(variable), sum}));
    }
    return alerts;
}

// [SECTION] Residual density and voids

std::vector<Alert> densityAlerts(const Structure& ps, const ResidualDensity& density) {
    std::vector<Alert> alerts;
    int zMax = 0;
    const Atom* heaviest = nullptr;
    for (const Atom& atom : ps.atoms) {
        if (!checked(atom)) continue;
        // The row in the element table stands in for the atomic number in the limits below, so the
        // table must stay in that order. Elements not found, and rows from kCentroidRow on, are
        // left out.
        const int row = findElement(ps.elements, atom.element);
        if (row > 0 && row < kCentroidRow && row > zMax) {
            zMax = row;
            heaviest = &atom;
        }
    }
    const std::vector<const Atom*> named =
        heaviest ? std::vector<const Atom*>{heaviest} : std::vector<const Atom*>{};
    // Both limits grow with the heaviest element, since heavy atoms leave larger residuals. The
    // message quotes the limit that was passed, A or B. Without a known element zMax is 0 and
    // nothing is graded, as every density would exceed a limit of zero.
    const auto grade = [&](double size, const char* code, const std::string& what) {
        const double a = kDensityA * zMax, b = kDensityB * zMax;
        if (zMax == 0 || size <= b) return;
        alerts.push_back(
            alert(size > a ? AlertLevel::A : AlertLevel::B, code,
                  what + formatFixed(size, 2) + " e/A3 > " + formatFixed(size > a ? a : b, 2),
                  named, {size, double(zMax)}));
    };
    grade(density.highestPeak, "DMX", "Highest peak ");
    // The hole is negated to use the same grading, and the minus sign is put back by the text:
    // -1.5 is graded as 1.5 and written as -1.50.
    grade(-density.deepestHole, "DMN", "Deepest hole -");
    for (const DensityPeak& peak : density.peaks) {
        // The absolute value lets deep holes near an atom through as well as peaks.
        if (std::fabs(peak.height) < kPeakNearHeight) continue;
        Atom at;
        at.x = float(peak.position[0]);
        at.y = float(peak.position[1]);
        at.z = float(peak.position[2]);
        const Atom* nearest = nullptr;
        // Starting from the limit instead of infinity means nearest stays null unless an atom lies
        // closer than kPeakNearAtom.
        double best = kPeakNearAtom;
        for (const Atom& atom : ps.atoms) {
            if (!checked(atom)) continue;
            Atom diff;
            diff.x = at.x - atom.x;
            diff.y = at.y - atom.y;
            diff.z = at.z - atom.z;
            // Whole cells are taken off so that a peak and an atom on opposite sides of a cell
            // face still meet: 0.95 - 0.02 = 0.93 becomes -0.07.
            diff.x -= std::round(diff.x);
            diff.y -= std::round(diff.y);
            diff.z -= std::round(diff.z);
            orthogonalise(ps.cell, diff);
            const double d =
                std::sqrt(double(diff.orthX) * diff.orthX + double(diff.orthY) * diff.orthY +
                          double(diff.orthZ) * diff.orthZ);
            if (d < best) {
                best = d;
                nearest = &atom;
            }
        }
        if (!nearest) continue;
        alerts.push_back(alert(AlertLevel::C, "DPK",
                               "Peak " + formatFixed(peak.height, 2) + " e/A3 " +
                                   formatFixed(best, 2) + " A from " + htabName(*nearest),
                               {nearest}, {peak.height, best}));
    }
    return alerts;
}

std::vector<Alert> voidAlerts(const VoidSummary& voids) {
    // Only the largest single void decides whether there is an alert and at which level; the
    // total, the percentage and the count are passed along as figures. A void exactly at a limit
    // counts as reaching it.
    if (voids.largest < kVoidC) return {};
    return {alert(voids.largest >= kVoidB ? AlertLevel::B : AlertLevel::C, "VOI",
                  "Solvent-accessible void " + formatFixed(voids.largest, 0) + " A3 (" +
                      formatFixed(voids.percentOfCell, 1) + "% of cell)",
                  {}, {voids.largest, voids.total, voids.percentOfCell, double(voids.count)})};
}

// [SECTION] All checks

CheckResult checkStructure(const Structure& ps, const CheckOptions& options) {
    CheckResult result;
    // Kept whole in the result, pairs within the limits included, while rigidBondAlerts reports
    // only those above.
    result.rigidBonds = rigidBondPairs(ps);
    std::vector<Alert> all;
    const auto add = [&all](std::vector<Alert> more) {
        for (Alert& a : more) all.push_back(std::move(a));
    };
    add(adpAlerts(ps));
    add(rigidBondAlerts(result.rigidBonds));
    add(neighbourAlerts(ps));
    add(contactAlerts(ps));
    add(disorderAlerts(ps));
    if (options.density) add(densityAlerts(ps, *options.density));
    if (options.voids) {
        result.voids = solventVoids(ps);
        add(voidAlerts(*result.voids));
    }
    // A stable sort keeps the order of the calls above within each level, so ellipsoid alerts come
    // before rigid bonds of the same level, and the output does not change from run to run.
    std::stable_sort(all.begin(), all.end(),
                     [](const Alert& a, const Alert& b) { return a.level < b.level; });
    result.alerts = std::move(all);
    return result;
}

std::vector<AlertRecord> alertRecords(const std::vector<Alert>& alerts) {
    std::vector<AlertRecord> records;
    records.reserve(alerts.size());
    // Names are taken from the atoms here, so this has to run while the structure is still alive;
    // the records themselves hold no atom pointers.
    for (const Alert& a : alerts) {
        AlertRecord r{alertLevelLetter(a.level), a.code, a.message, {}, a.values};
        for (const Atom* atom : a.atoms) r.atoms.push_back(htabName(*atom));
        records.push_back(std::move(r));
    }
    return records;
}
