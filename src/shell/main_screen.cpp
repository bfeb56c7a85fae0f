// The main screen, the command loop, the File command and the mono/stereo switch.
#include "shell/main_screen.h"

#include <algorithm>
#include <optional>

#include "edit/centroids_command.h"
#include "edit/check_command.h"
#include "edit/delete_menu.h"
#include "edit/edit_menu.h"
#include "edit/grow_menu.h"
#include "edit/interactions_menu.h"
#include "edit/io_menu.h"
#include "edit/measure_command.h"
#include "edit/refine_command.h"
#include "edit/restraints_menu.h"
#include "edit/show_hide_menu.h"
#include "files/structure_load.h"
#include "platform/device.h"
#include "platform/host_files.h"
#include "render/structure_drawing.h"
#include "render/undo_keys.h"
#include "render/view_fit.h"
#include "render/view_keys.h"
#include "edit/side_files.h"
#include "ui/messages.h"
#include "shell/unsaved_guard.h"
#include "ui/buttons.h"
#include "ui/file_dialog.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"
#include "ui/menu.h"
#include "ui/status_line.h"

namespace {

struct MainButton {
    int number;
    const char* caption;
    int x1, y1, x2, y2;
    int textColour, frameColour;
};

constexpr MainButton kMainButtons[] = {
    {1, "", 0, 0, 750, 1000, 0, 7},
    {2, "Q U I T            ", 760, 970, 998, 1000, 4, 0},
    {3, "File :             ", 760, 920, 998, 950, 3, 0},
    {4, "EDIT               ", 760, 870, 998, 900, 2, 0},
    {5, "DELETE             ", 760, 840, 998, 870, 2, 0},
    {6, "SHOW / HIDE        ", 760, 810, 998, 840, 2, 0},
    {7, "GROW               ", 760, 780, 998, 810, 2, 0},
    {8, "INPUT/OUTPUT       ", 760, 750, 998, 780, 2, 0},
    {11, "Define centroids   ", 760, 660, 998, 690, 3, 0},
    {12, nullptr, 760, 630, 998, 660, 3, 0},
    {13, "Measure            ", 760, 600, 998, 630, 3, 0},
    {14, "Interactions       ", 760, 570, 998, 600, 3, 0},
    {16, "Restraints         ", 760, 510, 998, 540, 3, 0},
    {17, "Refine             ", 760, 480, 998, 510, 3, 0},
    {18, "Check              ", 760, 450, 998, 480, 3, 0},
};

// The rows under the main menu's box (Restraints, Refine, Check) reach down to here.
constexpr int kRowsBelowBoxBottom = 450;

void resetView(ProgramState& ps) {
    ps.viewMatrix = kIdentityMatrix;
    ps.offsetX = ps.offsetY = 0;
    ps.scale = 28;
    ps.centroidCounter = 0;
    ps.stereo = false;
    ps.shownPart = kEveryPart;  // another file's PARTs are others
}

// Which block of a CIF file with several blocks of atoms, as "1 of 3"; else empty.
std::string blockOfCount(const Structure& ps) {
    const CifBlockChoice& block = ps.cifBlock;
    if (block.count < 2 || block.path != ps.structureFileName) return "";
    return std::to_string(block.index + 1) + " of " + std::to_string(block.count);
}

void setWindowTitle(Ui& ui, const Structure& ps) {
    std::string title = "resview";
    if (ps.structureLoaded) {
        const std::string block = blockOfCount(ps);
        title +=
            " - " + fileNamePart(ps.structureFileName) + (block.empty() ? "" : " [" + block + "]");
    }
    setDeviceTitle(*ui.dev, title);
}

}  // namespace

std::string fileCaption(const Structure& ps) {
    // what fits between "File :" and the panel's edge
    constexpr size_t kCaptionChars = 17, kShownChars = 11;
    if (!ps.structureLoaded) return "None";
    const std::string name = namePart(ps.structureFileName);
    std::string block = blockOfCount(ps);
    if (block.empty()) return name.substr(0, kCaptionChars);
    // the block always shows, the name as far as it still can
    block = " [" + block.replace(block.find(" of "), 4, "/") + "]";
    return name.substr(0, kShownChars - std::min(block.size(), kShownChars - 1)) + block;
}

