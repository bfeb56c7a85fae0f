// The symmetry-operator list: SYMM cards in letter or numeric form, completed from LATT.
#include "model/symmetry.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/text_format.h"

namespace {

// Turns the text of symmetry cards into operators, each an integer matrix r and a translation t,
// and completes the list for the lattice. parseSymmCard handles one card at a time: it takes the
// letter reader when X, Y or Z occurs, the numeric reader otherwise, and appends the result to
// ps.symOps. Once the cards are in, expandLattice removes repeats, adds inverted and centred
// copies according to ps.lattType, and removes repeats again. A numeric card overwrites lattType,
// so assigning it afterwards would bring those copies back.
constexpr size_t kTranslationCapacity = 10;

// A number in the C locale; the whole text must be used.
bool parseReal(std::string_view text, double& value) {
    if (text.empty()) return false;
    // from_chars takes a leading minus but no plus.
    if (text.front() == '+') text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", hence the last test. "1.2.3" stops at the second
    // point and fails on the end pointer.
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// "0.5" stops at the point and 40000 does not fit 16 bits, so either one makes the card invalid.
bool parseInt16(std::string_view text, int16_t& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// A translation written as digits, points and at most one "/": 0.5, 1/2, 5/6, 1/8.
// Without "/" the old digits-only convention applies (12 means 1/2).
bool translationValue(const std::string& text, double& value) {
    if (text.empty()) {
        value = 0;
        return true;
    }
    size_t slash = text.find('/');
    if (slash == std::string::npos) {
        if (!parseReal(text, value)) return false;
        // The rounding below matters to keyOf: 0.3333 * 24 = 7.9992 rounds to 8, and 8/24 has the
        // key 33333. Left as 0.3333 it would have 33330, and the same operator written with 1/3
        // would count as a different one.
        value = normaliseFraction(value);
        // a decimal (0.3333, .5) is the nearest twenty-fourth: every translation of a space
        // group is a multiple of 1/24
        if (text.find('.') != std::string::npos) value = std::round(value * 24) / 24;
        return true;
    }
    double numerator, denominator;
    std::string_view all(text);
    // "1/2/3" is refused here because "2/3" is no plain number, and "/2" because its numerator is
    // empty.
    if (!parseReal(all.substr(0, slash), numerator) ||
        !parseReal(all.substr(slash + 1), denominator) || denominator == 0)
        return false;
    value = numerator / denominator;
    return true;
}

// In "1/2-Z" the digits gather in translation[k] until the minus ends the number; the minus then
// sets sign to -1 and Z stores it in its column, giving -1 and a shift of 0.5. A component without
// a number gets shift 0, and matrix entries no letter names keep the value a fresh SymOp has.
bool parseLetterForm(const std::string& text, SymOp& op) {
    std::string translation[3];
    int translationSign[3] = {1, 1, 1};
    int k = 0;  // component 0..2; later ones are ignored
    int sign = 1;
    bool inNumber = false;
    for (char c : text) {
        bool numberChar = std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '/';
        // The number has used up its sign. In "-1/2X" the minus belongs to the shift, and without
        // this reset X would become -1 too. It comes before the sign tests so that a sign ending
        // the number still counts.
        if (inNumber && !numberChar) {
            inNumber = false;
            sign = 1;
        }
        if (c == '-') {
            sign = -1;
        } else if (c == '+') {
            sign = 1;
        } else if (c == 'X' || c == 'Y' || c == 'Z') {
            if (k < 3) op.r[k][c - 'X'] = static_cast<int16_t>(sign);
            sign = 1;
        } else if (numberChar) {
            if (k < 3) {
                if (translation[k].empty()) translationSign[k] = sign;
                // Characters past the capacity are dropped, not refused: 0.33333333333 is cut to
                // 0.33333333, which still rounds to 8/24.
                if (translation[k].size() < kTranslationCapacity) translation[k] += c;
            }
            inNumber = true;
        } else if (c == ',') {
            sign = 1;
            ++k;
        }
    }
    for (int n = 0; n < 3; ++n) {
        double value;
        if (!translationValue(translation[n], value)) return false;
        op.t[n] = static_cast<float>(translationSign[n] * value);
    }
    return true;
}

bool parseNumericForm(const std::string& text, SymOp& op) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    auto finish = [&] {
        if (inWord) words.push_back(word);
        word.clear();
        inWord = false;
    };
    for (char c : text) {
        if (isBlank(c)) {
            finish();
            continue;
        }
        // Set even when the character is dropped below, so a word with nothing usable still holds
        // its place and the later numbers keep their positions.
        inWord = true;
        if ((std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') &&
            word.size() < kTranslationCapacity)
            word += c;
    }
    finish();
    // Nine matrix elements by rows, then three translations: word 7 goes to r[2][1], word 10 to
    // t[1]. Words after the twelfth are ignored.
    for (size_t n = 0; n < words.size() && n < 12; ++n) {
        if (words[n].empty()) continue;
        if (n < 9) {
            if (!parseInt16(words[n], op.r[n / 3][n % 3])) return false;
        } else {
            double value;
            if (!parseReal(words[n], value)) return false;
            op.t[n - 9] = static_cast<float>(value);
        }
    }
    return true;
}

void appendTranslatedCopies(SymOpList& ops, const std::vector<std::array<double, 3>>& shifts) {
    if (shifts.empty()) return;
    // Counted before the loop, which would otherwise shift its own copies and never end.
    size_t present = ops.size();
    for (size_t n = 0; n < present; ++n) {
        for (const auto& shift : shifts) {
            SymOp copy = ops[n];
            // Sums are not brought back into the cell: 2/3 + 2/3 stays 4/3, and keyOf makes it
            // equal to 1/3.
            for (int k = 0; k < 3; ++k)
                copy.t[k] = static_cast<float>(static_cast<double>(copy.t[k]) + shift[k]);
            ops.push_back(copy);
        }
    }
}

// An operator with its translations taken modulo whole cells, in steps of 1e-5 (so that
// 1/3 + 2/3 in single precision is a whole cell), as a key to sort and compare.
using OpKey = std::array<int32_t, 12>;

OpKey keyOf(const SymOp& op) {
    constexpr double kSteps = 100000;
    OpKey key{};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) key[static_cast<size_t>(3 * row + col)] = op.r[row][col];
        // Subtracting the floor makes -0.5 and 0.5 both 50000. A translation that is not finite
        // gets -1, which no finite one can give, as converting it to an integer would be
        // undefined.
        const double t = static_cast<double>(op.t[row]);
        const double steps = std::isfinite(t) ? std::round((t - std::floor(t)) * kSteps) : -1;
        // The remainder is needed for values just below a whole cell: 0.999999 rounds to 100000
        // steps, which must equal 0.
        key[static_cast<size_t>(9 + row)] = static_cast<int32_t>(steps) % static_cast<int32_t>(kSteps);
    }
    return key;
}

// Each operator once, the first of equal ones kept where it stood: a sort of the keys, not a
// comparison of every pair, so that thousands of cards take no time.
void removeDuplicates(SymOpList& ops) {
    std::vector<std::pair<OpKey, uint32_t>> keyed;
    keyed.reserve(ops.size());
    for (size_t n = 0; n < ops.size(); ++n) keyed.emplace_back(keyOf(ops[n]), static_cast<uint32_t>(n));
    // Pairs with equal keys sort by index, so the first of each group is the operator that stood
    // earliest.
    std::sort(keyed.begin(), keyed.end());
    std::vector<char> keep(ops.size(), 0);
    for (size_t n = 0; n < keyed.size(); ++n)
        if (n == 0 || keyed[n].first != keyed[n - 1].first) keep[keyed[n].second] = 1;
    // Compacts in place; kept never passes n, so no operator is overwritten before it is read.
    size_t kept = 0;
    for (size_t n = 0; n < ops.size(); ++n)
        if (keep[n]) ops[kept++] = ops[n];
    ops.resize(kept);
}

}  // namespace

