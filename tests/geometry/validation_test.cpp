// The checks behind the alerts, each on a structure of our own that raises it and on one that
// does not: ethane in P1 (every check passes) and variants of it made one line at a time.
#include "geometry/validation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/parallel_parts.h"
#include "edit/program_state.h"
#include "files/ins_reader.h"
#include "files/structure_file.h"
#include "model/connectivity.h"

namespace {

std::string fixtureText(const std::string& name) {
    std::ifstream in(std::string(RESVIEW_TEST_DATA) + "/geometry/check/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ProgramState loaded(const std::string& text) {
    ProgramState ps;
    buildElementTable(ps.elements);
    readStructureText(ps, text, nullptr);
    EXPECT_TRUE(ps.readerErrors.empty());
    rebuildConnectivity(ps);
    centreStructure(ps);
    return ps;
}

// The text with the line that starts with `start` replaced (by nothing: removed).
std::string replacedLine(std::string text, const std::string& start, const std::string& by) {
    const size_t at = text.find("\n" + start);
    EXPECT_NE(at, std::string::npos) << start;
    size_t end = text.find('\n', at + 1);
    // an atom's continuation line goes with it
    while (end != std::string::npos && text.compare(end + 1, 4, "    ") == 0)
        end = text.find('\n', end + 1);
    return text.replace(at + 1, end - at, by.empty() ? "" : by + "\n");
}
std::string withLine(std::string text, const std::string& before, const std::string& line) {
    const size_t at = text.find("\n" + before);
    EXPECT_NE(at, std::string::npos) << before;
    return text.insert(at + 1, line + "\n");
}

const std::string kAnisoC2 = "C2    1   0.55400   0.50000   0.50000 11.00000 ";

std::string codes(const std::vector<Alert>& alerts) {
    std::string text;
    for (const Alert& a : alerts)
        text +=
            (text.empty() ? "" : " ") + std::string(1, alertLevelLetter(a.level)) + ":" + a.code;
    return text;
}

std::string atomsOf(const Alert& alert) {
    std::string text;
    for (const Atom* atom : alert.atoms) text += (text.empty() ? "" : " ") + atom->label;
    return text;
}

}  // namespace

TEST(CheckAlerts, EachVariantRaisesItsAlertAndTheCleanStructureNone) {
    const std::string clean = fixtureText("ethane_p1.res");
    const std::string disorder = fixtureText("ethane_disorder_p1.res");
    struct Case {
        const char* name;
        std::string text;
        std::string codes;  // every alert, level:code in order, voids left out
        std::string atoms;  // of the first alert
    } cases[] = {
        {"clean", clean, "", ""},
        {"rigid bond fails", replacedLine(clean, "C2", kAnisoC2 + "0.07 0.03 0.03 0 0 0"), "B:RBT",
         "C1 C2"},
        {"rigid bond within the C limit",
         replacedLine(clean, "C2", kAnisoC2 + "0.034 0.03 0.03 0 0 0"), "", ""},
        {"not positive definite", replacedLine(clean, "C2", kAnisoC2 + "0.03 0.03 -0.01 0 0 0"),
         "A:NPD", "C2"},
        {"prolate", replacedLine(clean, "C2", kAnisoC2 + "0.03 0.09 0.012 0 0 0"), "B:ADR", "C2"},
        {"ratio 2", replacedLine(clean, "C2", kAnisoC2 + "0.03 0.06 0.06 0 0 0"), "", ""},
        {"high and low Ueq", replacedLine(clean, "C2", kAnisoC2 + "0.08"), "C:UEQ C:UEQ", "C1"},
        {"isolated carbon", withLine(clean, "HKLF", "C9 1 0.0 0.0 0.0 11.0 0.03"), "B:ISO", "C9"},
        {"isolated chloride", withLine(clean, "HKLF", "CL9 5 0.0 0.0 0.0 11.0 0.03"), "G:ISO",
         "CL9"},
        {"five neighbours", withLine(clean, "C2", "H14 2 0.300 0.50 0.50 11.0 -1.2"), "B:NBH",
         "C1"},
        {"methyl without hydrogens",
         replacedLine(replacedLine(replacedLine(clean, "H21", ""), "H22", ""), "H23", ""), "C:NBL",
         "C2"},
        {"short contact", withLine(clean, "HKLF", "N9 3 0.40 0.50 0.76 11.0 0.03"),
         "B:ISO B:VDW B:VDW C:VDW", "N9"},
        {"hydroxyl without acceptor",
         withLine(replacedLine(clean, "H23", "O1 4 0.60166 0.56741 0.61676 11.0 0.03"), "HKLF",
                  "H1 2 0.60166 0.56741 0.70076 11.0 -1.5"),
         "C:HBD", "O1 H1"},
        {"hydroxyls of an acid dimer", fixtureText("../interactions/acid_dimer_p-1.res"), "", ""},
        {"disorder on one free variable", disorder, "", ""},
        {"both PARTs on +fv 2",
         replacedLine(
             replacedLine(replacedLine(disorder, "H24", "H24 2 0.59033 0.60277 0.50000 21.0 -1.2"),
                          "H25", "H25 2 0.59033 0.44862 0.58900 21.0 -1.2"),
             "H26", "H26 2 0.59033 0.44862 0.41100 21.0 -1.2"),
         "B:OCC", "H21 H22 H23 H24 H25 H26"},
        {"PART without partner",
         replacedLine(replacedLine(replacedLine(disorder, "H24", ""), "H25", ""), "H26", ""),
         "C:PRT", "H21 H22 H23"},
        {"PARTs each on a variable of their own",
         replacedLine(
             replacedLine(replacedLine(replacedLine(disorder, "H24",
                                                    "H24 2 0.59033 0.60277 0.50000 31.0 -1.2"),
                                       "H25", "H25 2 0.59033 0.44862 0.58900 31.0 -1.2"),
                          "H26", "H26 2 0.59033 0.44862 0.41100 31.0 -1.2"),
             "FVAR", "FVAR 1.0 0.6 0.4"),
         "", ""},
        {"a negative PART across an inversion centre",
         "TITL neg\nCELL 0.71 10 10 10 90 90 90\nLATT 1\nSFAC C\nPART -1\n"
         "C1 1 0.05 0.0 0.0 10.5 0.03\nC2 1 0.204 0.0 0.0 10.5 0.03\nPART 0\nEND\n",
         "", ""},
        {"two PARTs meeting across an inversion centre",
         "TITL two\nCELL 0.71 10 10 10 90 90 90\nLATT 1\nSFAC C\nFVAR 1.0 0.5\nPART 1\n"
         "C1 1 0.05 0.0 0.0 21.0 0.03\nC2 1 0.204 0.0 0.0 21.0 0.03\nPART 2\n"
         "C3 1 -0.03 0.0 0.05 -21.0 0.03\nC4 1 -0.03 0.154 0.05 -21.0 0.03\nPART 0\nEND\n",
         "", ""},
        {"free variable above 1", replacedLine(disorder, "FVAR", "FVAR 1.0 1.3"), "B:FVR", "H21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramState ps = loaded(c.text);
        const CheckResult result = checkStructure(ps, {.voids = false, .density = {}});
        EXPECT_EQ(codes(result.alerts), c.codes);
        if (!result.alerts.empty()) {
            EXPECT_EQ(atomsOf(result.alerts.front()), c.atoms);
        }
    }
}

TEST(CheckAlerts, ElongatedEllipsoidsAreNamedByTheirShape) {
    struct Case {
        std::string c2;
        std::string message;
    } cases[] = {
        {"0.03 0.09 0.012 0 0 0", "C2 ADP max/min 7.5 prolate"},
        {"0.012 0.06 0.06 0 0 0", "C2 ADP max/min 5.0 oblate"},
    };
    for (const Case& c : cases) {
        ProgramState ps = loaded(replacedLine(fixtureText("ethane_p1.res"), "C2", kAnisoC2 + c.c2));
        std::vector<std::string> messages;
        for (const Alert& a : adpAlerts(ps)) messages.push_back(a.message);
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
    }
}

TEST(CheckAlerts, LoneAtomsPastTheSearchBoundAreCounted) {
    // three lone carbons in P-1: the first is searched through symmetry (3 atoms x 2
    // operators), the two after it would pass a bound of 8 pairs
    ProgramState ps = loaded(
        "TITL lone\nCELL 0.71 10 10 10 90 90 90\nLATT 1\nSFAC C\n"
        "C1 1 0.1 0.1 0.1 11.0 0.03\nC2 1 0.3 0.3 0.3 11.0 0.03\nC3 1 0.2 0.4 0.1 11.0 "
        "0.03\nEND\n");
    EXPECT_EQ(codes(neighbourAlerts(ps, 8)), "B:ISO B:ISO B:ISO G:NSY");
    EXPECT_EQ(codes(neighbourAlerts(ps)), "B:ISO B:ISO B:ISO");
    // an atom bonded only to its own image across the inversion centre at the origin
    ProgramState pair = loaded(
        "TITL pair\nCELL 0.71 10 10 10 90 90 90\nLATT 1\nSFAC C\n"
        "C1 1 0.07 0.0 0.0 11.0 0.03\nEND\n");
    EXPECT_EQ(codes(neighbourAlerts(pair)), "");
}

TEST(CheckAlerts, RigidBondDifferenceIsAlongTheBond) {
    // C1-C2 lies along a: only U11 counts, whatever the other two
    struct Case {
        std::string c2;
        double delta;
    } cases[] = {
        {"0.03 0.03 0.03 0 0 0", 0},
        {"0.05 0.03 0.03 0 0 0", 0.02},
        {"0.03 0.09 0.01 0 0 0", 0},
        {"0.025 0.03 0.03 0 0 0", 0.005},
    };
    for (const Case& c : cases) {
        ProgramState ps = loaded(replacedLine(fixtureText("ethane_p1.res"), "C2", kAnisoC2 + c.c2));
        const std::vector<RigidBondPair> pairs = rigidBondPairs(ps);
        ASSERT_EQ(pairs.size(), 1u) << c.c2;  // the hydrogens are isotropic
        EXPECT_NEAR(pairs[0].deltaMsda, c.delta, 1e-7) << c.c2;
        EXPECT_NEAR(pairs[0].distance, 1.54, 1e-4);
    }
}

TEST(CheckAlerts, ResidualDensityAgainstTheHeaviestAtom) {
    // carbon the heaviest: Z 6, so the A limit is 0.60 e/A3 and the B limit 0.45
    ProgramState ps = loaded(fixtureText("ethane_p1.res"));
    struct Case {
        const char* name;
        ResidualDensity density;
        std::string codes;
    } cases[] = {
        {"quiet map", {0.30, -0.25, {}}, ""},
        {"peak over B", {0.50, -0.25, {}}, "B:DMX"},
        {"peak over A, hole over B", {0.70, -0.50, {}}, "A:DMX B:DMN"},
        {"large peak 0.5 A from C1", {0.30, -0.2, {{{0.45, 0.50, 0.50}, 1.5}}}, "C:DPK"},
        {"large peak far from atoms", {0.30, -0.2, {{{0.0, 0.0, 0.0}, 1.5}}}, ""},
        {"small peak near C1", {0.30, -0.2, {{{0.45, 0.50, 0.50}, 0.4}}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckResult result = checkStructure(ps, {.voids = false, .density = c.density});
        EXPECT_EQ(codes(result.alerts), c.codes);
    }
    const std::vector<Alert> near = densityAlerts(ps, {0.3, -0.2, {{{0.45, 0.50, 0.50}, 1.5}}});
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(atomsOf(near[0]), "C1");
    EXPECT_NEAR(near[0].values[1], 0.5, 1e-5);
}

TEST(CheckVoids, SpheresInACubicCellLeaveWhatTheyDoNotFill) {
    // one carbon in a cubic P1 cell: the probe reaches everywhere but the atom's own sphere,
    // so the void is the cell less 4/3 pi 1.70^3; a 3 A cell has no room for the probe
    struct Case {
        const char* name;
        std::string atoms;
        double edge;
        int count;
        double volume;
    } cases[] = {
        {"empty cell", "", 10, 1, 1000},
        {"one carbon", "C1 1 0.1 0.2 0.3 11.0 0.03\n", 10, 1,
         1000 - 4.0 / 3.0 * M_PI * 1.7 * 1.7 * 1.7},
        {"tight cell", "C1 1 0.1 0.2 0.3 11.0 0.03\n", 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string e = std::to_string(c.edge);
        ProgramState ps = loaded("TITL v\nCELL 0.71 " + e + " " + e + " " + e +
                                 " 90 90 90\nLATT -1\nSFAC C\n" + c.atoms + "END\n");
        const VoidSummary v = solventVoids(ps);
        EXPECT_EQ(v.count, c.count);
        EXPECT_NEAR(v.total, c.volume, 0.01 * c.edge * c.edge * c.edge);
        EXPECT_NEAR(v.largest, c.volume, 0.01 * c.edge * c.edge * c.edge);
        EXPECT_NEAR(v.percentOfCell, 100 * c.volume / (c.edge * c.edge * c.edge), 1);
    }
}

TEST(CheckVoids, TwoSeparateHolesAreTwoVoids) {
    // a close-packed wall of chlorines at x = 0 and x = 1/2 (2.4 A apart in y and z) parts
    // the cell into two slabs
    std::string atoms;
    int n = 0;
    for (int j = 0; j < 5; ++j)
        for (int k = 0; k < 5; ++k)
            for (double x : {0.0, 0.5})
                atoms += "CL" + std::to_string(++n) + " 1 " + std::to_string(x) + " " +
                         std::to_string(j / 5.0) + " " + std::to_string(k / 5.0) + " 11.0 0.03\n";
    ProgramState ps =
        loaded("TITL v\nCELL 0.71 16 12 12 90 90 90\nLATT -1\nSFAC CL\n" + atoms + "END\n");
    const VoidSummary v = solventVoids(ps);
    // the planes of the grid are shared out among threads: one thread finds the same
    partLimit() = 1;
    const VoidSummary alone = solventVoids(ps);
    partLimit() = UINT32_MAX;
    EXPECT_EQ(alone.volumes, v.volumes);
    EXPECT_EQ(v.count, 2);
    ASSERT_EQ(v.volumes.size(), 2u);
    EXPECT_NEAR(v.volumes[0], v.volumes[1], 0.02 * v.volumes[0]);
    const std::vector<Alert> alerts = voidAlerts(v);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].level, AlertLevel::B);
}
