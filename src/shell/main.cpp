// Program entry: the interactive viewer (window or script), or the batch report.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/interactions.h"
#include "platform/heap_policy.h"
#include "platform/host_files.h"
#include "shell/export_batch.h"
#include "shell/program.h"
#include "shell/refine_batch.h"
#include "shell/report.h"

namespace {

constexpr const char* kUsage =
    "usage: resview [--adapter vga|ega|mono] [--script SCRIPT] [FILE.res]\n"
    "       resview --report FILE [--contact LABEL1 LABEL2] [--elements FILE.ELT] "
    "[--tolerance T]\n"
    "              [--interactions [--ch-donors] [--intramolecular] [--margin M] [--min-angle A]]\n"
    "              [--probability P] [--pack atoms|molecules] [--restraints] [--validate]\n"
    "              [--density [--hkl F.hkl | --fcf F.fcf] [--map fo-fc|2fo-fc|fo] [--phases file|model] [--peaks N]]\n"
    "       resview --export FILE OUT.png|OUT.svg|OUT.pdf [--labels [all]] [--cell]\n"
    "              [--ellipsoids] [--rotate X,Y,Z] [--scale S] [--width MM]\n"
    "              [--style colour|black] [--dpi N] [--font-size PT] [--no-peaks]\n"
    "       resview --refine FILE.ins [--engine shelxl|smtbx] [--cycles N] [--shelxl PATH]\n";

int usageError(const std::string& message) {
    std::cerr << "resview: " << message << "\n" << kUsage;
    return 64;
}

// "X,Y,Z" in degrees.
bool parseTurns(std::string_view text, std::array<double, 3>& turns) {
    std::string rest(text);
    for (int axis = 0; axis < 3; ++axis) {
        char* end = nullptr;
        turns[axis] = std::strtod(rest.c_str(), &end);
        if (end == rest.c_str() || !std::isfinite(turns[axis])) return false;
        if (axis < 2 && *end != ',') return false;
        if (axis == 2 && *end != '\0') return false;
        rest = end + (axis < 2 ? 1 : 0);
    }
    return true;
}

// resview --export FILE OUT [options]
int exportMain(const std::vector<std::string_view>& args, const char* argv0) {
    ExportOptions options;
    if (args.size() < 3) return usageError("--export needs FILE and OUT");
    options.file = args[1];
    options.out = args[2];
    for (size_t n = 3; n < args.size(); ++n) {
        std::string_view arg = args[n];
        if (arg == "--labels") {
            options.labels = true;
            if (n + 1 < args.size() && args[n + 1] == "all") {
                options.hydrogenLabels = true;
                ++n;
            }
        } else if (arg == "--style" && n + 1 < args.size()) {
            const std::string_view style = args[++n];
            if (style != "colour" && style != "black")
                return usageError("bad style " + std::string(style) + " (colour or black)");
            options.black = style == "black";
        } else if (arg == "--dpi" && n + 1 < args.size()) {
            std::string text(args[++n]);
            char* end = nullptr;
            long dpi = std::strtol(text.c_str(), &end, 10);
            if (end == text.c_str() || *end != '\0' || dpi < kMinFigureDpi || dpi > kMaxFigureDpi)
                return usageError("bad dpi " + text + " (" + std::to_string(kMinFigureDpi) + ".." +
                                  std::to_string(kMaxFigureDpi) + ")");
            options.dpi = static_cast<int>(dpi);
        } else if (arg == "--font-size" && n + 1 < args.size()) {
            std::string text(args[++n]);
            char* end = nullptr;
            double size = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0' ||
                !(size >= kMinFigureFontPt && size <= kMaxFigureFontPt))
                return usageError("bad font size " + text + " (" +
                                  std::to_string(kMinFigureFontPt) + ".." +
                                  std::to_string(kMaxFigureFontPt) + " pt)");
            options.fontPt = size;
        } else if (arg == "--no-peaks") {
            options.peaks = false;
        } else if (arg == "--cell") {
            options.cell = true;
        } else if (arg == "--ellipsoids") {
            options.ellipsoids = true;
        } else if (arg == "--rotate" && n + 1 < args.size()) {
            if (!parseTurns(args[++n], options.rotate))
                return usageError("bad turns " + std::string(args[n]) + " (X,Y,Z in degrees)");
        } else if (arg == "--scale" && n + 1 < args.size()) {
            std::string text(args[++n]);
            char* end = nullptr;
            long scale = std::strtol(text.c_str(), &end, 10);
            if (end == text.c_str() || *end != '\0') return usageError("bad scale " + text);
            options.scale = static_cast<int>(std::clamp(scale, -1L, 1000L));
        } else if (arg == "--width" && n + 1 < args.size()) {
            // the EDIT menu's figure width, for a run without the menu
            std::string text(args[++n]);
            char* end = nullptr;
            double width = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0' || !(width >= 20 && width <= 999))
                return usageError("bad width " + text + " (20..999 mm)");
            options.widthMm = width;
        } else {
            return usageError("unknown argument " + std::string(arg));
        }
    }
    std::string defaults = programDirectory(argv0) + "DEFAULT.ELT";
    if (fileExists(defaults)) options.defaultElementFile = defaults;
    return runExport(options, std::cout, std::cerr);
}

