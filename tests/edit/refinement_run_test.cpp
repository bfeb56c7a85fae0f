// The refinement cycle apart from the screen, with stand-in engines: what a run brings back,
// and that a failed one, whatever failed, says why and changes nothing.
#include "edit/refinement_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "../files/text_lines.h"
#include "files/ins_reader.h"
#include "files/structure_load.h"
#include "model/undo.h"
#include "refine_stand_ins.h"

namespace {

using refine_test::Folder;
namespace fs = std::filesystem;

// Runs refinements from start to finish in temporary folders and checks both the files left there
// and the result handed back. A structure is loaded from a copied .ins, refine starts the engine,
// waits and collects the result, and takeRefinedModel then brings it into the structure and fills
// a record of figures, peaks and the largest move. The first tests put shell scripts in the
// engine's place. Those on shared structures skip themselves when the data or smtbx.refine is
// absent. For the real engine, atoms are displaced first and judged afterwards by their distance
// from SHELXL's positions and by an R1 worked out in cctbx.
const fs::path kTiny = fs::path(RESVIEW_TEST_DATA) / "refine";

// NAME.ins (and NAME.hkl) copied into the folder and loaded as the program loads a file.
void loadCopy(Structure& ps, const Folder& folder, const fs::path& ins, const fs::path& hkl,
              const std::string& name) {
    // A copy and not a link, because a run rewrites NAME.ins and leaves a .bak beside it; the
    // shared data must stay as they are.
    fs::copy_file(ins, folder.dir / (name + ".ins"), fs::copy_options::overwrite_existing);
    // An empty path leaves the folder without reflections, as the no-hkl case and the reference
    // structure need. create_symlink throws if the name is taken, so a name can be given
    // reflections once per folder.
    if (!hkl.empty()) fs::create_symlink(hkl, folder.dir / (name + ".hkl"));
    buildElementTable(ps.elements);
    ps.structureFileName = (folder.dir / (name + ".ins")).string();
    ASSERT_TRUE(loadStructureFile(ps, ps.structureFileName, "").loaded);
    ps.structureLoaded = true;
}

struct EngineRun {
    std::string message;  // of the start, or of the result
    RefineResult result;
    bool started = false;
};

// Takes one run through its three steps in order. A null plan means the start was refused: the
// message then holds the reason and the result keeps its defaults, so ok must be read together
// with the message. Otherwise the child is waited for before finishRefinement looks at what it
// left, and the result's message replaces that of the start.
EngineRun refine(Structure& ps, const RefineState& setup) {
    EngineRun run;
    ChildProcess child;
    std::vector<std::string> warnings;
    RefinePlanHandle plan = startRefinement(ps, setup, child, run.message, warnings);
    if (!plan) return run;
    run.started = true;
    waitChild(child);
    run.result = finishRefinement(*plan, child, ps);
    run.message = run.result.message;
    return run;
}

// The prepared .res and .lst disagree slightly so that each expected figure shows its source: R1
// is 0.0457 in the REM lines and 0.0456 in the listing, and 0.0457 must win. Figures the REM lines
// lack, such as wR2 and the largest shift, come from the listing.
TEST(RefinementRunTest, ShelxlsFilesAreReadAsTheyAreAndBroughtBack) {
    Folder folder("shelxl");
    Structure ps;
    loadCopy(ps, folder, kTiny / "tiny.ins", kTiny / "tiny.hkl", "tiny");
    // Kept under another name than tiny.res, so that a tiny.res in the folder can only have come
    // from the run.
    const fs::path res = folder.write("result.res", refine_test::tinyResult());
    const fs::path lst = folder.write(
        "result.lst",
        refine_test::listingText(0.0456, 800, 0.0512, 900, 0.1111, 1.023, 0.021, 0.45, -0.33));
    RefineState setup;
    setup.shelxlPath = refine_test::shelxlStandIn(folder, res, lst);
    EXPECT_EQ(engineOf(setup), RefineEngine::Shelxl);  // found: chosen without asking
    EngineRun run = refine(ps, setup);
    ASSERT_TRUE(run.result.ok) << run.message;
    EXPECT_EQ(fileBytes(folder.dir / "tiny.res"), refine_test::tinyResult());
    EXPECT_TRUE(fs::exists(folder.dir / "tiny.lst"));
    EXPECT_TRUE(fs::exists(folder.dir / "tiny.ins.bak"));  // as Write .INS file leaves it
    RefineState record;
    takeRefinedModel(ps, run.result, record);
    const RefinementSummary& s = record.summary;
    EXPECT_EQ(s.r1Obs, 0.0457);  // the REM lines' figures
    EXPECT_EQ(s.r1All, 0.0513);
    EXPECT_EQ(s.peak, 0.451);
    EXPECT_EQ(s.hole, -0.334);
    EXPECT_EQ(s.wR2, 0.1111);  // the listing's
    EXPECT_EQ(s.goof, 1.023);
    EXPECT_EQ(s.maxShiftSu, 0.021);
    EXPECT_EQ(record.movedMostLabel, "C1");
    // C1 goes from x 0.10 to 0.11, and that 0.01 of the a axis is 0.05 A. Coordinates are floats,
    // hence a tolerance and not equality.
    EXPECT_NEAR(record.movedMostDistance, 0.05, 1e-5);
    // The two Q lines that tinyResult puts after END; they must be read although they stand behind
    // the end of the instructions.
    EXPECT_EQ(record.peaks, 2);
    EXPECT_EQ(record.engine, "SHELXL");
}

// Each script fails in its own way, and the message must carry the most telling text there is: a
// line on stderr, the ** line of a listing even though the script exits with 0, the signal number,
// or the name of the file that was not written. The stars around an error are taken off, so " **
// Cannot open file tiny.hkl **" is reported as "Cannot open file tiny.hkl".
TEST(RefinementRunTest, AFailedRunSaysWhyAndChangesNothing) {
    struct Case {
        const char* name;
        const char* body;  // the stand-in's script; null: no engine there at all
        bool reflections;
        const char* message;  // what the message starts with or holds
    };
    const Case cases[] = {
        {"exit", "echo ' ** Cannot open file tiny.hkl **' >&2; exit 2", true,
         "SHELXL failed: Cannot open file tiny.hkl"},
        {"listing", "printf ' ** UNIT MISSING OR INVALID **\\n' > \"$1.lst\"", true,
         "SHELXL failed: UNIT MISSING OR INVALID"},
        {"stderr", "echo; echo 'InvalidConstraint: no H6AB' >&2; exit 1", true,
         "SHELXL failed: InvalidConstraint: no H6AB"},
        {"crash", "kill -SEGV $$", true, "SHELXL failed: killed by signal 11"},
        {"no-res", "echo ' Started'", true, "SHELXL failed: no tiny.res written"},
        {"missing", nullptr, true, "SHELXL not found: "},
        {"no-hkl", "exit 0", false, "No reflections: "},
    };
    for (const Case& c : cases) {
        Folder folder(c.name);
        Structure ps;
        loadCopy(ps, folder, kTiny / "tiny.ins", c.reflections ? kTiny / "tiny.hkl" : fs::path(),
                 "tiny");
        // Taken after loading and before the run, so a difference found later can only come from
        // the run.
        const StructureSnapshot before = takeSnapshot(ps);
        RefineState setup;
        // Choice 1 asks for SHELXL outright, so the missing case must report it as not found and
        // not turn to another engine.
        setup.engineChoice = 1;
        setup.shelxlPath = c.body ? refine_test::standIn(folder, "shelxl", c.body)
                                  : (folder.dir / "no-shelxl").string();
        const EngineRun run = refine(ps, setup);
        EXPECT_FALSE(run.result.ok) << c.name;
        // rfind from position 0 can match only at the start, so this is a test of the prefix; what
        // follows, such as the path after "SHELXL not found: ", may vary.
        EXPECT_EQ(run.message.rfind(c.message, 0), 0u) << c.name << ": " << run.message;
        EXPECT_TRUE(takeSnapshot(ps) == before) << c.name;
        EXPECT_FALSE(fs::exists(folder.dir / "tiny.res")) << c.name;
        // The script of the listing case does write a .lst, yet none may be left beside the model
        // after a failure.
        EXPECT_FALSE(fs::exists(folder.dir / "tiny.lst")) << c.name;
        // without reflections or an engine there is nothing to run, and NAME.ins stays
        EXPECT_EQ(fs::exists(folder.dir / "tiny.ins.bak"), c.reflections && c.body) << c.name;
    }
}

// The figures and peaks the map code will give, as a stand-in for it.
bool standInFigures(const Structure& refined, const std::string& hklPath,
                    RefinementSummary& summary, std::vector<Atom>& peaks) {
    // Returns false unless it is handed a model with atoms and the path of the run's own
    // reflections, so the figures checked below also prove that the hook was called with the right
    // arguments.
    if (refined.atoms.empty() || hklPath.find("tiny.hkl") == std::string::npos) return false;
    summary.r1All = 0.25;
    Atom peak;
    // Element symbols are padded to two characters, as in "H " below.
    peak.element = "Q ";
    peak.label = "Q1";
    peaks.push_back(peak);
    return true;
}

TEST(RefinementRunTest, OpenEnginesSitesAreMergedIntoItsNameRes) {
    Folder folder("open_merge");
    Structure ps;
    loadCopy(ps, folder, kTiny / "tiny.ins", kTiny / "tiny.hkl", "tiny");
    const std::string engine = refine_test::openEngineStandIn(folder);
    // found on PATH, as the real one is
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (folder.dir.string() + ":" + path).c_str(), 1);
    RefineState setup;
    // Choice 2 asks for smtbx.refine, which is looked up by name on PATH; that is why the folder
    // is put in front.
    setup.engineChoice = 2;
    setup.cycles = 3;
    EngineRun plain = refine(ps, setup);
    setOpenEngineFigures(standInFigures);
    EngineRun withFigures = refine(ps, setup);
    // The hook and PATH belong to the whole process, so both are put back before the first ASSERT,
    // which could leave the test early and hand them on to later tests.
    setOpenEngineFigures(nullptr);
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(plain.result.ok) << plain.message;
    // The script writes ARGS anew each time, so this is the second run's call. The three cycles
    // set above appear as --max-cycles=3, and the CIF to be written comes last, where the script
    // looks for it.
    EXPECT_EQ(fileBytes(folder.dir / "ARGS"),
              "--overwrite --max-cycles=3 tiny.ins tiny.hkl tiny.cif\n");
    // The engine leaves EXTI out of its refinement, which is told as a note; the instruction
    // itself must still stand in the merged file, as checked below.
    EXPECT_EQ(plain.result.notes, std::vector<std::string>{"ignores EXTI"});
    EXPECT_FALSE(plain.result.summary.r1All);  // no figures without the map code
    const std::string res = fileBytes(folder.dir / "tiny.res");
    EXPECT_NE(res.find("C1    1    0.110000    0.200000    0.300000"), std::string::npos) << res;
    EXPECT_NE(res.find("EXTI 0.01"), std::string::npos);
    // SHELXL holds a parameter fixed when 10 is added to it, so z 0.5 must come back as 10.5
    // although the CIF gives a plain 0.5.
    EXPECT_NE(res.find("   10.50000"), std::string::npos);  // O1's fixed z
    RefineState record;
    takeRefinedModel(ps, plain.result, record);
    EXPECT_EQ(record.movedMostLabel, "C1");
    EXPECT_NEAR(record.movedMostDistance, 0.05, 1e-5);
    // with the map code plugged in, its figures and peaks come with the result
    ASSERT_TRUE(withFigures.result.ok) << withFigures.message;
    EXPECT_EQ(withFigures.result.summary.r1All, 0.25);
    int peaks = 0;
    for (const Atom& atom : withFigures.result.refined.atoms) peaks += isPeak(atom) ? 1 : 0;
    EXPECT_EQ(peaks, 1);
}

