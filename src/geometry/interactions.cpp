// Hydrogen bonds and short contacts through symmetry, and their SHELXL EQIV/HTAB texts.
//
// Every atom of the asymmetric unit is searched against the images of every other one under
// every operator and lattice translation. Positions are reduced into the unit cell first, so
// each image needs only the few translations that bring it within reach of the cell; the
// atoms it may meet are looked up in a grid of cells as wide as the reach, never all pairs.
#include "geometry/interactions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "base/text_format.h"
#include "geometry/symmetry_equivalents.h"
#include "model/connectivity.h"
#include "model/symmetry.h"

// [SECTION] Tables, element tests and the Cartesian frame

namespace {

using Vec3 = std::array<double, 3>;

// Bondi, J. Phys. Chem. 68 (1964) 441, Table I; hydrogen 1.10 Å from Rowland and Taylor,
// J. Phys. Chem. 100 (1996) 7384, who found Bondi's 1.20 Å too long for organic crystals.
struct VdwRadius {
    // Upper case without blanks, the form symbolOf makes, since vanDerWaalsRadius compares the two
    // exactly.
    const char* symbol;
    double radius;
};
// An element without a row here gets radius 0 from vanDerWaalsRadius, and findShortContacts then
// leaves it out as a contact partner.
constexpr VdwRadius kVdwRadii[] = {
    {"H", 1.10},  {"D", 1.10},  {"HE", 1.40}, {"LI", 1.82}, {"C", 1.70},  {"N", 1.55},
    {"O", 1.52},  {"F", 1.47},  {"NE", 1.54}, {"NA", 2.27}, {"MG", 1.73}, {"SI", 2.10},
    {"P", 1.80},  {"S", 1.80},  {"CL", 1.75}, {"AR", 1.88}, {"K", 2.75},  {"NI", 1.63},
    {"CU", 1.40}, {"ZN", 1.39}, {"GA", 1.87}, {"AS", 1.85}, {"SE", 1.90}, {"BR", 1.85},
    {"KR", 2.02}, {"PD", 1.63}, {"AG", 1.72}, {"CD", 1.58}, {"IN", 1.93}, {"SN", 2.17},
    {"TE", 2.06}, {"I", 1.98},  {"XE", 2.16}, {"PT", 1.72}, {"AU", 1.66}, {"HG", 1.55},
    {"TL", 1.96}, {"PB", 2.02}, {"U", 1.86},
};

// Used for donors and acceptors alike; carbon is missing because it joins only as a donor, and
// only with chDonors set. An element added here needs a row in kVdwRadii too, or its acceptor
// limit shrinks to the hydrogen radius plus the margin.
constexpr const char* kDonorAcceptorElements[] = {"N", "O", "F", "S", "CL", "BR", "I"};

// Distances and angles this close to a limit count as on it, so that a pair placed exactly
// on the limit in single-precision coordinates is left out whichever way it rounds.
constexpr double kDistanceSlack = 1e-4;  // Å
// With a minimum of 110 degrees, an angle of 110.0005 still counts as on the limit and is left
// out, while 110.002 passes.
constexpr double kAngleSlack = 1e-3;     // degrees
// An image closer than this to an atom is that atom (or its copy on a special position).
constexpr double kSamePosition = 0.1;  // Å
// Two findings of one pair this alike are the same interaction seen through two operators.
constexpr double kSameDistance = 1e-4;  // Å
constexpr double kSameAngle = 1e-3;     // degrees
// Translations searched per axis at most; only an absurdly small cell needs more.
constexpr int kMaxReachCells = 8;

bool isHydrogen(const std::string& symbol) {
    return symbol == "H" || symbol == "D";
}

// Expects a symbol already passed through symbolOf; "Cl" as written would not match.
bool isDonorAcceptor(const std::string& symbol) {
    for (const char* s : kDonorAcceptorElements)
        if (symbol == s) return true;
    return false;
}

// Peaks, centroids and deleted atoms take no part; grown atoms only among the shown atoms, as
// in the asymmetric unit's search they are images of the others.
bool takesPart(const Atom& atom, bool shown) {
    return !isPeak(atom) && !isCentroid(atom) && atom.deleteMark == ' ' &&
           (shown || atom.grownMark == ' ') && std::isfinite(atom.x) && std::isfinite(atom.y) &&
           std::isfinite(atom.z);
}

// Where a search looks: the asymmetric unit under the file's operators, or the shown atoms
// where they stand (the identity alone, no lattice translation).
struct Space {
    const Structure& ps;
    bool shown;
    SymOpList ops;
};

Space spaceOf(const Structure& ps, InteractionScope scope) {
    if (scope == InteractionScope::AsymmetricUnit) return {ps, false, ps.symOps};
    SymOp identity;
    for (int axis = 0; axis < 3; ++axis) identity.r[axis][axis] = 1;
    return {ps, true, {identity}};
}

// Fractional to Cartesian (a along X, b in the XY plane) and the reciprocal lengths that
// turn a distance into the largest fractional step along each axis.
struct Frame {
    // Upper triangular: the entries below the diagonal stay 0, and cartesian() leaves them out of
    // its sums.
    double m[3][3] = {};
    // Lengths of the rows of the inverse matrix: a move of d Å changes fractional coordinate i by
    // at most d * reciprocal[i].
    Vec3 reciprocal{};
    // Stays false for a degenerate cell; forEachMeeting then reports nothing, so both searches
    // come back empty.
    bool valid = false;

