// Exporting pictures: the "Export picture" command (PNG of the screen, the 4x PNG, SVG and PDF
// in the start directory) and the one figure file the batch `--export` writes.
#pragma once

#include <string>

#include "edit/program_state.h"
#include "render/figure_export.h"
#include "ui/ui.h"

// The figure of what the structure area shows now.
FigureScene screenFigure(ProgramState& ps, const Ui& ui);

// Writes NAME.png, NAME_4x.png, NAME.svg and NAME.pdf into the start directory, each through
// a temporary name with one backup. The message is "Written: NAME.png, NAME_4x.png, NAME.svg,
// NAME.pdf", "No structure loaded" or the first failure ("reason: PATH"); false on a failure.
bool exportPicture(ProgramState& ps, Ui& ui, std::string& message);

// One figure file by its extension (.png, .svg, .pdf, any case); false with a message.
bool writeFigureFile(ProgramState& ps, Ui& ui, const std::string& path, std::string& message);
