// The Check row driven by scripted runs of the whole program: the alerts page by page, the
// atoms of the alert under the pointer marked, the counts afterwards, the model untouched.
#include "edit/check_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../shell/program_session.h"

namespace {

using program_test::json;
using program_test::Session;
namespace fs = std::filesystem;

std::string move(int x, int y) {
    return "move " + std::to_string(x) + " " + std::to_string(y) + "\nwait 40\n";
}
std::string click(int x, int y, int ms = 40) {
    return "move " + std::to_string(x) + " " + std::to_string(y) + "\nclick\nwait " +
           std::to_string(ms) + "\n";
}
std::string key(const std::string& k) {
    return "key " + k + "\nwait 40\n";
}

const std::string kCheck = "wait 50\n" + click(879, 465, 300);  // main menu: Check
const std::string kQuit = click(879, 985) + key("n");

std::string line(const json& state, int n) {
    return state["status"][n - 1]["text"];
}

struct CheckRun : Session {
    std::string file = "ethane_faults_p1.res";
    explicit CheckRun(const std::string& name) : Session("check_" + name) {
        fs::copy_file(std::string(RESVIEW_TEST_DATA) + "/geometry/check/" + file, dir / file);
    }
    void play(const std::string& script) {
        run(script + kQuit, file);
        EXPECT_EQ(status, 0) << err;
    }
};

}  // namespace

TEST(CheckCommand, AlertsFitTheStatusLines) {
    const AlertRecord alert{'B', "VOI", "Solvent-accessible void 920 A3 (92.0% of cell)", {}, {}};
    const std::vector<std::string> item = alertItem(alert, 2, 4);
    EXPECT_EQ(item, (std::vector<std::string>{"3/4 B VOI", "Solvent-accessible",
                                              "void 920 A3 (92.0%", "of cell)"}));
    EXPECT_EQ(alertCountText({alert, alert}), "Alerts: 0A 2B 0C 0G");
    EXPECT_EQ(alertCountText({}), "No alerts");
}

TEST(CheckCommand, PagesMarkTheAlertUnderThePointerAndLeaveTheModel) {
    CheckRun r("pages");
    r.play("state before.json\n" + kCheck + "state first.json\n" + move(870, 180) +
           "state over.json\n" + move(300, 500) + "state off.json\n" + key("+") +
           "state turned.json\n" + key("Space") + "state second.json\n" + key("Space") +
           "state end.json\n" + kCheck + key("Esc") + "state escaped.json\n");
    EXPECT_TRUE(r.state("before.json")["checkAlerts"].is_null());

    const json first = r.state("first.json");
    EXPECT_EQ(line(first, 1), "1/4 A NPD");
    EXPECT_EQ(line(first, 2), "C2 ADP not positive");
    EXPECT_EQ(line(first, 4), "2/4 B ISO");
    EXPECT_EQ(first["status"][0]["colour"], 12);
    // every alert of the page until the pointer is over one of them
    EXPECT_EQ(first["checkHighlight"], (json{"C2", "C9"}));
    EXPECT_EQ(r.state("over.json")["checkHighlight"], json::array({"C9"}));
    EXPECT_EQ(r.state("off.json")["checkHighlight"], (json{"C2", "C9"}));
    // a view key turns the picture and keeps the page and the marks
    const json turned = r.state("turned.json");
    EXPECT_EQ(line(turned, 1), "1/4 A NPD");
    EXPECT_EQ(turned["checkHighlight"], (json{"C2", "C9"}));

    const json second = r.state("second.json");
    EXPECT_EQ(line(second, 1), "3/4 B VOI");
    EXPECT_EQ(line(second, 5), "4/4 C HBD");
    EXPECT_EQ(second["checkHighlight"], (json{"O1", "H1"}));

    const json end = r.state("end.json");
    EXPECT_EQ(line(end, 1), "Alerts: 1A 2B 1C 0G");
    EXPECT_EQ(line(end, 2), "Voids: 1, 921 A3");
    EXPECT_TRUE(end["checkHighlight"].empty());
    ASSERT_EQ(end["checkAlerts"].size(), 4u);
    EXPECT_EQ(end["checkAlerts"][0], (json{{"level", "A"},
                                           {"code", "NPD"},
                                           {"message", "C2 ADP not positive definite"},
                                           {"atoms", {"C2"}},
                                           {"values", json::array()}}));
    EXPECT_EQ(end["checkVoids"]["count"], 1);
    // nothing changed: no undo step, nothing unsaved, the atoms as read
    EXPECT_EQ(end["state"]["undoDepth"], 0);
    EXPECT_FALSE(end["state"]["unsavedChanges"]);
    EXPECT_EQ(end["atoms"].size(), r.state("before.json")["atoms"].size());

    EXPECT_EQ(line(r.state("escaped.json"), 1), "Alerts: 1A 2B 1C 0G");
}
