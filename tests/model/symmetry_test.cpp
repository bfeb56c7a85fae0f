// SYMM cards, LATT completion and the order of the operator list.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "edit/program_state.h"
#include "model/symmetry.h"

namespace {

using Rows = std::array<std::array<int16_t, 3>, 3>;

SymOp op(Rows r, std::array<float, 3> t) {
    SymOp o;
    o.r = r;
    o.t = t;
    return o;
}

const Rows kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
const Rows kInversion{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};

ProgramState expanded(int latt, std::vector<const char*> cards) {
    ProgramState ps;
    addIdentityOp(ps);
    ps.lattType = static_cast<int16_t>(latt);
    for (const char* card : cards) parseSymmCard(ps, card);
    expandLattice(ps);
    return ps;
}

}  // namespace

TEST(Symmetry, LetterCards) {
    struct Case {
        const char* card;
        Rows r;
        std::array<float, 3> t;
    };
    const Case cases[] = {
        {"-X, 1/2+Y, 1/2-Z", {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, {0, 0.5f, 0.5f}},
        {"1/2-X, 1/2+Y, -Z", {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, {0.5f, 0.5f, 0}},
        {"X-Y, X, Z+1/6", {{{1, -1, 0}, {1, 0, 0}, {0, 0, 1}}}, {0, 0, 1.0f / 6}},
        {"-X+Y, -X, Z", {{{-1, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}, {0, 0, 0}},
        {"0.5-X, -Y, 0.5+Z", {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}, {0.5f, 0, 0.5f}},
        {"X-1/4, -1/2+Y, z+2/3", kIdentity, {-0.25f, -0.5f, 2.0f / 3}},
        {"x+5/6, y+1/8, 1/3+z", kIdentity, {5.0f / 6, 0.125f, 1.0f / 3}},
        {"X, Y, 12+Z", kIdentity, {0, 0, 0.5f}},    // a fraction written without its "/"
        {"-x,-y,-z,1/2+x", kInversion, {0, 0, 0}},  // a fourth component is ignored
    };
    for (const Case& c : cases) {
        ProgramState ps;
        addIdentityOp(ps);
        ASSERT_TRUE(parseSymmCard(ps, c.card)) << c.card;
        ASSERT_EQ(ps.symOps.size(), 2u);
        EXPECT_EQ(ps.symOps[1].r, c.r) << c.card;
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(ps.symOps[1].t[k], c.t[k]) << c.card;
        EXPECT_EQ(ps.lattType, 1) << c.card;
    }
}

TEST(Symmetry, NumericCardSetsNonCentrosymmetricLattice) {
    ProgramState ps;
    addIdentityOp(ps);
    ps.lattType = 4;
    ASSERT_TRUE(parseSymmCard(ps, "  -1 0 0   0 1 0 0 0 -1  0.0 0.5 0.5"));
    EXPECT_EQ(ps.lattType, -1);
    EXPECT_EQ(ps.symOps[1].r, (Rows{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}));
    EXPECT_EQ(ps.symOps[1].t, (std::array<float, 3>{0, 0.5f, 0.5f}));
}

TEST(Symmetry, InvalidCardsAreDropped) {
    for (const char* card :
         {"X, Y, 1.2.3+Z", "X, 1/0+Y, Z", "1 0 0 0 1 0 0 0 1 0.5.5", "1 0 0.5"}) {
        ProgramState ps;
        addIdentityOp(ps);
        EXPECT_FALSE(parseSymmCard(ps, card)) << card;
        EXPECT_EQ(ps.symOps.size(), 1u) << card;
    }
}

TEST(Symmetry, NormaliseFractionOnlyTouchesTheSixDigitPairs) {
    EXPECT_DOUBLE_EQ(normaliseFraction(16), 1.0 / 6);
    EXPECT_DOUBLE_EQ(normaliseFraction(14), 0.25);
    EXPECT_DOUBLE_EQ(normaliseFraction(13), 1.0 / 3);
    EXPECT_DOUBLE_EQ(normaliseFraction(12), 0.5);
    EXPECT_DOUBLE_EQ(normaliseFraction(23), 2.0 / 3);
    EXPECT_DOUBLE_EQ(normaliseFraction(34), 0.75);
    for (double v : {0.5, 56.0, 0.0, 1.0, 12.5}) EXPECT_EQ(normaliseFraction(v), v);
}

TEST(Symmetry, LatticeExpansionOrder) {
    struct Case {
        int latt;
        std::vector<const char*> cards;
        std::vector<SymOp> expected;
    };
    const float h = 0.5f;
    const Case cases[] = {
        {1,
         {"-X, 1/2+Y, 1/2-Z"},
         {op(kIdentity, {0, 0, 0}), op({{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, {0, h, h}),
          op(kInversion, {0, 0, 0}), op({{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}, {0, h, h})}},
        {-2, {}, {op(kIdentity, {0, 0, 0}), op(kIdentity, {h, h, h})}},
        {4,
         {},
         {op(kIdentity, {0, 0, 0}), op(kInversion, {0, 0, 0}), op(kIdentity, {0, h, h}),
          op(kIdentity, {h, 0, h}), op(kIdentity, {h, h, 0}), op(kInversion, {0, h, h}),
          op(kInversion, {h, 0, h}), op(kInversion, {h, h, 0})}},
        {-4,
         {},
         {op(kIdentity, {0, 0, 0}), op(kIdentity, {0, h, h}), op(kIdentity, {h, 0, h}),
          op(kIdentity, {h, h, 0})}},
        {-5, {}, {op(kIdentity, {0, 0, 0}), op(kIdentity, {0, h, h})}},
        {-6, {}, {op(kIdentity, {0, 0, 0}), op(kIdentity, {h, 0, h})}},
        {-7,
         {"-X, Y, 1/2-Z"},
         {op(kIdentity, {0, 0, 0}), op({{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, {0, 0, h}),
          op(kIdentity, {h, h, 0}), op({{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, {h, h, h})}},
        {-3,
         {},
         {op(kIdentity, {0, 0, 0}), op(kIdentity, {2.0f / 3, 1.0f / 3, 1.0f / 3}),
          op(kIdentity, {1.0f / 3, 2.0f / 3, 2.0f / 3})}},
        // an identity card is a duplicate and goes; unknown lattice numbers add nothing
        {-9, {"X, Y, Z"}, {op(kIdentity, {0, 0, 0})}},
    };
    for (const Case& c : cases) {
        ProgramState ps = expanded(c.latt, c.cards);
        ASSERT_EQ(ps.symOps.size(), c.expected.size()) << "LATT " << c.latt;
        for (size_t n = 0; n < c.expected.size(); ++n) {
            EXPECT_EQ(ps.symOps[n].r, c.expected[n].r) << "LATT " << c.latt << " op " << n;
            for (int k = 0; k < 3; ++k)
                EXPECT_FLOAT_EQ(ps.symOps[n].t[k], c.expected[n].t[k])
                    << "LATT " << c.latt << " op " << n;
        }
    }
}

TEST(Symmetry, CentredTranslationsAreNotReducedAndDifferFromReducedOnes) {
    // C-centring of a 1/2 translation gives 1, which stays distinct from 0
    ProgramState ps = expanded(-7, {"1/2+X, Y, Z"});
    ASSERT_EQ(ps.symOps.size(), 4u);
    EXPECT_FLOAT_EQ(ps.symOps[3].t[0], 1.0f);
}

TEST(Symmetry, RhombohedralLattMatchesTheFullOperatorList) {
    // R-3c on hexagonal axes: LATT 3 with five cards, against all 36 operators written out
    // with reduced fractions, as a program that expands the group itself writes them
    ProgramState fromLatt = expanded(
        3, {"-Y, X-Y, Z", "-X+Y, -X, Z", "Y, X, 1/2-Z", "X, X-Y, 1/2-Z", "-X+Y, Y, 1/2-Z"});
    ASSERT_EQ(fromLatt.symOps.size(), 36u);
    // letters of each component, and its translation in sixths
    struct Row {
        const char* letters;
        int sixths;
    };
    const std::array<Row, 3> general[12] = {
        {{{"X", 0}, {"Y", 0}, {"Z", 0}}},      {{{"-Y", 0}, {"X-Y", 0}, {"Z", 0}}},
        {{{"-X+Y", 0}, {"-X", 0}, {"Z", 0}}},  {{{"Y", 0}, {"X", 0}, {"-Z", 3}}},
        {{{"X", 0}, {"X-Y", 0}, {"-Z", 3}}},   {{{"-X+Y", 0}, {"Y", 0}, {"-Z", 3}}},
        {{{"-X", 0}, {"-Y", 0}, {"-Z", 0}}},   {{{"Y", 0}, {"-X+Y", 0}, {"-Z", 0}}},
        {{{"X-Y", 0}, {"X", 0}, {"-Z", 0}}},   {{{"-Y", 0}, {"-X", 0}, {"+Z", 3}}},
        {{{"-X", 0}, {"-X+Y", 0}, {"+Z", 3}}}, {{{"X-Y", 0}, {"-Y", 0}, {"+Z", 3}}},
    };
    const int centring[3][3] = {{0, 0, 0}, {4, 2, 2}, {2, 4, 4}};
    const char* fraction[6] = {"", "1/6", "1/3", "1/2", "2/3", "5/6"};
    ProgramState written;
    addIdentityOp(written);
    written.lattType = -1;
    for (const auto& c : centring)
        for (const auto& rows : general) {
            std::string card;
            for (int k = 0; k < 3; ++k) {
                std::string letters = rows[k].letters;
                std::string t = fraction[(rows[k].sixths + c[k]) % 6];
                if (!t.empty() && letters[0] != '-' && letters[0] != '+') letters = "+" + letters;
                card += (k ? "," : "") + t + letters;
            }
            if (card == "X,Y,Z") continue;
            ASSERT_TRUE(parseSymmCard(written, card)) << card;
        }
    expandLattice(written);
    ASSERT_EQ(written.symOps.size(), 36u);
    // the same set, translations compared modulo whole cells
    auto same = [](const SymOp& a, const SymOp& b) {
        if (a.r != b.r) return false;
        for (int k = 0; k < 3; ++k) {
            double d = static_cast<double>(a.t[k]) - b.t[k];
            if (std::abs(d - std::round(d)) > 1e-6) return false;
        }
        return true;
    };
    for (const SymOp& a : fromLatt.symOps) {
        int matches = 0;
        for (const SymOp& b : written.symOps) matches += same(a, b);
        EXPECT_EQ(matches, 1);
    }
}
