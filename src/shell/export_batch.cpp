// The batch `--export`: the structure loaded and turned as the program would have it, then
// written as one figure, the one "Export picture" makes of that view.
#include "shell/export_batch.h"

#include "edit/export_command.h"
#include "files/element_file.h"
#include "files/structure_load.h"
#include "model/connectivity.h"
#include "render/projection.h"

namespace {

constexpr int kMinScale = 2, kMaxScale = 60;

// The view of a fresh load, then the turns about the screen axes one after the other.
void applyExportView(ViewState& view, const ExportOptions& options) {
    view.showLabels = options.labels;
    view.showCell = options.cell;
    view.showEllipsoids = options.ellipsoids;
    view.figureWidthMm = options.widthMm;
    view.figureHLabels = options.hydrogenLabels;
    view.figureBlack = options.black;
    view.showQ = options.peaks;
    if (options.dpi) view.figureDpi = *options.dpi;
    if (options.fontPt) view.figureFontPt = *options.fontPt;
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
    std::string message;
    bool written = writeFigureFile(ps, options.out, message);
    releaseBonds(ps);
    releaseAtoms(ps);
    (written ? out : err) << (written ? "" : "resview: ") << message << "\n";
    return written ? 0 : 1;
}
