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
#include "render/structure_drawing_list.h"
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

// What the rules read of an atom, from the list's node or from the drawing's copy of it.
bool peak(const Atom& a) {
    return isPeak(a);
}
bool hydrogen(const Atom& a) {
    return isHydrogenAtom(a);
}
bool isDeleted(const Atom& a) {
    return a.deleteMark == 'D';
}
bool isGrown(const Atom& a) {
    return a.grownMark == 'S';
}
bool chosenForCentroid(const Atom& a) {
    return a.centroidMark == 'C';
}
bool labelAsRead(const Atom& a) {
    return a.label == a.labelAsRead;
}
bool hfixed(const Atom& a) {
    return a.hfixCode != 0;
}
bool anisoTarget(const Atom& a) {
    return a.targetKind == 2;
}
bool noOwnBonds(const Atom& a) {
    return a.bondList.empty();
}
bool bondedAtAll(const Atom& a) {
    return a.bonded != 0;
}
bool noNonPeakBonds(const Atom& a) {
    return a.nonPeakBonds == 0;
}
int16_t partOf(const Atom& a) {
    return a.part;
}
float radiusOf(const Atom& a) {
    return a.covalentRadius;
}

bool peak(const DrawnAtom& a) {
    return a.has(DrawnAtom::kPeak);
}
bool hydrogen(const DrawnAtom& a) {
    return a.has(DrawnAtom::kHydrogen);
}
bool isDeleted(const DrawnAtom& a) {
    return a.has(DrawnAtom::kDeleted);
}
bool isGrown(const DrawnAtom& a) {
    return a.has(DrawnAtom::kGrown);
}
bool chosenForCentroid(const DrawnAtom& a) {
    return a.has(DrawnAtom::kCentroidChosen);
}
bool labelAsRead(const DrawnAtom& a) {
    return a.has(DrawnAtom::kLabelAsRead);
}
bool hfixed(const DrawnAtom& a) {
    return a.has(DrawnAtom::kHfix);
}
bool anisoTarget(const DrawnAtom& a) {
    return a.has(DrawnAtom::kAnisoTarget);
}
bool noOwnBonds(const DrawnAtom& a) {
    return a.has(DrawnAtom::kBondListEmpty);
}
bool bondedAtAll(const DrawnAtom& a) {
    return a.has(DrawnAtom::kBonded);
}
bool noNonPeakBonds(const DrawnAtom& a) {
    return a.has(DrawnAtom::kNoNonPeakBonds);
}
int16_t partOf(const DrawnAtom& a) {
    return a.part;
}
float radiusOf(const DrawnAtom& a) {
    return a.covalentRadius;
}

template <class A>
bool atomVisible(const ViewState& view, const A& atom) {
    return !(!view.showQ && peak(atom)) && !(!view.showH && hydrogen(atom)) &&
           partShown(view, partOf(atom));
}

template <class A>
bool bondVisible(const ViewState& view, const A& a, const A& b) {
    if (!view.showQ && (peak(a) || peak(b))) return false;
    if (!view.showH && (hydrogen(a) || hydrogen(b))) return false;
    return partShown(view, partOf(a)) && partShown(view, partOf(b));
}

// Atoms without a bond of their own to a non-peak show a "+"; a peak or hydrogen whose bonds
// all go to peaks does not.
template <class A>
bool getsMarker(const A& atom) {
    if (isDeleted(atom)) return false;
    return !bondedAtAll(atom) || (noNonPeakBonds(atom) && !peak(atom) && !hydrogen(atom));
}

// The bright variant; the display keeps the low four bits of what it is given.
int brightColour(int colour) {
    return (colour + 8) & 0x0F;
}

// Mono colour of an atom: the last rule that applies wins.
template <class A>
int atomColour(const ViewState& view, const A& atom, int elementColour) {
    int colour = elementColour;
    if (isGrown(atom) && (view.labelEditHighlight || view.hfixHighlight || view.anisoHighlight))
        colour = kGrownColour;
    if (view.labelEditHighlight && labelAsRead(atom) && peak(atom) && !isGrown(atom))
        colour = brightColour(elementColour);
    if (chosenForCentroid(atom) && view.centroidSelectMode) colour = brightColour(elementColour);
    if (view.hfixHighlight && !peak(atom) && !isGrown(atom) && hfixed(atom))
        colour = brightColour(elementColour);
    if (view.anisoHighlight && !peak(atom) && !isGrown(atom) && anisoTarget(atom))
        colour = brightColour(elementColour);
    return colour;
}

constexpr size_t kAtomsPerRun = 8192;  // fewer are drawn straight away
constexpr size_t kCallsPerAtom = 6;    // about what a stereo picture takes

// The atoms of one run as the plain path reads them: the list walked, every bond's partner
// projected again from its own coordinates.
struct ListAtoms {
    const std::vector<AtomRun>& runs;
    AtomImages partners;

