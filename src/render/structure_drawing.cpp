// The structure drawing: one pass over the atom list in view pixels, mono with split bonds in
// the atoms' colours or the stereo pair in exclusive-or, then the cell and the labels. The
// erase pass repeats every pixel in colour 0, so it must take exactly the same path.
#include "render/structure_drawing.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/parallel_parts.h"
#include "base/text_format.h"
#include "platform/gfx.h"
#include "render/density_mesh.h"
#include "render/ellipsoid_drawing.h"
#include "render/interaction_drawing.h"
#include "render/projection.h"
#include "render/visible_area.h"
#include "ui/graphics_layer.h"

namespace {

constexpr int kLeftColour = 3;   // cyan, left eye
constexpr int kRightColour = 4;  // red, right eye
constexpr int kGrownColour = 8;  // dark grey: grown atoms while editing
constexpr int kCellColour = 7;
constexpr int kCellLabelColour = 15;
constexpr int kLabelSize = 4;

constexpr std::string_view kMarker = "+";
constexpr std::string_view kDeletedMarker = "o";

// Corner pairs of the twelve cell edges (corners 1..8 stored at 0..7).
// clang-format off
constexpr std::array<std::array<int, 2>, 12> kCellEdges{{
    {0, 1}, {1, 2}, {2, 3}, {3, 0},
    {0, 4}, {1, 5}, {2, 6}, {3, 7},
    {4, 5}, {5, 6}, {6, 7}, {7, 4}}};
// clang-format on
struct CornerLabel {
    int corner;
    std::string_view text;
};
constexpr std::array<CornerLabel, 4> kCornerLabels{{{0, "0"}, {1, "a"}, {3, "b"}, {4, "c"}}};

bool isHydrogen(const Atom& atom) {
    return isHydrogenAtom(atom);
}
bool isDeleted(const Atom& atom) {
    return atom.deleteMark == 'D';
}
bool isGrown(const Atom& atom) {
    return atom.grownMark == 'S';
}

bool atomVisible(const ViewState& view, const Atom& atom) {
    return !(!view.showQ && isPeak(atom)) && !(!view.showH && isHydrogen(atom)) &&
           partShown(view, atom.part);
}

bool bondVisible(const ViewState& view, const Atom& a, const Atom& b) {
    if (!view.showQ && (isPeak(a) || isPeak(b))) return false;
    if (!view.showH && (isHydrogen(a) || isHydrogen(b))) return false;
    return partShown(view, a.part) && partShown(view, b.part);
}

// Atoms without a bond of their own to a non-peak show a "+"; a peak or hydrogen whose bonds
// all go to peaks does not.
bool getsMarker(const Atom& atom) {
    if (isDeleted(atom)) return false;
    return atom.bonded == 0 || (atom.nonPeakBonds == 0 && !isPeak(atom) && !isHydrogen(atom));
}

// The bright variant; the display keeps the low four bits of what it is given.
int brightColour(int colour) {
    return (colour + 8) & 0x0F;
}

// Mono colour of an atom: the last rule that applies wins.
int atomColour(const ViewState& view, const Atom& atom, int elementColour) {
    int colour = elementColour;
    if (isGrown(atom) && (view.labelEditHighlight || view.hfixHighlight || view.anisoHighlight))
        colour = kGrownColour;
    if (view.labelEditHighlight && atom.label == atom.labelAsRead && isPeak(atom) && !isGrown(atom))
        colour = brightColour(elementColour);
    if (atom.centroidMark == 'C' && view.centroidSelectMode) colour = brightColour(elementColour);
    if (view.hfixHighlight && !isPeak(atom) && !isGrown(atom) && atom.hfixCode != 0)
        colour = brightColour(elementColour);
    if (view.anisoHighlight && !isPeak(atom) && !isGrown(atom) && atom.targetKind == 2)
        colour = brightColour(elementColour);
    return colour;
}

constexpr size_t kAtomsPerRun = 8192;  // fewer are drawn straight away
constexpr size_t kCallsPerAtom = 6;    // about what a stereo picture takes

// The pass in progress. While erasing the pen is set to 0 once and never changed.
struct Pass {
    const Structure& s;
    const ViewState& view;
    const ProjectedAtoms& picture;
    Ui& ui;
    bool drawing;
    AtomImages partners;  // bond partners' entries, one copy a thread
    Visible visible{};
    // The calls of a run of atoms, gathered on a thread of its own; made straight away when
    // there is none.
    std::vector<GfxCall>* calls = nullptr;
    const std::vector<AtomRun>* runs = nullptr;              // the list cut for the threads
    std::vector<std::vector<GfxCall>>* keptCalls = nullptr;  // the runs' call lists