// [SECTION] real structures

fs::path refinementData() {
    return fs::path(RESVIEW_REAL_DATA) / "refinement";
}

bool haveRealData(const std::string& name) {
    // Both are needed: the .res holds SHELXL's positions and R1, the .hkl the data to refine
    // against.
    return fs::exists(refinementData() / ("olex2-gui__" + name + ".res")) &&
           fs::exists(refinementData() / ("olex2-gui__" + name + ".hkl"));
}

// The stand-in gives back SHELXL's own NAME.res of the shared structure, and a listing in
// SHELXL's layout; the summary is the one its REM lines give.
TEST(RefinementRunTest, StandInWithShelxlsRealResultGivesItsRemFigures) {
    for (const char* name : {"sucrose", "Co110"}) {
        // GTEST_SKIP returns from the whole test, so the first structure not found also ends the
        // loop.
        if (!haveRealData(name)) GTEST_SKIP() << "no refinement data at " << refinementData();
        Folder folder(std::string("real_") + name);
        const fs::path realRes = refinementData() / ("olex2-gui__" + std::string(name) + ".res");
        Structure ps;
        loadCopy(ps, folder, refinementData() / ("olex2-gui__" + std::string(name) + ".ins"),
                 refinementData() / ("olex2-gui__" + std::string(name) + ".hkl"), name);
        RefinementSummary rem;
        addResultRemarks(rem, fileBytes(realRes));
        // Only R1 and the reflection counts are taken from the real file, so its REM lines must
        // hold them, as the optionals are read without a check. The peak 0.2 and hole -0.15 are
        // made up: were the listing preferred to the REM lines, the comparisons below would fail.
        const fs::path lst = folder.write(
            "result.lst", refine_test::listingText(*rem.r1Obs, *rem.obsCount, *rem.r1All,
                                                   *rem.allCount, 0.07, 1.05, 0.001, 0.2, -0.15));
        RefineState setup;
        setup.shelxlPath = refine_test::shelxlStandIn(folder, realRes, lst);
        EngineRun run = refine(ps, setup);
        ASSERT_TRUE(run.result.ok) << run.message;
        RefineState record;
        takeRefinedModel(ps, run.result, record);
        EXPECT_EQ(record.summary.r1Obs, rem.r1Obs) << name;
        EXPECT_EQ(record.summary.r1All, rem.r1All) << name;
        EXPECT_EQ(record.summary.peak, rem.peak) << name;
        EXPECT_EQ(record.summary.hole, rem.hole) << name;
        int peaks = 0;
        for (const Atom& atom : run.result.refined.atoms) peaks += isPeak(atom) ? 1 : 0;
        // Counted from the result and not written as a number, since each structure has its own;
        // the check that there are any keeps 0 == 0 from passing.
        EXPECT_EQ(record.peaks, peaks) << name;
        EXPECT_GT(peaks, 0) << name;
    }
}