    Vec3 cartesian(const Vec3& f) const {
        return {m[0][0] * f[0] + m[0][1] * f[1] + m[0][2] * f[2], m[1][1] * f[1] + m[1][2] * f[2],
                m[2][2] * f[2]};
    }
};

// Builds the matrix column by column from the cell, then inverts it by hand, which the triangular
// form makes short. Only the lengths of the inverse's rows are kept, not the inverse itself.
Frame frameOf(const UnitCell& c) {
    Frame frame;
    frame.m[0][0] = c.cellA;
    frame.m[0][1] = c.cellB * c.cosGamma;
    frame.m[0][2] = c.cellC * c.cosBeta;
    frame.m[1][1] = c.cellB * c.sinGamma;
    frame.m[1][2] = c.cellC * c.yFromZ;
    frame.m[2][2] = c.cellC * c.zFromZ;
    const double a = frame.m[0][0], b = frame.m[1][1], z = frame.m[2][2];
    // Written as a negated test so that NaN fails it as well; a flat or zero cell would otherwise
    // divide by zero below.
    if (!(a > 0 && b > 0 && z > 0) || !std::isfinite(a * b * z)) return frame;
    // rows of the inverse of the upper-triangular matrix
    const double i01 = -frame.m[0][1] / (a * b);
    const double i02 = (frame.m[0][1] * frame.m[1][2] - frame.m[0][2] * b) / (a * b * z);
    const double i12 = -frame.m[1][2] / (b * z);
    // For a right-angled cell with a = 10 Å the off-diagonal terms vanish and the first value is
    // 0.1, so a reach of 3 Å spans 0.3 of the cell along a.
    frame.reciprocal = {std::sqrt(1 / (a * a) + i01 * i01 + i02 * i02),
                        std::sqrt(1 / (b * b) + i12 * i12), 1 / z};
    frame.valid = std::isfinite(i02) && std::isfinite(i12) && std::isfinite(i01) &&
                  std::isfinite(frame.m[0][2]);
    return frame;
}

double length(const Vec3& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

Vec3 minus(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// In degrees. Rounding can push the cosine of parallel vectors slightly past 1, where acos would
// give NaN, hence the clamp.
double angleBetween(const Vec3& u, const Vec3& v) {
    const double c = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / (length(u) * length(v));
    return std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / M_PI;
}

// One atom of the asymmetric unit taking part in a search.
struct Site {
    // Points into the structure's atom list and owns nothing, so a Site is of use only while that
    // atom stays in the list.
    const Atom* atom;
    uint32_t index;  // list position
    Vec3 frac;
    // Starts as 0 from participants(); each search fills in the kind of radius it needs on its own
    // copy of the sites.
    double radius;  // van der Waals or covalent, as the search needs
};

// What a search reports for one image near one target.
struct Meeting {
    uint32_t target, source;  // positions in the target and source vectors
    // Applies to the source's stored coordinates, not to the reduced ones the search works with.
    SymmetryCode code;        // of the source's image
    Vec3 frac;                // the image's fractional coordinates, next to the target
    // Starts at the target, so offsets of two images met by one target can be subtracted to get
    // the vector between those images.
    Vec3 offset;              // Cartesian vector from the target to the image
    double distance;
};

// What a search may still spend: pairs looked at and interactions found.
struct Budget {
    size_t mostLooks = kMostInteractionLooks;
    size_t looks = 0;
    SearchStop stop = SearchStop::Done;
    // the looks allowed a search of `sites` atoms under `ops` operators
    Budget(size_t sites, size_t ops)
        : mostLooks(std::max(kMostInteractionLooks,
                             kInteractionLooksPerImage * sites * std::max<size_t>(ops, 1))) {}
    bool spent() const { return stop != SearchStop::Done; }
    void look(size_t n) {
        looks += n;
        if (looks > mostLooks && !spent()) stop = SearchStop::LookLimit;
    }
    // false (and spent) once `count` more would pass the interactions' bound
    bool mayKeep(size_t count) {
        if (count >= kMostInteractions && !spent()) stop = SearchStop::InteractionLimit;
        return !spent();
    }
};

// 1048575. Adding it to a clamped index gives 0 to 2097150, which fits in 21 bits (below 2097152),
// so the three parts of a key fill 63 bits without overlapping.
constexpr int64_t kKeyLimit = (int64_t{1} << 20) - 1;

// Far-off cells share the clamped key; the distance test still sorts them out.
// [SECTION] The grid of sites and the neighbours of each

uint64_t keyPart(int64_t v) {
    return static_cast<uint64_t>(std::clamp(v, -kKeyLimit, kKeyLimit) + kKeyLimit);
}

// Grid cell of a coordinate; clamped first, as an absurd cell gives coordinates no integer
// holds.
int64_t cellIndex(double coordinate, double cellSize) {
    // Converting a double that int64_t cannot hold is undefined behaviour; 1e15 lies well inside
    // the range and far beyond kKeyLimit.
    constexpr double kLimit = 1e15;
    return static_cast<int64_t>(std::clamp(std::floor(coordinate / cellSize), -kLimit, kLimit));
}

// One 21-bit field per axis, i highest; keyPart makes negative indices non-negative first, so no
// sign bits spill into a neighbouring field.
uint64_t cellKey(int64_t i, int64_t j, int64_t k) {
    return (keyPart(i) << 42) | (keyPart(j) << 21) | keyPart(k);
}

// The targets reduced into the unit cell (or, unreduced, where they stand) and hashed by
// Cartesian cell of width `reach`.
class TargetGrid {
public:
    TargetGrid(const Frame& frame, const std::vector<Site>& targets, double reach, bool reduce)
        : cellSize_(std::max(reach, 0.5)) {
        points_.reserve(targets.size());
        cellShift_.reserve(targets.size());
        std::vector<std::pair<uint64_t, uint32_t>> keyed;
        keyed.reserve(targets.size());
        for (uint32_t t = 0; t < targets.size(); ++t) {
            Vec3 reduced;
            std::array<int, 3> shift;
            for (int a = 0; a < 3; ++a) {
                shift[a] = reduce ? clampedFloor(targets[t].frac[a]) : 0;
                reduced[a] = targets[t].frac[a] - shift[a];
            }
            points_.push_back(frame.cartesian(reduced));
            cellShift_.push_back(shift);
            keyed.emplace_back(keyOf(points_.back()), t);
        }
        std::sort(keyed.begin(), keyed.end());
        members_.reserve(keyed.size());
        for (const auto& [key, t] : keyed) {
            auto [it, added] = cells_.try_emplace(key, static_cast<uint32_t>(members_.size()), 0);
            (void)added;
            members_.push_back(t);
            it->second.second = static_cast<uint32_t>(members_.size());
        }
    }

    // Every target within `reach` of Cartesian point p (a reduced-frame position); returns
    // how many targets it looked at.
    template <class Visit>
    size_t near(const Vec3& p, double reach, Visit&& visit) const {
        size_t looked = 0;
        int64_t lo[3], hi[3];
        for (int a = 0; a < 3; ++a) {
            lo[a] = cellIndex(p[a] - reach, cellSize_);
            hi[a] = cellIndex(p[a] + reach, cellSize_);
        }
        for (int64_t i = lo[0]; i <= hi[0]; ++i)
            for (int64_t j = lo[1]; j <= hi[1]; ++j)
                for (int64_t k = lo[2]; k <= hi[2]; ++k) {
                    auto it = cells_.find(cellKey(i, j, k));
                    if (it == cells_.end()) continue;
                    looked += it->second.second - it->second.first;
                    for (uint32_t m = it->second.first; m < it->second.second; ++m) {
                        const uint32_t t = members_[m];
                        const Vec3 offset = minus(p, points_[t]);
                        const double d = length(offset);
                        if (d <= reach) visit(t, offset, d);
                    }
                }
        return looked;
    }

    // Whole cells to add to a reduced position to come back to where target t is stored.
    const std::array<int, 3>& cellShift(uint32_t t) const { return cellShift_[t]; }

private:
    uint64_t keyOf(const Vec3& p) const {
        return cellKey(cellIndex(p[0], cellSize_), cellIndex(p[1], cellSize_),
                       cellIndex(p[2], cellSize_));
    }

    double cellSize_;
    // Cartesian positions of the reduced targets, indexed by target number like cellShift_.
    std::vector<Vec3> points_;
    std::vector<std::array<int, 3>> cellShift_;
    // Target numbers grouped by grid cell; cells_ holds the start and the end (exclusive) of each
    // group.
    std::vector<uint32_t> members_;
    std::unordered_map<uint64_t, std::pair<uint32_t, uint32_t>> cells_;
};

// Every source where it stands within `reach` of a target, in source order.
template <class Visit>
void forEachDirectMeeting(const Frame& frame, const std::vector<Site>& targets,
                          const std::vector<Site>& sources, double reach, Budget& budget,
                          Visit&& visit) {
    const TargetGrid grid(frame, targets, reach, false);
    for (uint32_t s = 0; s < sources.size() && !budget.spent(); ++s)
        budget.look(grid.near(frame.cartesian(sources[s].frac), reach,
                              [&](uint32_t t, const Vec3& offset, double d) {
                                  visit(Meeting{t, s, {}, sources[s].frac, offset, d});
                              }));
}

// Every image of every source (each operator, each lattice translation) that lies within
// `reach` of a target, in source, operator, translation order; among the shown atoms only
// the sources themselves.
template <class Visit>
void forEachMeeting(const Frame& frame, const Space& space, const std::vector<Site>& targets,
                    const std::vector<Site>& sources, double reach, Budget& budget,
                    Visit&& visit) {
    if (!frame.valid || targets.empty() || !(reach > 0) || !std::isfinite(reach)) return;
    if (space.shown) return forEachDirectMeeting(frame, targets, sources, reach, budget, visit);
    const SymOpList& ops = space.ops;
    const TargetGrid grid(frame, targets, reach, true);
    int range[3][2];
    for (uint32_t s = 0; s < sources.size() && !budget.spent(); ++s) {
        for (size_t k = 0; k < ops.size() && !budget.spent(); ++k) {
            const SymOp& op = ops[k];
            Vec3 reduced;
            std::array<int, 3> imageCell;
            for (int row = 0; row < 3; ++row) {
                double v = op.t[row];
                for (int col = 0; col < 3; ++col) v += op.r[row][col] * sources[s].frac[col];
                imageCell[row] = clampedFloor(v);
                reduced[row] = v - imageCell[row];
                const double step = std::min(reach * frame.reciprocal[row], double(kMaxReachCells));
                range[row][0] = static_cast<int>(std::ceil(-step - reduced[row]));
                range[row][1] = static_cast<int>(std::floor(1 + step - reduced[row]));
            }
            for (int i = range[0][0]; i <= range[0][1]; ++i)
                for (int j = range[1][0]; j <= range[1][1]; ++j)
                    for (int l = range[2][0]; l <= range[2][1]; ++l) {
                        const std::array<int, 3> n{i, j, l};
                        const Vec3 f{reduced[0] + i, reduced[1] + j, reduced[2] + l};
                        budget.look(1 + grid.near(
                                            frame.cartesian(f), reach,
                                            [&](uint32_t t, const Vec3& offset, double d) {
                                                const std::array<int, 3>& tc = grid.cellShift(t);
                                                Meeting m{t, s, {static_cast<int>(k), {}}, {},
                                                          offset, d};
                                                for (int a = 0; a < 3; ++a) {
                                                    m.code.shift[a] = n[a] + tc[a] - imageCell[a];
                                                    m.frac[a] = f[a] + tc[a];
                                                }
                                                visit(m);
                                            }));
                    }
        }
    }
}

// All participating atoms of the list, with their positions in list order.
std::vector<Site> participants(const Space& space) {
    std::vector<Site> sites;
    uint32_t index = 0;
    for (const Atom& atom : space.ps.atoms) {
        if (takesPart(atom, space.shown))
            sites.push_back({&atom, index, {atom.x, atom.y, atom.z}, 0});
        ++index;
    }
    return sites;
}

// An image bonded to a target: which source atom, and where it lies from the target.
struct Neighbour {
    const Atom* atom;
    Vec3 offset;
    SymmetryCode code;
};

bool isIdentityCode(const SymOpList& ops, const SymmetryCode& code);

// A pair the connectivity would bond if close enough: mayBond, the partner an image unless
// its code is the identity.
bool mayBondAt(const Space& space, const Atom& a, const Atom& b, const SymmetryCode& code) {
    return mayBond(space.ps.bondInstructions, a, b, !isIdentityCode(space.ops, code));
}

// Atoms of two different disorder PARTs of one copy are alternatives: they never meet.
bool alternatives(const Space& space, const Atom& a, const Atom& b, const SymmetryCode& code) {
    return a.part != b.part && !partsMayBond(space.ps.bondInstructions, a.part, b.part, false) &&
           isIdentityCode(space.ops, code);
}

// The covalently bonded images around each target: the bond rule of the connectivity
// (distance below the sum of the covalent radii times the tolerance) through symmetry.
std::vector<std::vector<Neighbour>> bondedImages(const Space& space, const Frame& frame,
                                                 std::vector<Site> targets,
                                                 std::vector<Site> sources, Budget& budget) {
    const Structure& ps = space.ps;
    double maxRadius = 0;
    for (std::vector<Site>* list : {&targets, &sources})
        for (Site& site : *list) {
            site.radius = site.atom->covalentRadius;
            maxRadius = std::max(maxRadius, site.radius);
        }
    const double tolerance = ps.bondTolerance;
    std::vector<std::vector<Neighbour>> neighbours(targets.size());
    size_t kept = 0;
    const size_t mostKept = std::max(kMostInteractions, kMostBondedImages * targets.size());
    forEachMeeting(
        frame, space, targets, sources, 2 * maxRadius * std::fabs(tolerance), budget,
        [&](const Meeting& m) {
            const double limit = (targets[m.target].radius + sources[m.source].radius) * tolerance;
            if (m.distance < limit && m.distance >= kSamePosition &&
                mayBondAt(space, *targets[m.target].atom, *sources[m.source].atom, m.code)) {
                if (kept++ >= mostKept) {
                    budget.stop = SearchStop::LookLimit;
                    return;
                }
                neighbours[m.target].push_back({sources[m.source].atom, m.offset, m.code});
            }
        });
    return neighbours;
}

bool sameOffset(const Vec3& a, const Vec3& b) {
    return length(minus(a, b)) < kSamePosition;
}

// Atom and place must both match; an image of a bonded atom lying elsewhere is not bonded and may
// still be an interaction.
bool bondedTo(const std::vector<Neighbour>& neighbours, const Atom* atom, const Vec3& offset) {
    for (const Neighbour& n : neighbours)
        if (n.atom == atom && sameOffset(n.offset, offset)) return true;
    return false;
}

// Bonded, or both bonded to one atom: the 1-2 and 1-3 pairs, through symmetry.
bool closelyBonded(const Structure& ps, const std::vector<Neighbour>& neighbours, const Atom* atom,
                   const Vec3& offset, const SymmetryCode& code) {
    if (bondedTo(neighbours, atom, offset)) return true;
    for (const Neighbour& n : neighbours) {
        const double limit =
            (static_cast<double>(n.atom->covalentRadius) + atom->covalentRadius) * ps.bondTolerance;
        const double d = length(minus(offset, n.offset));
        // two images of one code belong to one copy
        if (d < limit && d >= kSamePosition &&
            mayBond(ps.bondInstructions, *n.atom, *atom, !(n.code == code)))
            return true;
    }
    return false;
}

// Last tie-break when findings are sorted, so of equal findings the one with the earlier operator
// comes first and is the one kept.
bool lessCode(const SymmetryCode& a, const SymmetryCode& b) {
    if (a.op != b.op) return a.op < b.op;
    return a.shift < b.shift;
}

// The shift counts as part of the operator: a translation of 1 with a shift of -1 is the identity.
// Matrix entries must match exactly, the translation only within rounding.
bool isIdentity(const SymOp& op, const std::array<int, 3>& shift) {
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            if (op.r[row][col] != (row == col ? 1 : 0)) return false;
        if (std::fabs(op.t[row] + shift[row]) > 1e-6) return false;
    }
    return true;
}

std::string translationPart(double t) {
    if (std::fabs(t) < 1e-6) return "";
    // every translation of a space group is a whole number of twenty-fourths
    const double steps = t * 24;
    const long n = std::lround(steps);
    std::string sign = t < 0 ? "-" : "+";
    if (std::fabs(steps - n) > 1e-3) return sign + formatFixed(std::fabs(t), 4);
    const long whole = std::labs(n);
    const long divisor = std::gcd(whole, 24L);
    const long num = whole / divisor, den = 24 / divisor;
    return sign + std::to_string(num) + (den == 1 ? "" : "/" + std::to_string(den));
}

}  // namespace

// [SECTION] Radii and symmetry codes as text

std::string searchStopText(SearchStop stop) {
    switch (stop) {
        case SearchStop::InteractionLimit:
            return " Limit " + std::to_string(kMostInteractions) + " found";
        case SearchStop::LookLimit:
            return " Too many images: stopped";
        case SearchStop::Done:
            break;
    }
    return "";
}

// Returns 0 for an element not in the table, which callers must take as "unknown" and not as a
// size.
double vanDerWaalsRadius(std::string_view element) {
    const std::string symbol = symbolOf(element);
    for (const VdwRadius& row : kVdwRadii)
        if (symbol == row.symbol) return row.radius;
    return 0;
}

// Writes each row as its axes followed by the translation, operator and lattice shift summed: a
// row (1, -1, 0) with translation 0.5 and shift 0 gives "x-y+1/2", and with shift -1 "x-y-1/2".
std::string eqivText(const SymOp& op, const std::array<int, 3>& shift) {
    static const char* const kAxes[3] = {"x", "y", "z"};
    std::string text;
    for (int row = 0; row < 3; ++row) {
        if (row > 0) text += ", ";
        std::string component;
        for (int col = 0; col < 3; ++col) {
            const int r = op.r[row][col];
            if (r == 0) continue;
            if (r < 0)
                component += '-';
            else if (!component.empty())
                component += '+';
            if (std::abs(r) != 1) component += std::to_string(std::abs(r));
            component += kAxes[col];
        }
        std::string t = translationPart(static_cast<double>(op.t[row]) + shift[row]);
        // A row without any axis would start with the plus sign of its translation; "+1/2" becomes
        // "1/2".
        if (component.empty() && !t.empty() && t[0] == '+') t.erase(0, 1);
        text += component + t;
        if (component.empty() && t.empty()) text += '0';
    }
    return text;
}

namespace {

bool isIdentityCode(const SymOpList& ops, const SymmetryCode& code) {
    if (code.op < 0 || static_cast<size_t>(code.op) >= ops.size()) return false;
    return isIdentity(ops[static_cast<size_t>(code.op)], code.shift);
}

// The EQIV text of a code of the search, "" for the identity.
std::string codeTextIn(const Space& space, const SymmetryCode& code) {
    return space.shown ? "" : codeText(space.ps, code);
}

}  // namespace

// An empty text means the partner is the stored atom itself, and the rest of the code relies on
// that: htabLines then writes no "_$n", and the functions adding images skip the entry. An
// operator number out of range gives the same empty text.
std::string codeText(const Structure& ps, const SymmetryCode& code) {
    if (code.op < 0 || static_cast<size_t>(code.op) >= ps.symOps.size()) return "";
    const SymOp& op = ps.symOps[static_cast<size_t>(code.op)];
    return isIdentity(op, code.shift) ? "" : eqivText(op, code.shift);
}

// [SECTION] Hydrogen bonds

namespace {

struct FoundBond {
    HydrogenBond bond;
    // Sort keys that give the results the order of the atom list rather than of addresses in
    // memory; dropped before the bonds are returned.
    uint32_t donor, hydrogen, acceptor;  // list positions
};

// The donors of each hydrogen, from the bond lists (a bond is stored on one of its atoms).
std::unordered_map<const Atom*, std::vector<const Site*>> donorsOfHydrogens(
    const std::vector<Site>& sites, bool chDonors) {
    // Restricts donors and hydrogens to atoms that take part; a partner in a bond list that is not
    // found here is skipped. The pointers refer to elements of sites, so that vector must outlive
    // the result and must not be resized.
    std::unordered_map<const Atom*, const Site*> siteOf;
    for (const Site& site : sites) siteOf.emplace(site.atom, &site);
    auto isDonor = [&](const Atom* atom) {
        const std::string symbol = symbolOf(atom->element);
        return isDonorAcceptor(symbol) || (chDonors && symbol == "C");
    };
    std::unordered_map<const Atom*, std::vector<const Site*>> donors;
    for (const Site& site : sites) {
        // Both directions are tested, since the hydrogen may be the atom that holds the bond or
        // the partner in it.
        for (const Atom* partner : site.atom->bondList) {
            auto other = siteOf.find(partner);
            if (other == siteOf.end()) continue;
            if (isHydrogen(symbolOf(site.atom->element)) && isDonor(partner))
                donors[site.atom].push_back(other->second);
            if (isHydrogen(symbolOf(partner->element)) && isDonor(site.atom))
                donors[partner].push_back(&site);
        }
    }
    // The donors were collected in the order the bonds were met from either end; sorting restores
    // list order.
    for (auto& [hydrogen, list] : donors)
        std::sort(list.begin(), list.end(),
                  [](const Site* a, const Site* b) { return a->index < b->index; });
    return donors;
}

// Works in three steps: sort so that equal bonds become neighbours, drop repeats by comparing with
// the last one kept, then order by donor and H...A distance for the reader. The merge relies on
// the first sort.
void sortAndMerge(std::vector<FoundBond>& found) {
    auto byTriple = [](const FoundBond& a, const FoundBond& b) {
        if (a.donor != b.donor) return a.donor < b.donor;
        if (a.hydrogen != b.hydrogen) return a.hydrogen < b.hydrogen;
        if (a.acceptor != b.acceptor) return a.acceptor < b.acceptor;
        if (a.bond.dHA != b.bond.dHA) return a.bond.dHA < b.bond.dHA;
        return lessCode(a.bond.code, b.bond.code);
    };
    std::sort(found.begin(), found.end(), byTriple);
    // one bond seen through several operators (an acceptor on a special position)
    std::vector<FoundBond> kept;
    for (const FoundBond& f : found) {
        if (!kept.empty()) {
            // The angle is compared too, since two different images of one acceptor can lie
            // equally far from the hydrogen. With equal angles, distances of 1.90000 and 1.90005
            // merge, while 1.9002 stays separate.
            const FoundBond& last = kept.back();
            if (last.donor == f.donor && last.hydrogen == f.hydrogen &&
                last.acceptor == f.acceptor &&
                std::fabs(last.bond.dHA - f.bond.dHA) < kSameDistance &&
                std::fabs(last.bond.angleDHA - f.bond.angleDHA) < kSameAngle)
                continue;
        }
        kept.push_back(f);
    }
    // Stable, so bonds of one donor with equal distances keep the hydrogen and acceptor order of
    // the first sort.
    std::stable_sort(kept.begin(), kept.end(), [](const FoundBond& a, const FoundBond& b) {
        if (a.donor != b.donor) return a.donor < b.donor;
        return a.bond.dHA < b.bond.dHA;
    });
    found = std::move(kept);
}

}  // namespace

InteractionScope interactionScope(const Structure& ps) {
    for (const Atom& atom : ps.atoms)
        if (atom.grownMark != ' ' && takesPart(atom, true)) return InteractionScope::ShownAtoms;
    return InteractionScope::AsymmetricUnit;
}

std::vector<HydrogenBond> findHydrogenBonds(const Structure& ps, const InteractionLimits& limits,
                                            InteractionScope scope, SearchStop* stop) {
    const Frame frame = frameOf(ps.cell);
    const Space space = spaceOf(ps, scope);
    const std::vector<Site> sites = participants(space);
    const auto donors = donorsOfHydrogens(sites, limits.chDonors);
    std::vector<Site> hydrogens, acceptors;
    double maxRadius = 0;
    for (const Site& site : sites) {
        if (donors.count(site.atom)) hydrogens.push_back(site);
        if (isDonorAcceptor(symbolOf(site.atom->element))) {
            acceptors.push_back(site);
            acceptors.back().radius = vanDerWaalsRadius(site.atom->element);
            maxRadius = std::max(maxRadius, acceptors.back().radius);
        }
    }
    Budget budget(sites.size(), space.ops.size());
    const auto neighbours = bondedImages(space, frame, hydrogens, sites, budget);
    const double hydrogenRadius = vanDerWaalsRadius("H");
    std::vector<FoundBond> found;
    auto visit = [&](const Meeting& m) {
        if (budget.spent()) return;
        const Site& h = hydrogens[m.target];
        const Site& a = acceptors[m.source];
        if (!(m.distance < hydrogenRadius + a.radius + limits.margin - kDistanceSlack)) return;
        budget.look(neighbours[m.target].size());
        if (bondedTo(neighbours[m.target], a.atom, m.offset)) return;
        if (alternatives(space, *h.atom, *a.atom, m.code)) return;
        for (const Site* d : donors.at(h.atom)) {
            if (alternatives(space, *d->atom, *a.atom, m.code)) continue;
            const Vec3 toDonor = frame.cartesian(minus(d->frac, h.frac));
            if (a.atom == d->atom && sameOffset(toDonor, m.offset)) continue;
            const double angle = angleBetween(toDonor, m.offset);
            if (!(angle > limits.minAngle + kAngleSlack)) continue;
            if (!budget.mayKeep(found.size())) return;
            FoundBond f{{}, d->index, h.index, a.index};
            HydrogenBond& b = f.bond;
            b = {d->atom,
                 h.atom,
                 a.atom,
                 m.code,
                 codeTextIn(space, m.code),
                 m.frac,
                 length(toDonor),
                 m.distance,
                 length(minus(m.offset, toDonor)),
                 angle};
            found.push_back(std::move(f));
        }
    };
    forEachMeeting(frame, space, hydrogens, acceptors, hydrogenRadius + maxRadius + limits.margin,
                   budget, visit);
    if (stop) *stop = budget.stop;
    sortAndMerge(found);
    std::vector<HydrogenBond> bonds;
    bonds.reserve(found.size());
    for (FoundBond& f : found) bonds.push_back(std::move(f.bond));
    return bonds;
}

// [SECTION] Short contacts

namespace {

struct FoundContact {
    ShortContact contact;
    uint32_t first, second;
};

// Same scheme as for hydrogen bonds, without an angle. The inverse appears where an atom meets its
// own images: the translations +a and -a give equal distances and leave one entry.
void sortAndMerge(std::vector<FoundContact>& found) {
    std::sort(found.begin(), found.end(), [](const FoundContact& a, const FoundContact& b) {
        if (a.first != b.first) return a.first < b.first;
        if (a.second != b.second) return a.second < b.second;
        if (a.contact.distance != b.contact.distance)
            return a.contact.distance < b.contact.distance;
        return lessCode(a.contact.code, b.contact.code);
    });
    // a pair and its inverse (A...B' and B...A'), or a pair seen through a special position
    std::vector<FoundContact> kept;
    for (const FoundContact& f : found) {
        if (!kept.empty() && kept.back().first == f.first && kept.back().second == f.second &&
            std::fabs(kept.back().contact.distance - f.contact.distance) < kSameDistance)
            continue;
        kept.push_back(f);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const FoundContact& a, const FoundContact& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.contact.distance < b.contact.distance;
    });
    found = std::move(kept);
}

}  // namespace

