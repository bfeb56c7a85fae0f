// The structure drawing: one pass over the atom list in view pixels, mono with split bonds in
// the atoms' colours or the stereo pair in exclusive-or, then the cell and the labels. The
// erase pass repeats every pixel in colour 0, so it must take exactly the same path.
#include "render/structure_drawing.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_format.h"
#include "platform/gfx.h"
#include "base/parallel_parts.h"
#include "render/ellipsoid_drawing.h"
#include "render/interaction_drawing.h"
#include "render/projection.h"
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

bool hasSymbol(const Atom& atom, char first, char second) {
    return atom.element.size() == 2 && atom.element[0] == first && atom.element[1] == second;
}
bool isHydrogen(const Atom& atom) {
    return hasSymbol(atom, 'H', ' ');
}
bool isDeleted(const Atom& atom) {
    return atom.deleteMark == 'D';
}
bool isGrown(const Atom& atom) {
    return atom.grownMark == 'S';
}

bool atomVisible(const ProgramState& ps, const Atom& atom) {
    return !(!ps.showQ && isPeak(atom)) && !(!ps.showH && isHydrogen(atom));
}

bool bondVisible(const ProgramState& ps, const Atom& a, const Atom& b) {
    if (!ps.showQ && (isPeak(a) || isPeak(b))) return false;
    if (!ps.showH && (isHydrogen(a) || isHydrogen(b))) return false;
    return true;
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
int atomColour(const ProgramState& ps, const Atom& atom) {
    int colour = atom.colour;
    if (isGrown(atom) && (ps.labelEditHighlight || ps.hfixHighlight || ps.anisoHighlight))
        colour = kGrownColour;
    if (ps.labelEditHighlight && atom.label == atom.labelAsRead && isPeak(atom) && !isGrown(atom))
        colour = brightColour(atom.colour);
    if (atom.centroidMark == 'C' && ps.centroidSelectMode) colour = brightColour(atom.colour);
    if (ps.hfixHighlight && !isPeak(atom) && !isGrown(atom) && atom.hfixCode != 0)
        colour = brightColour(atom.colour);
    if (ps.anisoHighlight && !isPeak(atom) && !isGrown(atom) && atom.targetKind == 2)
        colour = brightColour(atom.colour);
    return colour;
}

// The part of the picture that can show: the viewport, in its own pixels, widened by what a
// text centred on a point outside it may still reach. Anything wholly outside is skipped; the
// pixels are those clipping would have left.
struct Visible {
    int width = 0, height = 0;
    int reach = 0;  // pixels a marker or label reaches from its centre

    bool point(int32_t x, int32_t y) const {
        return x >= -reach && x < width + reach && y >= -reach && y < height + reach;
    }
    // False only when both ends lie beyond one edge, where no pixel of the line can show.
    bool line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
        constexpr int kPen = 2;  // more than any line thickness reaches
        return !((x1 < -kPen && x2 < -kPen) || (y1 < -kPen && y2 < -kPen) ||
                 (x1 >= width + kPen && x2 >= width + kPen) ||
                 (y1 >= height + kPen && y2 >= height + kPen));
    }
};

Visible visibleArea(const GraphicsDevice& g, std::string_view widestText) {
    Visible v;
    v.width = g.viewport.right - g.viewport.left + 1;
    v.height = g.viewport.bottom - g.viewport.top + 1;
    v.reach = std::max(gfxTextWidth(g, widestText), gfxTextHeight(g)) + 2;
    return v;
}

constexpr size_t kAtomsPerRun = 8192;  // fewer are drawn straight away
constexpr size_t kCallsPerAtom = 6;    // about what a stereo picture takes

// The pass in progress. While erasing the pen is set to 0 once and never changed.
struct Pass {
    ProgramState& ps;
    Ui& ui;
    bool drawing;
    Visible visible{};
    // The calls of a run of atoms, gathered on a thread of its own; made straight away when
    // there is none.
    std::vector<GfxCall>* calls = nullptr;
    const std::vector<AtomList::iterator>* runs = nullptr;  // the list cut for the threads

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
        return ps.labelEditHighlight && isGrown(atom) ? kGrownColour : colour;
    }
};