// Deuterium counts as hydrogen. The blank belongs to the symbol, so "H" without it would not
// match.
bool isHydrogen(const Atom& atom) {
    return atom.element == "H " || atom.element == "D ";
}

// Every atom but H and the peaks moved `distance` A in a direction drawn from a seeded
// generator (Cartesian, back to fractional through the cell's metric).
void shake(Structure& ps, double distance, unsigned seed) {
    // A fixed seed gives the same shifts on each run with the same library, so a failure can be
    // repeated.
    std::mt19937 random(seed);
    std::normal_distribution<double> normal;
    const UnitCell& cell = ps.cell;
    for (Atom& atom : ps.atoms) {
        if (isHydrogen(atom) || isPeak(atom)) continue;
        double d[3] = {normal(random), normal(random), normal(random)};
        const double length = std::hypot(d[0], d[1], d[2]);
        // Three normal draws scaled to one length favour no direction. A draw of (3, 0, 4) has
        // length 5; for 0.05 A it is multiplied by 0.01 and becomes (0.03, 0, 0.04).
        for (double& v : d) v *= distance / length;
        // fractional steps found numerically: orthogonalise is linear
        Atom base = atom, unit[3] = {atom, atom, atom};
        orthogonalise(cell, base);
        double m[3][3];
        // Adding 1 to fractional coordinate k and subtracting the unmoved atom leaves the k-th
        // cell axis in Cartesian coordinates. It becomes column k of m, so m turns fractional
        // steps into A.
        for (int k = 0; k < 3; ++k) {
            float* coordinate[3] = {&unit[k].x, &unit[k].y, &unit[k].z};
            *coordinate[k] += 1.0f;
            orthogonalise(cell, unit[k]);
            m[0][k] = unit[k].orthX - base.orthX;
            m[1][k] = unit[k].orthY - base.orthY;
            m[2][k] = unit[k].orthZ - base.orthZ;
        }
        // solve m * f = d by Cramer's rule
        const auto det = [](double a[3][3]) {
            return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                   a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                   a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        };
        // The volume of the cell, up to its sign, and so not zero for a real cell.
        const double whole = det(m);
        float* coordinate[3] = {&atom.x, &atom.y, &atom.z};
        const uint8_t fixed[3] = {atom.fixedX, atom.fixedY, atom.fixedZ};
        for (int k = 0; k < 3; ++k) {
            double a[3][3];
            // Column k is replaced by d; the determinant of that over the whole one is the k-th
            // fractional step. With perpendicular axes and a of 5 A, a shift of 0.05 A along a
            // gives 0.01.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) a[r][c] = c == k ? d[r] : m[r][c];
            // A fixed coordinate keeps its value, as refinement could not bring it back; such an
            // atom is then not moved by exactly the distance asked for.
            if (fixed[k] == 0) *coordinate[k] += static_cast<float>(det(a) / whole);
        }
    }
}