std::vector<ShortContact> findShortContacts(const Structure& ps, const InteractionLimits& limits,
                                            InteractionScope scope, SearchStop* stop) {
    const Frame frame = frameOf(ps.cell);
    const Space space = spaceOf(ps, scope);
    const std::vector<Site> all = participants(space);
    std::vector<Site> sites;
    double maxRadius = 0;
    for (const Site& site : all) {
        const double radius = vanDerWaalsRadius(site.atom->element);
        if (radius <= 0) continue;
        sites.push_back(site);
        sites.back().radius = radius;
        maxRadius = std::max(maxRadius, radius);
    }
    Budget budget(all.size(), space.ops.size());
    const auto neighbours = bondedImages(space, frame, sites, all, budget);
    std::vector<FoundContact> found;
    auto visit = [&](const Meeting& m) {
        if (budget.spent()) return;
        const Site& first = sites[m.target];
        const Site& second = sites[m.source];
        if (first.index > second.index || m.distance < kSamePosition) return;
        if (!(m.distance < first.radius + second.radius + limits.margin - kDistanceSlack)) return;
        // what is looked for lies between molecules; a ring's or a chain's own pairs only asked
        if (!limits.intramolecular && first.atom->fragment == second.atom->fragment &&
            isIdentityCode(space.ops, m.code))
            return;
        budget.look(neighbours[m.target].size());
        if (closelyBonded(ps, neighbours[m.target], second.atom, m.offset, m.code)) return;
        if (alternatives(space, *first.atom, *second.atom, m.code)) return;
        if (!budget.mayKeep(found.size())) return;
        found.push_back(
            {{first.atom, second.atom, m.code, codeTextIn(space, m.code), m.frac, m.distance},
             first.index,
             second.index});
    };
    forEachMeeting(frame, space, sites, sites, 2 * maxRadius + limits.margin, budget, visit);
    if (stop) *stop = budget.stop;
    sortAndMerge(found);
    std::vector<ShortContact> contacts;
    contacts.reserve(found.size());
    for (FoundContact& f : found) contacts.push_back(std::move(f.contact));
    return contacts;
}