// resview --refine FILE [--engine shelxl|smtbx] [--cycles N] [--shelxl PATH]
int refineMain(const std::vector<std::string_view>& args, const char* argv0) {
    RefineBatchOptions options;
    if (args.size() < 2) return usageError("--refine needs FILE");
    options.file = args[1];
    for (size_t n = 2; n < args.size(); ++n) {
        const std::string_view arg = args[n];
        if (arg == "--engine" && n + 1 < args.size()) {
            options.engine = args[++n];
        } else if (arg == "--shelxl" && n + 1 < args.size()) {
            options.shelxlPath = args[++n];
        } else if (arg == "--cycles" && n + 1 < args.size()) {
            const std::string text(args[++n]);
            char* end = nullptr;
            const long cycles = std::strtol(text.c_str(), &end, 10);
            if (end == text.c_str() || *end != '\0' || cycles < 1 || cycles > 1000)
                return usageError("bad cycles " + text + " (1..1000)");
            options.cycles = static_cast<int>(cycles);
        } else {
            return usageError("unknown argument " + std::string(arg));
        }
    }
    std::string defaults = programDirectory(argv0) + "DEFAULT.ELT";
    if (fileExists(defaults)) options.defaultElementFile = defaults;
    return runRefineBatch(options, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--export") return exportMain(args, argv[0]);
    if (!args.empty() && args[0] == "--refine") return refineMain(args, argv[0]);
    ReportOptions report;
    ProgramOptions program;
    bool reportMode = false;
    for (size_t n = 0; n < args.size(); ++n) {
        std::string_view arg = args[n];
        auto value = [&](size_t count) { return n + count < args.size(); };
        if (arg == "--report" && value(1)) {
            reportMode = true;
            report.file = args[++n];
        } else if (arg == "--contact" && value(2)) {
            report.contactFirst = args[++n];
            report.contactSecond = args[++n];
        } else if (arg == "--elements" && value(1)) {
            report.elementFile = args[++n];
        } else if (arg == "--tolerance" && value(1)) {
            std::string text(args[++n]);
            char* end = nullptr;
            float tolerance = std::strtof(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0' || !(tolerance > 0))
                return usageError("bad tolerance " + text);
            report.tolerance = tolerance;
        } else if (arg == "--interactions") {
            report.interactions = true;
        } else if (arg == "--restraints") {
            report.restraints = true;
        } else if (arg == "--validate") {
            report.validate = true;
        } else if (arg == "--ch-donors") {
            report.limits.chDonors = true;
        } else if (arg == "--intramolecular") {
            report.limits.intramolecular = true;
        } else if ((arg == "--margin" || arg == "--min-angle") && value(1)) {
            std::string text(args[++n]);
            const bool margin = arg == "--margin";
            double& limit = margin ? report.limits.margin : report.limits.minAngle;
            if (!(margin ? marginProblem(text, limit) : minAngleProblem(text, limit)).empty())
                return usageError("bad " + std::string(arg.substr(2)) + " " + text);
        } else if (arg == "--pack" && value(1)) {
            std::string_view kind = args[++n];
            if (kind != "atoms" && kind != "molecules")
                return usageError("unknown packing " + std::string(kind));
            report.pack = kind == "atoms" ? PackKind::Atoms : PackKind::Molecules;
        } else if (arg == "--probability" && value(1)) {
            std::string text(args[++n]);
            char* end = nullptr;
            double probability = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0' || !(probability > 0 && probability < 100))
                return usageError("bad probability " + text);
            report.probability = probability;
        } else if (arg == "--density") {
            report.density = true;
        } else if ((arg == "--hkl" || arg == "--fcf") && value(1)) {
            report.reflectionFile = args[++n];
        } else if (arg == "--map" && value(1)) {
            std::string kind(args[++n]);
            if (!parseMapKind(kind, report.mapKind)) return usageError("unknown map " + kind);
        } else if (arg == "--phases" && value(1)) {
            const std::string_view phases = args[++n];
            if (phases != "file" && phases != "model")
                return usageError("unknown phases " + std::string(phases) + " (file, model)");
            report.filePhases = phases == "file";
        } else if (arg == "--peaks" && value(1)) {
            std::string text(args[++n]);
            char* end = nullptr;
            long count = std::strtol(text.c_str(), &end, 10);
            if (end == text.c_str() || *end != '\0' || count < 0 || count > 1000)
                return usageError("bad peak count " + text + " (0..1000)");
            report.peakCount = static_cast<int>(count);
        } else if (arg == "--adapter" && value(1)) {
            std::string_view name = args[++n];
            if (!parseAdapter(name, program.adapter))
                return usageError("unknown adapter " + std::string(name));
        } else if (arg == "--shelxl" && value(1)) {
            program.shelxl = args[++n];
        } else if (arg == "--script" && value(1)) {
            program.script = args[++n];
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (!arg.empty() && arg[0] != '-' && program.file.empty()) {
            program.file = arg;
        } else {
            return usageError("unknown argument " + std::string(arg));
        }
    }
    if (!reportMode) {
        // the window's peak memory; the report's runs of text are many blocks just over the
        // threshold, which the heap does better to keep
        giveLargeBlocksBack();
        return runProgram(program, argv[0]);
    }
    // DEFAULT.ELT lives beside the program file, wherever the program is started from
    std::string defaults = programDirectory(argv[0]) + "DEFAULT.ELT";
    if (fileExists(defaults)) report.defaultElementFile = defaults;
    return runReport(report, std::cout, std::cerr);
}
