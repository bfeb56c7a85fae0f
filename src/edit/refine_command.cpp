// The Refine command and the REFINE menu; see refine_command.h.
#include "edit/refine_command.h"

#include "edit/edit_transaction.h"
#include "edit/refinement_run.h"
#include "platform/child_process.h"
#include "platform/device.h"
#include "render/view_keys.h"
#include "ui/input.h"
#include "ui/menu.h"
#include "ui/message_text.h"
#include "ui/status_line.h"

namespace {

constexpr int kProgressColour = 3;
constexpr int kSummaryColour = 10;
constexpr int kFailureColour = 4;
// How long one look at the engine's pipes waits before the keys are looked at again.
constexpr int kPollMs = 20;

void clearLines(Ui& ui) {
    for (int line = 1; line <= kRefineLines; ++line) showMessage(ui, line, 0, " ");
}

void showLines(Ui& ui, const std::vector<std::string>& lines, int colour) {
    for (int line = 1; line <= kRefineLines; ++line) {
        const size_t n = static_cast<size_t>(line - 1);
        showMessage(ui, line, colour, n < lines.size() ? lines[n] : " ");
    }
}

void showFailure(Ui& ui, const std::string& message) {
    showLines(ui, messageLines(message, "", kStatusLineChars, kRefineLines), kFailureColour);
}

// The engine's run with the picture live: view keys act, Esc or a closed window stops it.
// False when it was stopped.
bool watchEngine(ProgramState& ps, Ui& ui, ChildProcess& child) {
    std::string shown;
    while (pollChild(child, kPollMs)) {
        const std::string progress = progressText(child.out);
        if (!progress.empty() && progress != shown) {
            shown = progress;
            showMessage(ui, 3, kProgressColour, progress);
            if (progress.size() > kStatusLineChars)
                showMessage(ui, 4, kProgressColour, progress.substr(kStatusLineChars));
        }
        pollDevice(*ui.dev);
        uint8_t key = gestureKey(ui);
        if (key == 0 && keyWaiting(ui)) key = upperCaseKey(readKeyCode(ui));
        if (quitRequested(*ui.dev) || key == kEscape) {
            stopChild(child);
            return false;
        }
        if (key != 0 && isViewKey(key)) handleViewKey(shownStructure(ps), ui, key);
    }
    return true;
}

std::string engineCaption(const RefineState& setup) {
    return padded(engineOf(setup) == RefineEngine::Shelxl ? "Engine : SHELXL" : "Engine : smtbx");
}

// Where SHELXL was found, on line 1 and on.
void showEngines(ProgramState& ps, Ui& ui) {
    const std::string shelxl = shelxlProgram(ps.refine.shelxlPath);
    const std::string text = shelxl.empty() ? "SHELXL not found" : "SHELXL: " + shelxl;
    showLines(ui, messageLines(text, shelxl, kStatusLineChars, 3), kProgressColour);
}

}  // namespace

void refineCommand(ProgramState& ps, Ui& ui) {
    if (!ps.structureLoaded) return;
    clearLines(ui);
    const std::string engine = engineName(engineOf(ps.refine));
    ChildProcess child;
    std::string message;
    std::vector<std::string> warnings;
    RefinePlanHandle plan = startRefinement(ps, ps.refine, child, message, warnings);
    if (!plan) {
        recordFailure(ps.refine, engine, message);
        showFailure(ui, message);
        return;
    }
    showMessage(ui, 1, kProgressColour, engine);
    showMessage(ui, 2, kProgressColour, "running, Esc stops");
    if (!watchEngine(ps, ui, child)) {
        recordFailure(ps.refine, engine, "Refinement stopped");
        showFailure(ui, "Refinement stopped");
        return;
    }
    RefineResult result = finishRefinement(*plan, child, ps);
    if (!result.ok) {
        recordFailure(ps.refine, engine, result.message);
        showFailure(ui, result.message);
        return;
    }
    applyEdit(ps, ui, "refinement", [&ps, &result](std::string&) {
        takeRefinedModel(ps, result, ps.refine);
        return EditOutcome::Changed;
    });
    // what the writer had to say of NAME.ins comes with what the engine did not take
    ps.refine.notes.insert(ps.refine.notes.end(), warnings.begin(), warnings.end());
    showLines(ui, summaryLines(ps.refine), kSummaryColour);
}

void refineMenu(ProgramState& ps, Ui& ui) {
    constexpr int kTop = 870;
    Menu menu;
    useViewKeys(menu, ps, ui);
    menu.escapeLeaves = true;
    menu.title = {"REFINE", 755, kTop + 10};
    menu.rows = {
        {2, padded("EXIT"), menuRow(kTop, 0), kMenuExit, 0, leaveMenu},
        {3, padded("Run refinement"), menuRow(kTop, 1), kMenuText, 0,
         [&ps, &ui] {
             refineCommand(ps, ui);
             return MenuStep::Stay;
         }},
        {4, engineCaption(ps.refine), menuRow(kTop, 2), kMenuText, 0,
         [&ps, &ui, &menu] {
             ps.refine.engineChoice = engineOf(ps.refine) == RefineEngine::Shelxl ? 2 : 1;
             menu.rows[2].caption = engineCaption(ps.refine);
             showMenuRow(ui, menu.rows[2]);
             showEngines(ps, ui);
             return MenuStep::Stay;
         }},
    };
    menu.frame = menu.confine = {755, kTop - 90, 1000, kTop};
    // a run's summary stays on the lines; else the engine lines go with the menu
    menu.takeDown = [&ps, &ui] {
        if (!ps.refine.ran) clearLines(ui);
    };
    showEngines(ps, ui);
    runMenu(ui, menu);
}
