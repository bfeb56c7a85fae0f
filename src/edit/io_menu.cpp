// The input/output menu: the parameter screen for the next refinement, element files, the
// listings and the exported pictures.
#include "edit/io_menu.h"

#include <string>
#include <vector>

#include "edit/edit_transaction.h"
#include "edit/export_command.h"
#include "edit/parameter_screen.h"
#include "files/atom_listing.h"
#include "files/element_file.h"
#include "files/element_writer.h"
#include "render/view_keys.h"
#include "ui/buttons.h"
#include "ui/file_dialog.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"
#include "ui/menu.h"
#include "ui/message_text.h"
#include "ui/messages.h"
#include "ui/status_line.h"

namespace {

// A message longer than a status line goes on into the next one.
void showOnTwoLines(Ui& ui, int colour, const std::string& message) {
    showMessage(ui, 1, colour, message.substr(0, kStatusCapacity));
    showMessage(ui, 2, colour,
                message.size() > kStatusCapacity ? message.substr(kStatusCapacity) : " ");
}

// The export names three files and the labels' note: lines 1..8, all above the free-memory
// figure.
constexpr int kExportLines = 8;

void exportPictureCommand(ProgramState& ps, Ui& ui) {
    std::string message;
    const bool written = exportPicture(ps, message);
    const std::vector<std::string> lines =
        messageLines(message, ps.startDirectory, kStatusCapacity, kExportLines);
    for (int line = 1; line <= kExportLines; ++line) {
        const size_t n = static_cast<size_t>(line - 1);
        showMessage(ui, line, written ? 3 : 4, n < lines.size() ? lines[n] : " ");
    }
}

}  // namespace

void readElementFileCommand(ProgramState& ps, Ui& ui) {
    const auto read = [&ps, &ui](std::string&) {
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
        return EditOutcome::Changed;
    };
    // the radii and colours of a structure's atoms change with the table: a change to undo,
    // or a later undo would take the table back with it
    std::string what = "element file";
    if (ps.structureLoaded)
        applyEdit(ps, ui, what, read);
    else
        read(what);
}

void inputOutputMenu(ProgramState& ps, Ui& ui) {
    Menu menu;
    using Writer = std::string (*)(const Structure&, const std::string&, std::string&);
    const auto write = [&ps, &ui](Writer writer) {
        return [&ps, &ui, writer] {
            std::string message;
            const std::string written = writer(ps, ps.startDirectory, message);
            showOnTwoLines(ui, written.empty() ? 4 : 3, message);
            return MenuStep::Stay;
        };
    };
    useViewKeys(menu, ps, ui);
    menu.escapeLeaves = true;
    menu.title = {"INPUT / OUTPUT", 755, 790};
    menu.rows = {
        {2, padded("EXIT"), menuRow(780, 0), kMenuExit, 0, leaveMenu},
        {3, padded("Write .INS file"), menuRow(780, 1), kMenuText, 0,
         [&ps, &ui] {
             if (!ps.structureLoaded) return MenuStep::Stay;
             parameterScreen(ps, ui);
             return MenuStep::Redraw;
         }},
        {4, padded("Write .FRG file"), menuRow(780, 2), kMenuText, 0, write(writeFrgFile)},
        {5, padded("Read Element file"), menuRow(780, 3), kMenuText, 0,
         [&ps, &ui, &menu] {
             readElementFileCommand(ps, ui);
             showMenu(ui, menu);
             setPenColour(ui, 7);
             drawBox(ui, 0, 0, 750, 1000);
             showFreeMemory(ui);
             return MenuStep::Stay;
         }},
        {6, padded("Write Element file"), menuRow(780, 4), kMenuText, 0, write(writeElementFile)},
        {7, padded("Write all atoms"), menuRow(780, 5), kMenuText, 0, write(writeAtomListFile)},
        {8, padded("Export picture"), menuRow(780, 6), kMenuText, 0,
         [&ps, &ui] {
             exportPictureCommand(ps, ui);
             return MenuStep::Stay;
         }},
    };
    menu.frame = menu.confine = {755, 560, 1000, 780};
    const auto clearLines = [&ui] {
        for (int line = 1; line <= kExportLines; ++line) showMessage(ui, line, 0, " ");
    };
    menu.afterChoice = clearLines;
    menu.takeDown = [&ui, &menu, clearLines] {
        clearLines();
        clearBelowMenuArea(ui, menu.frame);
    };
    runMenu(ui, menu);
}
