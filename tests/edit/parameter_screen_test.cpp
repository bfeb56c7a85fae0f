// The refinement-parameter screen driven by scripts: its buttons and texts, editing the
// instruction texts, the CELL warning, ACTA, sorting the atom list, and leaving.
#include "edit/parameter_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "edit_test_support.h"
#include "model/undo.h"

namespace {

const std::string kExit = clickAt(45, 975);
std::string row(int button) {
    return clickAt(45, 930 - 30 * (button - 3) - 15);
}
const std::string kTitl = row(3);
const std::string kCell = row(4);
const std::string kLeastSquares = row(6);
const std::string kFmap = row(7);
const std::string kActa = row(11);
const std::string kHklf = row(16);
const std::string kSort = clickAt(125, 475);
const std::string kWriteIns = clickAt(125, 435);

constexpr const char* kCellWarning =
    "The parameters entered here will not take effect until the next SHELX run";

void run(EditRig& rig, const std::string& script) {
    rig.t.play(script);
    parameterScreen(rig.ps, rig.t.ui);
}

// Lit pixels of a colour in a world rectangle.
int colourIn(const EditRig& rig, const std::vector<uint8_t>& pixels, int x1, int y1, int x2, int y2,
             int colour) {
    const Ui& ui = rig.t.ui;
    int n = 0;
    for (int py = worldToRow(ui, y2); py <= worldToRow(ui, y1); ++py)
        for (int px = worldToColumn(ui, x1); px <= worldToColumn(ui, x2); ++px)
            n += pixels[static_cast<size_t>(py) * ui.gfx.fb.width + px] == colour;
    return n;
}

}  // namespace

TEST(ParameterScreenLayout, ButtonsTextsAndActa) {
    EditRig rig("chain.res");
    run(rig, "state screen\n" + kExit);
    const Snapshot& screen = rig.snap("screen");
    const char* captions[] = {"EXIT", "TITL", "CELL", "ZERR", "L.S.", "FMAP", "GRID", "PLAN",
                              "TEMP", "ACTA", "EXTI", "SWAT", "WGHT", "FVAR", "HKLF"};
    for (int n = 2; n <= 16; ++n) {
        const MenuButton& b = screen.buttons[n];
        EXPECT_EQ(b.caption, captions[n - 2]) << n;
        EXPECT_EQ(b.x1, 10);
        EXPECT_EQ(b.x2, 80);
        EXPECT_EQ(b.y2, n == 2 ? 990 : 930 - 30 * (n - 3)) << n;
        EXPECT_EQ(b.textColour, n == 2 ? 4 : 2);
    }
    EXPECT_EQ(screen.buttons[17].caption, "Sort atom list");
    EXPECT_EQ(screen.buttons[18].caption, "Write .INS file");
    EXPECT_EQ(screen.buttons[18].textColour, 3);
    EXPECT_FALSE(screen.buttons[19].defined);
    EXPECT_TRUE(screen.buttons[1].defined);  // the structure area stays
    const std::string& title = rig.ps.texts.titlText;
    EXPECT_EQ(textDifferences(rig.t, screen.pixels, 95, 915, 7, title, 40), 0);
    EXPECT_EQ(textDifferences(rig.t, screen.pixels, 95, 825, 7, "4", 4), 0);
    EXPECT_EQ(textDifferences(rig.t, screen.pixels, 95, 675, 7, "No", 4), 0);
    EXPECT_EQ(textDifferences(rig.t, screen.pixels, 95, 525, 7, rig.ps.texts.hklfText, 4), 0);
}