void drawMainScreen(ProgramState& ps, Ui& ui) {
    clearArea(ui, 755, 570, 1000, 1000);
    const std::string caption = fileCaption(ps);
    for (const MainButton& b : kMainButtons) {
        if (b.caption)
            defineButton(ui, b.number, b.caption, b.x1, b.y1, b.x2, b.y2, b.textColour,
                         b.frameColour);
    }
    defineStereoButton(ui, ps.stereo);
    for (int n = 2; n <= 20; ++n) drawButton(ui, n);
    setTextFont(ui, 0, 0, 1);
    // the structure drawing leaves its labels' centred layout in force
    setTextLayout(ui, 0, 0, 1);
    setPenColour(ui, 7);
    // the name sits right of the "File :" caption, inside the button; longer ones are cut
    drawText(ui, 855, 935, caption);
    drawBox(ui, 0, 0, 750, 1000);
    drawBox(ui, 755, 570, 1000, 1000);
    showFreeMemory(ui);
}

void switchStereo(const Structure& s, ViewState& view, ProjectedAtoms& picture, Ui& ui) {
    view.stereo = !view.stereo;
    defineStereoButton(ui, view.stereo);
    drawButton(ui, kStereoButton);
    view.drawColour = view.stereo ? 3 : 7;
    clearStructureArea(ui);
    drawStructure(s, view, picture, ui, view.drawColour);
}

bool loadStructure(ProgramState& ps, Ui& ui, const ShellPaths& paths, const std::string& path) {
    ps.structureLoaded = false;
    ps.structureFileName = path;
    consoleHome(*ui.dev);
    ReadOutcome outcome = loadStructureFile(ps, path, paths.displayTmp);
    if (!outcome.displayTmpError.empty())
        showReaderError(ui, kErrorCannotWriteDisplayTmp, outcome.displayTmpError);
    if (!outcome.loaded) {
        showReaderError(ui, kErrorCannotReadFile, outcome.message);
        setWindowTitle(ui, ps);
        return false;
    }
    showReaderErrors(ui, ps);
    ps.structureLoaded = true;
    ps.neighbourLimitShown = false;
    ps.checkAlerts.reset();  // another structure's
    ps.checkVoids.reset();
    resetView(ps);
    showListingError(ui, ps);
    // a structure too large for the default scale opens fitted, so that none of it spills out
    if (!shownAtomsInView(ps, ps)) fitViewToAtoms(ps, ps);
    setWindowTitle(ui, ps);
    return true;
}

void fileCommand(ProgramState& ps, Ui& ui, const ShellPaths& paths) {
    clearArea(ui, 755, 200, 1000, 1000);
    int dirTop = ps.directoryListTop, fileTop = ps.fileListTop;
    const std::string chosen =
        fileDialog(ui, ps.dialogDirectory, listedExtensions(), dirTop, fileTop);
    ps.directoryListTop = dirTop;
    ps.fileListTop = fileTop;
    // cancelled, or the question answered with Esc: the open structure stays, edits and all
    const bool replace = !chosen.empty() && confirmDiscard(ps, ui);
    openChosenFile(ps, ui, paths, replace ? chosen : std::string());
}

void openChosenFile(ProgramState& ps, Ui& ui, const ShellPaths& paths, const std::string& chosen) {
    setViewport(ui, 0, 0, 1000, 1000);
    clearViewport(ui);
    if (!chosen.empty()) loadStructure(ps, ui, paths, chosen);
    setWindowTitle(ui, ps);
    drawMainScreen(ps, ui);
    if (ps.structureLoaded) drawStructure(ps, ui, ps.drawColour);
    if (!chosen.empty() && ps.structureLoaded) showReadNotices(ui, ps);
}

void openDroppedFile(ProgramState& ps, Ui& ui, const ShellPaths& paths) {
    const std::optional<std::string> dropped = takeDrop(*ui.dev);
    if (!dropped) return;
    std::string path = *dropped;
    if (!path.empty() && path[0] != '/') path = joinPath(ps.startDirectory, path);
    if (!opensOnDrop(path)) {
        refuseGesture(ui);
        showFileMessage(ui, 1, 3, false, dropRefusal(path), path);
        return;
    }
    if (!confirmDiscard(ps, ui)) return;
    // the next File dialog opens where this file lies, as after a choice there
    const std::string directory = parentDirectory(path);
    if (directory != ps.dialogDirectory) {
        ps.dialogDirectory = directory;
        ps.directoryListTop = ps.fileListTop = 1;
    }
    openChosenFile(ps, ui, paths, path);
}