// body(pass, first, last) over the whole list: straight away for a small structure, else the
// runs gathered on several threads and then drawn in order.
template <class Body>
void overAtoms(Pass& p, Body body) {
    const std::vector<AtomList::iterator>& runs = *p.runs;
    const size_t parts = runs.size() - 1;
    if (parts <= 1) {
        body(p, runs.front(), runs.back());
        return;
    }
    std::vector<std::vector<GfxCall>> calls(parts);
    for (size_t part = 0; part < parts; ++part)  // from this thread's heap, kept between pictures
        calls[part].reserve(static_cast<size_t>(std::distance(runs[part], runs[part + 1])) *
                            kCallsPerAtom);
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

void monoRun(Pass& p, AtomList::iterator first, AtomList::iterator last) {
    const ProgramState& ps = p.ps;
    for (auto at = first; at != last; ++at) {
        const Atom& a = *at;
        if (!atomVisible(ps, a)) continue;
        const int colourA = p.drawing ? atomColour(ps, a) : 0;
        p.pen(colourA);
        if (getsMarker(a) && !ps.showLabels) p.text(a.viewX, a.viewY, kMarker);
        if (isDeleted(a)) p.text(a.viewX, a.viewY, kDeletedMarker);
        for (const Atom* partner : a.bondList) {
            const Atom& b = *partner;
            if (!bondVisible(ps, a, b)) continue;
            if (!isDeleted(a) && !isDeleted(b)) {
                p.pen(colourA);
                if (!p.visible.line(a.viewX, a.viewY, b.viewX, b.viewY)) {
                    // both halves lie beyond the same edge: only the pen is left to set
                    if (p.drawing) p.pen(atomColour(ps, b));
                    continue;
                }
                const int32_t mx =
                    splitCoordinate(a.viewX, b.viewX, a.covalentRadius, b.covalentRadius);
                const int32_t my =
                    splitCoordinate(a.viewY, b.viewY, a.covalentRadius, b.covalentRadius);
                p.line(a.viewX, a.viewY, mx, my);
                if (p.drawing) p.pen(atomColour(ps, b));
                p.line(mx, my, b.viewX, b.viewY);
            } else if (orphanedByDeletion(a, b)) {
                p.pen(b.colour);
                p.text(b.viewX, b.viewY, kMarker);
            }
        }
    }
}

void stereoRun(Pass& p, AtomList::iterator first, AtomList::iterator last) {
    const ProgramState& ps = p.ps;
    for (auto at = first; at != last; ++at) {
        const Atom& a = *at;
        if (!atomVisible(ps, a)) continue;
        const bool marker = getsMarker(a) && !ps.showLabels;
        p.pen(p.dimmed(a, kLeftColour));
        if (marker) p.text(a.viewX, a.viewY, kMarker);
        if (isDeleted(a)) p.text(a.viewX, a.viewY, kDeletedMarker);
        p.pen(p.dimmed(a, kRightColour));
        if (marker) p.text(a.stereoX, a.viewY, kMarker);
        if (isDeleted(a)) p.text(a.stereoX, a.viewY, kDeletedMarker);
        for (const Atom* partner : a.bondList) {
            const Atom& b = *partner;
            if (!bondVisible(ps, a, b)) continue;
            if (!isDeleted(a) && !isDeleted(b)) {
                // Each bond is drawn once per image, so exclusive-or does not cancel it.
                p.pen(p.dimmed(b, kLeftColour));
                p.line(a.viewX, a.viewY, b.viewX, b.viewY);
                p.pen(p.dimmed(b, kRightColour));
                p.line(a.stereoX, a.viewY, b.stereoX, b.viewY);
            } else if (orphanedByDeletion(a, b)) {
                p.pen(kLeftColour);
                p.text(b.viewX, b.viewY, kMarker);
                p.pen(kRightColour);
                p.text(b.stereoX, b.viewY, kMarker);
            }
        }
    }
}

void cellImage(Pass& p, bool right, int edgeColour, int labelColour) {
    const auto& corners = p.ps.cellCorners;
    auto x = [right](const Atom& corner) { return right ? corner.stereoX : corner.viewX; };
    p.pen(edgeColour);
    for (const auto& [from, to] : kCellEdges)
        p.line(x(corners[from]), corners[from].viewY, x(corners[to]), corners[to].viewY);
    p.pen(labelColour);
    for (const CornerLabel& label : kCornerLabels)
        p.text(x(corners[label.corner]), corners[label.corner].viewY, label.text);
}

void cell(Pass& p) {
    if (!p.ps.stereo) {
        cellImage(p, false, kCellColour, kCellLabelColour);
    } else {
        cellImage(p, false, kLeftColour, kLeftColour);
        cellImage(p, true, kRightColour, kRightColour);
    }
}

void labelRun(Pass& p, AtomList::iterator first, AtomList::iterator last) {
    const ProgramState& ps = p.ps;
    for (auto at = first; at != last; ++at) {
        const Atom& a = *at;
        if (!atomVisible(ps, a)) continue;
        const std::string_view text = a.label;
        if (!ps.stereo) {
            p.pen(p.dimmed(a, brightColour(a.colour)));
            p.text(a.viewX, a.viewY, text);
        } else {
            p.pen(p.dimmed(a, kLeftColour));
            p.text(a.viewX, a.viewY, text);
            p.pen(p.dimmed(a, kRightColour));
            p.text(a.stereoX, a.viewY, text);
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

void drawStructure(ProgramState& ps, Ui& ui, int colour) {
    if (!ps.structureLoaded) return;
    Pass pass{ps, ui, colour != 0};
    // Markers and labels are centred on the atom; the layout stays for the caller.
    setTextLayout(ui, 0, 1, 1);
    const std::vector<AtomList::iterator> runs =
        atomRuns(ps.atoms, partCount(ps.atoms.size(), kAtomsPerRun));
    pass.runs = &runs;
    projectStructure(ps, runs);
    setViewport(ui, 2, 2, 748, 996);
    pass.visible = visibleArea(ui.gfx, "+o");
    if (!ps.stereo) {
        if (!pass.drawing) setPenColour(ui, 0);
        overAtoms(pass, monoRun);
    } else {
        if (pass.drawing)
            gfxSetWriteMode(ui.gfx, WriteMode::Xor);  // not through the layer: its mode stays
        else
            setPenColour(ui, 0);
        overAtoms(pass, stereoRun);
    }
    drawInteractionLines(ps, ui, pass.drawing);
    drawEllipsoids(ps, ui, pass.drawing);
    if (ps.showCell) cell(pass);
    gfxSetWriteMode(ui.gfx, WriteMode::Copy);
    if (ps.showLabels) labels(pass);
    setViewport(ui, 0, 0, 1000, 1000);
}

void clearStructureArea(Ui& ui) {
    clearArea(ui, 2, 2, 748, 996);
}

bool PictureRules::atomShown(const ProgramState& ps, const Atom& atom) {
    return atomVisible(ps, atom);
}

bool PictureRules::bondDrawn(const ProgramState& ps, const Atom& a, const Atom& b) {
    return atomVisible(ps, a) && bondVisible(ps, a, b) && !isDeleted(a) && !isDeleted(b);
}

bool PictureRules::marker(const ProgramState& ps, const Atom& atom) {
    return getsMarker(atom) && !ps.showLabels;
}

int PictureRules::atomColour(const ProgramState& ps, const Atom& atom) {
    return ::atomColour(ps, atom);
}

int PictureRules::labelColour(const ProgramState& ps, const Atom& atom) {
    return ps.labelEditHighlight && isGrown(atom) ? kGrownColour : brightColour(atom.colour);
}

double PictureRules::splitFraction(const Atom& a, const Atom& b) {
    const double sum = static_cast<double>(a.covalentRadius) + b.covalentRadius;
    return sum <= 0 ? 0.5 : a.covalentRadius / sum;
}

const std::array<std::array<int, 2>, 12>& PictureRules::cellEdges() {
    return kCellEdges;
}