// Takes copies, as orthogonalise writes the Cartesian coordinates into the atom. Symmetry and cell
// translations are not considered: two equivalent atoms a cell apart are a whole cell edge apart.
double distance(const UnitCell& cell, Atom a, Atom b) {
    orthogonalise(cell, a);
    orthogonalise(cell, b);
    return std::hypot(a.orthX - b.orthX, a.orthY - b.orthY, a.orthZ - b.orthZ);
}

// An axis along which every operator leaves a shift as it is: the origin floats along it.
bool polarAxis(const SymOpList& ops, int k) {
    // Column k of each rotation must be the unit vector. For -x, y+1/2, -z the middle column is
    // (0, 1, 0), so b is polar, while a fails at -1. Translations do not matter, and an empty list
    // makes each axis polar.
    for (const SymOp& op : ops)
        for (int i = 0; i < 3; ++i)
            if (op.r[static_cast<size_t>(i)][static_cast<size_t>(k)] != (i == k ? 1 : 0))
                return false;
    return true;
}

// R1 of a SHELX file against NAME.hkl as cctbx computes it (one scale, merged data): the
// same yardstick for SHELXL's result and ours.
std::optional<double> cctbxR1(const fs::path& res, const fs::path& hkl) {
    // The scale k is the least-squares one, sum(Fo Fc) / sum(Fc Fc). For Fo 3 and 1 with Fc 1 and
    // 1 it is 4 / 2 = 2, the differences are 1 and 1, and R1 is 2 / 4 = 0.5.
    const std::string script =
        "import sys\n"
        "from iotbx import shelx\n"
        "from iotbx.reflection_file_reader import any_reflection_file\n"
        "from scitbx.array_family import flex\n"
        "xs = shelx.parse_smtbx_refinement_model(filename=sys.argv[1],"
        " strictly_shelxl=False).structure\n"
        "fo = any_reflection_file(sys.argv[2] + '=hklf4').as_miller_arrays("
        "crystal_symmetry=xs)[0].merge_equivalents().array().f_sq_as_f()\n"
        "fc = abs(fo.structure_factors_from_scatterers(xs, algorithm='direct')"
        ".f_calc()).data()\n"
        "k = flex.sum(fo.data() * fc) / flex.sum(fc * fc)\n"
        "print(flex.sum(flex.abs(fo.data() - k * fc)) / flex.sum(flex.abs(fo.data())))\n";
    Folder folder("cctbx");
    const fs::path file = folder.write("r1.py", script);
    const std::string command = "/usr/bin/python3 '" + file.string() + "' '" + res.string() +
                                "' '" + hkl.string() + "' > '" + (folder.dir / "r1").string() +
                                "' 2>/dev/null";
    // No python3, no cctbx and an error in the script all end here alike, with stderr thrown away;
    // the caller gets no value and skips the comparison.
    if (std::system(command.c_str()) != 0) return std::nullopt;
    return std::stod(fileBytes(folder.dir / "r1"));
}

