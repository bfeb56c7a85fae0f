// The measure command driven by scripted clicks: the chain texts on the status lines, the
// tones that mark a new chain, the early-end displays and the two-Escape exit; and, on the
// real listing files when present, distances, angles and torsions against SHELXL's tables.
#include "edit/measure_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../ui/ui_test_support.h"
#include "files/structure_file.h"
#include "geometry/measurement.h"
#include "model/connectivity.h"
#include "base/text_format.h"
#include "render/structure_drawing.h"

namespace {

const std::string kA(1, kAngstrom);
const std::string kDeg(1, kDegree);
const std::string kT(1, kTau);

struct Snapshot {
    std::array<StatusLine, kStatusLines + 1> status;
    std::vector<ToneRecord> tones;  // since the snapshot before
    std::string line(int n) const { return status[static_cast<size_t>(n)].text; }
    int colour(int n) const { return status[static_cast<size_t>(n)].colour; }
};

struct Site {
    const char* label;
    double x, y, z;  // Å from the cell's middle in a 10 Å cube
};

// Carbon atoms in a cubic P1 cell of 10 Å, drawn with a tilted view so that no two atoms
// share a pixel; `state` lines of a script record the status lines and tones.
struct MeasureRig {
    TestUi t;
    ProgramState ps;
    std::vector<Snapshot> snaps;

    explicit MeasureRig(std::initializer_list<Site> sites) {
        buildElementTable(ps.elements);
        setCell(ps, 0.71073, 10, 10, 10, 90, 90, 90);
        ps.symOps.push_back(SymOp{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}});
        for (const Site& s : sites) {
            Atom& atom = appendAtom(ps);
            atom.label = atom.labelAsRead = s.label;
            atom.element = "C ";
            atom.x = static_cast<float>(0.5 + s.x / 10);
            atom.y = static_cast<float>(0.5 + s.y / 10);
            atom.z = static_cast<float>(0.5 + s.z / 10);
        }
        ps.structureLoaded = true;
        rebuildConnectivity(ps);
        centreStructure(ps);
        // turned 80° about x, then 40° about y
        const double a = 80 * M_PI / 180, b = 40 * M_PI / 180;
        ps.viewMatrix = {{{std::cos(b), std::sin(b) * std::sin(a), std::sin(b) * std::cos(a)},
                          {0, std::cos(a), -std::sin(a)},
                          {-std::sin(b), std::cos(b) * std::sin(a), std::cos(b) * std::cos(a)}}};
        defineButton(t.ui, 1, "", 0, 0, 750, 1000, 0, 7);
        drawStructure(ps, t.ui, ps.drawColour);
        for (const Atom& p : ps.atoms) {
            for (const Atom& q : ps.atoms) {
                if (&p == &q) continue;
                EXPECT_GT(std::hypot(projectedOf(ps, p).viewX - projectedOf(ps, q).viewX,
                                     projectedOf(ps, p).viewY - projectedOf(ps, q).viewY),
                          13)
                    << p.label << " " << q.label;
            }
        }
        t.backend.stateHook = [this](const std::string&) {
            snaps.push_back({t.ui.status, t.tones()});
        };
        t.tones();
    }

    std::string click(const std::string& label) const {
        for (const Atom& atom : ps.atoms)
            if (atom.label == label)
                return "movepx " + std::to_string(projectedOf(ps, atom).viewX) + " " +
                       std::to_string(projectedOf(ps, atom).viewY) + "\nclick\nwait 20\n";
        ADD_FAILURE() << "no atom " << label;
        return "";
    }

    // The command holds the pointer in the panel until picking starts: the script waits for
    // that before it moves.
    void run(const std::string& script) {
        t.play("wait 20\n" + script);
        measureCommand(ps, t.ui);
    }
};

constexpr const char* kEnd = "key Esc\nwait 20\n";
constexpr const char* kSnap = "state s.json\n";
const ToneRecord kChainTone{700, 5};

