// Reading a CIF file with gemmi's CIF parser. A block that carries the .res of its refinement
// (_shelx_res_file) gives that text unchanged; any other block is written out as the
// instruction file SHELXL would need for it: TITL, CELL, ZERR, LATT, SYMM, SFAC, UNIT, the
// atoms (PART and RESI where the CIF has disorder groups and residue numbers), HKLF 4, END.
#include "files/cif_reader.h"

#include "files/cell_rules.h"
#include "files/label_rules.h"

#include <gemmi/cif.hpp>
#include <gemmi/elem.hpp>
#include <gemmi/numb.hpp>
#include <gemmi/symmetry.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <unordered_map>

namespace cif = gemmi::cif;

namespace {

constexpr double kDefaultWavelength = 0.71073;  // Mo K-alpha
constexpr double kDefaultU = 0.05;
constexpr double kEightPiSquared = 78.95683520871486;  // B = 8 pi^2 U
constexpr double kSiteTolerance = 1e-3;                // fractional distance of a site to its image
constexpr size_t kLabelVariants = 36 + 36 * 36 + 36 * 36 * 36;
constexpr size_t kLongestOperatorNumber = 8;  // digits and point, as in 0.666667

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string upperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// 1-based line of the block's "data_" header, 0 when it cannot be found.
int lineOfBlock(std::string_view bytes, const std::string& name) {
    std::string lower = lowerCase(std::string(bytes));
    std::string wanted = "data_" + lowerCase(name);
    for (size_t at = lower.find(wanted); at != std::string::npos; at = lower.find(wanted, at + 1)) {
        if (at != 0 && !std::isspace(static_cast<unsigned char>(lower[at - 1]))) continue;
        size_t end = at + wanted.size();
        if (end < lower.size() && !std::isspace(static_cast<unsigned char>(lower[end]))) continue;
        return 1 + static_cast<int>(std::count(lower.begin(), lower.begin() + at, '\n'));
    }
    return 0;
}

// gemmi says "NAME:55 in data_X: reason"; we say "line 55 in data_X: reason".
std::string parserReason(const std::string& what, const std::string& path) {
    std::string reason = what;
    if (reason.compare(0, path.size() + 1, path + ":") == 0) {
        reason = reason.substr(path.size() + 1);
        if (!reason.empty() && std::isdigit(static_cast<unsigned char>(reason[0])))
            reason = "line " + reason;
    }
    return reason;
}

bool isNull(const std::string* value) {
    return !value || cif::is_null(*value);
}

double numberOr(const std::string* value, double fallback) {
    if (isNull(value)) return fallback;
    double number = cif::as_number(*value);
    return std::isfinite(number) ? number : fallback;
}

// The standard uncertainty in brackets, scaled to the value's last digits: 23.892(2) -> 0.002.
double uncertaintyOf(const std::string& value) {
    size_t open = value.find('(');
    if (open == std::string::npos) return 0;
    size_t point = value.find('.');
    int decimals =
        point == std::string::npos || point > open ? 0 : static_cast<int>(open - point - 1);
    double digits = std::atof(value.c_str() + open + 1);
    return digits * std::pow(10.0, -decimals);
}

std::string formatNumber(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// [SECTION] Elements

// The two-letter symbols that a label in capitals ("CL1", "BR2") can start with. C, H, N
// and O labels ("CA", "HB1", "NB", "OS") stay those elements.
bool isCapitalPairElement(const std::string& pair) {
    static const char* const kPairs[] = {
        "CL", "BR", "SI", "NA", "MG", "AL", "ZN", "FE", "NI", "MN", "CR", "PT", "PD", "AU", "AG",
        "SN", "PB", "SE", "GE", "AS", "SB", "TE", "LI", "RU", "RH", "IR", "MO", "ZR", "TI", "GA",
        "BI", "TL", "CU", "CD", "CS", "BA", "SR", "RB", "HG", "LA", "CE", "ND", "EU", "GD", "YB"};
    for (const char* p : kPairs)
        if (pair == p) return true;
    return false;
}

bool isElementSymbol(const std::string& symbol) {
    return !symbol.empty() && gemmi::find_element(symbol.c_str()) != gemmi::El::X;
}

// "Cl", "C", "Fe", "D" from a type symbol ("Fe3+", "O2-", "D0"); "" when it names none.
std::string elementOfSymbol(const std::string& text) {
    std::string letters;
    for (char c : text) {
        if (!std::isalpha(static_cast<unsigned char>(c)) || letters.size() == 2) break;
        letters += c;
    }
    if (letters.empty()) return "";
    std::string one(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letters[0]))));
    if (letters.size() == 2) {
        std::string two =
            one + static_cast<char>(std::tolower(static_cast<unsigned char>(letters[1])));
        if (isElementSymbol(two)) return two;
    }
    return isElementSymbol(one) ? one : "";
}