// The open engine on the shared data, started from SHELXL's result with every non-H atom
// 0.05 A off, comes back to SHELXL's positions; its NAME.res, the merged file, gives SHELXL's
// R1.
TEST(RefinementRunTest, OpenEngineRefinesShakenStructuresBackToShelxlsPositions) {
    if (findProgram("smtbx.refine").empty()) GTEST_SKIP() << "no smtbx.refine";
    for (const char* name : {"sucrose", "Co110"}) {
        if (!haveRealData(name)) GTEST_SKIP() << "no refinement data at " << refinementData();
        const std::string stem = std::string("olex2-gui__") + name;
        Folder folder(std::string("open_") + name);
        Structure shelxl, ps;
        // The reference goes into the same folder under a name of its own and without reflections,
        // so the run on the other copy does not touch its files.
        loadCopy(shelxl, folder, refinementData() / (stem + ".res"), {}, "shelxl");
        loadCopy(ps, folder, refinementData() / (stem + ".res"), refinementData() / (stem + ".hkl"),
                 name);
        // Moves the atoms in memory only; the run has to write them into NAME.ins for the engine
        // to start from them.
        shake(ps, 0.05, 20270103);
        RefineState setup;
        setup.engineChoice = 2;
        EngineRun run = refine(ps, setup);
        ASSERT_TRUE(run.result.ok) << run.message;
        RefineState record;
        takeRefinedModel(ps, run.result, record);
        EXPECT_EQ(record.engine, "smtbx.refine");
        // every non-H atom back within 0.01 A of SHELXL's position, up to the origin along
        // a polar axis (P2(1)'s b), which no refinement can fix: the shaken atoms' mean shift
        // along it stays
        std::vector<std::pair<const Atom*, const Atom*>> pairs;
        // Both lists are walked once, forwards, so the atoms must stand in the same order. Atoms
        // only the result has are stepped over; one missing from it runs the search to the end and
        // fails under its label.
        auto result = ps.atoms.begin();
        for (const Atom& reference : shelxl.atoms) {
            if (isPeak(reference)) continue;
            while (result != ps.atoms.end() && result->label != reference.label) ++result;
            ASSERT_NE(result, ps.atoms.end()) << reference.label;
            // Hydrogens must be present but are not compared, as they were not shaken. The pairs
            // point into both atom lists, which must not change while they are in use.
            if (!isHydrogen(reference)) pairs.push_back({&*result, &reference});
        }
        // The mean shift per axis, left at 0 where the axis is not polar, so nothing is forgiven
        // there.
        std::array<double, 3> floating{};
        for (int k = 0; k < 3; ++k) {
            if (!polarAxis(ps.symOps, k)) continue;
            for (const auto& [ours, theirs] : pairs)
                floating[static_cast<size_t>(k)] += (k == 0   ? ours->x - theirs->x
                                                     : k == 1 ? ours->y - theirs->y
                                                              : ours->z - theirs->z) /
                                                    static_cast<double>(pairs.size());
        }
        double worst = 0;
        std::string worstLabel;
        for (const auto& [ours, theirs] : pairs) {
            Atom placed = *ours;
            placed.x -= static_cast<float>(floating[0]);
            placed.y -= static_cast<float>(floating[1]);
            placed.z -= static_cast<float>(floating[2]);
            const double off = distance(ps.cell, placed, *theirs);
            if (off > worst) worst = off, worstLabel = theirs->label;
        }
        EXPECT_LT(worst, 0.01) << name << " " << worstLabel;
        // Measured from the shaken model to the refined one, so it should be near 0.05 A; a record
        // that compared the result with itself would give 0.
        EXPECT_GT(record.movedMostDistance, 0.03) << name;  // the shaken atoms came back
        const std::optional<double> ours =
            cctbxR1(folder.dir / (std::string(name) + ".res"), refinementData() / (stem + ".hkl"));
        const std::optional<double> theirs =
            cctbxR1(refinementData() / (stem + ".res"), refinementData() / (stem + ".hkl"));
        // Comes after the checks on positions, so those hold even where cctbx cannot be run.
        if (!ours || !theirs) GTEST_SKIP() << "cctbx gave no R1";
        RefinementSummary rem;
        addResultRemarks(rem, fileBytes(refinementData() / (stem + ".res")));
        EXPECT_NEAR(*ours, *theirs, 0.01) << name;
        // The line above compares two files by the same calculation; this one also ties that
        // calculation to the R1 SHELXL itself wrote.
        EXPECT_NEAR(*ours, *rem.r1All, 0.01) << name;
    }
}

