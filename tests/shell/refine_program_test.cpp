// The Refine command in scripted runs of the program, with stand-in SHELXLs: the picture
// stays live while the engine runs, Esc stops it with nothing loaded, a run is one undo step,
// and the batch prints the same summary.
#include <gtest/gtest.h>
#include <signal.h>

#include "../edit/refine_stand_ins.h"
#include "platform/child_process.h"
#include "program_session.h"

namespace {

using program_test::json;
using program_test::Session;
namespace fs = std::filesystem;

const fs::path kRefineData = fs::path(RESVIEW_TEST_DATA) / "refine";

void copyTiny(const fs::path& dir) {
    fs::copy_file(kRefineData / "tiny.ins", dir / "tiny.ins");
    fs::copy_file(kRefineData / "tiny.hkl", dir / "tiny.hkl");
}

// A stand-in SHELXL that leaves tiny's prepared result and a listing.
std::string tinyShelxl(const refine_test::Folder& tools) {
    const fs::path res = tools.write("result.res", refine_test::tinyResult());
    const fs::path lst = tools.write(
        "result.lst",
        refine_test::listingText(0.0456, 800, 0.0512, 900, 0.1111, 1.023, 0.021, 0.45, -0.33));
    return refine_test::shelxlStandIn(tools, res, lst);
}

std::string statusLine(const json& state, int line) {
    return state["status"][line - 1]["text"];
}

TEST(RefineProgramTest, EscStopsTheRunWhileViewKeysStillAct) {
    Session s("refine_esc");
    copyTiny(s.dir);
    refine_test::Folder tools("esc_tools");
    const std::string shelxl = refine_test::standIn(
        tools, "shelxl", "echo $$ > '" + (tools.dir / "pid").string() + "'\nexec sleep 30");
    s.run(
        "wait 200\nstate before.json\nkey R\nwait 100\nkey +\nwait 100\nstate running.json\n"
        "key Esc\nwait 100\nstate after.json\n",
        "tiny.ins --shelxl '" + shelxl + "'");
    ASSERT_EQ(s.status, 2) << s.err;  // the script ended, the program still running
    const json before = s.state("before.json"), running = s.state("running.json"),
               after = s.state("after.json");
    EXPECT_EQ(statusLine(running, 1), "SHELXL");
    EXPECT_EQ(statusLine(running, 2), "running, Esc stops");
    EXPECT_GT(running["state"]["scale"], before["state"]["scale"]);  // + zoomed in meanwhile
    EXPECT_EQ(statusLine(after, 1), "Refinement stopped");
    EXPECT_FALSE(after["refinement"]["succeeded"]);
    EXPECT_EQ(after["refinement"]["message"], "Refinement stopped");
    EXPECT_EQ(after["atoms"].size(), before["atoms"].size());
    for (size_t n = 0; n < before["atoms"].size(); ++n)
        EXPECT_EQ(after["atoms"][n]["x"], before["atoms"][n]["x"]);
    EXPECT_EQ(after["state"]["undoDepth"], 0);
    EXPECT_FALSE(fs::exists(s.dir / "tiny.res"));
    EXPECT_TRUE(fs::exists(s.dir / "tiny.ins.bak"));  // the written NAME.ins and its backup
    // the engine was ended, not left behind
    std::ifstream pidFile(tools.dir / "pid");
    int pid = 0;
    ASSERT_TRUE(pidFile >> pid);
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string id, name, state;
    EXPECT_TRUE(!(stat >> id >> name >> state) || state == "Z");
}

TEST(RefineProgramTest, ARunIsOneUndoStepAndItsSummaryIsShown) {
    Session s("refine_undo");
    copyTiny(s.dir);
    refine_test::Folder tools("undo_tools");
    const std::string shelxl = tinyShelxl(tools);
    s.run(
        "wait 200\nstate before.json\nkey R\nwait 2000\nstate after.json\nkey U\nwait 200\n"
        "state undone.json\n",
        "tiny.ins --shelxl '" + shelxl + "'");
    ASSERT_EQ(s.status, 2) << s.err;
    const json before = s.state("before.json"), after = s.state("after.json"),
               undone = s.state("undone.json");
    ASSERT_TRUE(after["refinement"]["succeeded"]) << after["refinement"]["message"];
    EXPECT_EQ(after["state"]["undoDepth"], 1);
    EXPECT_EQ(after["state"]["scale"], before["state"]["scale"]);  // the view is kept
    EXPECT_EQ(after["state"]["viewMatrix"], before["state"]["viewMatrix"]);
    EXPECT_EQ(after["refinement"]["r1Obs"], 0.0457);
    EXPECT_EQ(after["refinement"]["wR2"], 0.1111);
    EXPECT_EQ(after["refinement"]["movedMost"]["label"], "C1");
    EXPECT_EQ(after["refinement"]["peaks"], 2);
    EXPECT_EQ(after["refinement"]["shelxl"], shelxl);
    EXPECT_EQ(statusLine(after, 1), "R1 0.0457 all 0.0513");
    EXPECT_EQ(statusLine(after, 2), "wR2 0.1111 S 1.023");
    EXPECT_EQ(statusLine(after, 3), "shift/su 0.021");
    EXPECT_EQ(statusLine(after, 4), "peak 0.45 hole -0.33");
    EXPECT_EQ(statusLine(after, 6), "2 Q peaks SHELXL");
    EXPECT_EQ(after["atoms"].size(), before["atoms"].size() + 2);
    EXPECT_TRUE(fs::exists(s.dir / "tiny.res"));
    // undo gives back the model before the run, field for field
    EXPECT_EQ(undone["atoms"], before["atoms"]);
    EXPECT_EQ(undone["state"]["undoDepth"], 0);
}

std::string captionOf(const json& state, int button) {
    for (const json& b : state["buttons"])
        if (b["number"] == button) return b["caption"];
    return "";
}

TEST(RefineProgramTest, TheRefineRowOpensAMenuThatChoosesTheEngineAndRuns) {
    Session s("refine_menu");
    copyTiny(s.dir);
    refine_test::Folder tools("menu_tools");
    const std::string shelxl = tinyShelxl(tools);
    const std::string click = "click\nwait 50\n";
    s.run("wait 200\nstate main.json\nmove 879 495\n" + click + "state menu.json\nmove 879 795\n" +
              click + "state toggled.json\n" + click + "move 879 825\n" + click +
              "wait 500\nstate ran.json\nkey Esc\nwait 50\nstate left.json\n",
          "tiny.ins --shelxl '" + shelxl + "'");
    ASSERT_EQ(s.status, 2) << s.err;
    const json main = s.state("main.json"), menu = s.state("menu.json"),
               toggled = s.state("toggled.json"), ran = s.state("ran.json"),
               left = s.state("left.json");
    EXPECT_EQ(captionOf(main, 17), "Refine             ");
    EXPECT_FALSE(menu["state"]["mainMenuShown"]);
    EXPECT_EQ(captionOf(menu, 3), "Run refinement     ");
    EXPECT_EQ(captionOf(menu, 4), "Engine : SHELXL    ");
    EXPECT_EQ(statusLine(menu, 1).rfind("SHELXL:", 0), 0u) << statusLine(menu, 1);  // found
    EXPECT_EQ(captionOf(toggled, 4), "Engine : smtbx     ");
    EXPECT_EQ(toggled["refinement"]["chosenEngine"], "smtbx.refine");
    EXPECT_TRUE(ran["refinement"]["succeeded"]) << ran["refinement"]["message"];
    EXPECT_EQ(ran["refinement"]["engine"], "SHELXL");  // chosen back before the run
    EXPECT_TRUE(left["state"]["mainMenuShown"]);
    EXPECT_EQ(statusLine(left, 1), "R1 0.0457 all 0.0513");  // the summary stays
}

// With the open engine on the shared sucrose data: undo after a run gives back the model
// before it; Esc at once after the start loads nothing.
TEST(RefineProgramTest, OpenEngineRunUndoneAndStopped) {
    const fs::path data = fs::path(RESVIEW_REAL_DATA) / "refinement";
    if (!fs::exists(data / "olex2-gui__sucrose.res")) GTEST_SKIP() << "no data at " << data;
    if (findProgram("smtbx.refine").empty()) GTEST_SKIP() << "no smtbx.refine";
    Session s("refine_open");
    fs::copy_file(data / "olex2-gui__sucrose.res", s.dir / "sucrose.res");
    fs::create_symlink(data / "olex2-gui__sucrose.hkl", s.dir / "sucrose.hkl");
    s.run(
        "wait 200\nstate before.json\nkey R\nwait 1000\nstate after.json\nkey U\nwait 200\n"
        "state undone.json\nkey R\nkey Esc\nwait 200\nstate stopped.json\n",
        "sucrose.res --shelxl /no/such/shelxl");
    ASSERT_EQ(s.status, 2) << s.err;
    const json before = s.state("before.json"), after = s.state("after.json"),
               undone = s.state("undone.json"), stopped = s.state("stopped.json");
    EXPECT_EQ(after["refinement"]["engine"], "smtbx.refine");
    ASSERT_TRUE(after["refinement"]["succeeded"]) << after["refinement"]["message"];
    EXPECT_NE(after["atoms"], before["atoms"]);
    EXPECT_EQ(undone["atoms"], before["atoms"]);
    EXPECT_EQ(stopped["refinement"]["message"], "Refinement stopped");
    EXPECT_EQ(stopped["atoms"], before["atoms"]);
    EXPECT_EQ(stopped["state"]["undoDepth"], 0);
}

TEST(RefineProgramTest, TheBatchPrintsTheSummaryAsJson) {
    Session s("refine_batch");
    copyTiny(s.dir);
    refine_test::Folder tools("batch_tools");
    const std::string shelxl = tinyShelxl(tools);
    const struct {
        std::string args;
        int status;
        bool succeeded;
        std::string message;
    } cases[] = {
        {"--engine shelxl --shelxl '" + shelxl + "'", 0, true, "Refined by SHELXL"},
        {"--engine shelxl --shelxl /no/such/shelxl", 1, false, "SHELXL not found: /no/such/shelxl"},
        {"--engine other", 64, false, ""},
    };
    for (const auto& c : cases) {
        const std::string command = "cd '" + s.dir.string() +
                                    "' && '" RESVIEW_BINARY "' --refine tiny.ins " + c.args +
                                    " > out.json 2> err.txt";
        const int raw = std::system(command.c_str());
        ASSERT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << c.args;
        if (c.status == 64) continue;
        const json out = json::parse(program_test::readText(s.dir / "out.json"));
        EXPECT_EQ(out["succeeded"], c.succeeded) << c.args;
        EXPECT_EQ(out["message"], c.message) << c.args;
        if (c.succeeded) {
            EXPECT_EQ(out["r1All"], 0.0513);
            EXPECT_EQ(out["goof"], 1.023);
            EXPECT_EQ(out["movedMost"]["label"], "C1");
        }
    }
}

}  // namespace