    template <class Visit>
    void each(unsigned part, Visit&& visit) {
        size_t place = runs[part].place;
        for (auto at = runs[part].first; at != runs[part + 1].first; ++at, ++place)
            visit(place, *at);
    }
    template <class Visit>
    void bonds(size_t, const Atom& a, Visit&& visit) {
        for (const Atom* partner : a.bondList) visit(*partner, partners.of(*partner));
    }
    std::string_view label(size_t, const Atom& a) const { return a.label; }
};

// The same from the drawing's copy of the list: the partners' places found once, their
// pixels those of this picture.
struct KeptAtoms {
    const StructureDrawList& list;
    const ProjectedAtoms& picture;

    template <class Visit>
    void each(unsigned part, Visit&& visit) const {
        for (size_t k = list.runs[part].place; k < list.runs[part + 1].place; ++k)
            visit(k, list.atoms[k]);
    }
    template <class Visit>
    void bonds(size_t place, const DrawnAtom&, Visit&& visit) const {
        for (uint32_t b = list.bondStart[place]; b < list.bondStart[place + 1]; ++b) {
            const uint32_t partner = list.partners[b];
            visit(list.atoms[partner], picture.atoms[partner]);
        }
    }
    std::string_view label(size_t place, const DrawnAtom&) const {
        return list.nodes[place]->label;
    }
};

// The pass in progress. While erasing the pen is set to 0 once and never changed.
struct Pass {
    const Structure& s;
    const ViewState& view;
    const ProjectedAtoms& picture;
    Ui& ui;
    bool drawing;
    Visible visible{};
    // The calls of a run of atoms, gathered on a thread of its own; made straight away when
    // there is none.
    std::vector<GfxCall>* calls = nullptr;
    const std::vector<AtomRun>* runs = nullptr;              // the list cut for the threads
    const StructureDrawList* kept = nullptr;                 // the copy drawn from, if any
    std::vector<std::vector<GfxCall>>* keptCalls = nullptr;  // the runs' call lists
    // A run's calls set the pen only before a line or text that needs the colour, and the
    // last colour wanted at the run's end: only the colour of each line and text and the one
    // left afterwards show. The plain path sets it at every change asked for.
    bool lazyPen = true;
    bool twoColours = false;  // the pen's values as penColour gives them
    int wanted = -1, given = -1;

    void pen(int colour) {
        if (!drawing) return;
        if (!calls)
            setPenColour(ui, colour);
        else if (lazyPen)
            wanted = twoColours ? (colour != 0 ? 1 : 0) : colour;
        else
            calls->push_back(GfxCall::colourOf(penColour(ui, colour)));
    }
    void take() {
        if (lazyPen && wanted != given) {
            calls->push_back(GfxCall::colourOf(wanted));
            given = wanted;
        }
    }
    void finish() {
        if (calls && lazyPen && wanted != -1) take();
    }
    void text(int x, int y, std::string_view s) {
        if (!visible.point(x, y)) return;
        if (calls) {
            take();
            calls->push_back(GfxCall::textAt(x, y, s));
        } else {
            gfxOutTextXY(ui.gfx, x, y, s);
        }
    }
    void line(int x1, int y1, int x2, int y2) {
        if (!visible.line(x1, y1, x2, y2)) return;
        if (calls) {
            take();
            calls->push_back(GfxCall::lineBetween(x1, y1, x2, y2));
        } else {
            gfxLine(ui.gfx, x1, y1, x2, y2);
        }
    }
    // Grown atoms are dimmed in the stereo pictures and labels while names are edited.
    template <class A>
    int dimmed(const A& atom, int colour) const {
        return view.labelEditHighlight && isGrown(atom) ? kGrownColour : colour;
    }
};

// run(pass, atoms, part) for one run, with the atoms read from the kept copy or the list.
template <class Run>
void runOf(Pass& p, unsigned part, Run run) {
    if (p.kept) {
        KeptAtoms atoms{*p.kept, p.picture};
        run(p, atoms, part);
    } else {
        ListAtoms atoms{*p.runs, AtomImages(p.s, p.view)};
        run(p, atoms, part);
    }
}

// run over the whole list: straight away for a small structure, else the runs gathered on
// several threads and then drawn in order.
template <class Run>
void overAtoms(Pass& p, Run run) {
    const std::vector<AtomRun>& runs = *p.runs;
    const size_t parts = runs.size() - 1;
    if (parts <= 1) {
        runOf(p, 0, run);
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
        mine.twoColours = penColour(p.ui, 2) != 2;
        mine.wanted = mine.given = -1;
        runOf(mine, part, run);
        mine.finish();
        calls[part] = std::move(mineCalls);
    });
    gfxDrawCalls(p.ui.gfx, calls);
}