// The real engine turns this structure down over a constraint. Its own words must reach the
// message behind the usual "smtbx.refine failed: ", and neither the model nor the folder may gain
// a result.
TEST(RefinementRunTest, OpenEnginesRefusalIsTheMessageAndNothingChanges) {
    if (findProgram("smtbx.refine").empty()) GTEST_SKIP() << "no smtbx.refine";
    if (!haveRealData("thpp")) GTEST_SKIP() << "no refinement data at " << refinementData();
    Folder folder("thpp");
    Structure ps;
    loadCopy(ps, folder, refinementData() / "olex2-gui__thpp.res",
             refinementData() / "olex2-gui__thpp.hkl", "thpp");
    const StructureSnapshot before = takeSnapshot(ps);
    RefineState setup;
    setup.engineChoice = 2;
    const EngineRun run = refine(ps, setup);
    EXPECT_FALSE(run.result.ok);
    EXPECT_NE(run.message.find("Invalid secondary_planar_xh_site constraint involving H6AB"),
              std::string::npos)
        << run.message;
    EXPECT_EQ(run.message.rfind("smtbx.refine failed: ", 0), 0u) << run.message;
    EXPECT_TRUE(takeSnapshot(ps) == before);
    // The starting .res was copied in as thpp.ins, so a thpp.res here could only be a leftover of
    // the failed run.
    EXPECT_FALSE(fs::exists(folder.dir / "thpp.res"));
}

}  // namespace