// The right angle, the collinear pair and the torsion example along one carbon chain; P and
// R lie on opposite sides of the cell.
MeasureRig* chainRig() {
    return new MeasureRig({{"C1", 1, 0, 0},
                           {"C2", 0, 0, 0},
                           {"C3", 0, 0, 1},
                           {"C4", 0.1, 1, 1},
                           {"C5", 0, 0, 2},
                           {"P", -4.5, 0, -2},
                           {"R", 4.5, 0, -2}});
}

TEST(MeasureCommandChain, FourAtomsShowDistancesAnglesAndTorsion) {
    std::unique_ptr<MeasureRig> rig(chainRig());
    std::string script =
        rig->click("C1") + kSnap + rig->click("C2") + rig->click("C3") + rig->click("C4") + kSnap +
        // a new chain: the results of four atoms are cleared
        rig->click("C5") + kSnap + rig->click("C3") + rig->click("C2") + rig->click("C1") + kSnap +
        // the chain after the fourth atom is empty: one Escape ends the
        // command, and the click after it is never read
        kEnd + rig->click("C2") + kSnap;
    rig->run(script);
    ASSERT_EQ(rig->snaps.size(), 4u);
    EXPECT_LT(rig->t.backend.next, rig->t.backend.script.commands.size());

    const Snapshot& one = rig->snaps[0];
    EXPECT_EQ(one.line(1), " C1");
    EXPECT_EQ(one.tones, std::vector<ToneRecord>{kChainTone});

    const Snapshot& four = rig->snaps[1];
    const std::pair<std::string, int> expected[] = {
        {" C1-C2 : 1.000 " + kA, 3}, {" Angle 1 = 90.00" + kDeg, 4},
        {" C2-C3 : 1.000 " + kA, 3}, {" Angle 2 = 90.00" + kDeg, 4},
        {" C3-C4 : 1.005 " + kA, 3}, {" " + kT + " = 84.3" + kDeg, 2},
    };
    for (int n = 1; n <= 6; ++n) {
        EXPECT_EQ(four.line(n), expected[n - 1].first) << n;
        EXPECT_EQ(four.colour(n), expected[n - 1].second) << n;
    }
    EXPECT_EQ(four.tones, std::vector<ToneRecord>{kChainTone});  // after the fourth atom

    const Snapshot& next = rig->snaps[2];
    EXPECT_EQ(next.line(1), " C5");
    for (int n = 2; n <= 8; ++n) EXPECT_EQ(next.line(n), " ") << n;

    // C5-C3-C2 is a straight line: 180° exactly, and no torsion can be defined on it
    const Snapshot& collinear = rig->snaps[3];
    EXPECT_EQ(collinear.line(2), " Angle 1 = 180.00" + kDeg);
    EXPECT_EQ(collinear.line(4), " Angle 2 = 90.00" + kDeg);
    EXPECT_EQ(collinear.line(6), " " + kT + " = ");
    EXPECT_EQ(collinear.tones, std::vector<ToneRecord>{kChainTone});
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(rig->t.ui.status[n].text, " ") << n;
}