// The element a label tells, where that is safe: one or two letters before a digit or the
// end ("C1", "Cl2", "CL2", "HB1"), C, H, N and O labels in capitals staying those elements
// ("CA", "NB", "OS") and other pairs in capitals their first letter, a C, H, N or O with a
// descriptor ("Ow1"); "" for anything else ("Wat1", "X3", "Wa1"), which would be a guess.
std::string elementOfLabel(const std::string& label) {
    size_t count = 0;
    while (count < label.size() && std::isalpha(static_cast<unsigned char>(label[count])))
        ++count;
    if (count == 0 || count > 2) return "";
    std::string one(1, static_cast<char>(std::toupper(static_cast<unsigned char>(label[0]))));
    const bool organic = one == "C" || one == "H" || one == "N" || one == "O";
    if (count == 1) return isElementSymbol(one) ? one : "";
    std::string two = one + static_cast<char>(std::tolower(static_cast<unsigned char>(label[1])));
    const bool lower = std::islower(static_cast<unsigned char>(label[1])) != 0;
    if (isElementSymbol(two) && (lower || isCapitalPairElement(upperCase(label.substr(0, 2)))))
        return two;
    if (!lower || organic) return isElementSymbol(one) ? one : "";
    return "";
}

// [SECTION] Symmetry

bool isIdentityRotation(const gemmi::Op::Rot& rot) {
    return rot == gemmi::Op::identity().rot;
}

gemmi::Op inverted(const gemmi::Op& op) {
    return gemmi::Op{op.negated_rot(), op.tran};
}

gemmi::Op shifted(const gemmi::Op& op, const gemmi::Op::Tran& shift) {
    gemmi::Op moved = op;
    for (int k = 0; k < 3; ++k) moved.tran[k] += shift[k];
    return moved.wrap();
}

// `op` is `rep` or rep·(-1) up to a centring translation.
bool sameCoset(const gemmi::GroupOps& group, const gemmi::Op& op, const gemmi::Op& rep,
               bool centric) {
    for (const gemmi::Op::Tran& shift : group.cen_ops) {
        if (shifted(rep, shift) == op) return true;
        if (centric && shifted(inverted(rep), shift) == op) return true;
    }
    return false;
}

// SHELXL's LATT type of a set of centring translations, 0 when it has none.
int lattTypeOf(const gemmi::GroupOps& group) {
    switch (group.find_centering()) {
        case 'P':
            return 1;
        case 'I':
            return 2;
        case 'R':
            return 3;  // obverse: (2/3,1/3,1/3), (1/3,2/3,2/3)
        case 'F':
            return 4;
        case 'A':
            return 5;
        case 'B':
            return 6;
        case 'C':
            return 7;
        default:
            return 0;
    }
}

std::string cardText(const gemmi::Op& op) {
    std::string triplet = upperCase(op.triplet());
    std::string text;
    for (char c : triplet) {
        text += c;
        if (c == ',') text += ' ';
    }
    return text;
}

void cardsOfGroup(const gemmi::GroupOps& group, LatticeCards& cards) {
    cards.symm.clear();
    cards.operatorCount = group.order();
    int latt = lattTypeOf(group);
    bool centric = false;
    if (latt != 0) {
        gemmi::Op origin{gemmi::Op::identity().negated_rot(), {0, 0, 0}};
        for (const gemmi::Op& op : group.sym_ops)
            centric = centric || sameCoset(group, op, origin, false);
    }
    std::vector<gemmi::Op> reps;
    if (latt == 0) {
        // a centring LATT cannot say: every operator as its own card
        for (const gemmi::Op& op : group)
            if (op != gemmi::Op::identity()) reps.push_back(op);
    } else {
        for (const gemmi::Op& op : group.sym_ops) {
            if (isIdentityRotation(op.rot) ||
                (centric && op.rot == gemmi::Op::identity().negated_rot()))
                continue;
            bool seen = false;
            for (const gemmi::Op& rep : reps) seen = seen || sameCoset(group, op, rep, centric);
            if (!seen) reps.push_back(op);
        }
    }
    cards.latt = latt == 0 ? -1 : (centric ? latt : -latt);
    for (const gemmi::Op& rep : reps) cards.symm.push_back(cardText(rep));
}

// More operators than the 192 of Fm-3m (48 rotations, 4 centrings) are no space group.
constexpr size_t kMostOperators = 192;

std::runtime_error tooManyOperators(size_t count) {
    return std::runtime_error(std::to_string(count) + " symmetry operators: more than " +
                              std::to_string(kMostOperators) + " is no space group");
}

// The group of the operators, completed where the list holds only generators.
gemmi::GroupOps groupOf(const std::vector<gemmi::Op>& ops) {
    // the identity first, each operator once: a set of those seen, not a scan per operator
    std::vector<gemmi::Op> wrapped{gemmi::Op::identity()};
    std::set<gemmi::Op> seen{gemmi::Op::identity()};
    for (gemmi::Op op : ops)
        if (seen.insert(op.wrap()).second) wrapped.push_back(op.wrap());
    // checked before the closure, which would multiply thousands of them
    if (wrapped.size() > kMostOperators) throw tooManyOperators(wrapped.size());
    gemmi::GroupOps group = gemmi::split_centering_vectors(wrapped);
    group.add_missing_elements();
    if (static_cast<size_t>(group.order()) > kMostOperators) throw tooManyOperators(group.order());
    return group;
}

// [SECTION] What a block is read into

struct SiteRow {
    std::string fullLabel;   // as in the CIF, for the aniso loop
    std::string label;       // without the residue number
    std::string shelxLabel;  // four characters at most, unique in its residue
    int residue = 0;
    std::string element;
    double x = 0, y = 0, z = 0;
    double occupancy = 1;
    double u[6] = {kDefaultU, 0, 0, 0, 0, 0};  // U11 U22 U33 U23 U13 U12 (SHELX order)
    bool aniso = false;
    int part = 0;
    int siteOrder = 1;
};

