// The report's hbonds and contacts: the options as typed on the command line, the fields.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

struct ProgramRun {
    int status;
    std::string out;
};

ProgramRun resview(const std::string& args) {
    const std::string command = "'" RESVIEW_BINARY "' " + args + " 2>&1";
    ProgramRun run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

std::string fixture(const std::string& name) {
    return "'" + std::string(RESVIEW_TEST_DATA) + "/geometry/interactions/" + name + "'";
}

}  // namespace

TEST(ReportInteractions, BondsAndContactsWithTheirOperators) {
    ProgramRun run = resview("--report " + fixture("acid_dimer_p-1.res") + " --interactions");
    ASSERT_EQ(run.status, 0) << run.out;
    json doc = json::parse(run.out);
    EXPECT_EQ(doc["hbonds"], json::parse(R"([{"donor": "O2", "hydrogen": "H2", "acceptor": "O1",
        "op": "-x+1, -y+1, -z+1", "dDH": 0.84, "dHA": 1.891, "dDA": 2.731, "angleDHA": 180.0}])"));
    // between the molecules by default: O1...H2 within one is left out
    ASSERT_EQ(doc["contacts"].size(), 3u);
    EXPECT_EQ(doc["contacts"][1], json::parse(R"({"atom1": "O1", "atom2": "H2",
        "op": "-x+1, -y+1, -z+1", "distance": 1.891})"));
    EXPECT_EQ(doc["intramolecularContacts"], false);
    EXPECT_EQ(doc["interactionSearch"], "asymmetricUnit");
    run = resview("--report " + fixture("acid_dimer_p-1.res") + " --interactions --intramolecular");
    ASSERT_EQ(run.status, 0) << run.out;
    doc = json::parse(run.out);
    ASSERT_EQ(doc["contacts"].size(), 4u);
    EXPECT_EQ(doc["contacts"][2], json::parse(R"({"atom1": "O1", "atom2": "H2", "op": "",
        "distance": 2.349})"));
    EXPECT_EQ(doc["intramolecularContacts"], true);
}

TEST(ReportInteractions, PackedCellSearchedAmongItsAtoms) {
    ProgramRun run =
        resview("--report " + fixture("acid_dimer_p-1.res") + " --pack molecules --interactions");
    ASSERT_EQ(run.status, 0) << run.out;
    const json doc = json::parse(run.out);
    EXPECT_EQ(doc["interactionSearch"], "shownAtoms");
    ASSERT_FALSE(doc["hbonds"].empty());
    for (const json& bond : doc["hbonds"]) EXPECT_EQ(bond["op"], "") << bond;
    for (const json& contact : doc["contacts"]) EXPECT_EQ(contact["op"], "") << contact;
}

TEST(ReportInteractions, OptionsChangeWhatIsFound) {
    struct Case {
        std::string args;
        size_t hbonds;
    } cases[] = {
        {fixture("ch_o_p1.res") + " --interactions", 0},
        {fixture("ch_o_p1.res") + " --interactions --ch-donors", 1},
        {fixture("intramolecular_p1.res") + " --interactions --min-angle 145.5", 0},
        {fixture("intramolecular_p1.res") + " --interactions --min-angle 144.5", 1},
        {fixture("chain_a_p1.res") + " --interactions --margin -0.7", 0},
    };
    for (const Case& c : cases) {
        ProgramRun run = resview("--report " + c.args);
        ASSERT_EQ(run.status, 0) << c.args << "\n" << run.out;
        EXPECT_EQ(json::parse(run.out)["hbonds"].size(), c.hbonds) << c.args;
    }
    ProgramRun plain = resview("--report " + fixture("ch_o_p1.res"));
    ASSERT_EQ(plain.status, 0);
    EXPECT_FALSE(json::parse(plain.out).contains("hbonds"));
}

TEST(ReportInteractions, BadLimitsAreUsageErrors) {
    for (const char* args :
         {"--margin x", "--margin 1e9", "--min-angle 180", "--min-angle -1", "--min-angle"}) {
        ProgramRun run = resview("--report " + fixture("ch_o_p1.res") + " --interactions " + args);
        EXPECT_EQ(run.status, 64) << args << "\n" << run.out;
    }
}
