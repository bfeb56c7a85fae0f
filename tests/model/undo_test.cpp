// Undo and redo: every kind of change undone gives back the exact structure (the report's
// JSON of it), redone gives the change again; the unsaved state follows the levels.
#include "model/undo.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <type_traits>
#include <utility>

#include "atom_named.h"
#include "edit/atom_editor.h"
#include "edit/centroids_command.h"
#include "edit/delete_menu.h"
#include "edit/edit_menu.h"
#include "edit/hydrogen_fixing.h"
#include "edit/program_state.h"
#include "files/atom_names.h"
#include "files/ins_reader.h"
#include "files/ins_writer.h"
#include "geometry/growing.h"
#include "model/connectivity.h"
#include "model/sort_atoms.h"
#include "shell/report.h"

namespace {

namespace fs = std::filesystem;

void loadFixture(ProgramState& ps, const std::string& path) {
    std::ifstream in(fs::path(RESVIEW_TEST_DATA) / path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(text.empty()) << path;
    buildElementTable(ps.elements);
    readStructureText(ps, text, nullptr);
    rebuildConnectivity(ps);
    centreStructure(ps);
}

std::string model(const ProgramState& ps) {
    nlohmann::json doc = structureJson(ps);
    doc["suggestedWghtText"] = ps.suggestedWghtText;
    return doc.dump();
}

struct Change {
    const char* name;
    const char* fixture;
    std::function<void(ProgramState&)> make;
};

const std::vector<Change>& changes() {
    static const std::vector<Change> list{
        {"delete picking with riders", "writer/riding.res",
         [](ProgramState& ps) {
             atomNamed(ps, "C2").deleteMark = 'D';
             atomNamed(ps, "O1").deleteMark = 'D';
             markRiders(ps);
             removeAtoms(ps, DeleteTarget::Marked);
             settleAfterRemoval(ps);
         }},
        {"all peaks", "writer/editing.res",
         [](ProgramState& ps) {
             removeAtoms(ps, DeleteTarget::Peaks);
             settleAfterRemoval(ps);
         }},
        {"all hydrogens", "writer/riding.res",
         [](ProgramState& ps) {
             removeAtoms(ps, DeleteTarget::Hydrogens);
             settleAfterRemoval(ps);
         }},
        {"rename", "writer/restraints.ins",
         [](ProgramState& ps) { renameAtom(atomNamed(ps, "CL1"), "9"); }},
        {"retype", "writer/restraints.ins",
         [](ProgramState& ps) {
             retypeAtom(atomNamed(ps, "O1"), "N ");
             rebuildConnectivity(ps);
         }},
        {"element record", "writer/editing.res",
         [](ProgramState& ps) {
             ps.sfacTable[1].radius = 120;
             ps.sfacTable[1].colour = 3;
             storeSlotInElementTable(ps, 1);
             rebuildConnectivity(ps);
         }},
        {"bond tolerance", "writer/editing.res",
         [](ProgramState& ps) {
             ps.bondTolerance = 1.6f;
             rebuildConnectivity(ps);
         }},
        {"iso/aniso", "writer/editing.res",
         [](ProgramState& ps) { toggleTargetKind(atomNamed(ps, "O1")); }},
        {"HFIX request", "writer/editing.res",
         [](ProgramState& ps) { toggleHydrogenRequest(atomNamed(ps, "C2"), 23); }},
        {"peaks to carbon", "writer/editing.res",
         [](ProgramState& ps) {
             peaksToCarbon(ps.atoms);
             rebuildConnectivity(ps);
         }},
        {"sort", "edit/sort_example.ins", [](ProgramState& ps) { sortAtoms(ps); }},
        {"grow", "geometry/inversion_molecule.res",
         [](ProgramState& ps) {
             growFrom(ps, GrowKind::Fragment, ps.atoms.front());
             rebuildConnectivity(ps);
             centreStructure(ps);
         }},
        {"centroid", "writer/editing.res",
         [](ProgramState& ps) {
             addCentroid(ps, {1.0f, 2.0f, 3.0f}, 3);
             rebuildConnectivity(ps);
         }},
        {"parameter text", "writer/editing.res",
         [](ProgramState& ps) { ps.texts.wghtText = ps.suggestedWghtText; }},
        {"ACTA off", "writer/editing.res", [](ProgramState& ps) { ps.actaFlag = false; }},
    };
    return list;
}

}  // namespace

TEST(Undo, EveryKindOfChangeIsUndoneAndRedoneExactly) {
    for (const Change& change : changes()) {
        SCOPED_TRACE(change.name);
        ProgramState ps;
        loadFixture(ps, change.fixture);
        const std::string before = model(ps);
        const std::string written = [&] {
            std::vector<std::string> warnings;
            return insText(ps, warnings);
        }();
        StructureSnapshot snapshot = takeSnapshot(ps);
        change.make(ps);
        const std::string after = model(ps);
        ASSERT_NE(after, before);
        ASSERT_TRUE(recordChange(ps, std::move(snapshot), change.name));
        EXPECT_TRUE(hasUnsavedChanges(ps));

        std::string message;
        ASSERT_TRUE(undoChange(ps, message));
        EXPECT_EQ(message, std::string("Undone: ") + change.name);
        EXPECT_EQ(model(ps), before);
        std::vector<std::string> warnings;
        EXPECT_EQ(insText(ps, warnings), written);  // the source links restored too
        EXPECT_FALSE(hasUnsavedChanges(ps));
        EXPECT_EQ(redoDepth(ps), 1u);

        ASSERT_TRUE(redoChange(ps, message));
        EXPECT_EQ(message, std::string("Redone: ") + change.name);
        EXPECT_EQ(model(ps), after);
        EXPECT_TRUE(hasUnsavedChanges(ps));
    }
}

// A level keeps UndoableFields whole and gives it back whole: a field added there is undone,
// and told apart by the comparison that decides whether there was a change, with nothing
// added to undo.cpp.
static_assert(std::is_base_of_v<UndoableFields, Structure>);
static_assert(std::is_same_v<decltype(StructureSnapshot::fields), UndoableFields>);

TEST(Undo, EachUndoableFieldChangedAloneIsOneLevelAndAllComeBackWhole) {
    using FieldChange = std::function<void(UndoableFields&)>;
    const std::vector<std::pair<const char*, FieldChange>> fields{
        {"sfacTable", [](UndoableFields& f) { f.sfacTable[1].radius = 99; }},
        {"sfacCount", [](UndoableFields& f) { f.sfacCount = 2; }},
        {"elements", [](UndoableFields& f) { f.elements[6].colour = 9; }},
        {"texts", [](UndoableFields& f) { f.texts.titlText = "edited"; }},
        {"actaFlag", [](UndoableFields& f) { f.actaFlag = !f.actaFlag; }},
        {"addedInstructions", [](UndoableFields& f) { f.addedInstructions = {"HTAB N1 O1"}; }},
        {"structureCentre",
         [](UndoableFields& f) {
             f.structureCentre = {1, 2, 3};
         }},
        {"bondTolerance", [](UndoableFields& f) { f.bondTolerance = 1.5f; }},
        {"centroidCounter", [](UndoableFields& f) { f.centroidCounter = 7; }},
        {"interactionLines", [](UndoableFields& f) { f.interactionLines.emplace_back(); }},
    };
    ProgramState ps;
    loadFixture(ps, "writer/editing.res");
    const UndoableFields loaded = ps;
    UndoableFields all = loaded;
    std::string message;
    for (const auto& [name, change] : fields) {
        SCOPED_TRACE(name);
        StructureSnapshot before = takeSnapshot(ps);
        change(ps);
        change(all);
        ASSERT_TRUE(recordChange(ps, std::move(before), name));
        ASSERT_TRUE(undoChange(ps, message));
        EXPECT_TRUE(static_cast<const UndoableFields&>(ps) == loaded);
        resetHistory(ps);
    }
    ASSERT_FALSE(all == loaded);
    StructureSnapshot before = takeSnapshot(ps);
    static_cast<UndoableFields&>(ps) = all;
    ASSERT_TRUE(recordChange(ps, std::move(before), "everything"));
    ASSERT_TRUE(undoChange(ps, message));
    EXPECT_TRUE(static_cast<const UndoableFields&>(ps) == loaded);
    ASSERT_TRUE(redoChange(ps, message));
    EXPECT_TRUE(static_cast<const UndoableFields&>(ps) == all);
}

TEST(Undo, LevelsStackAndANewChangeDropsTheRedoLevels) {
    ProgramState ps;
    loadFixture(ps, "writer/editing.res");
    std::vector<std::string> states{model(ps)};
    for (int n = 0; n < 150; ++n) {
        StructureSnapshot before = takeSnapshot(ps);
        ps.atoms.front().hfixCode = static_cast<int16_t>(n + 1);
        ASSERT_TRUE(recordChange(ps, std::move(before), "HFIX " + std::to_string(n)));
        states.push_back(model(ps));
    }
    EXPECT_EQ(undoDepth(ps), 150u);  // far more than a hundred levels of a small structure
    std::string message;
    for (int n = 150; n-- > 0;) {
        ASSERT_TRUE(undoChange(ps, message));
        ASSERT_EQ(model(ps), states[static_cast<size_t>(n)]) << n;
    }
    EXPECT_FALSE(undoChange(ps, message));
    EXPECT_EQ(message, "Nothing to undo");
    redoChange(ps, message);
    redoChange(ps, message);
    EXPECT_EQ(message, "Redone: HFIX 1");
    // nothing changed: no level
    EXPECT_FALSE(recordChange(ps, takeSnapshot(ps), "nothing"));
    EXPECT_EQ(redoDepth(ps), 148u);
    StructureSnapshot before = takeSnapshot(ps);
    ps.actaFlag = !ps.actaFlag;
    recordChange(ps, std::move(before), "ACTA");
    EXPECT_EQ(redoDepth(ps), 0u);
    EXPECT_EQ(undoDepth(ps), 3u);
}

TEST(Undo, UnsavedChangesFollowTheWrittenState) {
    ProgramState ps;
    loadFixture(ps, "writer/editing.res");
    EXPECT_FALSE(hasUnsavedChanges(ps));
    auto change = [&] {
        StructureSnapshot before = takeSnapshot(ps);
        ps.actaFlag = !ps.actaFlag;
        recordChange(ps, std::move(before), "ACTA");
    };
    change();
    EXPECT_TRUE(hasUnsavedChanges(ps));
    markSaved(ps);  // written
    EXPECT_FALSE(hasUnsavedChanges(ps));
    std::string message;
    undoChange(ps, message);
    EXPECT_TRUE(hasUnsavedChanges(ps));  // back before the written state
    redoChange(ps, message);
    EXPECT_FALSE(hasUnsavedChanges(ps));
    change();
    change();  // ACTA as written, but a different version
    EXPECT_TRUE(hasUnsavedChanges(ps));
    resetHistory(ps);
    EXPECT_FALSE(hasUnsavedChanges(ps));
    EXPECT_EQ(undoDepth(ps), 0u);
}

namespace {

// `count` atoms 2 Å apart: no bonds.
ProgramState hugeStructure(int count) {
    ProgramState ps;
    buildElementTable(ps.elements);
    setCell(ps, 0.71073, 100, 100, 100, 90, 90, 90);
    for (int n = 0; n < count; ++n) {
        Atom& atom = appendAtom(ps);
        atom.label = "C" + std::to_string(n % 1000);
        atom.element = "C ";
        atom.x = static_cast<float>(n % 47) * 0.02f;
        atom.y = static_cast<float>(n / 47 % 47) * 0.02f;
        atom.z = static_cast<float>(n / (47 * 47)) * 0.02f;
    }
    centreStructure(ps);
    rebuildConnectivity(ps);
    return ps;
}

}  // namespace

TEST(Undo, HugeStructuresStayWithinTheMemoryBudget) {
    ProgramState ps = hugeStructure(100000);
    const size_t level = takeSnapshot(ps).bytes();
    EXPECT_LT(level, 100000u * 80u);  // compact: far under the atoms' own size
    EXPECT_GE(kUndoMemoryBudget / level, 30u);
    ps.history.budget = 5 * level + level / 2;  // the oldest levels go first
    for (int n = 0; n < 12; ++n) {              // every atom moved: each level keeps all of them
        StructureSnapshot before = takeSnapshot(ps);
        for (Atom& atom : ps.atoms) atom.z += 0.001f;
        ps.atoms.front().x = static_cast<float>(n + 1);
        recordChange(ps, std::move(before), "move");
    }
    EXPECT_LE(ps.history.bytes, ps.history.budget);
    EXPECT_EQ(undoDepth(ps), 5u);
    std::string message;
    ASSERT_TRUE(undoChange(ps, message));
    EXPECT_EQ(ps.atoms.front().x, 11.0f);
    EXPECT_EQ(ps.atoms.size(), 100000u);
}

TEST(Undo, PickedDeletesKeepOnlyTheDeletedAtoms) {
    ProgramState ps = hugeStructure(20000);
    const std::string loaded = model(ps);
    const size_t whole = takeSnapshot(ps).bytes();
    ps.history.budget = whole;      // room for one whole copy only
    for (int n = 0; n < 60; ++n) {  // three atoms picked all over the list each time
        StructureSnapshot before = takeSnapshot(ps);
        size_t place = 0;
        const size_t count = ps.atoms.size();
        for (Atom& atom : ps.atoms) {
            if (place == 7 * static_cast<size_t>(n) ||
                place == count / 2 + static_cast<size_t>(n) ||
                place + 1 + static_cast<size_t>(n) == count)
                atom.deleteMark = 'D';
            ++place;
        }
        removeAtoms(ps, DeleteTarget::Marked);
        settleAfterRemoval(ps);
        ASSERT_TRUE(recordChange(ps, std::move(before), "delete of 3 atoms"));
    }
    // a level: the fields, the three atoms and the runs between them
    const size_t level = sizeof(UndoLevel) + 2048;
    EXPECT_EQ(undoDepth(ps), 60u);
    EXPECT_LE(ps.history.bytes, 60 * level);
    EXPECT_EQ(ps.atoms.size(), 20000u - 180u);
    std::string message;
    while (undoChange(ps, message)) {
    }
    EXPECT_TRUE(model(ps) == loaded);
    EXPECT_EQ(redoDepth(ps), 60u);
    EXPECT_LE(ps.history.bytes, 60 * level);
}

// The levels kept as changes give back, at every step, the structure the levels kept whole
// give back: each change of the table, a second change on top, undone and redone in turn.
TEST(Undo, ChangesKeptAsChangesGiveWhatWholeCopiesGive) {
    for (const Change& change : changes()) {
        SCOPED_TRACE(change.name);
        std::array<ProgramState, 2> states;  // kept as changes, kept whole
        std::array<std::vector<std::string>, 2> seen;
        for (size_t k = 0; k < 2; ++k) {
            ProgramState& ps = states[k];
            loadFixture(ps, change.fixture);
            ps.history.wholeCopies = k == 1;
            StructureSnapshot before = takeSnapshot(ps);
            change.make(ps);
            ASSERT_TRUE(recordChange(ps, std::move(before), change.name));
            before = takeSnapshot(ps);
            Atom& last = ps.atoms.back();
            last.x += 0.25f;
            last.label = "X9";
            appendAtom(ps) = Atom(ps.atoms.front());
            rebuildConnectivity(ps);
            ASSERT_TRUE(recordChange(ps, std::move(before), "second"));
            std::string message;
            for (bool back : {true, true, false, true, false, false}) {
                ASSERT_TRUE(back ? undoChange(ps, message) : redoChange(ps, message));
                seen[k].push_back(message + " " + model(ps));
            }
        }
        EXPECT_TRUE(seen[0] == seen[1]);
        EXPECT_LE(states[0].history.bytes, states[1].history.bytes);
    }
}

namespace {

// An atom of the file that some instruction names, or nullptr.
Atom* atomNamedByAnInstruction(ProgramState& ps) {
    for (Atom& atom : ps.atoms) {
        if (atom.sourceLine < 0 || atom.element == "Q ") continue;
        const std::string label = upperName(atom.label);
        for (const SourceLine& line : ps.source.lines) {
            if (line.kind != SourceLineKind::Instruction) continue;
            std::istringstream words(upperName(line.text().substr(0, line.text().find('!'))));
            std::string word, keyword;
            words >> keyword;
            if (!namesAtoms(keyword)) continue;
            while (words >> word)
                if (word == label) return &atom;
        }
    }
    return nullptr;
}

}  // namespace

TEST(Undo, RealFilesEditedAndUndoneAreWrittenAsUnedited) {
    const fs::path folder = RESVIEW_REAL_DATA;
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no real files at " << folder;
    int files = 0, renamed = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string ext = entry.path().extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!entry.is_regular_file() || (ext != ".res" && ext != ".ins")) continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        ProgramState ps;
        buildElementTable(ps.elements);
        readStructureText(ps, text, nullptr);
        rebuildConnectivity(ps);
        centreStructure(ps);
        ++files;
        std::vector<std::string> warnings;
        const std::string unedited = insText(ps, warnings);
        const std::string before = model(ps);

        StructureSnapshot snapshot = takeSnapshot(ps);
        removeAtoms(ps, DeleteTarget::Peaks);
        settleAfterRemoval(ps);
        recordChange(ps, std::move(snapshot), "peaks");
        if (Atom* atom = atomNamedByAnInstruction(ps)) {
            snapshot = takeSnapshot(ps);
            const std::string old = atom->label;
            atom->label = "ZQ9";
            ASSERT_TRUE(recordChange(ps, std::move(snapshot), "rename"));
            const std::string edited = insText(ps, warnings);
            ProgramState again;
            buildElementTable(again.elements);
            readStructureText(again, edited, nullptr);
            EXPECT_EQ(again.readerErrors.size(), ps.readerErrors.size());
            EXPECT_NE(edited.find("ZQ9"), edited.rfind("ZQ9")) << old;  // atom line and more
            ++renamed;
        }
        std::string message;
        while (undoChange(ps, message)) {
        }
        EXPECT_EQ(model(ps), before);
        EXPECT_EQ(insText(ps, warnings), unedited);
        EXPECT_FALSE(hasUnsavedChanges(ps));
    }
    EXPECT_GT(files, 0);
    EXPECT_GT(renamed, 0);
}
