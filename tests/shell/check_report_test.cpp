// The report's Check: --validate adds alerts, rigidBond and voids, and only it does.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// Runs the program in --report mode on an ethane fixture, with and without --validate, and checks
// the JSON it prints. stderr is folded into stdout and read to the end before pclose yields the
// exit status. A non-zero status fails the test with the output shown, but parsing still goes on,
// so a stray message beside the JSON makes json::parse throw.
json reportOf(const std::string& fixture, const std::string& options) {
    const std::string command = "'" RESVIEW_BINARY "' --report '" + std::string(RESVIEW_TEST_DATA) +
                                "/geometry/check/" + fixture + "' " + options + " 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return nullptr;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int raw = pclose(pipe);
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 0) << out;
    return json::parse(out);
}

}  // namespace

TEST(ReportCheck, ValidateGivesAlertsRigidBondsAndVoids) {
    const json doc = reportOf("ethane_faults_p1.res", "--validate");
    // Asserted rather than expected, because indexing a const json array past its end is not
    // checked and entries 0 and 3 are read below.
    ASSERT_EQ(doc["alerts"].size(), 4u);
    EXPECT_EQ(doc["alerts"][0], json::parse(R"({"level": "A", "code": "NPD", "atoms": ["C2"],
        "message": "C2 ADP not positive definite", "values": []})"));
    std::string codes;
    for (const json& a : doc["alerts"])
        codes += a["level"].get<std::string>() + a["code"].get<std::string>() + " ";
    EXPECT_EQ(codes, "ANPD BISO BVOI CHBD ");
    EXPECT_EQ(doc["alerts"][3]["atoms"], (json{"O1", "H1"}));
    // C1-C2 is the only bond of two anisotropic atoms; along a C2's U11 equals C1's
    EXPECT_EQ(doc["rigidBond"],
              json::parse(R"([{"atom1": "C1", "atom2": "C2", "deltaMSDA": 0.0}])"));
    const json& voids = doc["voids"];
    EXPECT_EQ(voids["count"], 1);
    EXPECT_EQ(voids["probe"], 1.2);
    EXPECT_EQ(voids["gridStep"], 0.2);
    EXPECT_EQ(voids["grid"], (json{50, 50, 50}));
    EXPECT_EQ(voids["volumes"], json::array({voids["largest"]}));
    // 50 grid steps of 0.2 make an edge of 10, so a cell volume of 1000, where the percentage is
    // total / 1000 * 100 = total / 10.
    EXPECT_NEAR(voids["percentOfCell"].get<double>(), voids["total"].get<double>() / 10, 0.1);

    const json plain = reportOf("ethane_faults_p1.res", "");
    EXPECT_FALSE(plain.contains("alerts"));
    EXPECT_FALSE(plain.contains("rigidBond"));
    EXPECT_FALSE(plain.contains("voids"));
}
