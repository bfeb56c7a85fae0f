// The program state: the structure, how it is looked at and the last picture of it, and the
// shell around them. The parts go separately to the layers below, each only what it uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/refinement_listing.h"
#include "geometry/validation.h"
#include "model/structure.h"
#include "render/projected_atoms.h"
#include "render/shown_structure.h"
#include "render/view_state.h"
#include "ui/ui.h"

struct Menu;

// The refinement engine, how it is found, and what the last run of it left.
struct RefineState {
    std::string shelxlPath;  // --shelxl PATH, else $RESVIEW_SHELXL; "" looks on PATH
    int engineChoice = 0;    // 0 SHELXL when found, else the open engine; 1 SHELXL; 2 smtbx
    int cycles = 0;          // 0: the file's L.S./CGLS count
    bool ran = false;        // a run has ended (or failed to start) since the start
    bool succeeded = false;
    std::string engine;   // "SHELXL" or "smtbx.refine" of the last run
    std::string message;  // why it failed, or "Refined" and what was not taken
    RefinementSummary summary;
    std::string movedMostLabel;
    double movedMostDistance = 0;
    int peaks = 0;                   // Q peaks the result brought
    std::vector<std::string> notes;  // what the engine did not take
};

// The program around them: directories, dialog positions, menu flags and side files.
struct ShellState {
    bool quitRequested = false;
    std::string startDirectory;
    std::string programDirectory;  // where the program file lies, with a trailing "/"
    std::string dialogDirectory;
    int32_t directoryListTop = 1, fileListTop = 1;  // 32-bit: lists past 32 767 files
    int64_t initialFreeMemory = 0;
    bool mainMenuShown = false;
    // Where the shell writes xxx.dat after each rebuild, and how: the file layer's
    // replaceFile (a temporary name, then a rename). Either empty writes nothing.
    std::string fragmentListingPath;
    bool (*writeSideFile)(const std::string& path, std::string_view text,
                          std::string& reason) = nullptr;
    uint64_t listedRebuild = 0;          // the rebuild xxx.dat was last written for
    bool fragmentListingFailed = false;  // reported once
    std::string fragmentListingError;    // the message, until someone shows it
    bool neighbourLimitShown = false;    // said once after a load, not after every edit
    RefineState refine;
    // The last Check's alerts and voids (none before the first), and the atoms the picture
    // marks while its listing is shown.
    std::optional<std::vector<AlertRecord>> checkAlerts;
    std::optional<VoidSummary> checkVoids;
    std::vector<std::string> checkHighlight;
};

struct ProgramState : Structure, ViewState, ShellState {
    ProjectedAtoms picture;  // where the last drawing put every atom
};

// The parts the view keys, the undo keys and picking work on.
inline ShownStructure shownStructure(ProgramState& ps) {
    return {ps, ps, ps.picture, ps.mainMenuShown};
}

// Where the last picture put one atom of the structure.
inline ProjectedAtom projectedOf(const ProgramState& ps, const Atom& atom) {
    return projectedOf(ps.picture, ps.atoms, atom);
}

// The renderer's calls on the program state's parts, as the commands make them.
void drawStructure(ProgramState& ps, Ui& ui, int colour);
bool pickAtom(ProgramState& ps, Ui& ui, Atom*& atom);
void useViewKeys(Menu& menu, ProgramState& ps, Ui& ui);
