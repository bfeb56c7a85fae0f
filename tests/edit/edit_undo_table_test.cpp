// Every editing command of every menu, driven by a script as the user drives it: each makes
// exactly one undo step, undoing it gives back the structure's report and the state dump
// byte for byte, and redoing it gives the edited ones back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "edit/centroids_command.h"
#include "edit/delete_menu.h"
#include "edit/edit_menu.h"
#include "edit/grow_menu.h"
#include "edit/interactions_menu.h"
#include "edit/io_menu.h"
#include "edit/parameter_screen.h"
#include "edit_test_support.h"
#include "model/undo.h"
#include "render/undo_keys.h"
#include "shell/report.h"
#include "shell/state_dump.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A button of a menu column whose first row has its top at `top`.
std::string row(int top, int index, int x = 879) {
    return clickAt(x, top - 30 * index - 15);
}
// The panels: EDIT, DELETE, GROW and Interactions rows by index, EXIT first.
std::string editRow(int index) {
    return row(900, index);
}
std::string deleteRow(int index) {
    return row(870, index);
}
std::string interactionsRow(int index) {
    return row(870, index) + "wait 100\n";
}
std::string growRow(int index) {
    return index < 4 ? row(810, index) : row(690, index - 4);
}
// The SFAC slot lists of the edit menu, and the group types of Add hydrogens.
std::string slot(int i) {
    return row(630, i);
}
std::string hydrogenGroup(int i) {
    return row(600, i, 855);
}
// The parameter screen: the rows by button number, in one column from TITL down.
std::string parameterRow(int button) {
    return clickAt(45, 930 - 30 * (button - 3) - 15);
}
const std::string kParameterExit = clickAt(45, 975);

struct Rig : EditRig {
    fs::path dir;  // where the program directory lies, for the element file dialog

