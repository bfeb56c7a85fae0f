// Exporting pictures from the INPUT/OUTPUT menu.
#include "edit/export_command.h"

#include <cctype>

#include "files/safe_output.h"
#include "platform/device.h"
#include "render/structure_drawing.h"
#include "ui/graphics_layer.h"

namespace {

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

}  // namespace

FigureScene screenFigure(ProgramState& ps, const Ui& ui) {
    // the structure viewport that drawStructure sets
    const double width = worldToColumn(ui, 748) - worldToColumn(ui, 2) + 1;
    const double height = worldToRow(ui, 2) - worldToRow(ui, 996) + 1;
    return buildFigureScene(ps, ps, ps.picture, width, height);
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
