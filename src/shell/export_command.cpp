// Exporting pictures from the INPUT/OUTPUT menu and from the command line.
#include "shell/export_command.h"

#include <cctype>

#include "files/element_file.h"
#include "files/safe_output.h"
#include "files/structure_load.h"
#include "platform/device.h"
#include "render/projection.h"
#include "render/structure_drawing.h"
#include "shell/main_screen.h"
#include "ui/buttons.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"

namespace {

constexpr int kMinScale = 2, kMaxScale = 60;

std::string lowerExtension(const std::string& path) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
    std::string extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// The bytes of one figure file chosen by its extension; false with the reason.
bool figureBytes(ProgramState& ps, Ui& ui, const std::string& extension, int pngFactor,
                 std::string& bytes, std::string& reason) {
    if (extension == ".png") return screenPng(ui.gfx.fb, pngFactor, bytes, reason);
    FigureScene scene = screenFigure(ps, ui);
    if (extension == ".svg") {
        bytes = figureSvg(scene, ps.figureWidthMm);
        return true;
    }
    if (extension == ".pdf") return figurePdf(scene, ps.figureWidthMm, bytes, reason);
    reason = "not a picture name (.png, .svg, .pdf)";
    return false;
}

bool writeFigure(ProgramState& ps, Ui& ui, const std::string& path, int pngFactor,
                 std::string& message) {
    std::string bytes, reason;
    if (!figureBytes(ps, ui, lowerExtension(path), pngFactor, bytes, reason)) {
        message = reason + ": " + path;  // the reason first, as every file message
        return false;
    }
    return writeFileSafely(path, bytes, message);
}

// The view of a fresh load, then the turns about the screen axes one after the other.
void applyExportView(ProgramState& ps, const ExportOptions& options) {
    ps.showLabels = options.labels;
    ps.showCell = options.cell;
    ps.showEllipsoids = options.ellipsoids;
    ps.figureWidthMm = options.widthMm;
    if (options.scale) ps.scale = static_cast<uint8_t>(*options.scale);
    double* steps[3] = {&ps.stepAngleX, &ps.stepAngleY, &ps.stepAngleZ};
    for (int axis = 0; axis < 3; ++axis) {
        if (options.rotate[axis] == 0) continue;
        *steps[axis] = options.rotate[axis];
        ps.pendingAxis = static_cast<uint8_t>(axis + 1);
        applyPendingRotation(ps);
        *steps[axis] = 0;
    }
}

bool loadForExport(ProgramState& ps, const ExportOptions& options, std::string& error) {
    if (options.defaultElementFile.empty())
        buildElementTable(ps.elements);
    else if (!readElementFile(ps.elements, options.defaultElementFile, error))
        return false;
    ReadOutcome outcome = loadStructureFile(ps, options.file, "");
    if (!outcome.loaded) {
        error = outcome.message;
        return false;
    }
    ps.structureLoaded = true;
    ps.structureFileName = options.file;
    return true;
}

}  // namespace

FigureScene screenFigure(ProgramState& ps, const Ui& ui) {
    // the structure viewport that drawStructure sets
    const double width = worldToColumn(ui, 748) - worldToColumn(ui, 2) + 1;
    const double height = worldToRow(ui, 2) - worldToRow(ui, 996) + 1;
    return buildFigureScene(ps, width, height);
}

bool exportPicture(ProgramState& ps, Ui& ui, std::string& message) {
    if (!ps.structureLoaded || ps.structureFileName.empty()) {
        message = "No structure loaded";
        return false;
    }
    const std::string name = structureName(ps.structureFileName);
    std::string written;
    const struct {
        const char* suffix;
        int factor;
    } files[] = {{".png", 1}, {"_4x.png", 4}, {".svg", 1}, {".pdf", 1}};
    for (const auto& file : files) {
        const std::string fileName = name + file.suffix;
        if (!writeFigure(ps, ui, inDirectory(ps.startDirectory, fileName), file.factor, message))
            return false;
        written += (written.empty() ? "" : ", ") + fileName;
    }
    message = "Written: " + written;
    return true;
}

bool writeFigureFile(ProgramState& ps, Ui& ui, const std::string& path, std::string& message) {
    return writeFigure(ps, ui, path, 1, message);
}

int runExport(const ExportOptions& options, std::ostream& out, std::ostream& err) {
    if (options.scale && (*options.scale < kMinScale || *options.scale > kMaxScale)) {
        err << "resview: scale " << *options.scale << " outside " << kMinScale << ".." << kMaxScale
            << "\n";
        return 1;
    }
    ProgramState ps;
    std::string error;
    if (!loadForExport(ps, options, error)) {
        err << "resview: " << error << "\n";
        return 1;
    }
    applyExportView(ps, options);
    // the screen as the program draws it, on a device with no window behind it
    device() = Device{};
    Ui ui;
    ui.dev = &device();
    registerLinkedGraphics(ui);
    if (!openGraphics(ui, Adapter::Vga, error)) {
        err << "resview: " << error << "\n";
        return 1;
    }
    drawMainScreen(ps, ui);
    drawStructure(ps, ui, ps.drawColour);
    std::string message;
    bool written = writeFigureFile(ps, ui, options.out, message);
    closeGraphics(ui);
    releaseBonds(ps);
    releaseAtoms(ps);
    (written ? out : err) << (written ? "" : "resview: ") << message << "\n";
    return written ? 0 : 1;
}
