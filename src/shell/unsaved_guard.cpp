// The question before unsaved changes are given up; see unsaved_guard.h.
#include "shell/unsaved_guard.h"

#include <string>
#include <vector>

#include "files/ins_writer.h"
#include "files/safe_output.h"
#include "model/undo.h"
#include "platform/device.h"
#include "render/view_keys.h"
#include "ui/input.h"
#include "ui/message_text.h"
#include "ui/status_line.h"

namespace {

constexpr int kFirstLine = 1, kLines = 4;
constexpr int kQuestionColour = 4, kChoiceColour = 7;

void showQuestion(Ui& ui, const std::string& name) {
    showMessage(ui, 1, kQuestionColour, "Changes not written");
    // a long name keeps its start and its end (the extension) on the line
    const std::string to = "to ";
    showMessage(ui, 2, kQuestionColour,
                to + shortenMiddle(toCodePage(name), kStatusCapacity - to.size()));
    showMessage(ui, 3, kChoiceColour, "W: write N: discard");
    showMessage(ui, 4, kChoiceColour, "Esc: stay");
}

void clearQuestion(Ui& ui) {
    for (int line = kFirstLine; line < kFirstLine + kLines; ++line) showMessage(ui, line, 0, " ");
}

// W: the write "Write .INS file" makes; true when it succeeded.
bool writeBeforeLeaving(ProgramState& ps, Ui& ui) {
    std::string message;
    std::vector<std::string> warnings;
    const bool written = !writeInsFile(ps, message, warnings).empty();
    if (written) markSaved(ps);
    // the reason first, the path shortened in the middle where the four lines are too few
    showFileMessage(ui, kFirstLine, kFirstLine + kLines - 1, written, message,
                    insPathFor(ps.structureFileName));
    return written;
}

}  // namespace

bool confirmDiscard(ProgramState& ps, Ui& ui) {
    if (!ps.structureLoaded || !hasUnsavedChanges(ps)) return true;
    Device& dev = *ui.dev;
    if (dev.quitForced) return true;
    const bool closing = quitRequested(dev);
    dev.quitRequested = false;  // to hear the answer; a second close ends the wait
    showQuestion(ui, baseName(insPathFor(ps.structureFileName)));
    flushKeyboard(ui);
    bool goOn = false;
    for (;;) {
        const uint8_t key = upperCaseKey(readKeyCode(ui));
        if (quitRequested(dev)) {
            goOn = true;
            break;
        }
        if (key == 'N') {
            goOn = true;
            break;
        }
        if (key == kEscape) break;
        if (key == 'W') {
            goOn = writeBeforeLeaving(ps, ui);
            if (closing && goOn) dev.quitRequested = true;
            return goOn;
        }
    }
    clearQuestion(ui);
    if (closing && goOn) dev.quitRequested = true;
    return goOn;
}