struct BlockText {
    std::string text;
    std::string error;                    // "line N: reason"
    std::vector<std::string> notices;     // "line N: what the user should know"
    std::vector<std::string> siteLabels;  // of the atom lines, in order
};

// [SECTION] The block's symmetry

// 1-based line of the first `text` at or after line `from` (any case), `from` when none.
int lineOfText(std::string_view bytes, const std::string& text, int from) {
    size_t at = 0;
    for (int line = 1; line < from && at != std::string_view::npos; ++line) {
        at = bytes.find('\n', at);
        if (at != std::string_view::npos) ++at;
    }
    if (at == std::string_view::npos || text.empty()) return from;
    const std::string wanted = lowerCase(text);
    auto found = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(),
                             wanted.begin(), wanted.end(), [](char a, char b) {
                                 return std::tolower(static_cast<unsigned char>(a)) == b;
                             });
    if (found == bytes.end()) return from;
    return 1 + static_cast<int>(std::count(bytes.begin(), found, '\n'));
}

// A triplet with its decimal numbers as the nearest twenty-fourth ("-z+0.5" -> "-z+1/2",
// "0.6667+x" -> "2/3+x"): every translation of a space group is a multiple of 1/24. Throws
// std::invalid_argument for a number of more than kLongestOperatorNumber characters.
std::string withFractions(const std::string& triplet) {
    std::string out;
    for (size_t n = 0; n < triplet.size();) {
        const char c = triplet[n];
        const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
        if (!digit && c != '.') {
            out += c;
            ++n;
            continue;
        }
        size_t end = n;
        while (end < triplet.size() &&
               (std::isdigit(static_cast<unsigned char>(triplet[end])) || triplet[end] == '.'))
            ++end;
        const std::string number = triplet.substr(n, end - n);
        // gemmi multiplies whole numbers as they stand: a long one would overflow
        if (number.size() > kLongestOperatorNumber)
            throw std::invalid_argument("number " + number.substr(0, 12) + "... too long");
        if (number.find('.') == std::string::npos || number == ".") {
            out += number;
        } else {
            const long twentyFourths = std::lround(std::atof(number.c_str()) * 24);
            long numerator = twentyFourths, denominator = 24;
            for (long d : {2, 2, 2, 3})
                if (numerator % d == 0 && denominator % d == 0) {
                    numerator /= d;
                    denominator /= d;
                }
            out += std::to_string(numerator);
            if (denominator != 1) out += "/" + std::to_string(denominator);
        }
        n = end;
    }
    return out;
}

// The spellings of an H-M symbol that gemmi's table may know: as given; without "_" and
// brackets ("P2_1/n", "P2(1)/c" -> "P21/n", "P21/c"); with the bar of the cubic groups'
// old symbols ("P m 3 m" -> "P m -3 m").
std::vector<std::string> hmSpellings(const std::string& name) {
    std::vector<std::string> spellings{name};
    std::string plain;
    for (char c : name)
        if (c != '_' && c != '(' && c != ')') plain += c;
    spellings.push_back(plain);
    std::string barred;
    for (size_t n = 0; n < plain.size(); ++n) {
        size_t before = barred.find_last_not_of(' ');
        if (plain[n] == '3' && before != std::string::npos && before > 0 &&
            std::isalpha(static_cast<unsigned char>(barred[before])))
            barred += '-';
        barred += plain[n];
    }
    spellings.push_back(barred);
    return spellings;
}

// gemmi's entry for an H-M symbol; without an origin choice the second one, as cctbx and
// the CIF dictionary take it.
const gemmi::SpaceGroup* groupOfName(const std::string& name, double alpha, double gamma) {
    for (const std::string& spelling : hmSpellings(name)) {
        const gemmi::SpaceGroup* group = gemmi::find_spacegroup_by_name(spelling, alpha, gamma);
        if (!group) continue;
        const gemmi::SpaceGroup* next = group + 1;
        if (group->ext == '1' && spelling.find(':') == std::string::npos &&
            next < std::end(gemmi::spacegroup_tables::main) && next->number == group->number &&
            next->ext == '2')
            return next;
        return group;
    }
    return nullptr;
}

// Whether an operator is a symmetry of the cell: a rotation of whole numbers that keeps the
// metric tensor G (R^T G R = G, within 2 % of the longest edge squared, for cells a little off
// their ideal shape). Operators that pass generate a finite group, whose closure is bounded.
bool fitsCell(const gemmi::Op& op, const double cell[6]) {
    const double radians = 3.14159265358979323846 / 180;
    const double ca = std::cos(cell[3] * radians), cb = std::cos(cell[4] * radians),
                 cg = std::cos(cell[5] * radians);
    const double g[3][3] = {{cell[0] * cell[0], cell[0] * cell[1] * cg, cell[0] * cell[2] * cb},
                            {cell[0] * cell[1] * cg, cell[1] * cell[1], cell[1] * cell[2] * ca},
                            {cell[0] * cell[2] * cb, cell[1] * cell[2] * ca, cell[2] * cell[2]}};
    double r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            if (op.rot[i][j] % gemmi::Op::DEN != 0 || std::abs(op.rot[i][j]) > 2 * gemmi::Op::DEN)
                return false;
            r[i][j] = op.rot[i][j] / gemmi::Op::DEN;
        }
    const double tolerance = 0.02 * std::max({g[0][0], g[1][1], g[2][2]});
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double kept = 0;
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) kept += r[k][i] * g[k][l] * r[l][j];
            if (!(std::fabs(kept - g[i][j]) <= tolerance)) return false;
        }
    return true;
}