namespace {

using Command = void (*)(ProgramState&, Ui&);

// A sub-menu in place of the main menu, which is drawn again after it.
MenuAction subMenu(ProgramState& ps, Ui& ui, Command menu, bool needsStructure) {
    return [&ps, &ui, menu, needsStructure] {
        if (needsStructure && !ps.structureLoaded) return MenuStep::Stay;
        ps.mainMenuShown = false;
        // the main menu's rows below its box do not show under the sub-menu
        clearArea(ui, kMenuArea.x1, kRowsBelowBoxBottom, kMenuArea.x2, kMenuArea.y1);
        menu(ps, ui);
        drawMainScreen(ps, ui);
        return MenuStep::Stay;
    };
}

// A command on the structure, with the main menu left in place.
MenuAction onStructure(ProgramState& ps, Ui& ui, Command command) {
    return [&ps, &ui, command] {
        if (ps.structureLoaded) command(ps, ui);
        return MenuStep::Stay;
    };
}

MenuAction mainAction(ProgramState& ps, Ui& ui, const ShellPaths& paths, int button) {
    switch (button) {
        case 2:
            return [&ps, &ui] {
                if (!confirmDiscard(ps, ui)) return MenuStep::Stay;
                ps.quitRequested = true;
                return MenuStep::Leave;
            };
        case 3:
            return [&ps, &ui, &paths] {
                fileCommand(ps, ui, paths);
                return MenuStep::Stay;
            };
        case 4:
            return subMenu(ps, ui, editMenu, true);
        case 5:
            return subMenu(ps, ui, deleteMenu, true);
        case 6:
            return subMenu(ps, ui, showHideMenu, true);
        case 7:
            return subMenu(ps, ui, growMenu, true);
        case 8:
            return subMenu(ps, ui, inputOutputMenu, false);
        case 11:
            return onStructure(ps, ui, defineCentroids);
        case 12:
            return [&ps, &ui] {
                switchStereo(ps, ps, ps.picture, ui);
                return MenuStep::Stay;
            };
        case 13:
            return onStructure(ps, ui, measureCommand);
        case 14:
            return subMenu(ps, ui, interactionsMenu, true);
        case 16:
            return subMenu(ps, ui, restraintsMenu, true);
        case 17:
            return subMenu(ps, ui, refineMenu, true);
        case 18:
            return onStructure(ps, ui, checkCommand);
        default:
            return {};  // the drawing area does nothing here
    }
}

}  // namespace

void runCommandLoop(ProgramState& ps, Ui& ui, const ShellPaths& paths) {
    // drawMainScreen has shown these rows; the loop finds their actions here
    Menu menu;
    useViewKeys(menu, ps, ui);
    for (const MainButton& b : kMainButtons)
        if (b.number != 1)
            menu.rows.push_back({b.number,
                                 b.caption ? b.caption : "",
                                 {b.x1, b.y1, b.x2, b.y2},
                                 static_cast<uint8_t>(b.textColour),
                                 static_cast<uint8_t>(b.frameColour),
                                 mainAction(ps, ui, paths, b.number)});
    // R refines with the engine the REFINE menu has chosen
    menu.keys.push_back({'R', onStructure(ps, ui, refineCommand)});
    menu.keys.push_back({kKeyDrop, [&ps, &ui, &paths] {
                             openDroppedFile(ps, ui, paths);
                             return MenuStep::Stay;
                         }});
    // the pointer reaches the rows below the box too
    menu.confine = {kMenuArea.x1, kRowsBelowBoxBottom, kMenuArea.x2, kMenuArea.y2};
    menu.beforeChoice = [&ps] { ps.mainMenuShown = true; };
    // QUIT asks itself; a closed window asks here and may stay
    do runShownMenu(ui, menu);
    while (!ps.quitRequested && !confirmDiscard(ps, ui));
    ps.quitRequested = true;  // QUIT, or the window was closed: quit as QUIT does
}
