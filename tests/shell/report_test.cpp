// The batch report: its document on our example, its errors, and real SHELXL files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <fstream>
#include <set>
#include <sstream>

#include "../edit/phased_fcf.h"
#include "files/ins_writer.h"
#include "shell/report.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct ReportRun {
    int status;
    json doc;
    std::string err;
};

ReportRun report(ReportOptions options) {
    std::ostringstream out, err;
    int status = runReport(options, out, err);
    json doc = status == 0 ? json::parse(out.str()) : json();
    return {status, doc, err.str()};
}

ReportOptions example(const std::string& name) {
    ReportOptions options;
    options.file = std::string(RESVIEW_EXAMPLES) + "/" + name;
    return options;
}

// The operators, reduced modulo whole cells, as comparable keys.
using OpKey = std::array<long, 12>;
OpKey keyOf(const std::array<std::array<int, 3>, 3>& r, const std::array<double, 3>& t) {
    OpKey key{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) key[i * 3 + j] = r[i][j];
        double reduced = t[i] - std::floor(t[i] + 1e-4);
        key[9 + i] = std::lround(reduced * 2520) % 2520;  // exact for 1/2..1/8 and 1/12
    }
    return key;
}

}  // namespace

TEST(Report, BenzeneExampleDocument) {
    ReportRun run = report(example("benzene_p-1.res"));
    ASSERT_EQ(run.status, 0) << run.err;
    const json& doc = run.doc;
    EXPECT_EQ(doc["lattType"], 1);
    ASSERT_EQ(doc["symOps"].size(), 2u);
    EXPECT_EQ(doc["symOps"][0]["text"], "X,Y,Z");
    EXPECT_EQ(doc["symOps"][1]["text"], "-X,-Y,-Z");
    EXPECT_EQ(doc["sfac"].size(), 3u);
    EXPECT_EQ(doc["sfac"][0]["symbol"], "Q ");
    EXPECT_EQ(doc["sfac"][2]["name"], "Hydrogen");
    ASSERT_EQ(doc["atoms"].size(), 10u);  // three C, three H, four peaks after END
    EXPECT_EQ(doc["atoms"][0]["label"], "C1");
    EXPECT_EQ(doc["atoms"][0]["kind"], 2);
    EXPECT_EQ(doc["atoms"][0]["ridingAfix"], 43);
    EXPECT_FLOAT_EQ(doc["atoms"][0]["u12"].get<float>(), 0.00512f);
    EXPECT_EQ(doc["atoms"][1]["element"], "H ");
    EXPECT_EQ(doc["atoms"][9]["element"], "Q ");
    EXPECT_EQ(doc["texts"]["lsText"], "10");
    EXPECT_EQ(doc["texts"]["wghtText"], "0.0512 0.1234");  // the one before END
    EXPECT_EQ(doc["suggestedWghtText"], "0.0498      0.1180");
    EXPECT_EQ(doc["texts"]["cellText"], "5.4200 6.3100 7.0500 88.200 95.600 103.900");
    EXPECT_EQ(doc["texts"]["hklfText"], "4");
    EXPECT_EQ(doc["errors"].size(), 0u);
    // the half ring: C1-C2, C2-C3 and each C-H; C3-C1' only exists through the centre
    std::set<std::pair<int, int>> bonds;
    for (const json& b : doc["bonds"]) bonds.insert({b[0].get<int>(), b[1].get<int>()});
    std::set<std::pair<int, int>> expected{{0, 1}, {0, 2}, {2, 3}, {2, 4}, {4, 5}};
    for (auto b : expected) EXPECT_TRUE(bonds.count(b)) << b.first << "-" << b.second;
    // the centre is the mean of all atoms
    double sum = 0;
    for (const json& atom : doc["atoms"]) sum += atom["orthX"].get<double>();
    EXPECT_NEAR(sum, 0, 1e-4);
}

TEST(Report, ContactThroughTheInversionCentre) {
    ReportOptions options = example("benzene_p-1.res");
    options.contactFirst = "C1";
    options.contactSecond = "C3";
    ReportRun run = report(options);
    ASSERT_EQ(run.status, 0) << run.err;
    const json& contact = run.doc["contact"];
    EXPECT_NEAR(contact["distance"].get<double>(), 1.39, 0.01);
    EXPECT_NEAR(contact["direct"].get<double>(), 2.41, 0.01);  // meta across the ring
    EXPECT_EQ(contact["opText"], "-X,-Y,-Z");
    EXPECT_EQ(contact["translationText"], "+(1,1,1)");
}