// The block's symmetry and what the user is told of it.
struct BlockSymmetry {
    std::vector<gemmi::Op> ops;
    std::string notice;  // "line N: ..." when the group is not the block's own list
    std::string error;   // "line N: ..." when no group can be had
};

void appendOps(const gemmi::GroupOps& group, std::vector<gemmi::Op>& ops) {
    for (const gemmi::Op& op : group) ops.push_back(op);
}

// The operators of the block: its list, else its Hall symbol, else its H-M symbol, else its
// space-group number (the standard setting), else P1; each fallback with a notice.
BlockSymmetry blockOperators(cif::Block& block, std::string_view bytes, int blockLine,
                             const double cell[6]) {
    BlockSymmetry result;
    std::string listProblem;  // "line N: operator ... cannot be read: reason"
    for (const char* tag : {"_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz"}) {
        cif::Column column = block.find_values(tag);
        if (!column) continue;
        std::vector<gemmi::Op> ops;
        for (const std::string& value : column) {
            if (cif::is_null(value)) continue;
            const std::string triplet = cif::as_string(value);
            std::string problem;
            try {
                ops.push_back(gemmi::parse_triplet(withFractions(triplet)));
                if (!fitsCell(ops.back(), cell)) problem = "is no symmetry of the cell";
            } catch (const std::exception& e) {
                problem = std::string("cannot be read: ") + e.what();
            }
            if (!problem.empty()) {
                listProblem = "line " +
                              std::to_string(lineOfText(bytes, triplet,
                                                        lineOfText(bytes, tag, blockLine))) +
                              ": operator '" + triplet + "' " + problem;
                break;
            }
        }
        if (!listProblem.empty()) break;
        if (!ops.empty()) {
            result.ops = std::move(ops);
            return result;
        }
    }
    auto fallback = [&](const char* tag, const std::string& what) {
        const int line = lineOfText(bytes, tag, blockLine);
        result.notice = listProblem.empty()
                            ? "line " + std::to_string(line) + ": " + what
                            : listProblem + "; " + what + " (line " + std::to_string(line) + ")";
    };
    for (const char* tag : {"_space_group_name_Hall", "_symmetry_space_group_name_Hall"}) {
        const std::string* hall = block.find_value(tag);
        if (isNull(hall)) continue;
        try {
            appendOps(gemmi::symops_from_hall(cif::as_string(*hall).c_str()), result.ops);
        } catch (const std::exception&) {
            result.ops.clear();
            continue;
        }
        if (!listProblem.empty()) fallback(tag, "the group of the Hall symbol taken");
        return result;
    }
    for (const char* tag : {"_space_group_name_H-M_alt", "_symmetry_space_group_name_H-M"}) {
        const std::string* name = block.find_value(tag);
        if (isNull(name)) continue;
        const gemmi::SpaceGroup* group = groupOfName(cif::as_string(*name), cell[3], cell[5]);
        if (!group) continue;
        appendOps(group->operations(), result.ops);
        if (!listProblem.empty()) fallback(tag, "the group " + group->xhm() + " taken");
        return result;
    }
    for (const char* tag : {"_space_group_IT_number", "_symmetry_Int_Tables_number"}) {
        const double number = numberOr(block.find_value(tag), NAN);
        if (!(number >= 1 && number <= 230) || number != std::floor(number)) continue;
        const gemmi::SpaceGroup& group =
            gemmi::get_spacegroup_reference_setting(static_cast<int>(number));
        appendOps(group.operations(), result.ops);
        fallback(tag, "only the space-group number " + std::to_string(static_cast<int>(number)) +
                          " given: its standard setting " + group.xhm() + " taken");
        return result;
    }
    if (!listProblem.empty()) {
        result.error = listProblem;
        return result;
    }
    result.notice = "line " + std::to_string(blockLine) + ": data_" + block.name +
                    " gives no symmetry: read as P1";
    return result;
}

// How many operators map the site onto itself (its multiplicity divides the group order).
int siteOrderOf(const std::vector<gemmi::Op>& ops, double x, double y, double z) {
    int order = 0;
    const double den = gemmi::Op::DEN;
    for (const gemmi::Op& op : ops) {
        double p[3] = {x, y, z}, image[3];
        for (int i = 0; i < 3; ++i)
            image[i] =
                (op.rot[i][0] * p[0] + op.rot[i][1] * p[1] + op.rot[i][2] * p[2] + op.tran[i]) /
                den;
        bool same = true;
        for (int i = 0; i < 3 && same; ++i) {
            double d = image[i] - p[i];
            same = std::fabs(d - std::round(d)) < kSiteTolerance;
        }
        if (same) ++order;
    }
    return std::max(order, 1);
}

// [SECTION] Sites and labels

// Sites whose element is not known, for one notice: how many, and the first labels.
struct UnknownElements {
    size_t count = 0;
    std::string names;  // "Wat1, Wat2, X3"
    void add(const std::string& label) {
        if (count++ < 3) names += (names.empty() ? "" : ", ") + label;
    }
    std::string listed() const { return count > 3 ? names + ", ..." : names; }
};

