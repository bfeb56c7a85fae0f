// The main screen: the drawing area and the main menu panel, the command loop, the File
// command and the mono/stereo switch.
#pragma once

#include <string>

#include "edit/program_state.h"
#include "ui/ui.h"

// Where a read writes its side files; set up at start-up (empty: none).
struct ShellPaths {
    std::string displayTmp;  // DISPLAY.TMP in the start directory
};

void drawMainScreen(ProgramState& ps, Ui& ui);
// Runs until QUIT (or a quit request from the window or the script).
void runCommandLoop(ProgramState& ps, Ui& ui, const ShellPaths& paths);
// Asks for a file and loads it in place of the open structure once confirmDiscard allows.
// Cancelled, the open structure stays with its edits.
void fileCommand(ProgramState& ps, Ui& ui, const ShellPaths& paths);
// What the File command does after the dialog: the chosen file loaded (none, empty: the open
// structure stays), the main screen and the structure drawn.
void openChosenFile(ProgramState& ps, Ui& ui, const ShellPaths& paths, const std::string& chosen);
// A file dropped on the window while the main menu waits: a .res, .ins or .cif opens as if
// chosen in the File dialog, after the unsaved-changes question; anything else is refused
// with a tone and a message.
void openDroppedFile(ProgramState& ps, Ui& ui, const ShellPaths& paths);
// Loads one structure file as the File command does after a choice: read, reset the view,
// rebuild, centre. A file that cannot be read leaves no structure loaded and says why.
// Does not draw. Returns whether a structure is loaded.
bool loadStructure(ProgramState& ps, Ui& ui, const ShellPaths& paths, const std::string& path);
// The other of mono and stereo, its button renamed and the structure drawn again.
void switchStereo(const Structure& s, ViewState& view, ProjectedAtoms& picture, Ui& ui);
// The text right of "File :": the structure's name (17 characters at most), "None" without a
// structure; for a CIF file with several blocks of atoms the name cut to what shows on the
// panel and which block, "two_b [2/3]".
std::string fileCaption(const Structure& s);