TEST(Report, ToleranceAndElementFileChangeTheBonds) {
    ReportOptions options = example("benzene_p-1.res");
    options.tolerance = 0.5f;
    ReportRun run = report(options);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.doc["bonds"].size(), 0u);
}

TEST(Report, DisplacementEllipsoidsPerAtom) {
    ReportRun run = report(example("benzene_p-1.res"));
    ASSERT_EQ(run.status, 0) << run.err;
    ReportOptions options = example("benzene_p-1.res");
    options.probability = 90;
    ReportRun ninety = report(options);
    ASSERT_EQ(ninety.status, 0) << ninety.err;
    const json& c1 = run.doc["atoms"][0]["adp"];
    EXPECT_FALSE(c1["npd"].get<bool>());
    // the writer's Ueq (Fischer & Tillmanns) agrees with the trace of the Cartesian tensor
    ProgramState ps;
    setCell(ps, 0.71073, 5.42, 6.31, 7.05, 88.2, 95.6, 103.9);
    Atom atom;
    atom.kind = 2;
    atom.u11 = 0.04512f, atom.u22 = 0.05234f, atom.u33 = 0.04876f;
    atom.u23 = 0.00423f, atom.u13 = 0.01123f, atom.u12 = 0.00512f;
    const double ueq = c1["ueq"].get<double>();
    EXPECT_NEAR(ueq, equivalentU(ps.cell, atom), 1e-6);
    double sum = 0, previous = 1e9;
    for (int n = 0; n < 3; ++n) {
        const double r = c1["principal"][n][0].get<double>();
        EXPECT_LE(r, previous);
        previous = r;
        sum += r * r / (1.5382 * 1.5382);
        EXPECT_NEAR(ninety.doc["atoms"][0]["adp"]["principal"][n][0].get<double>() / r,
                    2.5003 / 1.5382, 1e-4);
    }
    EXPECT_NEAR(sum / 3, ueq, 1e-4);
    // H1 rides on C1 with -1.2: a sphere of 1.2 Ueq
    const json& h1 = run.doc["atoms"][1]["adp"];
    EXPECT_NEAR(h1["ueq"].get<double>(), 1.2 * ueq, 1e-6);
    EXPECT_NEAR(h1["principal"][2][0].get<double>(), 1.5382 * std::sqrt(1.2 * ueq), 1e-4);
}

TEST(Report, PackedCellListsTheGrownAtoms) {
    ReportOptions options;
    options.file = std::string(RESVIEW_TEST_DATA) + "/geometry/pack_p-1.res";
    for (auto [kind, added] : {std::pair{PackKind::Atoms, 8}, std::pair{PackKind::Molecules, 1}}) {
        options.pack = kind;
        ReportRun run = report(options);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(run.doc["atoms"].size(), 3u + added);
        int grown = 0;
        for (const json& atom : run.doc["atoms"]) grown += atom["grownMark"] == "S";
        EXPECT_EQ(grown, added);
        EXPECT_FALSE(run.doc.contains("packLimit"));
    }
}

// 1 100 general atoms in Fm-3m would give 211 200 images: the packing stops at the bound and
// the document says so.
TEST(Report, PackingStoppedAtTheAtomLimitIsNamed) {
    std::ifstream in(std::string(RESVIEW_TEST_DATA) + "/geometry/pack_fm-3m.res");
    std::ostringstream text;
    std::string line;
    while (std::getline(in, line) && line.rfind("NA1", 0) != 0) {
        if (line.rfind("CELL", 0) == 0) line = "CELL 0.71073 400 400 400 90 90 90";
        text << line << "\n";
    }
    for (int n = 0; n < 1100; ++n)  // apart from each other and from the special positions
        text << "C" << n % 1000 << " 1 " << 0.011 + 0.009 * (n % 10) << " "
             << 0.103 + 0.009 * (n / 10 % 10) << " " << 0.207 + 0.009 * (n / 100) << " 11 0.04\n";
    text << "HKLF 4\nEND\n";
    const fs::path file =
        fs::temp_directory_path() / ("resview_pack_limit_" + std::to_string(::getpid()) + ".res");
    std::ofstream(file) << text.str();
    ReportOptions options;
    options.file = file.string();
    options.pack = PackKind::Atoms;
    std::ostringstream out, err;
    ASSERT_EQ(runReport(options, out, err), 0) << err.str();
    fs::remove(file);
    const std::string doc = out.str();
    EXPECT_NE(doc.find("\"packLimit\": 200000"), std::string::npos) << doc.substr(0, 200);
}