// [SECTION] The file's own EQIV and HTAB lines, and the lines queued for the next write

namespace {

// Brings a line to one form for comparison: upper case, one blank between words, none at the ends.
// "  eqiv   $1 " becomes "EQIV $1".
std::string normalisedLine(std::string_view line) {
    std::string text;
    bool blank = false;
    for (char c : line) {
        if (c == ' ' || c == '\t') {
            // A blank is only noted here and written before the next character, so trailing blanks
            // never appear; before the first character it is not noted at all.
            blank = !text.empty();
            continue;
        }
        if (blank) text += ' ';
        blank = false;
        text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// "EQIV $3 -x+1, -y, -z" as its number and operator; false for anything else.
bool parseEqiv(const std::string& normalised, int& number, SymOp& op) {
    // Expects text from normalisedLine, where the keyword is upper case and exactly one blank
    // separates it from the rest.
    if (normalised.rfind("EQIV $", 0) != 0) return false;
    // The length of "EQIV $"; if end is still 6 after the loop, no digit followed the dollar sign.
    size_t end = 6;
    number = 0;
    while (end < normalised.size() && std::isdigit(static_cast<unsigned char>(normalised[end])))
        number = number * 10 + (normalised[end++] - '0');
    if (end == 6 || number > 9999) return false;
    // The parser stores its operator in a Structure, so a throwaway one is used and the last
    // operator read back from it.
    Structure scratch;
    if (!parseSymmCard(scratch, std::string_view(normalised).substr(end))) return false;
    op = scratch.symOps.back();
    return true;
}

// Translations are compared as they are, not modulo whole cells: x+1 and x name different images
// and need different EQIV numbers. The tolerance accepts 0.3333 for 1/3.
bool sameOperator(const SymOp& a, const SymOp& b) {
    if (a.r != b.r) return false;
    for (int row = 0; row < 3; ++row)
        if (std::fabs(a.t[row] - b.t[row]) > 1e-4) return false;
    return true;
}

}  // namespace

std::string htabName(const Atom& atom) {
    return atom.residue == 0 ? atom.label : atom.label + "_" + std::to_string(atom.residue);
}

std::vector<std::string> htabLines(const SymOpList& ops, const std::vector<HydrogenBond>& bonds,
                                   const std::vector<std::string>& existing) {
    std::vector<std::pair<int, SymOp>> known;  // the file's own EQIV and ours
    std::vector<std::string> present;
    int next = 1;
    for (const std::string& line : existing) {
        const std::string text = normalisedLine(line);
        present.push_back(text);
        int number;
        SymOp op;
        if (parseEqiv(text, number, op)) {
            known.emplace_back(number, op);
            next = std::max(next, number + 1);
        }
    }
    std::vector<std::string> eqivs, htabs;
    for (const HydrogenBond& bond : bonds) {
        std::string acceptor = htabName(*bond.acceptor);
        if (!bond.op.empty() && bond.code.op >= 0 &&
            static_cast<size_t>(bond.code.op) < ops.size()) {
            SymOp op = ops[static_cast<size_t>(bond.code.op)];
            for (int row = 0; row < 3; ++row)
                op.t[row] =
                    static_cast<float>(static_cast<double>(op.t[row]) + bond.code.shift[row]);
            auto it = std::find_if(known.begin(), known.end(),
                                   [&](const auto& k) { return sameOperator(k.second, op); });
            if (it == known.end()) {
                known.emplace_back(next, op);
                eqivs.push_back("EQIV $" + std::to_string(next) + " " + bond.op);
                it = known.end() - 1;
                ++next;
            }
            acceptor += "_$" + std::to_string(it->first);
        }
        std::string line = "HTAB " + htabName(*bond.donor) + " " + acceptor;
        const std::string text = normalisedLine(line);
        if (std::find(present.begin(), present.end(), text) != present.end()) continue;
        present.push_back(text);
        htabs.push_back(line);
    }
    eqivs.insert(eqivs.end(), htabs.begin(), htabs.end());
    return eqivs;
}

int eqivNumberOf(const std::vector<std::string>& lines, const SymOp& op, int* next) {
    int found = 0, highest = 0;
    for (const std::string& line : lines) {
        int number;
        SymOp known;
        if (!parseEqiv(normalisedLine(line), number, known)) continue;
        highest = std::max(highest, number);
        if (found == 0 && sameOperator(known, op)) found = number;
    }
    if (next) *next = highest + 1;
    return found;
}

// The normalised text serves only to recognise the line; what is returned is the line as written.
std::vector<std::string> fileHtabLines(const StructureSource& source) {
    std::vector<std::string> lines;
    for (const SourceLine& line : source.lines) {
        if (line.kind != SourceLineKind::Instruction) continue;
        const std::string text = normalisedLine(line.text());
        if (text.rfind("EQIV", 0) == 0 || text.rfind("HTAB", 0) == 0)
            lines.emplace_back(line.text());
    }
    return lines;
}

// [SECTION] The partners' images added as grown atoms

namespace {

struct ImageRequest {
    const Atom* source;
    // Fractional coordinates, as in the position of a found bond or contact.
    std::array<double, 3> position;
};

// Copies each requested source to its image position and inserts it after the source; returns how
// many were added, which can be fewer than requested.
int addImages(Structure& ps, const std::vector<ImageRequest>& requests) {
    if (requests.empty()) return 0;
    std::unordered_map<const Atom*, AtomList::iterator> place;
    // Finds the list position of an atom from its address. The map is made once and used across
    // the insertions below, so it relies on AtomList keeping addresses and iterators valid when an
    // element is inserted.
    for (auto it = ps.atoms.begin(); it != ps.atoms.end(); ++it) place.emplace(&*it, it);
    OccupancyIndex index;
    buildOccupancyIndex(ps, index);
    int added = 0;
    for (const ImageRequest& request : requests) {
        auto at = place.find(request.source);
        // The source pointer is only looked up, not followed, until it is known to be in the list.
        if (at == place.end()) continue;
        Atom image;
        copyAtom(*request.source, image);
        // The copied bonds are those of the source at its own position, not of the image.
        image.bondList.clear();
        // The mark makes takesPart leave the atom out of later searches, so adding images does not
        // change what those find.
        image.grownMark = 'S';
        image.sourceLine = -1;
        image.x = static_cast<float>(request.position[0]);
        image.y = static_cast<float>(request.position[1]);
        image.z = static_cast<float>(request.position[2]);
        toViewFrame(ps, image);
        // Skips an image whose place is taken. Inserted atoms are entered in the index below, so
        // two requests for one position in the same call are caught too.
        if (positionOccupied(ps, index, image)) continue;
        // Directly after the source, so several images of one source end up in the reverse of the
        // order requested.
        auto inserted = ps.atoms.insert(std::next(at->second), std::move(image));
        ++ps.atomCount;
        occupancyIndexInsert(index, *inserted);
        ++added;
    }
    return added;
}

}  // namespace

// Bonds with an empty op are skipped, as their acceptor is already in the list at that position.
int addAcceptorImages(Structure& ps, const std::vector<HydrogenBond>& bonds) {
    std::vector<ImageRequest> requests;
    for (const HydrogenBond& b : bonds)
        if (!b.op.empty()) requests.push_back({b.acceptor, b.position});
    return addImages(ps, requests);
}

int addPartnerImages(Structure& ps, const std::vector<ShortContact>& contacts) {
    std::vector<ImageRequest> requests;
    for (const ShortContact& c : contacts)
        if (!c.op.empty()) requests.push_back({c.atom2, c.position});
    return addImages(ps, requests);
}

size_t queueHtabLines(Structure& ps, size_t* bondCount) {
    std::vector<std::string> existing = fileHtabLines(ps.source);
    std::vector<std::string>& queued = ps.addedInstructions;
    existing.insert(existing.end(), queued.begin(), queued.end());
    const std::vector<HydrogenBond> bonds = findHydrogenBonds(ps, ps.interactionLimits);
    if (bondCount) *bondCount = bonds.size();
    for (std::string& line : htabLines(ps.symOps, bonds, existing))
        queued.push_back(std::move(line));
    return queued.size();
}

// [SECTION] The dashed lines drawn for them, and the limits typed in

namespace {

// What the picture hides with the hydrogens (deuterium stays).
bool hiddenWithHydrogens(const Atom& atom) {
    // Compares the stored, blank-padded symbol directly and not through symbolOf, so "D " does not
    // match.
    return atom.element == "H ";
}

std::array<float, 3> single(const std::array<double, 3>& frac) {
    return {static_cast<float>(frac[0]), static_cast<float>(frac[1]), static_cast<float>(frac[2])};
}

std::array<float, 3> positionOf(const Atom& atom) {
    return {atom.x, atom.y, atom.z};
}

// A number with nothing after it but blanks; false for anything else, infinities included.
bool parsedNumber(std::string_view text, double& value) {
    // strtod needs a terminated string, which a string_view does not promise.
    std::string s(text);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    char* end = nullptr;
    value = std::strtod(s.c_str(), &end);
    // end must reach the last character, so "1.5x" fails; the finite test is needed because strtod
    // also accepts "inf" and "nan".
    return !s.empty() && end == s.c_str() + s.size() && std::isfinite(value);
}

}  // namespace

// Each line runs from the hydrogen at its stored position to the acceptor's image. The atoms are
// read through the pointers in the bonds, so they must still exist.
std::vector<InteractionLine> hydrogenBondLines(const std::vector<HydrogenBond>& bonds) {
    std::vector<InteractionLine> lines;
    for (const HydrogenBond& b : bonds)
        lines.push_back({positionOf(*b.hydrogen), single(b.position), b.hydrogen->label,
                         b.acceptor->label, b.op, true,
                         hiddenWithHydrogens(*b.hydrogen) || hiddenWithHydrogens(*b.acceptor)});
    return lines;
}

// Here the flag after the operator is false, where hydrogenBondLines sets true; that is what tells
// the two kinds of line apart.
std::vector<InteractionLine> contactLines(const std::vector<ShortContact>& contacts) {
    std::vector<InteractionLine> lines;
    for (const ShortContact& c : contacts)
        lines.push_back({positionOf(*c.atom1), single(c.position), c.atom1->label, c.atom2->label,
                         c.op, false,
                         hiddenWithHydrogens(*c.atom1) || hiddenWithHydrogens(*c.atom2)});
    return lines;
}

namespace {

// One line drawn twice is the same kind between the same two places, either way round (a
// line to an image and the line to the grown atom later made there). The key: the kind and
// the two places, the smaller first, as bits (-0 taken as 0): equal keys
// are exactly the lines samePlaces takes as one. No key for a place that is not a number,
// which equals no place.
using LineKey = std::array<uint32_t, 7>;

bool lineKey(const InteractionLine& line, LineKey& key) {
    std::array<uint32_t, 3> ends[2];
    const std::array<float, 3>* places[2] = {&line.from, &line.to};
    for (int e = 0; e < 2; ++e)
        for (int a = 0; a < 3; ++a) {
            const float v = (*places[e])[static_cast<size_t>(a)];
            if (std::isnan(v)) return false;
            const float plain = v == 0 ? 0.0f : v;
            std::memcpy(&ends[e][static_cast<size_t>(a)], &plain, sizeof plain);
        }
    if (ends[1] < ends[0]) std::swap(ends[0], ends[1]);
    key = {ends[0][0], ends[0][1], ends[0][2], ends[1][0], ends[1][1], ends[1][2],
           line.hydrogenBond ? 1u : 0u};
    return true;
}

struct LineKeyHash {
    size_t operator()(const LineKey& key) const {
        uint64_t h = 0xcbf29ce484222325ull;
        for (uint32_t v : key) h = (h ^ v) * 0x100000001b3ull;
        return static_cast<size_t>(h);
    }
};

}  // namespace

size_t addInteractionLines(Structure& ps, const std::vector<InteractionLine>& lines) {
    // a set of the lines shown, not a scan of them per new line: thousands come at once
    std::unordered_set<LineKey, LineKeyHash> shown;
    shown.reserve(ps.interactionLines.size() + lines.size());
    LineKey key;
    for (const InteractionLine& line : ps.interactionLines)
        if (lineKey(line, key)) shown.insert(key);
    size_t added = 0;
    for (const InteractionLine& line : lines) {
        if (lineKey(line, key) && !shown.insert(key).second) continue;
        ps.interactionLines.push_back(line);
        ++added;
    }
    return added;
}

// An empty return means the text was accepted; value is written only then, so a rejected entry
// leaves the old setting in place. Both ends count as valid: 5 passes, 5.01 does not.
std::string marginProblem(std::string_view text, double& value) {
    double number = 0;
    if (!parsedNumber(text, number)) return "Margin: not a number";
    if (std::fabs(number) > 5) return "Margin: -5 to 5 A";
    value = number;
    return "";
}

std::string minAngleProblem(std::string_view text, double& value) {
    double number = 0;
    if (!parsedNumber(text, number)) return "Angle: not a number";
    // 180 itself is refused because a bond's angle must exceed the minimum, and no angle exceeds
    // 180.
    if (!(number >= 0 && number < 180)) return "Angle: 0 to <180 deg";
    value = number;
    return "";
}