TEST(ParameterScreenLayout, LeastSquaresButtonFollowsTheFile) {
    struct Case {
        const char* name;
        const char* ls;
        const char* cgls;
        const char* caption;  // nullptr: no button 6
    };
    const Case cases[] = {
        {"L.S.", "4", "-", "L.S."},
        {"CGLS", "-", "10", "CGLS"},
        {"neither", "-", "-", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditRig rig("chain.res");
        rig.ps.texts.lsText = c.ls;
        rig.ps.texts.cglsText = c.cgls;
        run(rig, "state screen\n" + kExit);
        const MenuButton& b = rig.snap("screen").buttons[6];
        EXPECT_EQ(b.defined, c.caption != nullptr);
        if (c.caption) {
            EXPECT_EQ(b.caption, c.caption);
        }
    }
}

TEST(ParameterScreenEditing, CglsFileEditsCglsAndLeavesLsAbsent) {
    EditRig rig("sort_example.ins");
    ASSERT_EQ(rig.ps.texts.cglsText, "10");
    run(rig, "state screen\n" + kLeastSquares + typed("5 -1") + kExit);
    EXPECT_EQ(rig.snap("screen").buttons[6].caption, "CGLS");
    EXPECT_EQ(rig.ps.texts.cglsText, "5 -1");
    EXPECT_EQ(rig.ps.texts.lsText, "-");
}

TEST(ParameterScreenEditing, EnteredTextsReplaceTheStoredOnes) {
    EditRig rig("chain.res");
    // a minus typed into L.S. keeps the button on L.S.
    run(rig, kFmap + typed("") + kHklf + typed("4 1 0 0 0 1") + kLeastSquares + typed("-") +
                 kLeastSquares + typed("8") + kTitl + typed("New title, \xc3\xa9t\xc3\xa9") +
                 "state typed\n" + kExit);
    EXPECT_EQ(rig.ps.texts.fmapText, "");  // empty, not "-"
    EXPECT_EQ(rig.ps.texts.hklfText, "4 1 0 0 0 1");
    EXPECT_EQ(rig.ps.texts.lsText, "8");
    EXPECT_EQ(rig.ps.texts.cglsText, "-");
    EXPECT_EQ(rig.ps.texts.titlText, "New title, \x82t\x82");  // the PC character set
    const Snapshot& typedState = rig.snap("typed");
    EXPECT_EQ(textDifferences(rig.t, typedState.pixels, 95, 795, 7, "", 6), 0);
    EXPECT_EQ(textDifferences(rig.t, typedState.pixels, 95, 825, 7, "8", 4), 0);
}

TEST(ParameterScreenEditing, NumericTextsRefuseLetters) {
    EditRig rig("chain.res");
    run(rig, kHklf + typed("4a") + kExit);
    EXPECT_EQ(rig.ps.texts.hklfText, "4");
    EXPECT_EQ(rig.t.tones(), (std::vector<ToneRecord>{{500, 10}}));
}

TEST(ParameterScreenEditing, CellWarningWhileTheCellIsTyped) {
    EditRig rig("chain.res");
    run(rig, kCell + "state asking\n" + typed("0.71073 9 9 9 90 90 90") + "state typed\n" + kExit);
    EXPECT_EQ(rig.ps.texts.cellText, "0.71073 9 9 9 90 90 90");
    EXPECT_DOUBLE_EQ(rig.ps.cell.cellA, 10.0);  // the text only; the cell is not touched
    const Snapshot& asking = rig.snap("asking");
    EXPECT_EQ(textDifferences(rig.t, asking.pixels, 10, 300, 4, kCellWarning, 76), 0);
    EXPECT_EQ(colourIn(rig, rig.snap("typed").pixels, 0, 280, 1000, 320, 4), 0);
}

TEST(ParameterScreenActa, TogglesYesAndNoOnEveryClick) {
    EditRig rig("chain.res");
    ASSERT_FALSE(rig.ps.actaFlag);
    run(rig, kActa + "state one\n" + kActa + "state two\n" + kActa + "state three\n" + kExit);
    const char* words[] = {"Yes", "No", "Yes"};
    const char* names[] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i) {
        const Snapshot& s = rig.snap(names[i]);
        EXPECT_EQ(s.ps.actaFlag, i != 1) << names[i];
        EXPECT_EQ(textDifferences(rig.t, s.pixels, 95, 675, 7, words[i], 4), 0) << names[i];
    }
    EXPECT_TRUE(rig.ps.actaFlag);
}

