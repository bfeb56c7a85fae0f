// The difference density: reflections opened, figures and map kept up to date, the Density
// menu; see density_menu.h.
#include "edit/density_menu.h"

#include <cstdlib>

#include "base/text_format.h"
#include "files/reflection_file.h"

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