// A "+" on the partner of a deleted atom that has been left with no bond of its own.
template <class A>
bool orphanedByDeletion(const A& a, const A& b) {
    return isDeleted(a) && noOwnBonds(b) && bondedAtAll(b) && !isDeleted(b);
}

// The point that divides a bond in proportion to the covalent radii of its ends.
int32_t splitCoordinate(int32_t a, int32_t b, float ra, float rb) {
    const double sum = static_cast<double>(ra) + rb;
    if (sum <= 0) return roundToInt(a + (b - static_cast<double>(a)) * 0.5);
    return roundToInt(a + (b - static_cast<double>(a)) * ra / sum);
}

// Each run walks the atoms and the picture side by side.
struct MonoRun {
    template <class Atoms>
    void operator()(Pass& p, Atoms& atoms, unsigned part) const {
        const ViewState& view = p.view;
        atoms.each(part, [&](size_t place, const auto& a) {
            if (!atomVisible(view, a)) return;
            const ProjectedAtom& pa = p.picture.atoms[place];
            const int colourA = p.drawing ? atomColour(view, a, pa.colour) : 0;
            p.pen(colourA);
            if (getsMarker(a) && !view.showLabels) p.text(pa.viewX, pa.viewY, kMarker);
            if (isDeleted(a)) p.text(pa.viewX, pa.viewY, kDeletedMarker);
            atoms.bonds(place, a, [&](const auto& b, const ProjectedAtom& pb) {
                if (!bondVisible(view, a, b)) return;
                if (!isDeleted(a) && !isDeleted(b)) {
                    p.pen(colourA);
                    if (!p.visible.line(pa.viewX, pa.viewY, pb.viewX, pb.viewY)) {
                        // both halves lie beyond the same edge: only the pen is left to set
                        if (p.drawing) p.pen(atomColour(view, b, pb.colour));
                        return;
                    }
                    const float ra = radiusOf(a), rb = radiusOf(b);
                    const int32_t mx = splitCoordinate(pa.viewX, pb.viewX, ra, rb);
                    const int32_t my = splitCoordinate(pa.viewY, pb.viewY, ra, rb);
                    p.line(pa.viewX, pa.viewY, mx, my);
                    if (p.drawing) p.pen(atomColour(view, b, pb.colour));
                    p.line(mx, my, pb.viewX, pb.viewY);
                } else if (orphanedByDeletion(a, b)) {
                    p.pen(pb.colour);
                    p.text(pb.viewX, pb.viewY, kMarker);
                }
            });
        });
    }
};

struct StereoRun {
    template <class Atoms>
    void operator()(Pass& p, Atoms& atoms, unsigned part) const {
        const ViewState& view = p.view;
        atoms.each(part, [&](size_t place, const auto& a) {
            if (!atomVisible(view, a)) return;
            const ProjectedAtom& pa = p.picture.atoms[place];
            const bool marker = getsMarker(a) && !view.showLabels;
            p.pen(p.dimmed(a, kLeftColour));
            if (marker) p.text(pa.viewX, pa.viewY, kMarker);
            if (isDeleted(a)) p.text(pa.viewX, pa.viewY, kDeletedMarker);
            p.pen(p.dimmed(a, kRightColour));
            if (marker) p.text(pa.stereoX, pa.viewY, kMarker);
            if (isDeleted(a)) p.text(pa.stereoX, pa.viewY, kDeletedMarker);
            atoms.bonds(place, a, [&](const auto& b, const ProjectedAtom& pb) {
                if (!bondVisible(view, a, b)) return;
                if (!isDeleted(a) && !isDeleted(b)) {
                    // Each bond is drawn once per image, so exclusive-or does not cancel it.
                    p.pen(p.dimmed(b, kLeftColour));
                    p.line(pa.viewX, pa.viewY, pb.viewX, pb.viewY);
                    p.pen(p.dimmed(b, kRightColour));
                    p.line(pa.stereoX, pa.viewY, pb.stereoX, pb.viewY);
                } else if (orphanedByDeletion(a, b)) {
                    p.pen(kLeftColour);
                    p.text(pb.viewX, pb.viewY, kMarker);
                    p.pen(kRightColour);
                    p.text(pb.stereoX, pb.viewY, kMarker);
                }
            });
        });
    }
};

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

struct LabelRun {
    template <class Atoms>
    void operator()(Pass& p, Atoms& atoms, unsigned part) const {
        const ViewState& view = p.view;
        atoms.each(part, [&](size_t place, const auto& a) {
            if (!atomVisible(view, a)) return;
            const ProjectedAtom& pa = p.picture.atoms[place];
            const std::string_view text = atoms.label(place, a);
            if (!view.stereo) {
                p.pen(p.dimmed(a, brightColour(pa.colour)));
                p.text(pa.viewX, pa.viewY, text);
            } else {
                p.pen(p.dimmed(a, kLeftColour));
                p.text(pa.viewX, pa.viewY, text);
                p.pen(p.dimmed(a, kRightColour));
                p.text(pa.stereoX, pa.viewY, text);
            }
        });
    }
};

