// Exporting pictures: the "Export picture" command (the figure as PNG, SVG and PDF in the start
// directory) and the one figure file the batch `--export` writes.
#pragma once

#include <string>

#include "edit/program_state.h"
#include "render/figure_export.h"

// The figure of the loaded structure under the view and the figure settings.
FigureScene programFigure(const ProgramState& ps);

// Writes NAME.png, NAME.svg and NAME.pdf into the start directory, each through a temporary
// name with one backup. The message is "Written: NAME.png, NAME.svg, NAME.pdf" with the
// labels that needed a lead line or found no place counted after it, "No structure loaded" or
// the first failure ("reason: PATH"); false on a failure.
bool exportPicture(ProgramState& ps, std::string& message);

// One figure file by its extension (.png, .svg, .pdf, any case); false with a message.
bool writeFigureFile(const ProgramState& ps, const std::string& path, std::string& message);
