// Exporting pictures from the INPUT/OUTPUT menu.
#include "edit/export_command.h"

#include <cctype>

#include "files/safe_output.h"

namespace {

std::string lowerExtension(const std::string& path) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
    std::string extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// The bytes of one figure file chosen by its extension; false with the reason.
bool figureBytes(const FigureScene& scene, int dpi, const std::string& extension,
                 std::string& bytes, std::string& reason) {
    if (extension == ".png") return figurePng(scene, dpi, bytes, reason);
    if (extension == ".svg") {
        bytes = figureSvg(scene);
        return true;
    }
    if (extension == ".pdf") return figurePdf(scene, bytes, reason);
    reason = "not a picture name (.png, .svg, .pdf)";
    return false;
}

bool writeFigure(const FigureScene& scene, int dpi, const std::string& path, std::string& message) {
    std::string bytes, reason;
    if (!figureBytes(scene, dpi, lowerExtension(path), bytes, reason)) {
        message = reason + ": " + path;  // the reason first, as every file message
        return false;
    }
    return writeFileSafely(path, bytes, message);
}

}  // namespace

FigureScene programFigure(const ProgramState& ps) {
    return buildFigureScene(ps, ps, figureOptions(ps));
}

bool exportPicture(ProgramState& ps, std::string& message) {
    if (!ps.structureLoaded || ps.structureFileName.empty()) {
        message = "No structure loaded";
        return false;
    }
    const FigureScene scene = programFigure(ps);
    const std::string name = structureName(ps.structureFileName);
    std::string written;
    for (const char* suffix : {".png", ".svg", ".pdf"}) {
        const std::string fileName = name + suffix;
        if (!writeFigure(scene, ps.figureDpi, inDirectory(ps.startDirectory, fileName), message))
            return false;
        written += (written.empty() ? "" : ", ") + fileName;
    }
    message = "Written: " + written + labelNote(scene);
    return true;
}

bool writeFigureFile(const ProgramState& ps, const std::string& path, std::string& message) {
    const FigureScene scene = programFigure(ps);
    if (!writeFigure(scene, ps.figureDpi, path, message)) return false;
    message += labelNote(scene);
    return true;
}