void labels(Pass& p) {
    setTextFontSize(p.ui, p.ui.labelFont, kLabelSize);
    p.visible = visibleArea(p.ui.gfx, std::string(kLabelCapacity + 1, 'W'));
    overAtoms(p, LabelRun{});
    setTextFontSize(p.ui, p.ui.defaultFont, 0);
}

bool& plainDrawing() {
    static bool plain = false;
    return plain;
}

// The picture's pixels from the kept copy, each run on a thread of its own.
void projectKept(const Structure& s, const ViewState& view, const StructureDrawList& list,
                 ProjectedAtoms& picture) {
    picture.atoms.resize(list.atoms.size());
    runParts(static_cast<unsigned>(list.runs.size() - 1), [&](unsigned part) {
        const AtomImages images(s, view);
        for (size_t k = list.runs[part].place; k < list.runs[part + 1].place; ++k) {
            const DrawnAtom& a = list.atoms[k];
            ProjectedAtom& out = picture.atoms[k];
            images.projectPoint(a.x, a.y, a.z, out);
            out.colour = a.colour;
        }
    });
    AtomImages corners(s, view);
    for (size_t n = 0; n < s.cellCorners.size(); ++n)
        corners.project(s.cellCorners[n], picture.corners[n]);
}

// Everything drawStructure draws, once the atoms are projected and the pass set up.
void drawPass(const Structure& s, const ViewState& view, ProjectedAtoms& picture, Ui& ui,
              Pass& pass) {
    setViewport(ui, 2, 2, 748, 996);
    pass.visible = visibleArea(ui.gfx, "+o");
    if (!view.stereo) {
        if (!pass.drawing) setPenColour(ui, 0);
        overAtoms(pass, MonoRun{});
    } else {
        if (pass.drawing)
            gfxSetWriteMode(ui.gfx, WriteMode::Xor);  // not through the layer: its mode stays
        else
            setPenColour(ui, 0);
        overAtoms(pass, StereoRun{});
    }
    drawInteractionLines(s, view, ui, pass.drawing);
    drawEllipsoids(s, view, picture, ui, pass.drawing, *pass.runs);
    drawDensityMesh(s, view, picture, ui, pass.drawing);
    if (view.showCell) cell(pass);
    gfxSetWriteMode(ui.gfx, WriteMode::Copy);
    if (view.showLabels) labels(pass);
    setViewport(ui, 0, 0, 1000, 1000);
}

// The picture drawn from the kept copy, which holds the structure as it is.
void drawKept(const Structure& s, const ViewState& view, ProjectedAtoms& picture, Ui& ui,
              int colour, const StructureDrawList& list) {
    projectKept(s, view, list, picture);
    Pass pass{s, view, picture, ui, colour != 0};
    pass.runs = &list.runs;
    pass.kept = &list;
    pass.keptCalls = &picture.calls.get();
    drawPass(s, view, picture, ui, pass);
}

}  // namespace

bool& drawStructureOneByOne() {
    return plainDrawing();
}

void drawStructure(const Structure& s, const ViewState& view, ProjectedAtoms& picture, Ui& ui,
                   int colour) {
    if (!s.structureLoaded) return;
    // Markers and labels are centred on the atom; the layout stays for the caller.
    setTextLayout(ui, 0, 1, 1);
    const unsigned parts = partCount(s.atoms.size(), kAtomsPerRun);
    if (!plainDrawing()) {
        StructureDrawList& list = picture.drawList.get();
        refreshDrawList(s, list, parts);
        if (list.usable) {
            drawKept(s, view, picture, ui, colour, list);
            return;
        }
    }
    const std::vector<AtomRun> runs = atomRuns(s.atoms, parts);
    projectStructure(s, view, picture, runs);
    Pass pass{s, view, picture, ui, colour != 0};
    pass.runs = &runs;
    pass.keptCalls = &picture.calls.get();
    pass.lazyPen = !plainDrawing();
    drawPass(s, view, picture, ui, pass);
}

void redrawStructure(const Structure& s, const ViewState& view, ProjectedAtoms& picture, Ui& ui,
                     int colour) {
    const StructureDrawList* list = picture.drawList.held.get();
    if (!s.structureLoaded || plainDrawing() || !list || !list->usable ||
        list->atoms.size() != s.atoms.size() ||
        list->runs.size() != partCount(s.atoms.size(), kAtomsPerRun) + 1) {
        drawStructure(s, view, picture, ui, colour);
        return;
    }
    setTextLayout(ui, 0, 1, 1);
    drawKept(s, view, picture, ui, colour, *list);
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
