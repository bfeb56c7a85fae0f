// Measuring distances, angles and torsions along a chain of picked atoms.
#include "edit/measure_command.h"

#include <algorithm>
#include <array>
#include <vector>

#include "geometry/contacts.h"
#include "geometry/measurement.h"
#include "platform/device.h"
#include "render/atom_picking.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"
#include "ui/status_line.h"

namespace {

constexpr int kChainLength = 4;
constexpr int kChainTone = 700;  // Hz, at the start of every chain
constexpr int kChainToneMs = 5;
constexpr int kPromptColour = 3;  // the Measure button's

void show(Ui& ui, const std::vector<StatusText>& texts) {
    for (const StatusText& t : texts) showMessage(ui, t.line, t.colour, t.text);
}

}  // namespace

void measureCommand(ProgramState& ps, Ui& ui) {
    confineMouse(ui, 755, 680, 1000, 840);
    std::array<const Atom*, kChainLength> chain{};
    int n = 0;
    bool finished = false;
    // the first atom's label replaces it
    showPrompt(ui, 1, kPromptColour, "Pick atoms, Esc ends");
    // A closed window ends the command like the second Escape.
    while (!finished && !quitRequested(*ui.dev)) {
        if (n == 0) beep(ui, kChainTone, kChainToneMs);
        Atom* atom = nullptr;
        bool picking = true;
        while (picking && !atom) picking = pickAtom(ps, ui, atom);
        if (atom) {
            const bool inChain =
                std::find(chain.begin(), chain.begin() + n, atom) != chain.begin() + n;
            if (!inChain) {
                chain[static_cast<size_t>(n++)] = atom;
                show(ui, chainTexts(chain, n));
                if (n == kChainLength) n = 0;  // the results stay until the next atom
            }
        } else {
            switch (n) {
                case 0:
                    finished = true;
                    break;
                case 1:
                    show(ui, coordinateTexts(*chain[0]));
                    break;
                case 2:
                    show(ui, contactTexts(ps, *chain[0], *chain[1]));
                    break;
                default:
                    break;
            }
            n = 0;
        }
        if (n == 0) chain.fill(nullptr);
    }
    for (int line = 1; line <= 8; ++line) showMessage(ui, line, 0, " ");
    confineMouse(ui, 755, 570, 1000, 1000);
}