TEST(ParameterScreenActa, AKeyOverAButtonActsLikeAClick) {
    EditRig rig("chain.res");
    const int scale = rig.ps.scale;
    // a key over ACTA toggles it; view keys and keys over no button do nothing here
    run(rig,
        "move 45 675\nwait 20\nkey x\nwait 20\nmove 400 200\nwait 20\nkey +\nwait 20\n"
        "key Esc\nwait 20\n" +
            kExit);
    EXPECT_TRUE(rig.ps.actaFlag);
    EXPECT_EQ(rig.ps.scale, scale);
}

TEST(ParameterScreenSort, TheExampleOrderThroughTheScreen) {
    EditRig rig("sort_example.ins");
    Atom& h1 = rig.atom("H1");
    h1.hfixCode = 43;  // requests travel with their atoms
    ASSERT_EQ(labelsOf(rig.ps.atoms), "C10 C2 C1A O1 N1 H1 CL1");
    run(rig, kSort + "state sorted\n" + kWriteIns + "state written\n" + kExit);
    EXPECT_EQ(labelsOf(rig.ps.atoms), "CL1 O1 N1 C2 C10 H1 C1A");
    EXPECT_EQ(rig.atom("H1").hfixCode, 43);
    EXPECT_EQ(rig.atom("CL1").element, "CL");
    // the message is gone again and the picture waits for the screen to be left
    const Snapshot& sorted = rig.snap("sorted");
    EXPECT_EQ(colourIn(rig, sorted.pixels, 200, 460, 748, 490, 4), 0);
    // "Write .INS file" changes nothing
    const Snapshot& written = rig.snap("written");
    EXPECT_EQ(labelsOf(written.ps.atoms), labelsOf(sorted.ps.atoms));
    EXPECT_EQ(written.ps.texts.titlText, sorted.ps.texts.titlText);
    // the screen above the two command buttons (whose captions light up under the pointer)
    const Ui& ui = rig.t.ui;
    int changed = 0;
    for (int py = 0; py < worldToRow(ui, 500); ++py)
        for (int px = 0; px < ui.gfx.fb.width; ++px) {
            const size_t i = static_cast<size_t>(py) * ui.gfx.fb.width + px;
            changed += written.pixels[i] != sorted.pixels[i];
        }
    EXPECT_EQ(changed, 0);
}

TEST(ParameterScreenLeaving, RedrawsTheStructureWithOnlyTheStructureArea) {
    EditRig rig("chain.res");
    rig.t.ui.buttons[24].defined = true;  // left over from a menu
    rig.t.ui.buttons[30].defined = true;
    run(rig, kExit + "wait 500\n");
    EXPECT_LT(rig.t.backend.next, rig.t.backend.script.commands.size());
    EXPECT_TRUE(rig.t.ui.buttons[1].defined);
    for (int n = 2; n <= 29; ++n) EXPECT_FALSE(rig.t.ui.buttons[n].defined) << n;
    // the structure is drawn, and nothing of the screen is left outside it
    const std::vector<uint8_t>& pixels = rig.t.ui.gfx.fb.pixels;
    EXPECT_GT(rig.t.lit(worldToColumn(rig.t.ui, 2) + 1, worldToRow(rig.t.ui, 996) + 1,
                        worldToColumn(rig.t.ui, 748) - 1, worldToRow(rig.t.ui, 2) - 1),
              0);
    EXPECT_EQ(colourIn(rig, pixels, 755, 0, 1000, 1000, 2), 0);
}

TEST(ParameterScreenLeaving, ClosedWindowEndsTheScreenAndItsFields) {
    for (const std::string& script : {std::string(), kCell + "type 1\n", kTitl}) {
        EditRig rig("chain.res");
        run(rig, script);  // returns once the script has run out
        EXPECT_FALSE(rig.t.ui.buttons[2].defined);
    }
}

