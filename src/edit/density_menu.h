// The difference density of the open structure: its reflections read, R1 and the map again
// after every change, the Density menu (map type, level, radius, map peaks, Q peaks
// replaced).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "edit/program_state.h"
#include "geometry/density_state.h"
#include "ui/ui.h"

// Reads the reflections for the open structure: `path`, or when it is empty the .hkl (else the
// .fcf) beside the structure file `structurePath`; hklf 3 or 4 as the file's HKLF says. "" or
// the message; on a failure nothing changes.
std::string openReflections(DensityState& density, const Structure& ps, const std::string& path,
                            const std::string& structurePath);

// Status lines 7 and 8 give R1 (Fo > 4σ, then all data), wR2 and GooF while the structure has
// reflections: "R1 0.0283 all 0.0313" and "wR2 0.0671 S 1.046". The lines lie below what the
// commands write from line 1 down, and above the free-memory figure on line 9.
constexpr int kDensityFiguresLine = 7;
// The two lines' texts; both blank without reflections, the error on the first when Fc fails.
std::array<std::string, 2> densityStatusTexts(const DensityState& density);
void showDensityFigures(const ProgramState& ps, Ui& ui);
// After a change to the structure (an edit, an undo or redo): figures, map and peaks again,
// and the figures shown. Nothing without reflections.
void refreshDensity(ProgramState& ps, Ui& ui);
// After a structure was opened from `path`: its reflection file beside it read, when there is
// one, and the figures shown; a bad file says why on lines 5 to 8 and nothing is kept.
void openDensityBeside(ProgramState& ps, Ui& ui, const std::string& path);

// The Density menu: map kind, level up and down, radius, map shown or hidden, the map's
// peaks listed on the status lines, the file's Q peaks replaced by the map's, another
// reflection file, and the phases of the maps.
void densityMenu(ProgramState& ps, Ui& ui);
// The reflections of `path` in place of those read so far: figures, map and peaks anew, "Read:
// path" on status lines 1 to 6 and the figures on 7 and 8. A bad file says why on lines 1 to 6
// and nothing changes (false).
bool takeReflectionFile(ProgramState& ps, Ui& ui, const std::string& path);
// The maps drawn with the .fcf's own phases (true) or the model's; false, and nothing
// changes, when the reflections give no phases.
bool useFilePhases(ProgramState& ps, Ui& ui, bool filePhases);
// The Q peaks of the structure replaced by the map's peaks, Q1 the highest, as one change to
// undo; false (nothing changed) without reflections or peaks.
bool replaceQPeaks(ProgramState& ps, Ui& ui);
// Map peak n (from 0) as the Q peak Q(n+1) of the structure.
Atom mapPeakAtom(const Structure& ps, const MapPeak& peak, size_t n);
// The status texts of the map's peaks, two lines each: "Q1 0.21 C14 0.75" and its position.
std::vector<std::string> mapPeakTexts(const std::vector<MapPeak>& peaks, size_t most);
