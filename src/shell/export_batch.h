// The batch `--export`: one figure of a structure file written without a window.
#pragma once

#include <array>
#include <optional>
#include <ostream>
#include <string>

#include "render/figure_export.h"

struct ExportOptions {
    std::string file;  // the structure
    std::string out;   // OUT.png, OUT.svg or OUT.pdf
    bool labels = false, cell = false, ellipsoids = false;
    bool hydrogenLabels = false;  // `--labels all`
    bool black = false;           // `--style black`
    bool peaks = true;            // `--no-peaks` hides them, as the Q key does
    std::optional<int> dpi;       // of the PNG
    std::optional<double> fontPt;
    std::array<double, 3> rotate{};  // degrees about the screen's x, y and z axes, in turn
    std::optional<int> scale;        // pixels per Angstrom
    double widthMm = kDefaultFigureWidthMm;
    std::string defaultElementFile;  // DEFAULT.ELT beside the program, when there is one
};

// The batch export: exit status 0, or 1 with a one-line message on `err`.
int runExport(const ExportOptions& options, std::ostream& out, std::ostream& err);
