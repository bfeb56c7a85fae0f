// Rig for the editing menus: a fixture structure read, connected, centred and drawn on a
// scripted screen with the structure area as button 1, as the main screen leaves it; script
// pieces that click menu buttons and atoms; and snapshots taken by `state NAME` lines while a
// menu is still running.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "../model/atom_named.h"
#include "../ui/ui_test_support.h"
#include "base/text_format.h"
#include "edit/program_state.h"
#include "files/ins_reader.h"
#include "model/connectivity.h"
#include "render/structure_drawing.h"

inline std::string editFixtureText(const std::string& name) {
    std::ifstream in(std::string(RESVIEW_TEST_DATA) + "/edit/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the program held and showed at a `state` line of the script.
struct Snapshot {
    ProgramState ps;  // bond lists point into the live state: compare, do not follow
    ButtonTable buttons;
    std::array<StatusLine, kStatusLines + 1> status;
    std::vector<uint8_t> pixels;
};

struct EditRig {
    TestUi t;
    ProgramState ps;
    std::map<std::string, Snapshot> snaps;

    // The fixture file's structure, loaded as the File command loads it, and drawn.
    explicit EditRig(const std::string& fixture) : EditRig() { load(editFixtureText(fixture)); }
    EditRig() {
        buildElementTable(ps.elements);
        t.backend.stateHook = [this](const std::string& path) {
            snaps[path] = Snapshot{ps, t.ui.buttons, t.ui.status, t.ui.gfx.fb.pixels};
        };
    }

    void load(std::string_view text) {
        releaseAtoms(ps);
        readStructureText(ps, text, nullptr);
        ps.structureLoaded = true;
        rebuildConnectivity(ps);
        centreStructure(ps);
        defineButton(t.ui, 1, "", 0, 0, 750, 1000, 0, 7);
        drawStructure(ps, t.ui, ps.drawColour);
    }

    Atom& atom(const std::string& label) { return atomNamed(ps, label); }
    const Snapshot& snap(const std::string& name) {
        EXPECT_TRUE(snaps.count(name)) << "no state " << name;
        return snaps[name];
    }
    int pixelAtView(const Snapshot& s, int vx, int vy) const {
        const int px = worldToColumn(t.ui, 2) + vx, py = worldToRow(t.ui, 996) + vy;
        return s.pixels[static_cast<size_t>(py) * t.ui.gfx.fb.width + px];
    }
};

// Script pieces.
inline std::string clickAt(int x, int y) {
    return "move " + std::to_string(x) + " " + std::to_string(y) + "\nclick\nwait 20\n";
}
// The world point over an atom's last projected position.
inline std::string clickAtom(const ProgramState& ps, const Atom& atom) {
    const ProjectedAtom at = projectedOf(ps, atom);
    const int x = static_cast<int>(std::lround(at.viewX * 750.0 / 479));
    const int y = static_cast<int>(std::lround(1000 - at.viewY * 1000.0 / 479));
    return clickAt(x, y);
}
inline std::string typed(std::string_view text) {
    return (text.empty() ? std::string() : "type " + std::string(text) + "\n") +
           "key Enter\nwait 200\n";
}
constexpr const char* kEsc = "key Esc\nwait 20\n";

inline std::string labelsOf(const AtomList& atoms) {
    std::string text;
    for (const Atom& atom : atoms) text += (text.empty() ? "" : " ") + atom.label;
    return text;
}

// Pixels in the cells of a left-justified, vertically centred bitmap-font text at a world
// point that differ from that text alone in the colour: 0 when exactly it is shown there.
inline int textDifferences(const TestUi& t, const std::vector<uint8_t>& pixels, int x, int y,
                           int colour, std::string_view text, int cells) {
    const int column = worldToColumn(t.ui, x), row = worldToRow(t.ui, y);
    if (pixels.size() != t.ui.gfx.fb.pixels.size()) return -1;  // no such snapshot
    const Framebuffer want = referenceText(Adapter::Vga, column, row, HorizontalJustify::Left,
                                           VerticalJustify::Centre, colour, text);
    int n = 0;
    for (int py = row - 4; py <= row + 4; ++py)
        for (int px = column; px < column + 8 * cells && px < want.width; ++px) {
            const size_t i = static_cast<size_t>(py) * want.width + px;
            n += pixels[i] != want.pixels[i];
        }
    return n;
}