    explicit Rig(const std::string& fixture) {
        dir = fs::temp_directory_path() / ("resview_undo_table_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        ps.programDirectory = dir.string() + "/";
        load(readFixture(fixture));
    }
    ~Rig() { fs::remove_all(dir); }

    static std::string readFixture(const std::string& path) {
        std::ifstream in(fs::path(RESVIEW_TEST_DATA) / path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_FALSE(text.str().empty()) << path;
        return text.str();
    }

    // A menu, or a command of the main menu, run on the script.
    using Menu = void (*)(ProgramState&, Ui&);
    void run(Menu menu, const std::string& script) {
        t.play(script);
        menu(ps, t.ui);
    }

    // The structure's report, and the state dump without what says the history and the
    // screen: the status lines, buttons, tones and console, the undo and redo depths.
    std::string report() { return structureJson(ps).dump(); }
    json state() {
        json doc = stateJson(ps, t.ui);
        for (const char* key : {"status", "buttons", "tones", "console"}) doc.erase(key);
        doc["state"].erase("undoDepth");
        doc["state"].erase("redoDepth");
        return doc;
    }
};

// Member by member, so that a failure names what was not given back.
void expectSameState(const json& want, const json& got, const char* when) {
    ASSERT_EQ(want.size(), got.size()) << when;
    for (const auto& [key, value] : want.items())
        EXPECT_EQ(value.dump(), got.value(key, json()).dump()) << when << ": " << key;
}

struct Command {
    const char* name;
    const char* fixture;  // below tests/data
    Rig::Menu menu;
    std::function<std::string(Rig&)> script;
    std::string undone;  // the undo step's name, on status line 2 after the undo
    std::function<void(Rig&)> setUp = {};
};

std::vector<Command> commands() {
    const std::string esc = kEsc;
    const auto pick = [](Rig& r, const char* label) { return clickAtom(r.ps, r.atom(label)); };
    return {
        {"atom name", "writer/editing.res", editMenu,
         [=](Rig& r) { return editRow(1) + pick(r, "C1") + typed("5") + esc + editRow(0); },
         "rename C1 to C5"},
        {"atom type", "writer/editing.res", editMenu,
         [=](Rig& r) { return editRow(2) + slot(3) + pick(r, "C2") + esc + editRow(0); },
         "retype C2 to N2"},
        {"element record", "writer/editing.res", editMenu,
         [](Rig&) {
             return editRow(3) + slot(1) + clickAt(800, 525) + typed("1.2") + clickAt(800, 445) +
                    editRow(0);
         },
         "record of Carbon"},
        {"bond tolerance", "writer/editing.res", editMenu,
         [](Rig&) { return editRow(5) + typed("1.6") + editRow(0); },
         std::string(1, kSigma) + " 1.60"},
        {"iso/aniso", "writer/editing.res", editMenu,
         [=](Rig& r) { return editRow(6) + pick(r, "C2") + esc + editRow(0); }, "aniso C2"},
        {"add hydrogens", "writer/editing.res", editMenu,
         [=](Rig& r) { return editRow(7) + hydrogenGroup(1) + pick(r, "C2") + esc + editRow(0); },
         "HFIX 133 C2"},
        {"Q's to C's", "writer/editing.res", editMenu, [](Rig&) { return editRow(8) + editRow(0); },
         "Q's to C's"},
        {"pick atoms with a rider", "writer/editing.res", deleteMenu,
         [=](Rig& r) { return deleteRow(1) + pick(r, "C1") + esc + deleteRow(0); },
         "delete of 2 atoms"},
        {"pick fragments", "edit/chain.res", deleteMenu,
         [=](Rig& r) { return deleteRow(2) + pick(r, "O1") + esc + deleteRow(0); },
         "delete of 1 atoms"},
        {"all peaks", "writer/editing.res", deleteMenu,
         [](Rig&) { return deleteRow(3) + deleteRow(0); }, "delete of 2 peaks"},
        {"all hydrogens", "writer/editing.res", deleteMenu,
         [](Rig&) { return deleteRow(4) + deleteRow(0); }, "delete of 1 H atoms"},
        {"all grown atoms", "geometry/inversion_molecule.res", deleteMenu,
         [](Rig&) { return deleteRow(5) + deleteRow(0); }, "delete of 4 grown atoms",
         [=](Rig& r) { r.run(growMenu, growRow(3) + pick(r, "C1") + "wait 100\n" + growRow(0)); }},
        {"attach from the asymmetric unit", "geometry/attach_neighbour.res", growMenu,
         [=](Rig& r) { return growRow(1) + pick(r, "C1") + esc + growRow(0); },
         "grow of 0 atoms"},  // the neighbour moves, nothing is added
        {"grow atom", "geometry/inversion_molecule.res", growMenu,
         [=](Rig& r) { return growRow(2) + pick(r, "C1") + esc + growRow(0); }, "grow of 1 atoms"},
        {"grow fragment", "geometry/inversion_molecule.res", growMenu,
         [=](Rig& r) { return growRow(3) + pick(r, "C1") + "wait 100\n" + growRow(0); },
         "grow of 4 atoms"},
        {"pack cell: atoms", "geometry/pack_p21c.res", growMenu,
         [](Rig&) { return growRow(4) + growRow(0); }, "pack of 19 atoms",
         [](Rig& r) { r.ps.showCell = true; }},  // shown by the packing anyway
        {"pack cell: molecules", "geometry/pack_p21c.res", growMenu,
         [](Rig&) { return growRow(5) + growRow(0); }, "pack of 12 atoms",
         [](Rig& r) { r.ps.showCell = true; }},
        {"hydrogen bonds", "geometry/interactions/acid_dimer_p-1.res", interactionsMenu,
         [=](Rig&) { return interactionsRow(1) + esc + interactionsRow(0); },
         "show of 1 hydrogen bond (1 atoms)"},
        {"short contacts", "geometry/interactions/acid_dimer_p-1.res", interactionsMenu,
         [=](Rig&) { return interactionsRow(2) + esc + interactionsRow(0); },
         "show of 3 short contacts (2 atoms)"},
        {"write HTAB", "geometry/interactions/nh_cl_p21.res", interactionsMenu,
         [](Rig&) { return interactionsRow(5) + interactionsRow(0); }, "EQIV/HTAB lines"},
        {"a parameter text", "writer/editing.res", parameterScreen,
         [](Rig&) { return parameterRow(3) + typed("edited") + kParameterExit; }, "TITL text"},
        {"ACTA", "writer/editing.res", parameterScreen,
         [](Rig&) { return parameterRow(11) + kParameterExit; }, "ACTA off"},
        {"sort", "edit/sort_example.ins", parameterScreen,
         [](Rig&) { return clickAt(125, 475) + kParameterExit; }, "sort"},
        {"use suggested weights", "writer/editing.res", parameterScreen,
         [](Rig&) { return clickAt(150, 230) + kParameterExit; }, "suggested weights"},
        {"define centroids", "writer/editing.res", defineCentroids,
         [=](Rig& r) { return pick(r, "C1") + pick(r, "C2") + pick(r, "C3") + esc + esc; },
         "centroid CC1"},
        // a table of its own read at the start; Esc in the dialog gives the built-in one back
        {"read element file", "writer/editing.res", readElementFileCommand,
         [=](Rig&) { return esc; }, "element file",
         [](Rig& r) {
             r.ps.dialogDirectory = r.dir.string();  // where the dialog opens
             r.ps.elements[6].radius = 120;
             r.ps.elements[6].colour = 2;
             rebuildConnectivity(r.ps);
         }},
    };
}

}  // namespace

TEST(EditUndoTable, EveryCommandIsOneStepUndoneAndRedoneExactly) {
    for (const Command& command : commands()) {
        SCOPED_TRACE(command.name);
        Rig rig(command.fixture);
        if (command.setUp) command.setUp(rig);
        clearStructureArea(rig.t.ui);
        drawStructure(rig.ps, rig.t.ui, rig.ps.drawColour);
        const size_t depth = undoDepth(rig.ps);
        const std::string report = rig.report();
        const json state = rig.state();

        rig.run(command.menu, command.script(rig));
        ASSERT_EQ(undoDepth(rig.ps), depth + 1);
        const std::string edited = rig.report();
        const json editedState = rig.state();
        EXPECT_TRUE(edited != report || editedState != state);

        handleUndoKey(shownStructure(rig.ps), rig.t.ui, 'U');
        EXPECT_EQ(rig.t.ui.status[1].text, "Undone:");
        // the name as far as the status line takes it
        EXPECT_EQ(rig.t.ui.status[2].text, command.undone.substr(0, kStatusCapacity));
        ASSERT_EQ(redoDepth(rig.ps), 1u);
        EXPECT_EQ(rig.ps.history.redo.back().what, command.undone);
        EXPECT_EQ(undoDepth(rig.ps), depth);
        EXPECT_EQ(rig.report(), report);
        expectSameState(state, rig.state(), "undone");

        handleUndoKey(shownStructure(rig.ps), rig.t.ui, 'Y');
        EXPECT_EQ(rig.t.ui.status[1].text, "Redone:");
        EXPECT_EQ(undoDepth(rig.ps), depth + 1);
        EXPECT_EQ(rig.report(), edited);
        expectSameState(editedState, rig.state(), "redone");
    }
}