TEST(Report, UnreadableFilesFailWithOneLine) {
    for (std::string path : {std::string("/nonexistent/x.res"), std::string(RESVIEW_EXAMPLES)}) {
        ReportOptions options;
        options.file = path;
        ReportRun run = report(options);
        EXPECT_NE(run.status, 0) << path;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
    }
    ReportOptions options = example("benzene_p-1.res");
    options.elementFile = "/nonexistent/x.elt";
    EXPECT_NE(report(options).status, 0);
}

// The program itself on files that are no structure files at all: each run ends at once
// (well inside the 10 s guard) with one line and status 1, instead of reading /dev/zero for
// ever or waiting in open() for a writer to the FIFO.
TEST(Report, NonRegularFilesEndAtOnceWithOneLine) {
    const fs::path dir =
        fs::temp_directory_path() / ("resview_report_fifo_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string fifo = (dir / "f.res").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string example = std::string(RESVIEW_EXAMPLES) + "/benzene_p-1.res";
    const std::string cases[] = {
        "--report /dev/zero",
        "--report '" + fifo + "'",
        "--report '" + dir.string() + "'",
        "--report '" + example + "' --elements '" + fifo + "'",
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        const std::string err = (dir / "err.txt").string();
        const auto start = std::chrono::steady_clock::now();
        const int raw = std::system(("timeout 10 '" RESVIEW_BINARY "' " + args +
                                     " > /dev/null 2> '" + err + "' < /dev/null")
                                        .c_str());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
        EXPECT_LT(seconds, 5.0);
        std::ifstream in(err);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_NE(text.find("not a regular file"), std::string::npos) << text;
    }
    fs::remove_all(dir);
}

// Real SHELXL files: the full group (closed under products, modulo lattice translations),
// every atom, and bond lengths a chemist would accept.
TEST(Report, RealFilesGiveClosedGroupsAndSensibleBonds) {
    fs::path dir(RESVIEW_REAL_DATA);
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no real files at " << dir;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string ext = entry.path().extension().string();
        if (ext != ".res" && ext != ".ins") continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        ReportOptions options;
        options.file = entry.path().string();
        ReportRun run = report(options);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.doc["errors"].size(), 0u) << run.doc["errors"].dump();
        std::set<OpKey> group;
        std::vector<std::pair<std::array<std::array<int, 3>, 3>, std::array<double, 3>>> ops;
        for (const json& op : run.doc["symOps"]) {
            auto r = op["r"].get<std::array<std::array<int, 3>, 3>>();
            auto t = op["t"].get<std::array<double, 3>>();
            ops.push_back({r, t});
            EXPECT_TRUE(group.insert(keyOf(r, t)).second) << "repeated operator " << op["text"];
        }
        for (const auto& [ra, ta] : ops)
            for (const auto& [rb, tb] : ops) {
                std::array<std::array<int, 3>, 3> r{};
                std::array<double, 3> t{};
                for (int i = 0; i < 3; ++i) {
                    t[i] = ta[i];
                    for (int j = 0; j < 3; ++j) {
                        t[i] += ra[i][j] * tb[j];
                        for (int k = 0; k < 3; ++k) r[i][j] += ra[i][k] * rb[k][j];
                    }
                }
                ASSERT_TRUE(group.count(keyOf(r, t))) << "the operator list is not closed";
            }
        const json& atoms = run.doc["atoms"];  // a symmetry-only file may hold none
        int heavy = 0, heavyBonded = 0;
        for (const json& atom : atoms) {
            EXPECT_FALSE(atom["label"].get<std::string>().empty());
            if (atom["element"] != "Q " && atom["element"] != "H ") {
                ++heavy;
                heavyBonded += atom["bonded"].get<int>();
            }
        }
        for (const json& b : run.doc["bonds"]) {
            const json& p = atoms[b[0].get<size_t>()];
            const json& q = atoms[b[1].get<size_t>()];
            double dx = p["orthX"].get<double>() - q["orthX"].get<double>();
            double dy = p["orthY"].get<double>() - q["orthY"].get<double>();
            double dz = p["orthZ"].get<double>() - q["orthZ"].get<double>();
            double d = std::sqrt(dx * dx + dy * dy + dz * dz);
            EXPECT_LT(d, 3.5) << p["label"] << "-" << q["label"];
        }
        // ionic salts (NaCl, CaF) may hold no covalent bond at all
        if (heavy > 8) {
            EXPECT_GT(heavyBonded, heavy / 2) << heavyBonded << " of " << heavy;
        }
    }
    EXPECT_GT(files, 10);
}