    void pen(int colour) {
        if (!drawing) return;
        if (calls)
            calls->push_back(GfxCall::colourOf(penColour(ui, colour)));
        else
            setPenColour(ui, colour);
    }
    void text(int x, int y, std::string_view s) {
        if (!visible.point(x, y)) return;
        if (calls)
            calls->push_back(GfxCall::textAt(x, y, s));
        else
            gfxOutTextXY(ui.gfx, x, y, s);
    }
    void line(int x1, int y1, int x2, int y2) {
        if (!visible.line(x1, y1, x2, y2)) return;
        if (calls)
            calls->push_back(GfxCall::lineBetween(x1, y1, x2, y2));
        else
            gfxLine(ui.gfx, x1, y1, x2, y2);
    }
    // Grown atoms are dimmed in the stereo pictures and labels while names are edited.
    int dimmed(const Atom& atom, int colour) const {
        return view.labelEditHighlight && isGrown(atom) ? kGrownColour : colour;
    }
};

// body(pass, first, last) over the whole list: straight away for a small structure, else the
// runs gathered on several threads and then drawn in order.
template <class Body>
void overAtoms(Pass& p, Body body) {
    const std::vector<AtomRun>& runs = *p.runs;
    const size_t parts = runs.size() - 1;
    if (parts <= 1) {
        body(p, runs.front(), runs.back());
        return;
    }
    std::vector<std::vector<GfxCall>>& calls = *p.keptCalls;  // kept between pictures
    calls.resize(parts);
    for (size_t part = 0; part < parts; ++part) {
        calls[part].clear();
        calls[part].reserve((runs[part + 1].place - runs[part].place) * kCallsPerAtom);
    }
    runParts(static_cast<unsigned>(parts), [&](unsigned part) {
        // filled as its own vector: the neighbouring vectors' ends share a cache line
        std::vector<GfxCall> mineCalls = std::move(calls[part]);
        Pass mine = p;
        mine.calls = &mineCalls;
        body(mine, runs[part], runs[part + 1]);
        calls[part] = std::move(mineCalls);
    });
    gfxDrawCalls(p.ui.gfx, calls);
}

// A "+" on the partner of a deleted atom that has been left with no bond of its own.
bool orphanedByDeletion(const Atom& a, const Atom& b) {
    return isDeleted(a) && b.bondList.empty() && b.bonded != 0 && !isDeleted(b);
}

// The point that divides a bond in proportion to the covalent radii of its ends.
int32_t splitCoordinate(int32_t a, int32_t b, float ra, float rb) {
    const double sum = static_cast<double>(ra) + rb;
    if (sum <= 0) return roundToInt(a + (b - static_cast<double>(a)) * 0.5);
    return roundToInt(a + (b - static_cast<double>(a)) * ra / sum);
}

// Each run walks the list and the picture side by side.
void monoRun(Pass& p, const AtomRun& first, const AtomRun& last) {
    const ViewState& view = p.view;
    size_t place = first.place;
    for (auto at = first.first; at != last.first; ++at, ++place) {
        const Atom& a = *at;
        if (!atomVisible(view, a)) continue;
        const ProjectedAtom& pa = p.picture.atoms[place];
        const int colourA = p.drawing ? atomColour(view, a, pa.colour) : 0;
        p.pen(colourA);
        if (getsMarker(a) && !view.showLabels) p.text(pa.viewX, pa.viewY, kMarker);
        if (isDeleted(a)) p.text(pa.viewX, pa.viewY, kDeletedMarker);
        for (const Atom* partner : a.bondList) {
            const Atom& b = *partner;
            if (!bondVisible(view, a, b)) continue;
            if (!isDeleted(a) && !isDeleted(b)) {
                const ProjectedAtom pb = p.partners.of(b);
                p.pen(colourA);
                if (!p.visible.line(pa.viewX, pa.viewY, pb.viewX, pb.viewY)) {
                    // both halves lie beyond the same edge: only the pen is left to set
                    if (p.drawing) p.pen(atomColour(view, b, pb.colour));
                    continue;
                }
                const int32_t mx =
                    splitCoordinate(pa.viewX, pb.viewX, a.covalentRadius, b.covalentRadius);
                const int32_t my =
                    splitCoordinate(pa.viewY, pb.viewY, a.covalentRadius, b.covalentRadius);
                p.line(pa.viewX, pa.viewY, mx, my);
                if (p.drawing) p.pen(atomColour(view, b, pb.colour));
                p.line(mx, my, pb.viewX, pb.viewY);
            } else if (orphanedByDeletion(a, b)) {
                const ProjectedAtom pb = p.partners.of(b);
                p.pen(pb.colour);
                p.text(pb.viewX, pb.viewY, kMarker);
            }
        }
    }
}

void stereoRun(Pass& p, const AtomRun& first, const AtomRun& last) {
    const ViewState& view = p.view;
    size_t place = first.place;
    for (auto at = first.first; at != last.first; ++at, ++place) {
        const Atom& a = *at;
        if (!atomVisible(view, a)) continue;
        const ProjectedAtom& pa = p.picture.atoms[place];
        const bool marker = getsMarker(a) && !view.showLabels;
        p.pen(p.dimmed(a, kLeftColour));
        if (marker) p.text(pa.viewX, pa.viewY, kMarker);
        if (isDeleted(a)) p.text(pa.viewX, pa.viewY, kDeletedMarker);
        p.pen(p.dimmed(a, kRightColour));
        if (marker) p.text(pa.stereoX, pa.viewY, kMarker);
        if (isDeleted(a)) p.text(pa.stereoX, pa.viewY, kDeletedMarker);
        for (const Atom* partner : a.bondList) {
            const Atom& b = *partner;
            if (!bondVisible(view, a, b)) continue;
            if (!isDeleted(a) && !isDeleted(b)) {
                const ProjectedAtom pb = p.partners.of(b);
                // Each bond is drawn once per image, so exclusive-or does not cancel it.
                p.pen(p.dimmed(b, kLeftColour));
                p.line(pa.viewX, pa.viewY, pb.viewX, pb.viewY);
                p.pen(p.dimmed(b, kRightColour));
                p.line(pa.stereoX, pa.viewY, pb.stereoX, pb.viewY);
            } else if (orphanedByDeletion(a, b)) {
                const ProjectedAtom pb = p.partners.of(b);
                p.pen(kLeftColour);
                p.text(pb.viewX, pb.viewY, kMarker);
                p.pen(kRightColour);
                p.text(pb.stereoX, pb.viewY, kMarker);
            }
        }
    }
}

void cellImage(Pass& p, bool right, int edgeColour, int labelColour) {
    const auto& corners = p.picture.corners;
    auto x = [right](const ProjectedAtom& corner) { return right ? corner.stereoX : corner.viewX; };
    p.pen(edgeColour);
    for (const auto& [from, to] : kCellEdges)
        p.line(x(corners[from]), corners[from].viewY, x(corners[to]), corners[to].viewY);
    p.pen(labelColour);
    for (const CornerLabel& label : kCornerLabels)
        p.text(x(corners[label.corner]), corners[label.corner].viewY, label.text);
}

void cell(Pass& p) {
    if (!p.view.stereo) {
        cellImage(p, false, kCellColour, kCellLabelColour);
    } else {
        cellImage(p, false, kLeftColour, kLeftColour);
        cellImage(p, true, kRightColour, kRightColour);
    }
}

void labelRun(Pass& p, const AtomRun& first, const AtomRun& last) {
    const ViewState& view = p.view;
    size_t place = first.place;
    for (auto at = first.first; at != last.first; ++at, ++place) {
        const Atom& a = *at;
        if (!atomVisible(view, a)) continue;
        const ProjectedAtom& pa = p.picture.atoms[place];
        const std::string_view text = a.label;
        if (!view.stereo) {
            p.pen(p.dimmed(a, brightColour(pa.colour)));
            p.text(pa.viewX, pa.viewY, text);
        } else {
            p.pen(p.dimmed(a, kLeftColour));
            p.text(pa.viewX, pa.viewY, text);
            p.pen(p.dimmed(a, kRightColour));
            p.text(pa.stereoX, pa.viewY, text);
        }
    }
}

void labels(Pass& p) {
    setTextFontSize(p.ui, p.ui.labelFont, kLabelSize);
    p.visible = visibleArea(p.ui.gfx, std::string(kLabelCapacity + 1, 'W'));
    overAtoms(p, labelRun);
    setTextFontSize(p.ui, p.ui.defaultFont, 0);
}

}  // namespace

