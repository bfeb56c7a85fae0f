// Ring centroids defined as pseudo-atoms from picked atoms.
#include "edit/centroids_command.h"

#include <string>

#include "base/text_format.h"
#include "edit/edit_transaction.h"
#include "geometry/symmetry_equivalents.h"
#include "platform/device.h"
#include "render/atom_picking.h"
#include "render/structure_drawing.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"
#include "ui/status_line.h"

namespace {

constexpr int kMemberTone = 200;  // Hz
constexpr int kMemberToneMs = 10;
constexpr int kPromptColour = 10;
constexpr float kCentroidU = 0.05f;
constexpr float kCentroidSof = 11.0f;

// Erase and draw again, so the chosen members change their colour in place.
void redrawInPlace(ProgramState& ps, Ui& ui) {
    drawStructure(ps, ui, 0);
    drawStructure(ps, ui, ps.drawColour);
}

void clearMembers(Structure& ps) {
    for (Atom& atom : ps.atoms) atom.centroidMark = ' ';
}

}  // namespace

Atom& addCentroid(Structure& ps, const std::array<float, 3>& sums, int members) {
    ++ps.centroidCounter;  // a byte: wraps after 255 like the count it stands for
    Atom centroid;
    const float n = static_cast<float>(members);
    centroid.x = sums[0] / n;
    centroid.y = sums[1] / n;
    centroid.z = sums[2] / n;
    centroid.element = "CC";
    centroid.label = cutText("CC" + std::to_string(ps.centroidCounter), kLabelCapacity);
    centroid.labelAsRead = centroid.label;
    centroid.covalentRadius = 0;
    centroid.kind = centroid.targetKind = 1;
    centroid.u11 = kCentroidU;
    centroid.sof = kCentroidSof;
    toViewFrame(ps, centroid);
    ps.atoms.push_front(std::move(centroid));
    ++ps.atomCount;
    return ps.atoms.front();
}

void defineCentroids(ProgramState& ps, Ui& ui) {
    confineMouse(ui, 755, 680, 1000, 840);
    ps.centroidSelectMode = true;
    // one group, its members picked and the centroid added, is one change to undo
    bool grouped = true;
    const auto group = [&](std::string& what) {
        int members = 0;
        std::array<float, 3> sums{};
        for (;;) {
            showMessage(ui, 1, kPromptColour, "Select atom # " + std::to_string(members + 1));
            Atom* atom = nullptr;
            if (!pickAtom(ps, ui, atom)) break;
            if (!atom) continue;
            beep(ui, kMemberTone, kMemberToneMs);
            // Picking a member again takes it out of the group.
            const float sign = atom->centroidMark == 'C' ? -1.0f : 1.0f;
            members += atom->centroidMark == 'C' ? -1 : 1;
            sums[0] += sign * atom->x;
            sums[1] += sign * atom->y;
            sums[2] += sign * atom->z;
            atom->centroidMark = atom->centroidMark == 'C' ? ' ' : 'C';
            redrawInPlace(ps, ui);
        }
        grouped = members >= 2;
        if (!grouped) return EditOutcome::Cancelled;
        what += addCentroid(ps, sums, members).label;
        clearMembers(ps);
        return EditOutcome::Changed;
    };
    for (;;) {
        applyEdit(ps, ui, "centroid ", group, {.listing = false, .centre = false});
        if (!grouped || quitRequested(*ui.dev)) break;  // a closed window starts no new group
    }
    clearMembers(ps);
    for (int line = 1; line <= 8; ++line) showMessage(ui, line, 0, " ");
    confineMouse(ui, 755, 570, 1000, 1000);
    ps.centroidSelectMode = false;
    clearStructureArea(ui);
    drawStructure(ps, ui, ps.drawColour);
}
