// The difference density: reflections opened, figures and map kept up to date, the Density
// menu; see density_menu.h.
#include "edit/density_menu.h"

#include <cstdio>
#include <cstdlib>

#include "base/text_format.h"
#include "files/reflection_file.h"
#include "ui/status_line.h"

namespace {

// HKLF n of the structure file: 3 (F) or 4 (F², the default).
int hklfCode(const Structure& ps) {
    const std::vector<std::string_view> words = wordsOf(ps.texts.hklfText);
    if (!words.empty() && words[0] == "3") return 3;
    return 4;
}

}  // namespace

std::string openReflections(DensityState& density, const Structure& ps, const std::string& path,
                            const std::string& structurePath) {
    if (ps.atoms.empty()) return "no structure to take reflections";
    std::string file = path;
    if (file.empty()) {
        file = reflectionFileBeside(structurePath);
        if (file.empty()) return "no .hkl or .fcf beside " + structurePath;
    }
    ReflectionSet set;
    if (std::string message = readReflectionFile(file, hklfCode(ps), set); !message.empty())
        return message;
    const UnitCell& c = ps.cell;
    if (std::string message = reflectionMismatch(
            set, {c.cellA, c.cellB, c.cellC, c.cellAlpha, c.cellBeta, c.cellGamma});
        !message.empty())
        return message + ": " + file;
    DensityState next = density;
    next.reflections = std::move(set);
    next.hasReflections = true;
    recomputeDensity(next, ps);
    if (!next.result.error.empty()) return next.result.error;
    density = std::move(next);
    return "";
}

namespace {

constexpr int kFiguresColour = 11;
constexpr int kRefusalColour = 4;

}  // namespace

std::array<std::string, 2> densityStatusTexts(const DensityState& density) {
    if (!density.hasReflections) return {"", ""};
    if (!density.result.error.empty()) return {"No R1: " + density.result.error, ""};
    const RefinementFigures& f = density.result.figures;
    char first[40], second[40];
    std::snprintf(first, sizeof first, "R1 %.4f all %.4f", f.r1Obs, f.r1All);
    std::snprintf(second, sizeof second, "wR2 %.4f S %.3f", f.wR2, f.goof);
    return {first, second};
}

void showDensityFigures(const ProgramState& ps, Ui& ui) {
    if (!ps.density.hasReflections) return;
    const std::array<std::string, 2> texts = densityStatusTexts(ps.density);
    const int colour = ps.density.result.error.empty() ? kFiguresColour : kRefusalColour;
    showMessage(ui, kDensityFiguresLine, colour, texts[0].empty() ? " " : texts[0]);
    showMessage(ui, kDensityFiguresLine + 1, colour, texts[1].empty() ? " " : texts[1]);
}

void refreshDensity(ProgramState& ps, Ui& ui) {
    if (!ps.density.hasReflections) return;
    recomputeDensity(ps.density, ps);
    ps.map.maps = ps.density.maps;
    showDensityFigures(ps, ui);
}

void openDensityBeside(ProgramState& ps, Ui& ui, const std::string& path) {
    clearDensity(ps.density);
    ps.map.maps.reset();
    if (reflectionFileBeside(path).empty()) return;
    const std::string message = openReflections(ps.density, ps, "", path);
    if (!message.empty()) {
        showPrompt(ui, 5, kRefusalColour, message);
        return;
    }
    ps.map.maps = ps.density.maps;
    showDensityFigures(ps, ui);
}
