// The delete menu: atoms and fragments picked for deletion, all peaks, hydrogens or grown atoms.
#include "edit/delete_menu.h"

#include <string>
#include <unordered_map>

#include "edit/edit_transaction.h"
#include "files/atom_names.h"

#include "model/connectivity.h"
#include "platform/device.h"
#include "render/atom_picking.h"
#include "render/structure_drawing.h"
#include "render/view_keys.h"
#include "edit/side_files.h"
#include "ui/messages.h"
#include "ui/buttons.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"
#include "ui/menu.h"
#include "ui/status_line.h"

namespace {

enum Button {
    kExit = 2,
    kPickAtoms = 3,
    kPickFragments = 4,
    kAllPeaks = 5,
    kAllHydrogens = 6,
    kAllGrown = 7,
};

bool matches(const Atom& atom, DeleteTarget target) {
    switch (target) {
        case DeleteTarget::Marked:
            return atom.deleteMark == 'D';
        case DeleteTarget::Peaks:
            return isPeak(atom);
        case DeleteTarget::Hydrogens:
            return isHydrogenAtom(atom);
        case DeleteTarget::Grown:
            return atom.grownMark == 'S';
    }
    return false;
}

// The matching atoms go; the undo step's name gets their count.
EditOutcome removal(Structure& ps, DeleteTarget target, const char* noun, std::string& what,
                    int& removed) {
    removed = removeAtoms(ps, target);
    what += " " + std::to_string(removed) + " " + noun;
    return EditOutcome::Changed;
}

// Marks atoms (or whole fragments) until Esc, each change erased and drawn again; the marked
// atoms go when picking ends. The marks and the removal are one change to undo.
void pickForDeletion(ProgramState& ps, Ui& ui, bool fragments) {
    int riders = 0;
    applyEdit(ps, ui, "delete of", [&](std::string& what) {
        const int promptLines = showPrompt(ui, 1, kMenuText,
                                           fragments ? "Pick the fragments to delete, Esc ends"
                                                     : "Pick the atoms to delete, Esc ends");
        Atom* atom = nullptr;
        while (pickAtom(ps, ui, atom)) {
            if (!atom) continue;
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
        clearPrompt(ui, 1, promptLines);
        riders = markRiders(ps);
        int removed = 0;
        return removal(ps, DeleteTarget::Marked, "atoms", what, removed);
    });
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

int markRiders(Structure& ps) {
    std::unordered_map<int32_t, Atom*> fromLine;
    for (Atom& atom : ps.atoms)
        if (atom.grownMark != 'S' && atom.sourceLine >= 0) fromLine.emplace(atom.sourceLine, &atom);
    std::vector<Atom*> riders;
    for (const Atom& atom : ps.atoms) {
        if (atom.deleteMark != 'D' || atom.grownMark == 'S') continue;
        for (int32_t line : ridingGroupLines(ps.source, atom.sourceLine)) {
            auto found = fromLine.find(line);
            if (found != fromLine.end() && isHydrogenAtom(*found->second) &&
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

int removeAtoms(Structure& ps, DeleteTarget target) {
    // the interaction lines point at grown images: they go with them
    if (target == DeleteTarget::Grown) ps.interactionLines.clear();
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

void settleAfterRemoval(Structure& ps) {
    rebuildConnectivity(ps);
    centreStructure(ps);
}

void deleteMenu(ProgramState& ps, Ui& ui) {
    const auto run = [&ps, &ui](auto command) {
        return [&ps, &ui, command] {
            command(ps, ui);
            return MenuStep::Stay;
        };
    };
    const auto removeAll = [&ps, &ui](DeleteTarget target) {
        return [&ps, &ui, target] {
            const char* noun = target == DeleteTarget::Peaks       ? "peaks"
                               : target == DeleteTarget::Hydrogens ? "H atoms"
                                                                   : "grown atoms";
            int removed = 0;
            applyEdit(ps, ui, "delete of", [&ps, target, noun, &removed](std::string& what) {
                return removal(ps, target, noun, what, removed);
            });
            showMessage(ui, 2, 7, "Deleted " + std::to_string(removed));
            showMessage(ui, 3, 7, noun);
            return MenuStep::Stay;
        };
    };
    Menu menu;
    useViewKeys(menu, ps, ui);
    menu.escapeLeaves = true;
    menu.title = {"DELETE MENU", 755, 880};
    menu.rows = {
        {kExit, padded("EXIT"), menuRow(870, 0), kMenuExit, 0, leaveMenu},
        {kPickAtoms, padded("Pick atoms"), menuRow(870, 1), kMenuText, 0,
         run([](ProgramState& p, Ui& u) { pickForDeletion(p, u, false); })},
        {kPickFragments, padded("Pick Fragments"), menuRow(870, 2), kMenuText, 0,
         run([](ProgramState& p, Ui& u) { pickForDeletion(p, u, true); })},
        {kAllPeaks, padded("All Q-Atoms"), menuRow(870, 3), kMenuText, 0,
         removeAll(DeleteTarget::Peaks)},
        {kAllHydrogens, padded("All H-Atoms"), menuRow(870, 4), kMenuText, 0,
         removeAll(DeleteTarget::Hydrogens)},
        {kAllGrown, padded("All grown atoms"), menuRow(870, 5), kMenuText, 0,
         removeAll(DeleteTarget::Grown)},
    };
    menu.frame = {755, 680, 1000, 870};
    menu.confine = {755, 680, 1000, 900};
    menu.takeDown = [&ui] {
        for (int line = 1; line <= 3; ++line) showMessage(ui, line, 1, " ");
    };
    runMenu(ui, menu);
}