void readSites(cif::Block& block, std::vector<SiteRow>& sites, int& skipped,
               UnknownElements& unknownSymbol, UnknownElements& unknownLabel) {
    enum { kLabel, kSymbol, kX, kY, kZ, kUiso, kBiso, kOcc, kGroup };
    cif::Table table = block.find(
        "_atom_site_", {"label", "?type_symbol", "fract_x", "fract_y", "fract_z", "?U_iso_or_equiv",
                        "?B_iso_or_equiv", "?occupancy", "?disorder_group"});
    sites.reserve(table.length());
    std::unordered_map<std::string, std::string> elements;  // type symbol or label -> element
    for (auto row : table) {
        const std::string* xyz[3] = {row.ptr_at(kX), row.ptr_at(kY), row.ptr_at(kZ)};
        double coordinate[3];
        bool placed = true;
        for (int k = 0; k < 3; ++k) {
            coordinate[k] = numberOr(xyz[k], NAN);
            placed = placed && std::isfinite(coordinate[k]);
        }
        if (!placed) {
            ++skipped;
            continue;
        }
        SiteRow& site = sites.emplace_back();
        site.fullLabel = cif::as_string(row[kLabel]);
        size_t bar = site.fullLabel.find('_');
        if (bar != std::string::npos) site.residue = std::atoi(site.fullLabel.c_str() + bar + 1);
        site.label = site.fullLabel.substr(0, bar);
        const std::string* symbol = row.ptr_at(kSymbol);
        const bool fromLabel = isNull(symbol);
        // the element depends on at most the first three characters of a label
        std::string source = fromLabel ? "\n" + site.label.substr(0, 3) : *symbol;
        auto known = elements.find(source);
        if (known == elements.end())
            known = elements
                        .emplace(source, fromLabel ? elementOfLabel(site.label)
                                                   : elementOfSymbol(cif::as_string(*symbol)))
                        .first;
        site.element = known->second;
        if (site.element.empty()) {
            // the SFAC name X reads as the unknown element
            site.element = "X";
            (fromLabel ? unknownLabel : unknownSymbol).add(site.fullLabel);
        }
        site.x = coordinate[0];
        site.y = coordinate[1];
        site.z = coordinate[2];
        site.occupancy = numberOr(row.ptr_at(kOcc), 1.0);
        double biso = numberOr(row.ptr_at(kBiso), NAN);
        site.u[0] =
            numberOr(row.ptr_at(kUiso), std::isfinite(biso) ? biso / kEightPiSquared : kDefaultU);
        const std::string* group = row.ptr_at(kGroup);
        if (!isNull(group)) site.part = std::atoi(group->c_str());
    }
}

