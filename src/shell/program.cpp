// Start-up and shutdown of the interactive program.
#include "shell/program.h"

#include <iostream>
#include <memory>
#include <vector>

#include "files/element_file.h"
#include "files/safe_output.h"
#include "platform/backend_script.h"
#include "platform/device.h"
#include "platform/host_files.h"
#include "render/structure_drawing.h"
#include "shell/main_screen.h"
#include "edit/side_files.h"
#include "ui/messages.h"
#include "shell/refine_batch.h"
#include "shell/state_dump.h"
#include "ui/buttons.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"
#ifdef RESVIEW_HAVE_SDL
#include "platform/backend_sdl.h"
#endif

namespace {

void storeDefaults(ProgramState& ps) {
    ps.structureLoaded = false;
    ps.stereo = false;
    ps.showLabels = false;
    ps.showH = true;
    ps.showQ = true;
    ps.showCell = false;
    ps.labelEditHighlight = false;
    ps.quitRequested = false;
    ps.bondTolerance = 1.1f;
    ps.growRange = 1;
    ps.rotationStep = 5.0;
    ps.drawColour = 7;
    ps.directoryListTop = 1;
    ps.fileListTop = 1;
}

void loadElementTable(ProgramState& ps, Ui& ui) {
    std::string path = ps.programDirectory + "DEFAULT.ELT";
    if (!fileExists(path)) {
        buildElementTable(ps.elements);
        return;
    }
    std::string error;
    if (!readElementFile(ps.elements, path, error)) {
        // it vanished between the test and the read: the built-in rows keep the program usable
        buildElementTable(ps.elements);
        showReaderError(ui, kErrorCannotReadFile, error, path);
    }
}

// The modules in their start-up order, the directories, the free-memory mark and the defaults.
void startModules(ProgramState& ps, Ui& ui, ShellPaths& paths, bool scripted, const char* argv0) {
    Device& dev = *ui.dev;
    resetMouse(ui);
    initKeyboardAndTone(ui);
    registerLinkedGraphics(ui);
    resetMouse(ui);
    removeAllButtons(ui);
    ps.bondTolerance = 1.0f;

    ps.startDirectory = currentDirectory();
    ps.dialogDirectory = ps.startDirectory;
    ps.programDirectory = programDirectory(argv0);
    markFreeMemoryAtStart(dev);
    if (scripted) useFixedMemoryBudget(dev, kScriptMemoryBudget);
    ps.initialFreeMemory = freeMemoryAtStart(dev);
    storeDefaults(ps);
    paths.displayTmp = joinPath(ps.startDirectory, "DISPLAY.TMP");
    ps.fragmentListingPath = joinPath(ps.startDirectory, "xxx.dat");
    ps.writeSideFile = replaceFile;
}

// At the end of a run nothing is written any more: the atoms (a block each and one for its
// bonds) are left to the system at exit rather than freed one by one, which took longer
// than the rest of the shut-down. They stay reachable, so a leak check does not count them.
void leaveToExit(ProgramState& ps) {
    static auto* left = new std::vector<AtomList>;
    left->push_back(std::move(ps.atoms));
    releaseAtoms(ps);
}

}  // namespace

int runProgram(const ProgramOptions& options, const char* argv0) {
    ProgramState ps;
    Device& dev = device();
    Ui ui(dev);

    // the backend first: without it there is no mouse, keyboard or window
    std::unique_ptr<ScriptBackend> script;
#ifdef RESVIEW_HAVE_SDL
    std::unique_ptr<SdlBackend> window;
#endif
    ui.gfx.fb = makeFramebuffer(options.adapter);
    attachScreen(dev, &ui.gfx.fb);  // the mouse driver takes its ranges from the screen
    if (!options.script.empty()) {
        script = std::make_unique<ScriptBackend>();
        std::string error;
        if (!loadScript(options.script, script->script, error)) {
            std::cerr << "resview: " << error << "\n";
            return kScriptErrorStatus;
        }
        script->stateHook = [&](const std::string& path) { writeStateDump(ps, ui, path); };
        attachBackend(dev, script.get());
    } else {
#ifdef RESVIEW_HAVE_SDL
        std::string error;
        window = openSdlBackend(ui.gfx.fb, error);
        if (!window) {
            std::cerr << "resview: " << error << "; run headless with: resview --script FILE.txt\n";
            return 1;
        }
        attachBackend(dev, window.get());
#else
        std::cerr << "resview: built without a window; run headless with: resview --script "
                     "FILE.txt\n";
        return 1;
#endif
    }

    ShellPaths paths;
    startModules(ps, ui, paths, script != nullptr, argv0);
    ps.refine.shelxlPath = configuredShelxl(options.shelxl);

    std::string error;
    if (!openGraphics(ui, options.adapter, error)) {
        std::cerr << "Graphics error : " << error << "\n";
        std::string line;
        std::getline(std::cin, line);
        return 1;
    }
    loadElementTable(ps, ui);
    // xxx.dat follows every rebuild, whichever command made it
    ui.betweenChoices = [&ps, &ui] { showListingError(ui, ps); };
    drawMainScreen(ps, ui);
    if (!options.file.empty()) {
        // as the File command does after a choice in the dialog
        std::string path = options.file;
        if (!path.empty() && path[0] != '/') path = joinPath(ps.startDirectory, path);
        loadStructure(ps, ui, paths, path);
        drawMainScreen(ps, ui);
        if (ps.structureLoaded) drawStructure(ps, ui, ps.drawColour);
        if (ps.structureLoaded) showReadNotices(ui, ps);
    }
    runCommandLoop(ps, ui, paths);

    closeGraphics(ui);
    std::string deleteError;
    if (!deleteFile(paths.displayTmp, deleteError)) std::cerr << "resview: " << deleteError << "\n";
    leaveToExit(ps);
    attachScreen(dev, nullptr);
    attachBackend(dev, nullptr);
    if (script && script->outcome.exitStatus != 0) {
        if (!script->outcome.message.empty())
            std::cerr << "resview: " << script->outcome.message << "\n";
        return script->outcome.exitStatus;
    }
    return 0;
}