TEST(MeasureCommandChain, EndingEarlyShowsCoordinatesContactOrNothing) {
    std::unique_ptr<MeasureRig> rig(chainRig());
    std::string script =
        // the same atom twice counts once: a chain of one shows its coordinates
        rig->click("C1") + rig->click("C1") + kEnd + kSnap +
        // bonded neighbours: the direct distance is the shortest, nothing more
        rig->click("C1") + rig->click("C2") + kEnd + kSnap +
        // across the cell: the short contact with its symmetry code
        rig->click("R") + rig->click("P") + kEnd + kSnap +
        // a chain of three: nothing new, a new chain with its tone
        rig->click("C1") + rig->click("C2") + rig->click("C3") + kEnd + kSnap + kEnd;
    rig->run(script);
    ASSERT_EQ(rig->snaps.size(), 4u);

    const Snapshot& coordinates = rig->snaps[0];
    EXPECT_EQ(coordinates.line(1), " C1 @");
    EXPECT_EQ(coordinates.line(2), " x/a = 0.6000");
    EXPECT_EQ(coordinates.line(3), " y/b = 0.5000");
    EXPECT_EQ(coordinates.line(4), " z/c = 0.5000");
    EXPECT_EQ(coordinates.colour(2), 7);
    EXPECT_EQ(coordinates.tones, (std::vector<ToneRecord>{kChainTone, kChainTone}));

    const Snapshot& bonded = rig->snaps[1];
    EXPECT_EQ(bonded.line(1), " C1-C2 : 1.000 " + kA);
    for (int n = 2; n <= 6; ++n) EXPECT_EQ(bonded.line(n), " ") << n;

    const Snapshot& contact = rig->snaps[2];
    EXPECT_EQ(contact.line(1), " R-P : 9.000 " + kA);
    EXPECT_EQ(contact.line(3), " Shortest = 1.000 " + kA);
    EXPECT_EQ(contact.colour(3), 2);
    EXPECT_EQ(contact.line(4), " with P at:");
    EXPECT_EQ(contact.line(5), " X,Y,Z");
    EXPECT_EQ(contact.line(6), " +(1,0,0)");

    const Snapshot& three = rig->snaps[3];
    EXPECT_EQ(three.line(2), " Angle 1 = 90.00" + kDeg);
    EXPECT_EQ(three.line(4), " ");
    EXPECT_EQ(three.tones, std::vector<ToneRecord>{kChainTone});
}

TEST(MeasureCommandChain, MissesAndViewKeysLeaveTheChainAndAClosedWindowEndsIt) {
    std::unique_ptr<MeasureRig> rig(chainRig());
    // a click on empty space and a zoom key in the middle of a chain
    std::string script = rig->click("C1") + "movepx 5 5\nclick\nwait 20\nkey +\nwait 20\n";
    rig->run(script);  // the script ends here: the window closes with a chain of one
    EXPECT_EQ(rig->ps.scale, 30);
    ASSERT_TRUE(rig->snaps.empty());
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(rig->t.ui.status[n].text, " ") << n;

    // the zoom moved every atom: a chain picked afresh at the new pixels
    rig->run(rig->click("C2") + rig->click("C3") + kSnap + kEnd + kEnd);
    ASSERT_EQ(rig->snaps.size(), 1u);
    EXPECT_EQ(rig->snaps[0].line(1), " C2-C3 : 1.000 " + kA);
}

// ---------------------------------------------------------------------------------------------
// The listing's tables against the same atoms read from the paired results file.

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

struct ListedValues {
    struct Angle {
        std::string a, centre, b;
        double degrees;
    };
    struct Distance {
        std::string a, b;
        double angstrom;
    };
    struct Torsion {
        std::array<std::string, 4> labels;
        double degrees;
    };
    std::vector<Distance> distances;
    std::vector<Angle> angles;
    std::vector<Torsion> torsions;
};

bool isEsd(const std::string& token) {
    return !token.empty() && token.front() == '(';
}