TEST(Report, CifFileGivesItsBlockAndABadOneTheLine) {
    ReportOptions options;
    options.file = std::string(RESVIEW_TEST_DATA) + "/cif/two_blocks.cif";
    ReportRun run = report(options);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.doc["cifBlock"],
              json({{"name", "first"}, {"index", 0}, {"count", 2}, {"embedded", false}}));
    EXPECT_EQ(run.doc["atoms"].size(), 5u);
    EXPECT_EQ(run.doc["symOps"].size(), 4u);
    EXPECT_FALSE(run.doc["bonds"].empty());
    EXPECT_FALSE(report(example("benzene_p-1.res")).doc.contains("cifBlock"));

    const fs::path dir =
        fs::temp_directory_path() / ("resview_cif_report_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    options.file = (dir / "bad.cif").string();
    std::ofstream(options.file) << "data_x\n_cell_length_a 5\n_cell_volume\n";
    run = report(options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "resview: Cannot read " + options.file +
                           ": line 3 in data_x: _cell_volume has no value\n");
    fs::remove_all(dir);
}

TEST(Report, CifAtomsKeepTheirCifLabelsBesideTheOnesUsed) {
    ReportOptions options;
    options.file = std::string(RESVIEW_TEST_DATA) + "/cif/deuterium.cif";
    ReportRun run = report(options);
    ASSERT_EQ(run.status, 0) << run.err;
    const json& labels = run.doc["cifLabels"];
    ASSERT_EQ(labels.size(), run.doc["atoms"].size());
    std::map<std::string, std::string> used;  // CIF label -> label used
    for (const json& entry : labels) {
        const json& atom = run.doc["atoms"][entry["atom"].get<size_t>()];
        EXPECT_EQ(entry["label"], atom["label"]);
        EXPECT_EQ(entry["residue"], atom["residue"]);
        used[entry["cifLabel"]] = entry["label"];
    }
    EXPECT_EQ(used["O1"], "O1");
    EXPECT_NE(used["C(2)"], "C(2)");
    EXPECT_NE(used["-0.1"], "-0.1");
    // the block's notice is among the errors
    ASSERT_FALSE(run.doc["errors"].empty());
    EXPECT_EQ(run.doc["errors"].back()["number"], 10);
    EXPECT_EQ(run.doc["errors"].back()["line"], 7);
    EXPECT_FALSE(report(example("benzene_p-1.res")).doc.contains("cifLabels"));
}

// --density on the density fixture; an .fcf with phases draws its maps with them unless
// --phases model asks for the model's; an .hkl has none to ask for.
TEST(ReportDensity, FiguresMapsAndTheChoiceOfPhases) {
    const fs::path dir = fs::temp_directory_path() / ("resview_report_phases_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string data = std::string(RESVIEW_TEST_DATA) + "/density/";
    fs::copy_file(data + "two_atoms.res", dir / "two_atoms.res", fs::copy_options::overwrite_existing);
    writePhasedFcf(data + "two_atoms.hkl", (dir / "two_atoms.fcf").string());
    const auto run = [&](const std::string& reflections, std::optional<bool> filePhases) {
        ReportOptions options;
        options.file = (dir / "two_atoms.res").string();
        options.density = true;
        options.reflectionFile = reflections;
        options.filePhases = filePhases;
        return report(options);
    };
    const ReportRun hkl = run(data + "two_atoms.hkl", std::nullopt);
    ASSERT_EQ(hkl.status, 0) << hkl.err;
    EXPECT_GT(hkl.doc["density"]["used"].get<int>(), 0);
    EXPECT_GT(hkl.doc["density"]["r1All"].get<double>(), 0);
    EXPECT_EQ(hkl.doc["density"]["map"]["filePhases"], false);

    const ReportRun own = run((dir / "two_atoms.fcf").string(), std::nullopt);
    const ReportRun model = run((dir / "two_atoms.fcf").string(), false);
    const ReportRun file = run((dir / "two_atoms.fcf").string(), true);
    ASSERT_EQ(own.status, 0) << own.err;
    ASSERT_EQ(model.status, 0) << model.err;
    EXPECT_EQ(own.doc["density"]["map"]["filePhases"], true);
    EXPECT_EQ(file.doc["density"], own.doc["density"]);
    EXPECT_EQ(model.doc["density"]["map"]["filePhases"], false);
    const double a = own.doc["density"]["map"]["sigma"], b = model.doc["density"]["map"]["sigma"];
    EXPECT_GT(std::fabs(a - b), 0.1 * b);  // every phase 0 against the model's

    const ReportRun none = run(data + "two_atoms.hkl", true);
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no phases in"), std::string::npos) << none.err;
    fs::remove_all(dir);
}
