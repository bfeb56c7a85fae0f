// Hydrogen-fixing requests: the group types the refinement program can add to an atom, which
// atoms may carry a request, and the command that attaches requests to picked atoms.
#include "edit/hydrogen_fixing.h"

#include "edit/edit_transaction.h"
#include "platform/device.h"
#include "render/atom_picking.h"
#include "render/structure_drawing.h"
#include "render/view_keys.h"
#include "ui/buttons.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"
#include "ui/menu.h"
#include "ui/status_line.h"

namespace {

constexpr int kCaptionWidth = 7;
constexpr int kListLeft = 800, kListRight = 910;
constexpr int kListTop = 600;  // top of the first button
constexpr int kBoxBottom = 380, kBoxTop = 610;

void redraw(ProgramState& ps, Ui& ui) {
    clearStructureArea(ui);
    drawStructure(ps, ui, ps.drawColour);
}

// The list of group types; the chosen one, or nullptr after Esc (or a closed window).
const HydrogenGroup* chooseGroup(ProgramState& ps, Ui& ui) {
    const HydrogenGroup* chosen = nullptr;
    const int promptLines = showPrompt(ui, 1, kMenuText, "Pick a group type, Esc ends");
    Menu menu;
    useViewKeys(menu, ps, ui);
    menu.nested = true;
    menu.escapeLeaves = true;
    menu.clear = {752, 615, 1000, 1000};
    for (size_t i = 0; i < kHydrogenGroups.size(); ++i) {
        const std::string caption = padded(std::string(kHydrogenGroups[i].caption), kCaptionWidth);
        const HydrogenGroup* group = &kHydrogenGroups[i];
        menu.rows.push_back({kFirstHydrogenButton + static_cast<int>(i), caption,
                             menuRow(kListTop, static_cast<int>(i), kListLeft, kListRight), 3, 0,
                             [&chosen, group] {
                                 chosen = group;
                                 return MenuStep::Leave;
                             }});
    }
    menu.frame = menu.confine = {kListLeft, kBoxBottom, kListRight, kBoxTop};
    menu.takeDown = [&ui, promptLines] {
        clearArea(ui, 755, 53, 1000, 610);
        clearArea(ui, 755, 100, 1000, 640);
        clearPrompt(ui, 1, promptLines);
        confineMouse(ui, 755, 650, 1000, 900);
    };
    runMenu(ui, menu);
    return chosen;
}

}  // namespace

std::string hydrogenGroupStatus(const HydrogenGroup& group) {
    return "Current type: " + std::string(group.caption);
}

bool takesHydrogenRequest(const Atom& atom) {
    return !isPeak(atom) && !isHydrogenAtom(atom) && atom.ridingAfix == 0 && atom.grownMark != 'S';
}

void toggleHydrogenRequest(Atom& atom, int16_t code) {
    atom.hfixCode = atom.hfixCode == 0 ? code : 0;
}

void addHydrogensCommand(ProgramState& ps, Ui& ui) {
    const HydrogenGroup* group = chooseGroup(ps, ui);
    if (!group) return;

    showMessage(ui, 1, 3, hydrogenGroupStatus(*group));
    showPrompt(ui, 2, kMenuText, "Pick atoms, Esc ends");
    ps.hfixHighlight = true;
    redraw(ps, ui);
    Atom* atom = nullptr;
    while (pickAtom(ps, ui, atom)) {
        if (!atom || !takesHydrogenRequest(*atom)) continue;
        const auto request = [atom, group](std::string& what) {
            toggleHydrogenRequest(*atom, group->code);
            what = (atom->hfixCode ? "HFIX " + std::to_string(group->code) + " " : "no HFIX ") +
                   atom->label;
            return EditOutcome::Changed;
        };
        applyEdit(ps, ui, "", request, kRedrawOnly);  // the requests change no bonds
    }
    showMessage(ui, 1, 1, " ");
    clearPrompt(ui, 2, 1);
    ps.hfixHighlight = false;
    redraw(ps, ui);
}