void addIdentityOp(Structure& ps) {
    ps.symOps.clear();
    SymOp identity;
    for (int k = 0; k < 3; ++k) identity.r[k][k] = 1;
    ps.symOps.push_back(identity);
}

bool parseSymmCard(Structure& ps, std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    SymOp op;
    bool valid;
    if (upper.find_first_of("XYZ") != std::string::npos) {
        valid = parseLetterForm(upper, op);
    } else {
        // With -1 expandLattice adds neither inverted nor centring copies, so numeric cards have
        // to list every operator themselves.
        ps.lattType = -1;
        valid = parseNumericForm(upper, op);
    }
    if (valid) ps.symOps.push_back(op);
    return valid;
}

// Exact comparison works because small whole numbers are read without rounding error.
double normaliseFraction(double value) {
    if (value == 16) return 1.0 / 6;
    if (value == 14) return 1.0 / 4;
    if (value == 13) return 1.0 / 3;
    if (value == 12) return 1.0 / 2;
    if (value == 23) return 2.0 / 3;
    if (value == 34) return 3.0 / 4;
    return value;
}

size_t expandLattice(Structure& ps) {
    SymOpList& ops = ps.symOps;
    // the cards alone may be too many already; copies of them are not made then
    removeDuplicates(ops);
    if (ops.size() > kMostSymOps) {
        const size_t cards = ops.size();
        addIdentityOp(ps);
        return cards;
    }
    if (ps.lattType > 0) {
        // The bound is fixed first so that the inverted copies are not inverted again.
        size_t present = ops.size();
        for (size_t n = 0; n < present; ++n) {
            SymOp inverted = ops[n];
            for (auto& row : inverted.r)
                for (auto& element : row) element = static_cast<int16_t>(-element);
            ops.push_back(inverted);
        }
    }
    constexpr double h = 0.5, third = 1.0 / 3, twoThirds = 2.0 / 3;
    // The sign has done its work above; the magnitude picks the centring. Type 4 turns 48
    // operators into 192, exactly the limit. Type 1 and unknown numbers add nothing.
    switch (std::abs(static_cast<int>(ps.lattType))) {
        case 2:
            appendTranslatedCopies(ops, {{h, h, h}});
            break;
        // rhombohedral, obverse setting
        case 3:
            appendTranslatedCopies(ops, {{twoThirds, third, third}, {third, twoThirds, twoThirds}});
            break;
        case 4:
            appendTranslatedCopies(ops, {{0, h, h}, {h, 0, h}, {h, h, 0}});
            break;
        case 5:
            appendTranslatedCopies(ops, {{0, h, h}});
            break;
        case 6:
            appendTranslatedCopies(ops, {{h, 0, h}});
            break;
        case 7:
            appendTranslatedCopies(ops, {{h, h, 0}});
            break;
        default:
            break;
    }
    removeDuplicates(ops);
    // Taken before addIdentityOp replaces the list, or the caller would be told 1.
    const size_t distinct = ops.size();
    if (distinct > kMostSymOps) addIdentityOp(ps);
    return distinct;
}