// A results file's WGHT after END is shown beside its button, which makes it the WGHT written
// before END; one undo step. Without one there is no button (see the layout test).
TEST(ParameterScreenEditing, UseSuggestedWeightsAdoptsTheWghtAfterEnd) {
    EditRig rig;
    rig.load(editFixtureText("chain.res") + "WGHT      0.0498      0.1180\n");
    ASSERT_EQ(rig.ps.texts.wghtText, "0.1000");
    const std::string suggested = rig.ps.suggestedWghtText;
    ASSERT_EQ(suggested, "0.0498      0.1180");
    run(rig, "state before\n" + clickAt(150, 230) + "state after\n" + kExit);
    const Snapshot& before = rig.snap("before");
    EXPECT_EQ(before.buttons[19].caption, "Use suggested weights");
    EXPECT_EQ(textDifferences(rig.t, before.pixels, 95, 585, 7, "0.1000", 20), 0);
    EXPECT_EQ(textDifferences(rig.t, before.pixels, 310, 230, 7, "WGHT " + suggested, 30), 0);
    EXPECT_EQ(rig.ps.texts.wghtText, suggested);
    EXPECT_EQ(undoDepth(rig.ps), 1);
    EXPECT_EQ(textDifferences(rig.t, rig.snap("after").pixels, 95, 585, 7, suggested, 20), 0);
}

// A text whose instruction could not be read is refused on entry: the old text stays, the
// reason is shown in the failure colour and the refusal tone sounds.
TEST(ParameterScreenEditing, UnreadableTextsAreRefusedWithTheReasonAndTheTone) {
    struct Case {
        std::string button;
        const char* entry;
        const char* reason;
    };
    const Case cases[] = {
        {kCell, "10 11 12", "CELL needs six numbers"},
        {kCell, "", "CELL cannot be left out"},
        {kHklf, "4.5", "HKLF needs an integer"},
        {row(14), "1 2 3 4 5 6 7", "WGHT needs one to six numbers"},
        {kLeastSquares, "10.5", "L.S. needs an integer"},
    };
    for (const Case& c : cases) {
        EditRig rig("chain.res");
        const ParameterTexts old = rig.ps.texts;
        run(rig, c.button + typed(c.entry) + "state refused\n" + kExit);
        EXPECT_EQ(rig.ps.texts.cellText, old.cellText) << c.reason;
        EXPECT_EQ(rig.ps.texts.hklfText, old.hklfText) << c.reason;
        EXPECT_EQ(rig.ps.texts.wghtText, old.wghtText) << c.reason;
        EXPECT_EQ(rig.ps.texts.lsText, old.lsText) << c.reason;
        EXPECT_EQ(undoDepth(rig.ps), 0) << c.reason;
        EXPECT_EQ(textDifferences(rig.t, rig.snap("refused").pixels, 10, 270, 4, c.reason, 40), 0)
            << c.reason;
        const std::vector<ToneRecord> tones = rig.t.tones();
        EXPECT_NE(std::find(tones.begin(), tones.end(), ToneRecord{500, 100}), tones.end())
            << c.reason;
    }
}

TEST(ParameterScreenWriting, TheWrittenFileInTheSuccessColourOverTwoLinesAFailureInRed) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("resview_write_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // an .ins of the user's is there: the message names its backup, too long for one line
    std::ofstream(dir / "a_rather_long_structure_name.ins") << "TITL mine\n";
    EditRig rig("chain.res");
    rig.ps.structureFileName = (dir / "a_rather_long_structure_name.res").string();
    run(rig, kWriteIns + "state written\n" + kExit);
    const Snapshot& written = rig.snap("written");
    EXPECT_EQ(textDifferences(rig.t, written.pixels, 250, 435, 10,
                              "Written: a_rather_long_structure_name.ins,", 46),
              0);
    EXPECT_EQ(textDifferences(rig.t, written.pixels, 250, 410, 10,
                              "backup a_rather_long_structure_name.ins.bak", 46),
              0);
    EXPECT_EQ(colourIn(rig, written.pixels, 250, 300, 748, 450, 4), 0);

    EditRig failing("chain.res");
    failing.ps.structureFileName = (dir / "no such folder" / "x.res").string();
    run(failing, kWriteIns + "state failed\n" + kExit);
    const Snapshot& failed = failing.snap("failed");
    EXPECT_GT(colourIn(failing, failed.pixels, 250, 420, 748, 450, 4), 0);
    EXPECT_EQ(colourIn(failing, failed.pixels, 250, 300, 748, 450, 10), 0);
    fs::remove_all(dir);
}
