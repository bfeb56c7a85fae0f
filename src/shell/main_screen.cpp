// The main screen, the command loop, the File command and the mono/stereo switch.
#include "shell/main_screen.h"

#include <cctype>

#include "files/ins_reader.h"
#include "model/connectivity.h"
#include "platform/device.h"
#include "platform/host_files.h"
#include "render/structure_drawing.h"
#include "render/view_keys.h"
#include "shell/messages.h"
#include "shell/status_line.h"
#include "edit/delete_menu.h"
#include "edit/edit_menu.h"
#include "edit/io_menu.h"
#include "edit/show_hide_menu.h"
#include "shell/centroids_command.h"
#include "shell/grow_menu.h"
#include "shell/measure_command.h"
#include "ui/buttons.h"
#include "ui/file_dialog.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"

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
};

void defineStereoButton(Ui& ui, bool stereo) {
    defineButton(ui, 12, stereoCaption(stereo), 760, 630, 998, 660, 3, 0);
}

void resetView(ProgramState& ps) {
    ps.stepAngleX = ps.stepAngleY = ps.stepAngleZ = 0;
    ps.pendingAxis = 0;
    ps.viewMatrix = kIdentityMatrix;
    ps.offsetX = ps.offsetY = 0;
    ps.scale = 28;
    ps.centroidCounter = 0;
    ps.stereo = false;
}

void setWindowTitle(Ui& ui, const ProgramState& ps) {
    std::string title = "resview";
    if (ps.structureLoaded) title += " - " + fileNamePart(ps.structureFileName);
    setDeviceTitle(*ui.dev, title);
}

}  // namespace

std::string stereoCaption(bool stereo) {
    return stereo ? "Mono               " : "Stereo             ";
}

void drawMainScreen(ProgramState& ps, Ui& ui) {
    clearArea(ui, 755, 570, 1000, 1000);
    std::string caption = ps.structureLoaded ? namePart(ps.structureFileName) : "None";
    for (const MainButton& b : kMainButtons) {
        if (b.caption)
            defineButton(ui, b.number, b.caption, b.x1, b.y1, b.x2, b.y2, b.textColour,
                         b.frameColour);
    }
    defineStereoButton(ui, ps.stereo);
    for (int n = 2; n <= 20; ++n) drawButton(ui, n);
    setTextFont(ui, 0, 0, 1);
    setPenColour(ui, 7);
    // the name sits right of the "File :" caption, inside the button; longer ones are cut
    drawText(ui, 855, 935, caption.substr(0, 17));
    drawBox(ui, 0, 0, 750, 1000);
    drawBox(ui, 755, 570, 1000, 1000);
    showFreeMemory(ui);
}

void switchStereo(ProgramState& ps, Ui& ui) {
    ps.stereo = !ps.stereo;
    defineStereoButton(ui, ps.stereo);
    drawButton(ui, 12);
    ps.drawColour = ps.stereo ? 3 : 7;
    clearStructureArea(ui);
    drawStructure(ps, ui, ps.drawColour);
}

bool loadStructure(ProgramState& ps, Ui& ui, const ShellPaths& paths, const std::string& path) {
    releaseAtoms(ps);
    releaseSymOps(ps);
    ps.structureLoaded = false;
    ps.structureFileName = path;
    consoleHome(*ui.dev);
    ReadOutcome outcome = readStructureFile(ps, path, paths.displayTmp);
    if (!outcome.displayTmpError.empty())
        showReaderError(ui, kErrorCannotWriteDisplayTmp, outcome.displayTmpError);
    if (!outcome.loaded) {
        showReaderError(ui, kErrorCannotReadFile, outcome.message);
        setWindowTitle(ui, ps);
        return false;
    }
    showReaderErrors(ui, ps);
    ps.structureLoaded = true;
    resetView(ps);
    rebuildConnectivity(ps);
    showListingError(ui, ps);
    centreStructure(ps);
    setWindowTitle(ui, ps);
    return true;
}

void fileCommand(ProgramState& ps, Ui& ui, const ShellPaths& paths) {
    releaseAtoms(ps);
    releaseSymOps(ps);
    clearArea(ui, 755, 200, 1000, 1000);
    ps.structureLoaded = false;
    int dirTop = ps.directoryListTop, fileTop = ps.fileListTop;
    std::string chosen = fileDialog(ui, ps.dialogDirectory, ".RES", dirTop, fileTop);
    ps.directoryListTop = static_cast<int16_t>(dirTop);
    ps.fileListTop = static_cast<int16_t>(fileTop);
    ps.structureFileName = chosen;
    setViewport(ui, 0, 0, 1000, 1000);
    clearViewport(ui);
    if (!chosen.empty()) loadStructure(ps, ui, paths, chosen);
    setWindowTitle(ui, ps);
    drawMainScreen(ps, ui);
    if (ps.structureLoaded) drawStructure(ps, ui, ps.drawColour);
}

void runCommandLoop(ProgramState& ps, Ui& ui, const ShellPaths& paths) {
    while (!ps.quitRequested) {
        confineMouse(ui, 755, 570, 1000, 1000);
        ps.mainMenuShown = true;
        uint8_t key = 0;
        int x = 0, y = 0;
        int choice = chooseButtonAt(ui, key, x, y);
        if (quitRequested(*ui.dev)) {
            ps.quitRequested = true;  // the window was closed: quit as QUIT does
            break;
        }
        ps.stepAngleX = ps.stepAngleY = ps.stepAngleZ = 0;
        key = upperCaseKey(key);
        if (isViewKey(key)) {
            handleViewKey(ps, ui, key);
            continue;
        }
        if (key != kMouseChoice) continue;
        bool loaded = ps.structureLoaded;
        switch (choice) {
            case 2: ps.quitRequested = true; break;
            case 3: fileCommand(ps, ui, paths); break;
            case 4:
            case 5:
            case 6:
            case 7:
                if (!loaded) break;
                ps.mainMenuShown = false;
                if (choice == 4) editMenu(ps, ui);
                if (choice == 5) deleteMenu(ps, ui);
                if (choice == 6) showHideMenu(ps, ui);
                if (choice == 7) growMenu(ps, ui);
                drawMainScreen(ps, ui);
                break;
            case 8:
                ps.mainMenuShown = false;
                inputOutputMenu(ps, ui);
                drawMainScreen(ps, ui);
                break;
            case 11:
                if (loaded) defineCentroids(ps, ui);
                break;
            case 12: switchStereo(ps, ui); break;
            case 13:
                if (loaded) measureCommand(ps, ui);
                break;
            default: break;  // Interactions and the drawing area do nothing here
        }
    }
}
