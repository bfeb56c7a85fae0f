// The delete menu: atoms and fragments picked for deletion, all peaks, hydrogens or grown atoms.
#include "edit/delete_menu.h"

#include <string>
#include <unordered_map>

#include "files/atom_names.h"

#include "model/connectivity.h"
#include "platform/device.h"
#include "render/atom_picking.h"
#include "render/structure_drawing.h"
#include "render/view_keys.h"
#include "shell/messages.h"
#include "shell/status_line.h"
#include "ui/buttons.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"

namespace {

enum Button {
    kExit = 2,
    kPickAtoms = 3,
    kPickFragments = 4,
    kAllPeaks = 5,
    kAllHydrogens = 6,
    kAllGrown = 7,
};

std::string padded(std::string caption) {
    caption.resize(19, ' ');
    return caption;
}

bool matches(const Atom& atom, DeleteTarget target) {
    switch (target) {
        case DeleteTarget::Marked:
            return atom.deleteMark == 'D';
        case DeleteTarget::Peaks:
            return atom.element == "Q ";
        case DeleteTarget::Hydrogens:
            return atom.element == "H ";
        case DeleteTarget::Grown:
            return atom.grownMark == 'S';
    }
    return false;
}

void drawDeleteMenu(Ui& ui) {
    removeButtons(ui, 2, 20);
    setTextLayout(ui, 0, 0, 0);
    clearArea(ui, 755, 570, 1000, 1000);
    setPenColour(ui, 7);
    drawText(ui, 755, 880, "DELETE MENU");
    const char* captions[] = {"EXIT",        "Pick atoms",  "Pick Fragments",
                              "All Q-Atoms", "All H-Atoms", "All grown atoms"};
    for (int n = kExit; n <= kAllGrown; ++n) {
        const int top = 870 - 30 * (n - kExit);
        defineButton(ui, n, padded(captions[n - kExit]), 760, top - 30, 998, top,
                     n == kExit ? 4 : 2, 0);
        drawButton(ui, n);
    }
    setPenColour(ui, 7);
    drawBox(ui, 755, 680, 1000, 870);
}

// Removal, rebuild, re-centring and a fresh picture.
void removeAndRedraw(ProgramState& ps, Ui& ui, DeleteTarget target) {
    removeAtoms(ps, target);
    ps.pendingAxis = 0;
    settleAfterRemoval(ps);
    showListingError(ui, ps);
    clearStructureArea(ui);
    drawStructure(ps, ui, ps.drawColour);
}

// Marks atoms (or whole fragments) until Esc, each change erased and drawn again; the marked
// atoms go when picking ends.
void pickForDeletion(ProgramState& ps, Ui& ui, bool fragments) {
    Atom* atom = nullptr;
    while (pickAtom(ps, ui, atom)) {
        if (!atom) continue;
        ps.pendingAxis = 0;
        drawStructure(ps, ui, 0);
        const int32_t fragment = atom->fragment;
        if (fragments)
            toggleFragmentMarks(ps.atoms, fragment);
        else
            toggleDeleteMark(*atom);
        rebuildConnectivity(ps);
        showListingError(ui, ps);
        drawStructure(ps, ui, ps.drawColour);
    }
    const int riders = markRiders(ps);
    removeAndRedraw(ps, ui, DeleteTarget::Marked);
    if (riders > 0) {
        showMessage(ui, 2, 7, "also removed " + std::to_string(riders));
        showMessage(ui, 3, 7, "riding H");
    }
}

}  // namespace

void toggleDeleteMark(Atom& atom) {
    atom.deleteMark = atom.deleteMark == ' ' ? 'D' : ' ';
}

void toggleFragmentMarks(AtomList& atoms, int32_t fragment) {
    for (Atom& atom : atoms)
        if (atom.fragment == fragment) toggleDeleteMark(atom);
}

int markRiders(ProgramState& ps) {
    std::unordered_map<int32_t, Atom*> fromLine;
    for (Atom& atom : ps.atoms)
        if (atom.grownMark != 'S' && atom.sourceLine >= 0) fromLine.emplace(atom.sourceLine, &atom);
    std::vector<Atom*> riders;
    for (const Atom& atom : ps.atoms) {
        if (atom.deleteMark != 'D' || atom.grownMark == 'S') continue;
        for (int32_t line : ridingGroupLines(ps.source, atom.sourceLine)) {
            auto found = fromLine.find(line);
            if (found != fromLine.end() && found->second->element == "H " &&
                found->second->deleteMark != 'D')
                riders.push_back(found->second);
        }
    }
    int added = 0;
    for (Atom* rider : riders)
        if (rider->deleteMark != 'D') {
            rider->deleteMark = 'D';
            ++added;
        }
    return added;
}

int removeAtoms(ProgramState& ps, DeleteTarget target) {
    int removed = 0;
    for (auto it = ps.atoms.begin(); it != ps.atoms.end();) {
        if (matches(*it, target)) {
            it = ps.atoms.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

void settleAfterRemoval(ProgramState& ps) {
    rebuildConnectivity(ps);
    centreStructure(ps);
}

void deleteMenu(ProgramState& ps, Ui& ui) {
    drawDeleteMenu(ui);
    for (;;) {
        confineMouse(ui, 755, 680, 1000, 900);
        const MenuChoice choice = menuChoice(ps, ui);
        if (choice.quit) break;
        if (choice.viewKey) continue;
        const int button = choice.button;
        const uint8_t key = choice.key;
        if (key != kMouseChoice) continue;  // Esc does not leave this menu
        if (button == kExit) break;
        switch (button) {
            case kPickAtoms:
                pickForDeletion(ps, ui, false);
                break;
            case kPickFragments:
                pickForDeletion(ps, ui, true);
                break;
            case kAllPeaks:
                removeAndRedraw(ps, ui, DeleteTarget::Peaks);
                break;
            case kAllHydrogens:
                removeAndRedraw(ps, ui, DeleteTarget::Hydrogens);
                break;
            case kAllGrown:
                removeAndRedraw(ps, ui, DeleteTarget::Grown);
                break;
            default:
                break;
        }
    }
    confineMouse(ui, 0, 0, 1000, 1000);
    for (int line = 1; line <= 3; ++line) showMessage(ui, line, 1, " ");
    removeButtons(ui, 1, 9);
}