void drawStructure(const Structure& s, const ViewState& view, ProjectedAtoms& picture, Ui& ui,
                   int colour) {
    if (!s.structureLoaded) return;
    // Markers and labels are centred on the atom; the layout stays for the caller.
    setTextLayout(ui, 0, 1, 1);
    const std::vector<AtomRun> runs = atomRuns(s.atoms, partCount(s.atoms.size(), kAtomsPerRun));
    projectStructure(s, view, picture, runs);
    Pass pass{s, view, picture, ui, colour != 0, AtomImages(s, view)};
    pass.runs = &runs;
    pass.keptCalls = &picture.calls.get();
    setViewport(ui, 2, 2, 748, 996);
    pass.visible = visibleArea(ui.gfx, "+o");
    if (!view.stereo) {
        if (!pass.drawing) setPenColour(ui, 0);
        overAtoms(pass, monoRun);
    } else {
        if (pass.drawing)
            gfxSetWriteMode(ui.gfx, WriteMode::Xor);  // not through the layer: its mode stays
        else
            setPenColour(ui, 0);
        overAtoms(pass, stereoRun);
    }
    drawInteractionLines(s, view, ui, pass.drawing);
    drawEllipsoids(s, view, picture, ui, pass.drawing, runs);
    drawDensityMesh(s, view, ui, pass.drawing);
    if (view.showCell) cell(pass);
    gfxSetWriteMode(ui.gfx, WriteMode::Copy);
    if (view.showLabels) labels(pass);
    setViewport(ui, 0, 0, 1000, 1000);
}

void clearStructureArea(Ui& ui) {
    clearArea(ui, 2, 2, 748, 996);
}

bool PictureRules::atomShown(const ViewState& view, const Atom& atom) {
    return atomVisible(view, atom);
}

bool PictureRules::bondDrawn(const ViewState& view, const Atom& a, const Atom& b) {
    return atomVisible(view, a) && bondVisible(view, a, b) && !isDeleted(a) && !isDeleted(b);
}

bool PictureRules::marker(const ViewState& view, const Atom& atom) {
    return getsMarker(atom) && !view.showLabels;
}

int PictureRules::atomColour(const ViewState& view, const Atom& atom, int elementColour) {
    return ::atomColour(view, atom, elementColour);
}

int PictureRules::labelColour(const ViewState& view, const Atom& atom, int elementColour) {
    return view.labelEditHighlight && isGrown(atom) ? kGrownColour : brightColour(elementColour);
}

double PictureRules::splitFraction(const Atom& a, const Atom& b) {
    const double sum = static_cast<double>(a.covalentRadius) + b.covalentRadius;
    return sum <= 0 ? 0.5 : a.covalentRadius / sum;
}

const std::array<std::array<int, 2>, 12>& PictureRules::cellEdges() {
    return kCellEdges;
}
