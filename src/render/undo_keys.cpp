// The undo and redo keys; see undo_keys.h.
#include "render/undo_keys.h"

#include "model/undo.h"
#include "render/structure_drawing.h"
#include "ui/status_line.h"

namespace {

constexpr int kUndoColour = 10, kNothingColour = 4;

}  // namespace

bool isUndoKey(uint8_t key) {
    return key == 'U' || key == 'Y' || key == kCtrlZ || key == kCtrlY;
}

void handleUndoKey(const ShownStructure& shown, Ui& ui, uint8_t key) {
    Structure& s = shown.structure;
    if (!s.structureLoaded) return;
    std::string message;
    const bool back = key == 'U' || key == kCtrlZ;
    const bool done = back ? undoChange(s, message) : redoChange(s, message);
    // "Undone: delete of 3 atoms" over two lines of twenty characters
    const size_t colon = message.find(": ");
    const bool split = colon != std::string::npos;
    showMessage(ui, 1, done ? kUndoColour : kNothingColour,
                split ? message.substr(0, colon + 1) : message);
    showMessage(ui, 2, kUndoColour, split ? message.substr(colon + 2) : " ");
    if (!done) return;
    clearStructureArea(ui);
    drawStructure(s, shown.view, shown.picture, ui, shown.view.drawColour);
}