// The n-th replacement of a label: its first three characters and one digit or letter, then
// its first two and two, then its first and three.
std::string labelVariant(const std::string& label, size_t n) {
    static const char kSymbols[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    size_t kept = 3, width = 1, span = 36;
    while (n >= span && kept > 1) {
        n -= span;
        --kept;
        ++width;
        span *= 36;
    }
    std::string out = label.substr(0, kept);
    const size_t at = out.size();
    for (size_t k = 0; k < width; ++k, n /= 36) out.insert(at, 1, kSymbols[n % 36]);
    return out;
}

// A label the instruction text may carry as it stands: 1 to 4 characters SHELXL reads back,
// no "'" (which other SHELX readers refuse), not taken for an instruction (END, HKLF) nor for
// a peak (Q...).
bool safeShelxLabel(const std::string& label) {
    return label.size() <= 4 && labelProblem(label).empty() &&
           label.find('\'') == std::string::npos &&
           std::toupper(static_cast<unsigned char>(label[0])) != 'Q' && readsAsAtomLabel(label);
}

// What a variant is made from: the label's letters and digits, starting with a letter; the
// element's symbol where that leaves nothing or a peak's Q.
std::string variantStem(const SiteRow& site, const std::string& element) {
    std::string stem;
    for (char c : site.label)
        if (std::isalnum(static_cast<unsigned char>(c)) &&
            (!stem.empty() || std::isalpha(static_cast<unsigned char>(c))))
            stem += c;
    if (stem.empty() || std::toupper(static_cast<unsigned char>(stem[0])) == 'Q') stem = element;
    return stem.empty() ? "X" : stem;
}

// SHELX labels have at most four characters and are unique within a residue, ignoring case.
// Labels that are longer, repeated or unsafe get the next free variant of their stem, and past
// the last one the next free label of all (A000, A001, ...), so no two atoms share one; each
// stem's search goes on where it stopped, so n atoms cost O(n). Returns "OLD is NEW" for each.
std::vector<std::string> assignShelxLabels(std::vector<SiteRow>& sites) {
    // a label of up to four characters in capitals and its residue, as one number
    auto key = [](const SiteRow& site, const std::string& label) {
        uint64_t packed = static_cast<uint32_t>(site.residue);
        for (size_t n = 0; n < 4; ++n)
            packed = packed << 8 | (n < label.size() ? static_cast<unsigned char>(std::toupper(
                                                           static_cast<unsigned char>(label[n])))
                                                     : 0u);
        return packed;
    };
    std::unordered_map<uint64_t, size_t> owner;  // safe labels keep them, first come
    owner.reserve(sites.size());
    for (size_t n = 0; n < sites.size(); ++n)
        if (safeShelxLabel(sites[n].label)) owner.emplace(key(sites[n], sites[n].label), n);
    // where each residue's stem (in capitals) goes on, and the last resort's counter
    std::unordered_map<std::string, size_t> nextVariant;
    std::unordered_map<int, size_t> nextAny;
    const auto taken = [&](const SiteRow& site, const std::string& label) {
        return owner.count(key(site, label)) > 0 || !safeShelxLabel(label);
    };
    std::vector<std::string> renamed;
    for (size_t n = 0; n < sites.size(); ++n) {
        SiteRow& site = sites[n];
        auto found = owner.find(key(site, site.label));
        if (safeShelxLabel(site.label) && found != owner.end() && found->second == n) {
            site.shelxLabel = site.label;
            continue;
        }
        const std::string stem = variantStem(site, site.element);
        size_t& v = nextVariant[std::to_string(site.residue) + " " + upperName(stem.substr(0, 3))];
        std::string label = stem.substr(0, 4);
        if (taken(site, label)) {
            while (v < kLabelVariants && taken(site, label = labelVariant(stem, v))) ++v;
            if (v >= kLabelVariants) {
                // every variant of the stem is used: any free label, A000 onwards
                static const char kSymbols[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
                size_t& any = nextAny[site.residue];
                do {
                    size_t k = any++;
                    label = std::string(1, static_cast<char>('A' + (k / (36 * 36 * 36)) % 26));
                    for (size_t d = 36 * 36; d > 0; d /= 36) label += kSymbols[k / d % 36];
                } while (taken(site, label));
            }
        }
        owner.emplace(key(site, label), n);
        renamed.push_back(site.label + " is " + label);
        site.shelxLabel = label;
    }
    return renamed;
}

void readAnisotropic(cif::Block& block, std::vector<SiteRow>& sites) {
    // the aniso rows usually follow the sites in order: look there first
    size_t next = 0;
    std::unordered_map<std::string, size_t> index;
    auto siteOf = [&](const std::string& label) -> SiteRow* {
        for (size_t n = next; n < sites.size() && n < next + 2; ++n)
            if (sites[n].fullLabel == label) {
                next = n + 1;
                return &sites[n];
            }
        if (index.empty())
            for (size_t n = 0; n < sites.size(); ++n) index.emplace(sites[n].fullLabel, n);
        auto found = index.find(label);
        if (found == index.end()) return nullptr;
        next = found->second + 1;
        return &sites[found->second];
    };
    // CIF order U11 U22 U33 U12 U13 U23 (or B), SHELX order U11 U22 U33 U23 U13 U12
    static const int kShelxSlot[6] = {0, 1, 2, 5, 4, 3};
    for (const char* kind : {"U", "B"}) {
        std::string k(kind);
        cif::Table table =
            block.find("_atom_site_aniso_",
                       {"label", k + "_11", k + "_22", k + "_33", k + "_12", k + "_13", k + "_23"});
        double scale = k == "B" ? 1.0 / kEightPiSquared : 1.0;
        next = 0;
        for (auto row : table) {
            SiteRow* site = siteOf(cif::as_string(row[0]));
            if (!site) continue;
            double u[6];
            bool known = true;
            for (int n = 0; n < 6; ++n) {
                u[n] = numberOr(&row[static_cast<size_t>(n) + 1], NAN) * scale;
                known = known && std::isfinite(u[n]);
            }
            if (!known) continue;
            for (int n = 0; n < 6; ++n) site->u[kShelxSlot[n]] = u[n];
            site->aniso = true;
        }
    }
}

void appendCellLines(cif::Block& block, const double cell[6], std::string& out) {
    double wavelength =
        numberOr(block.find_value("_diffrn_radiation_wavelength"), kDefaultWavelength);
    out += "CELL " + formatNumber("%.5f", wavelength);
    for (int n = 0; n < 6; ++n) out += " " + formatNumber("%.4f", cell[n]);
    out += "\n";
    static const char* const kTags[6] = {"_cell_length_a",   "_cell_length_b",
                                         "_cell_length_c",   "_cell_angle_alpha",
                                         "_cell_angle_beta", "_cell_angle_gamma"};
    double su[6];
    bool any = false;
    for (int n = 0; n < 6; ++n) {
        const std::string* value = block.find_value(kTags[n]);
        su[n] = isNull(value) ? 0 : uncertaintyOf(*value);
        any = any || su[n] > 0;
    }
    if (!any) return;
    double z = numberOr(block.find_value("_cell_formula_units_Z"), 1);
    out += "ZERR " + formatNumber("%.0f", z);
    for (double s : su) out += " " + formatNumber("%.4f", s);
    out += "\n";
}

// As printf's " %W.Pf" (up to six decimals) at p, without printf: a large file has a hundred
// thousand atom lines. Values too large for whole-number arithmetic go through to_chars.
char* putFixed(char* p, double value, int decimals, int width) {
    static constexpr double kScale[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
    char digits[48];
    char* end = digits + sizeof digits;
    char* start = end;
    const double scaled = value * kScale[decimals];
    if (std::fabs(scaled) < 1e15) {
        long long whole = std::llabs(std::llround(scaled));
        for (int n = 0; n <= decimals || whole > 0; ++n) {
            if (n == decimals && decimals > 0) *--start = '.';
            *--start = static_cast<char>('0' + whole % 10);
            whole /= 10;
        }
        if (value < 0) *--start = '-';
    } else {
        auto result = std::to_chars(digits, end, value, std::chars_format::fixed, decimals);
        start = digits;
        end = result.ec == std::errc() ? result.ptr : digits;
        if (end == digits) *end++ = '?';
    }
    const int length = static_cast<int>(end - start);
    *p++ = ' ';
    for (int n = length; n < width; ++n) *p++ = ' ';
    return std::copy(start, end, p);
}

void appendAtomLine(const SiteRow& site, int sfac, std::string& out) {
    char line[512];
    char* p = std::copy(site.shelxLabel.begin(), site.shelxLabel.end(), line);
    for (size_t n = site.shelxLabel.size(); n < 5; ++n) *p++ = ' ';
    char number[16];
    char* end = std::to_chars(number, number + sizeof number, sfac).ptr;
    for (ptrdiff_t n = end - number; n < 3; ++n) *p++ = ' ';
    p = std::copy(number, end, p);
    for (double coordinate : {site.x, site.y, site.z}) p = putFixed(p, coordinate, 6, 11);
    p = putFixed(p, 10.0 + site.occupancy / site.siteOrder, 5, 11);
    p = putFixed(p, site.u[0], 5, 10);
    if (site.aniso) {
        p = putFixed(p, site.u[1], 5, 10);
        p = std::copy_n(" =\n   ", 6, p);
        for (int n = 2; n < 6; ++n) p = putFixed(p, site.u[n], 5, 10);
    }
    *p++ = '\n';
    out.append(line, p);
}

void appendAtoms(const std::vector<SiteRow>& sites, const std::vector<std::string>& elements,
                 std::string& out) {
    int part = 0, residue = 0;
    for (const SiteRow& site : sites) {
        if (site.residue != residue) {
            residue = site.residue;
            // a residue class is needed by some readers; none of its own in a CIF
            out += (residue == 0 ? "RESI 0" : "RESI " + std::to_string(residue) + " RES") + "\n";
        }
        if (site.part != part) {
            part = site.part;
            out += "PART " + std::to_string(part) + "\n";
        }
        int sfac = static_cast<int>(std::find(elements.begin(), elements.end(), site.element) -
                                    elements.begin()) +
                   1;
        appendAtomLine(site, sfac, out);
    }
    if (part != 0) out += "PART 0\n";
}

// [SECTION] The instruction text of one block

const char* const kCellTags[6] = {"_cell_length_a",   "_cell_length_b",   "_cell_length_c",
                                  "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};

// False when an edge is missing; angles not given are 90.
bool readCell(cif::Block& block, double cell[6]) {
    for (int n = 0; n < 6; ++n) {
        const std::string* value = block.find_value(kCellTags[n]);
        cell[n] = isNull(value) ? (n < 3 ? NAN : 90.0) : cif::as_number(*value);
        if (n < 3 && std::isnan(cell[n])) return false;
    }
    return true;
}

std::string spaceGroupName(cif::Block& block) {
    for (const char* tag : {"_space_group_name_H-M_alt", "_symmetry_space_group_name_H-M"}) {
        const std::string* name = block.find_value(tag);
        if (!isNull(name)) return cif::as_string(*name);
    }
    return "";
}

std::string unitLine(const std::vector<SiteRow>& sites, const std::vector<std::string>& elements,
                     int operatorCount) {
    std::vector<double> count(elements.size(), 0.0);
    for (const SiteRow& site : sites) {
        size_t n = static_cast<size_t>(std::find(elements.begin(), elements.end(), site.element) -
                                       elements.begin());
        count[n] += site.occupancy * operatorCount / site.siteOrder;
    }
    std::string line = "UNIT";
    for (double c : count)
        line.append(" ").append(formatNumber("%.0f", std::max(1.0, std::round(c))));
    return line.append("\n");
}

BlockText blockInsText(cif::Block& block, std::string_view bytes) {
    BlockText result;
    const int blockLine = lineOfBlock(bytes, block.name);
    auto at = [&](int line) { return "line " + std::to_string(line) + ": "; };
    double cell[6];
    if (!readCell(block, cell)) {
        result.error = at(blockLine) + "data_" + block.name + " has no cell (_cell_length_a, _b, _c)";
        return result;
    }
    const std::string cellError = cellProblem(cell);
    if (!cellError.empty()) {
        result.error = at(lineOfText(bytes, "_cell_length_a", blockLine)) + cellError;
        return result;
    }
    BlockSymmetry symmetry = blockOperators(block, bytes, blockLine, cell);
    if (!symmetry.error.empty()) {
        result.error = symmetry.error;
        return result;
    }
    if (!symmetry.notice.empty())
        result.notices.push_back(symmetry.notice);
    gemmi::GroupOps group;
    try {
        group = groupOf(symmetry.ops);
    } catch (const std::exception& e) {
        result.error = at(lineOfText(bytes, "_symop_operation_xyz", blockLine)) +
                       "the operators make no space group: " + e.what();
        return result;
    }
    LatticeCards cards;
    cardsOfGroup(group, cards);
    std::vector<gemmi::Op> allOps;
    for (const gemmi::Op& op : group) allOps.push_back(op);

    std::vector<SiteRow> sites;
    int skipped = 0;
    UnknownElements unknownSymbol, unknownLabel;
    readSites(block, sites, skipped, unknownSymbol, unknownLabel);
    const int sitesLine = lineOfText(bytes, "_atom_site_label", blockLine);
    if (sites.empty()) {
        result.error = at(blockLine) + "data_" + block.name + " has no atom with known coordinates";
        return result;
    }
    readAnisotropic(block, sites);
    std::vector<std::string> renamed = assignShelxLabels(sites);
    std::vector<std::string> elements;
    for (SiteRow& site : sites) {
        site.siteOrder = siteOrderOf(allOps, site.x, site.y, site.z);
        if (std::find(elements.begin(), elements.end(), site.element) == elements.end())
            elements.push_back(site.element);
    }
    if (elements.size() > static_cast<size_t>(kCifMostElements)) {
        result.error = at(sitesLine) + std::to_string(elements.size()) + " elements; at most " +
                       std::to_string(kCifMostElements) + " are supported";
        return result;
    }
    auto sitesOf = [](size_t count) {
        return std::to_string(count) + (count == 1 ? " site" : " sites");
    };
    if (skipped > 0)
        result.notices.push_back(at(sitesLine) + sitesOf(static_cast<size_t>(skipped)) +
                                 " without coordinates left out");
    if (unknownSymbol.count > 0)
        result.notices.push_back(at(sitesLine) + sitesOf(unknownSymbol.count) +
                                 " of a type symbol that names no element (" +
                                 unknownSymbol.listed() + ") read as ??");
    if (unknownLabel.count > 0)
        result.notices.push_back(at(sitesLine) + sitesOf(unknownLabel.count) +
                                 " without a type symbol, of a label that names no element (" +
                                 unknownLabel.listed() + ") read as ??");

    std::string& out = result.text;
    out.reserve(1000 + sites.size() * 140);  // a two-line atom is about 130 characters
    std::string hmName = spaceGroupName(block);
    out += "TITL " + block.name + (hmName.empty() ? "" : " in " + hmName) + "\n";
    for (const std::string& notice : result.notices) out += "REM " + notice + "\n";
    for (const std::string& change : renamed) out += "REM label " + change + "\n";
    appendCellLines(block, cell, out);
    out += "LATT " + std::to_string(cards.latt) + "\n";
    for (const std::string& card : cards.symm) out += "SYMM " + card + "\n";
    out += "SFAC";
    for (const std::string& element : elements) out += " " + element;
    out += "\n" + unitLine(sites, elements, cards.operatorCount);
    appendAtoms(sites, elements, out);
    out += "HKLF 4\nEND\n";
    result.siteLabels.reserve(sites.size());
    for (SiteRow& site : sites) result.siteLabels.push_back(std::move(site.fullLabel));
    return result;
}

bool holdsAtomSites(cif::Block& block) {
    return static_cast<bool>(block.find_values("_atom_site_fract_x"));
}

CifText convertDocument(cif::Document& doc, std::string_view bytes, const std::string& path,
                        int wanted) {
    CifText result;
    std::vector<cif::Block*> withAtoms;
    for (cif::Block& block : doc.blocks)
        if (holdsAtomSites(block)) withAtoms.push_back(&block);
    if (withAtoms.empty()) {
        std::string where = doc.blocks.empty()
                                ? "no data block"
                                : "line " + std::to_string(lineOfBlock(bytes, doc.blocks[0].name)) +
                                      ": no data block with atom sites (_atom_site_fract_x)";
        result.message = "Cannot read " + path + ": " + where;
        return result;
    }
    result.blockCount = static_cast<int>(withAtoms.size());
    result.blockIndex = ((wanted % result.blockCount) + result.blockCount) % result.blockCount;
    cif::Block& block = *withAtoms[static_cast<size_t>(result.blockIndex)];
    result.blockName = block.name;
    const std::string* embedded = block.find_value("_shelx_res_file");
    if (!isNull(embedded)) {
        result.text = cif::as_string(*embedded);
        // a text field starts on the line after its ";"
        if (result.text.rfind("\r\n", 0) == 0)
            result.text.erase(0, 2);
        else if (!result.text.empty() && result.text[0] == '\n')
            result.text.erase(0, 1);
        result.embedded = true;
        result.ok = true;
        return result;
    }
    BlockText text = blockInsText(block, bytes);
    if (!text.error.empty()) {
        result.message = "Cannot read " + path + ": " + text.error;
        return result;
    }
    for (std::string& notice : text.notices)
        result.notices.push_back({std::atoi(notice.c_str() + 5), std::move(notice)});
    result.siteLabels = std::move(text.siteLabels);
    result.text = std::move(text.text);
    result.ok = true;
    return result;
}

}  // namespace

CifText cifToInsText(std::string_view bytes, const std::string& path, int wanted) {
    try {
        cif::Document doc = cif::read_memory(bytes.data(), bytes.size(), path.c_str());
        return convertDocument(doc, bytes, path, wanted);
    } catch (const std::exception& e) {
        CifText failed;
        failed.message = "Cannot read " + path + ": " + parserReason(e.what(), path);
        return failed;
    }
}

bool latticeCardsFor(const std::vector<std::string>& triplets, LatticeCards& cards,
                     std::string& error) {
    try {
        std::vector<gemmi::Op> ops;
        for (const std::string& triplet : triplets) ops.push_back(gemmi::parse_triplet(triplet));
        cardsOfGroup(groupOf(ops), cards);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}
