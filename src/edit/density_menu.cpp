// The difference density: reflections opened, figures and map kept up to date, the Density
// menu; see density_menu.h.
#include "edit/density_menu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "base/text_format.h"
#include "edit/edit_transaction.h"
#include "files/reflection_file.h"
#include "render/density_mesh.h"
#include "render/structure_drawing.h"
#include "platform/host_files.h"
#include "render/view_keys.h"
#include "ui/file_dialog.h"
#include "ui/graphics_layer.h"
#include "ui/menu.h"
#include "ui/status_line.h"

namespace {

// HKLF n of the structure file: 3 (F) or 4 (F², the default).
int hklfCode(const Structure& ps) {
    // Just the first word counts, and it must be exactly "3"; an empty text, or a code given any
    // other way, is taken as F².
    const std::vector<std::string_view> words = wordsOf(ps.texts.hklfText);
    if (!words.empty() && words[0] == "3") return 3;
    return 4;
}

}  // namespace

// Everything is built in locals and moved into `density` as the last step, so each early return
// leaves the caller's reflections, figures and maps as they were.
std::string openReflections(DensityState& density, const Structure& ps, const std::string& path,
                            const std::string& structurePath) {
    if (ps.atoms.empty()) return "no structure to take reflections";
    std::string file = path;
    if (file.empty()) {
        // The path may be found here rather than given, which is why a later mismatch message
        // names the file.
        file = reflectionFileBeside(structurePath);
        if (file.empty()) return "no .hkl or .fcf beside " + structurePath;
    }
    ReflectionSet set;
    if (std::string message = readReflectionFile(file, hklfCode(ps), set); !message.empty())
        return message;
    const UnitCell& c = ps.cell;
    // The set is held against the six cell constants of the open structure before anything is
    // computed from it.
    if (std::string message = reflectionMismatch(
            set, {c.cellA, c.cellB, c.cellC, c.cellAlpha, c.cellBeta, c.cellGamma});
        !message.empty())
        return message + ": " + file;
    // The calculation runs on a copy: recomputeDensity reports failure inside the result, and a
    // failed copy is simply dropped with its error text returned.
    DensityState next = density;
    // Set anew by each file, so a phase choice made in the menu for an earlier file does not carry
    // over.
    next.filePhases = set.hasPhases;  // an .fcf's own phases draw its maps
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

// [SECTION] figures after every change

std::array<std::string, 2> densityStatusTexts(const DensityState& density) {
    if (!density.hasReflections) return {"", ""};
    // An error takes the place of the figures, which would not belong to the present structure;
    // the second line is then empty.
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
    // The error text decides the colour, the same test by which densityStatusTexts chooses between
    // figures and refusal.
    const int colour = ps.density.result.error.empty() ? kFiguresColour : kRefusalColour;
    // An empty text is sent as one blank, the way lines are wiped elsewhere in the menus, so that
    // an older figure does not stay.
    showMessage(ui, kDensityFiguresLine, colour, texts[0].empty() ? " " : texts[0]);
    showMessage(ui, kDensityFiguresLine + 1, colour, texts[1].empty() ? " " : texts[1]);
}

// Updates the data and the two status lines but does not draw the structure; a caller that wants
// the new map on screen redraws afterwards, as useFilePhases does.
void refreshDensity(ProgramState& ps, Ui& ui) {
    if (!ps.density.hasReflections) return;
    recomputeDensity(ps.density, ps);
    // The view holds its maps apart from the density state. Without this assignment it would go on
    // drawing the maps from before the change.
    ps.map.maps = ps.density.maps;
    showDensityFigures(ps, ui);
}

void openDensityBeside(ProgramState& ps, Ui& ui, const std::string& path) {
    // Cleared before the search, so the reflections and maps of the structure open before cannot
    // appear with the new one, whichever way this function returns.
    clearDensity(ps.density);
    ps.map.maps.reset();
    // Having no reflection file is an ordinary case and stays silent; openReflections would return
    // a message for it.
    if (reflectionFileBeside(path).empty()) return;
    // The empty path makes openReflections look beside the structure again, by the same search as
    // the test above.
    const std::string message = openReflections(ps.density, ps, "", path);
    if (!message.empty()) {
        showPrompt(ui, 5, kRefusalColour, message);
        return;
    }
    ps.map.maps = ps.density.maps;
    showDensityFigures(ps, ui);
}

// [SECTION] the Density menu

namespace {

// Row identifiers. setCaption finds a row by its number, so no two rows of this menu may share
// one.
enum Button {
    kExit = 2,
    kKind = 3,
    kLevelUp = 4,
    kLevelDown = 5,
    kRadius = 6,
    kShown = 7,
    kPeaks = 8,
    kReplace = 9,
    kReflections = 10,
    kPhases = 11,
};
// Title, rows and frame are all placed from this height: the title 10 above it, the frame from
// here to 300 below for the ten rows.
constexpr int kTop = 870;
constexpr int kPeakLines = 8;  // four peaks of two lines; line 9 holds the free memory
constexpr int kPeakColour = kMeshPositiveColour;
constexpr int kTextColour = 7;
// the radii the row offers in turn; 0 is the whole cell
constexpr double kRadii[] = {1.0, 2.0, 3.0, 0.0};

// The names are indexed by the value of MapKind, so their order must follow the enum. The menu's
// step modulo 3 rests on the same three values; a new kind needs both changed.
std::string kindCaption(MapKind kind) {
    const char* names[] = {"Fo-Fc", "2Fo-Fc", "Fo"};
    return padded(std::string("Map: ") + names[static_cast<int>(kind)]);
}
// Zero stands for the whole cell, so it gets words instead of a number; a radius of 2 is shown
// with one decimal, as 2.0.
std::string radiusCaption(double radius) {
    return padded(radius > 0 ? "Radius: " + formatFixed(radius, 1) + " " + kAngstrom
                             : std::string("Radius: whole cell"));
}
std::string shownCaption(bool shown) {
    return padded(shown ? "Hide map" : "Show map");
}
// Both conditions must hold before the file's phases are named: the wish to use them and a file
// that has them. The Phases row repeats this test to know what it is switching from.
std::string phasesCaption(const DensityState& density) {
    const bool file = density.filePhases && density.reflections.hasPhases;
    return padded(file ? "Phases: .fcf" : "Phases: model");
}

constexpr int kFileMessageLines = 6;  // lines 7 and 8 keep the figures

// The area is cleared before drawing, as the old mesh would otherwise remain under the new one;
// the map status is written last.
void redrawWithMap(ProgramState& ps, Ui& ui) {
    clearStructureArea(ui);
    drawStructure(ps, ui, ps.drawColour);
    showMapStatus(ps, ui);
}

// Changes the stored row and draws nothing; the actions that call it return MenuStep::Redraw to
// bring the new caption to the screen.
void setCaption(Menu& menu, int button, const std::string& caption) {
    for (MenuRow& row : menu.rows)
        if (row.button == button) row.caption = caption;
}

}  // namespace

// `most` counts peaks, not lines: 4 gives up to 8 texts. Even indices hold name, height and
// nearest atom, odd ones the position, and the menu colours them by that.
std::vector<std::string> mapPeakTexts(const std::vector<MapPeak>& peaks, size_t most) {
    std::vector<std::string> texts;
    for (size_t n = 0; n < peaks.size() && n < most; ++n) {
        const MapPeak& p = peaks[n];
        texts.push_back("Q" + std::to_string(n + 1) + " " + formatFixed(p.height, 2) + " " +
                        p.nearest + " " + formatFixed(p.distance, 2));
        texts.push_back(" " + formatFixed(p.x, 3) + " " + formatFixed(p.y, 3) + " " +
                        formatFixed(p.z, 3));
    }
    return texts;
}

bool replaceQPeaks(ProgramState& ps, Ui& ui) {
    if (!ps.density.hasReflections || ps.density.peaks.empty()) return false;
    // A copy, so the list the edit walks does not depend on ps.density, which is computed again
    // after a change to the structure.
    const std::vector<MapPeak> peaks = ps.density.peaks;
    // the figures SHELXL writes above its peaks: Q1's height, the map's deepest hole and σ
    PeaksFromMap figures;
    figures.set = true;
    // Relies on the peaks being sorted with the highest first, the order that also gives them
    // their numbers.
    figures.highest = static_cast<float>(peaks.front().height);
    if (ps.density.maps) {
        // The figures come from the Fo-Fc map whichever kind is on the screen.
        const DensityMap& map = (*ps.density.maps)[static_cast<size_t>(MapKind::FoFc)];
        figures.deepest = static_cast<float>(map.min);
        figures.sigma = static_cast<float>(map.sigma);
    }
    return applyEdit(ps, ui, "replace of the Q peaks", [&ps, &peaks, figures](std::string&) {
        // Peaks that are grown images stay. The iterator is advanced either by erase or by
        // std::next, never by both, so no neighbour is skipped.
        for (auto it = ps.atoms.begin(); it != ps.atoms.end();)
            it = isPeak(*it) && it->grownMark != 'S' ? ps.atoms.erase(it) : std::next(it);
        for (size_t n = 0; n < peaks.size(); ++n) {
            Atom q = mapPeakAtom(ps, peaks[n], n);
            appendAtom(ps) = std::move(q);
        }
        // Set inside the edit, so the figures change in the same step as the peaks they describe.
        ps.peaksFromMap = figures;
        return EditOutcome::Changed;
    });
}

bool takeReflectionFile(ProgramState& ps, Ui& ui, const std::string& path) {
    // On failure ps.density is untouched, so the function can return after the message without
    // drawing again.
    const std::string message = openReflections(ps.density, ps, path, ps.structureFileName);
    showFileMessage(ui, 1, kFileMessageLines, message.empty(),
                    message.empty() ? "Read: " + path : message, path);
    if (!message.empty()) return false;
    ps.map.maps = ps.density.maps;
    showDensityFigures(ps, ui);
    redrawWithMap(ps, ui);
    return true;
}

// Tested before the flag is written, so a refusal leaves it alone. Otherwise figures and maps are
// computed first and the drawing follows, since it shows those maps.
bool useFilePhases(ProgramState& ps, Ui& ui, bool filePhases) {
    if (!ps.density.hasReflections || !ps.density.reflections.hasPhases) return false;
    ps.density.filePhases = filePhases;
    refreshDensity(ps, ui);
    redrawWithMap(ps, ui);
    return true;
}

Atom mapPeakAtom(const Structure& ps, const MapPeak& peak, size_t n) {
    Atom q;
    // The blank belongs to the symbol: element names are two characters wide, and peaks are
    // recognised by exactly this text.
    q.element = "Q ";
    q.label = "Q" + std::to_string(n + 1);
    q.labelAsRead = q.label;
    q.x = static_cast<float>(peak.x);
    q.y = static_cast<float>(peak.y);
    q.z = static_cast<float>(peak.z);
    // 10 + 1: the occupancy is fixed at full, in SHELXL's way of writing it.
    q.sof = 11.0f;
    q.u11 = 0.05f;
    q.peakHeight = static_cast<float>(peak.height);
    // Looked up by the element, so it has to come after the element is set.
    q.covalentRadius = elementRadius(ps.elements, q.element);
    return q;
}

// The row actions hold `menu` by reference to change captions. That is sound because runMenu works
// through them before the local menu goes out of scope.
void densityMenu(ProgramState& ps, Ui& ui) {
    Menu menu;
    useViewKeys(menu, ps, ui);
    menu.escapeLeaves = true;
    menu.title = {"DENSITY", 755, kTop + 10};
    const auto clearLines = [&ui] {
        for (int line = 1; line <= kPeakLines; ++line) showMessage(ui, line, 0, " ");
    };
    menu.rows = {
        {kExit, padded("EXIT"), menuRow(kTop, 0), kMenuExit, 0, leaveMenu},
        {kKind, kindCaption(ps.map.kind), menuRow(kTop, 1), kMenuText, 0,
         [&ps, &ui, &menu] {
             // Steps through the kinds and round again: 0, 1, 2, then 0.
             ps.map.kind = static_cast<MapKind>((static_cast<int>(ps.map.kind) + 1) % 3);
             setCaption(menu, kKind, kindCaption(ps.map.kind));
             redrawWithMap(ps, ui);
             return MenuStep::Redraw;
         }},
        {kLevelUp, padded(std::string("Level +0.5") + kSmallSigma), menuRow(kTop, 2), kMenuText, 0,
         [&ps, &ui] {
             ps.map.level += kMapLevelStep;
             redrawWithMap(ps, ui);
             return MenuStep::Stay;
         }},
        {kLevelDown, padded(std::string("Level -0.5") + kSmallSigma), menuRow(kTop, 3), kMenuText,
         0,
         [&ps, &ui] {
             // The level stops at the lowest allowed one, however often the row is clicked.
             ps.map.level = std::max(kLowestMapLevel, ps.map.level - kMapLevelStep);
             redrawWithMap(ps, ui);
             return MenuStep::Stay;
         }},
        {kRadius, radiusCaption(ps.map.radius), menuRow(kTop, 4), kMenuText, 0,
         [&ps, &ui, &menu] {
             // A radius that is not in the list leaves `next` at 0 and so starts again at 1.0.
             // From 3.0 (index 2) comes index 3, the whole cell, and from there (3 + 1) % 4 = 0.
             // Exact comparison works because the values are copied from the list.
             size_t next = 0;
             for (size_t n = 0; n < std::size(kRadii); ++n)
                 if (kRadii[n] == ps.map.radius) next = (n + 1) % std::size(kRadii);
             ps.map.radius = kRadii[next];
             setCaption(menu, kRadius, radiusCaption(ps.map.radius));
             redrawWithMap(ps, ui);
             return MenuStep::Redraw;
         }},
        {kShown, shownCaption(ps.map.shown), menuRow(kTop, 5), kMenuText, 0,
         [&ps, &ui, &menu] {
             ps.map.shown = !ps.map.shown;
             setCaption(menu, kShown, shownCaption(ps.map.shown));
             redrawWithMap(ps, ui);
             return MenuStep::Redraw;
         }},
        {kPeaks, padded("Map peaks"), menuRow(kTop, 6), kMenuText, 0,
         [&ps, &ui, clearLines] {
             clearLines();
             const std::vector<std::string> texts = mapPeakTexts(ps.density.peaks, kPeakLines / 2);
             if (texts.empty()) showMessage(ui, 1, kTextColour, "No map peaks");
             for (size_t n = 0; n < texts.size(); ++n)
                 showMessage(ui, static_cast<int>(n) + 1, n % 2 ? kTextColour : kPeakColour,
                             texts[n]);
             return MenuStep::Stay;
         }},
        {kReplace, padded("Replace Q peaks"), menuRow(kTop, 7), kMenuText, 0,
         [&ps, &ui, clearLines] {
             // Cleared before the edit and not after it, so that whatever the edit writes remains
             // readable.
             clearLines();
             if (!replaceQPeaks(ps, ui)) showMessage(ui, 1, kRefusalColour, "No map peaks");
             return MenuStep::Stay;
         }},
        {kReflections, padded("Reflections..."), menuRow(kTop, 8), kMenuText, 0,
         [&ps, &ui, &menu, clearLines] {
             clearLines();
             if (!ps.structureLoaded) return MenuStep::Stay;
             // the dialog opens beside the structure, and leaves the File dialog's place alone
             std::string directory = directoryPart(ps.structureFileName);
             // A file name without a directory part gives an empty string; the start directory is
             // used then.
             if (directory.empty()) directory = ps.startDirectory;
             // The closing slash goes, but "/" alone is kept, or the root would become an empty
             // path.
             if (directory.size() > 1 && directory.back() == '/') directory.pop_back();
             int dirTop = 1, fileTop = 1;
             clearArea(ui, 755, 200, 1000, 1000);
             const std::string chosen = fileDialog(
                 ui, directory, std::vector<std::string>{".HKL", ".FCF"}, dirTop, fileTop);
             // The dialog used the menu's column, so the parts of the screen around the menu are
             // put back here, before a chosen file draws the structure.
             clearArea(ui, 755, 200, 1000, 1000);
             defineStructureButton(ui);
             setPenColour(ui, 7);
             drawBox(ui, 0, 0, 750, 1000);
             showFreeMemory(ui);
             showDensityFigures(ps, ui);
             // An empty choice means nothing was picked. The caption changes when the file was
             // really taken; the menu is redrawn in both cases because its area was cleared.
             if (!chosen.empty() && takeReflectionFile(ps, ui, chosen))
                 setCaption(menu, kPhases, phasesCaption(ps.density));
             return MenuStep::Redraw;
         }},
        {kPhases, phasesCaption(ps.density), menuRow(kTop, 9), kMenuText, 0,
         [&ps, &ui, &menu, clearLines] {
             clearLines();
             // The phases in effect, by the test the caption uses, so that the click always turns
             // round what the caption shows.
             const bool file = ps.density.filePhases && ps.density.reflections.hasPhases;
             if (!useFilePhases(ps, ui, !file)) {
                 showMessage(ui, 1, kRefusalColour, "No phases in file");
                 showDensityFigures(ps, ui);
                 return MenuStep::Stay;
             }
             setCaption(menu, kPhases, phasesCaption(ps.density));
             return MenuStep::Redraw;
         }},
    };
    menu.frame = menu.confine = {755, kTop - 300, 1000, kTop};
    runMenu(ui, menu);
    clearLines();
}
