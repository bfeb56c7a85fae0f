// The input/output menu: the parameter screen for the next refinement, element files.
#include "edit/io_menu.h"

#include <string>

#include "edit/parameter_screen.h"
#include "files/atom_listing.h"
#include "files/element_file.h"
#include "files/element_writer.h"
#include "model/connectivity.h"
#include "render/structure_drawing.h"
#include "render/view_keys.h"
#include "shell/messages.h"
#include "shell/status_line.h"
#include "ui/buttons.h"
#include "ui/file_dialog.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"

namespace {

std::string padded(std::string caption) {
    caption.resize(19, ' ');
    return caption;
}

void drawIoMenu(Ui& ui) {
    removeButtons(ui, 2, 20);
    setTextLayout(ui, 0, 0, 0);
    clearArea(ui, 755, 570, 1000, 1000);
    setPenColour(ui, 7);
    drawText(ui, 755, 790, "INPUT / OUTPUT");
    const char* captions[] = {"EXIT", "Write .INS file", "Write .FRG file", "Read Element file",
                              "Write Element file", "Write all atoms"};
    for (int n = 2; n <= 7; ++n) {
        int top = 780 - 30 * (n - 2);
        defineButton(ui, n, padded(captions[n - 2]), 760, top - 30, 998, top, n == 2 ? 4 : 2, 0);
        drawButton(ui, n);
    }
    setPenColour(ui, 7);
    drawBox(ui, 755, 590, 1000, 780);
}

// A message longer than a status line goes on into the next one.
void showOnTwoLines(Ui& ui, int colour, const std::string& message) {
    showMessage(ui, 1, colour, message.substr(0, kStatusCapacity));
    showMessage(ui, 2, colour, message.size() > kStatusCapacity ? message.substr(kStatusCapacity) : " ");
}

}  // namespace

void readElementFileCommand(ProgramState& ps, Ui& ui) {
    clearArea(ui, 755, 200, 1000, 1000);
    std::string directory = ps.programDirectory;
    if (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    ps.dialogDirectory = directory;
    int dirTop = 1, fileTop = 1;
    std::string chosen = fileDialog(ui, ps.dialogDirectory, ".ELT", dirTop, fileTop);
    clearArea(ui, 755, 200, 1000, 1000);
    if (chosen.empty()) {
        buildElementTable(ps.elements);
    } else {
        std::string error;
        if (!readElementFile(ps.elements, chosen, error))
            showReaderError(ui, kErrorCannotReadFile, error);
    }
    if (ps.structureLoaded) {
        rebuildConnectivity(ps);
        showListingError(ui, ps);
        centreStructure(ps);
        clearStructureArea(ui);
        drawStructure(ps, ui, ps.drawColour);
    }
}

void inputOutputMenu(ProgramState& ps, Ui& ui) {
    drawIoMenu(ui);
    for (;;) {
        confineMouse(ui, 755, 590, 1000, 780);
        const MenuChoice choice = menuChoice(ps, ui);
        if (choice.quit) break;
        showMessage(ui, 1, 0, " ");
        showMessage(ui, 2, 0, " ");
        if (choice.viewKey) continue;
        const int button = choice.button;
        const uint8_t key = choice.key;
        if (key != kMouseChoice) continue;  // Esc does not leave this menu
        if (button == 2) break;
        if (button == 3 && ps.structureLoaded) {
            parameterScreen(ps, ui);
            drawIoMenu(ui);
        }
        if (button == 5) {
            readElementFileCommand(ps, ui);
            drawIoMenu(ui);
            setPenColour(ui, 7);
            drawBox(ui, 0, 0, 750, 1000);
            showFreeMemory(ui);
        }
        if (button == 4 || button == 6 || button == 7) {
            std::string message, written;
            if (button == 4) written = writeFrgFile(ps, message);
            if (button == 6) written = writeElementFile(ps, message);
            if (button == 7) written = writeAtomListFile(ps, message);
            showOnTwoLines(ui, written.empty() ? 4 : 3, message);
        }
    }
    showMessage(ui, 1, 0, " ");
    showMessage(ui, 2, 0, " ");
    confineMouse(ui, 0, 0, 1000, 1000);
    removeButtons(ui, 2, 5);
}
