// The batch `--export`: the structure loaded, turned and drawn as the program shows it, then
// written as one figure.
#include "shell/export_batch.h"

#include "edit/export_command.h"
#include "files/element_file.h"
#include "files/structure_load.h"
#include "model/connectivity.h"
#include "platform/device.h"
#include "render/projection.h"
#include "render/structure_drawing.h"
#include "shell/main_screen.h"
#include "ui/graphics_layer.h"

namespace {

constexpr int kMinScale = 2, kMaxScale = 60;

// The view of a fresh load, then the turns about the screen axes one after the other.
void applyExportView(ViewState& view, const ExportOptions& options) {
    view.showLabels = options.labels;
    view.showCell = options.cell;
    view.showEllipsoids = options.ellipsoids;
    view.figureWidthMm = options.widthMm;
    if (options.scale) view.scale = static_cast<uint8_t>(*options.scale);
    for (int axis = 0; axis < 3; ++axis)
        if (options.rotate[axis] != 0) turnView(view, axis + 1, options.rotate[axis]);
}

bool loadForExport(Structure& ps, const ExportOptions& options, std::string& error) {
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
    Ui ui(device());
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