// "Bond lengths and angles": a block per atom, a line per partner with its distance and the
// angles to the partners above it; then the optional "Selected torsion angles".
ListedValues readListing(const std::string& path) {
    ListedValues values;
    std::ifstream in(path);
    std::string line;
    enum { Before, Bonds, Torsions } section = Before;
    std::string centre;
    std::vector<std::string> partners;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find("Bond lengths and angles") != std::string::npos) section = Bonds;
        if (line.find("Selected torsion angles") != std::string::npos) section = Torsions;
        if (line.find("FMAP and GRID") != std::string::npos) break;
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string w; words >> w;) tokens.push_back(w);
        if (tokens.empty() || section == Before) continue;
        if (section == Bonds) {
            if (tokens.size() >= 3 && tokens[1] == "-" && tokens[2] == "Distance") {
                centre = upper(tokens[0]);
                partners.clear();
                continue;
            }
            if (centre.empty() || tokens.size() < 2 || tokens[1] == "-") continue;
            std::vector<double> numbers;
            for (size_t k = 1; k < tokens.size(); ++k)
                if (!isEsd(tokens[k])) numbers.push_back(std::stod(tokens[k]));
            const std::string partner = upper(tokens[0]);
            if (numbers.empty()) continue;
            values.distances.push_back({centre, partner, numbers[0]});
            for (size_t k = 1; k < numbers.size() && k - 1 < partners.size(); ++k)
                values.angles.push_back({partners[k - 1], centre, partner, numbers[k]});
            partners.push_back(partner);
        } else {
            // "-59.53 ( 0.15)  C1 - N1 - C9 - C8"
            std::vector<std::string> labels;
            for (size_t k = 1; k < tokens.size(); ++k)
                if (std::isalpha(static_cast<unsigned char>(tokens[k][0])))
                    labels.push_back(upper(tokens[k]));
            if (labels.size() == 4)
                values.torsions.push_back(
                    {{labels[0], labels[1], labels[2], labels[3]}, std::stod(tokens[0])});
        }
    }
    return values;
}

TEST(MeasureCommandRealData, GeometryAgreesWithTheShelxlListing) {
    const std::filesystem::path folder = RESVIEW_REAL_DATA;
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no " << folder;
    const std::pair<const char*, const char*> pairs[] = {
        {"StructureFinder__051a_p21c.res", "StructureFinder__051a_p21c.lst"},
        {"olex2-gui__Co110.res", "olex2-gui__Co110_shelxl.lst"},
    };
    for (const auto& [res, lst] : pairs) {
        SCOPED_TRACE(res);
        if (!std::filesystem::exists(folder / res) || !std::filesystem::exists(folder / lst))
            continue;
        ProgramState ps;
        buildElementTable(ps.elements);
        ASSERT_TRUE(readStructureFile(ps, (folder / res).string(), "").loaded);
        centreStructure(ps);
        std::map<std::string, const Atom*> byLabel;
        for (const Atom& atom : ps.atoms)
            if (atom.element != "Q ") byLabel[upper(atom.label)] = &atom;
        // partners through symmetry carry a "_$n" suffix and are not in the file as such
        auto find = [&](const std::string& label) -> const Atom* {
            auto it = byLabel.find(label);
            return it == byLabel.end() ? nullptr : it->second;
        };

        const ListedValues listed = readListing((folder / lst).string());
        int compared = 0;
        for (const auto& d : listed.distances) {
            const Atom *a = find(d.a), *b = find(d.b);
            if (!a || !b) continue;
            EXPECT_NEAR(atomDistance(*a, *b), d.angstrom, 0.0006) << d.a << "-" << d.b;
            ++compared;
        }
        for (const auto& g : listed.angles) {
            const Atom *a = find(g.a), *c = find(g.centre), *b = find(g.b);
            if (!a || !b || !c) continue;
            auto angle = bondAngle(*a, *c, *b);
            ASSERT_TRUE(angle);
            EXPECT_NEAR(*angle, g.degrees, 0.011) << g.a << "-" << g.centre << "-" << g.b;
            ++compared;
        }
        for (const auto& t : listed.torsions) {
            const Atom *p1 = find(t.labels[0]), *p2 = find(t.labels[1]), *p3 = find(t.labels[2]),
                       *p4 = find(t.labels[3]);
            if (!p1 || !p2 || !p3 || !p4) continue;
            auto tau = torsionAngle(*p1, *p2, *p3, *p4);
            ASSERT_TRUE(tau);
            // ±180 are the same torsion
            double diff = std::remainder(*tau - t.degrees, 360.0);
            EXPECT_NEAR(diff, 0.0, 0.011)
                << t.labels[0] << "-" << t.labels[1] << "-" << t.labels[2] << "-" << t.labels[3];
            ++compared;
        }
        EXPECT_GT(compared, 100);
        std::cerr << "compared " << compared << " of " << listed.distances.size() << " "
                  << listed.angles.size() << " " << listed.torsions.size() << "\n";
    }
}

}  // namespace
