// The edit menu: labels, element types and records, rotation step, bond tolerance, displacement
// kinds, hydrogen requests, peaks to carbon.
#include "edit/edit_menu.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "edit/atom_editor.h"
#include "edit/hydrogen_fixing.h"
#include "model/connectivity.h"
#include "model/text_format.h"
#include "platform/device.h"
#include "render/atom_picking.h"
#include "render/structure_drawing.h"
#include "render/view_keys.h"
#include "shell/messages.h"
#include "shell/status_line.h"
#include "ui/buttons.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"
#include "ui/text_entry.h"

namespace {

enum Button {
    kExit = 2,
    kAtomName = 3,
    kAtomType = 4,
    kElementRecord = 5,
    kRotationAngle = 6,
    kBondTolerance = 7,
    kIsoAniso = 8,
    kAddHydrogens = 9,
    kPeaksToCarbon = 10,
};

// The slot list occupies buttons 10 and up; the record editor 11 to 13.
constexpr int kFirstSlotButton = 10;
constexpr int kRadiusButton = 11;
constexpr int kColourButton = 12;
constexpr int kRecordExitButton = 13;

// Where the rotation step and the bond tolerance are shown, inside their buttons.
constexpr int kRotationX = 930, kRotationY = 765;
constexpr int kToleranceX = 930, kToleranceY = 735;
// Where the record editor shows the radius and the colour number.
constexpr int kRecordValueX = 920, kRadiusY = 525, kColourY = 485;
constexpr int kRecordColour = 10;

constexpr int kSuffixToneHz = 500, kSuffixToneMs = 100;
constexpr int kRefusalLine = 4, kRefusalColour = 4;

std::string padded(std::string caption) {
    caption.resize(19, ' ');
    return caption;
}

std::string blocks(int count) {
    return std::string(static_cast<size_t>(count), kSolidBlock);
}

void redraw(ProgramState& ps, Ui& ui) {
    ps.pendingAxis = 0;
    clearStructureArea(ui);
    drawStructure(ps, ui, ps.drawColour);
}

void rebuild(ProgramState& ps, Ui& ui) {
    rebuildConnectivity(ps);
    showListingError(ui, ps);
}

std::string rotationText(double step) {
    return formatFixed(step, 1) + kDegree;
}

void drawEditMenu(ProgramState& ps, Ui& ui) {
    setTextLayout(ui, 0, 0, 0);
    setViewport(ui, 0, 0, 1000, 1000);
    setPenColour(ui, 7);
    drawText(ui, 755, 910, "EDIT MENU");
    const std::string captions[] = {
        "EXIT",
        "Atom name",
        "Atom type",
        "Element record",
        "Rotn. angle",
        std::string(1, kSigma) + "(Cov. R) x",
        "Isotropic/Aniso.",
        "Add hydrogens",
        "Change Q's to C's",
    };
    for (int n = kExit; n <= kPeaksToCarbon; ++n) {
        const int top = 900 - 30 * (n - kExit);
        defineButton(ui, n, padded(captions[n - kExit]), 760, top - 30, 998, top,
                     n == kExit ? 4 : 2, 0);
        drawButton(ui, n);
    }
    setPenColour(ui, 7);
    drawBox(ui, 755, 620, 1000, 900);
    setTextLayout(ui, 0, 0, 1);
    drawText(ui, kRotationX, kRotationY, rotationText(ps.rotationStep));
    drawText(ui, kToleranceX, kToleranceY, formatFixed(ps.bondTolerance, 2));
}

int slotCount(const ProgramState& ps) {
    return std::clamp<int>(ps.sfacCount, 0, kSfacSlots - 1);
}

int listBottom(const ProgramState& ps) {
    return 590 - 30 * slotCount(ps);
}

// The SFAC slots as buttons in their own colours; the chosen slot, or -1 after Esc (or a
// closed window). The list is cleared again either way.
int chooseSlot(ProgramState& ps, Ui& ui) {
    clearArea(ui, 752, 615, 1000, 1000);
    const int n = slotCount(ps);
    for (int i = 0; i <= n; ++i) {
        const SfacEntry& slot = ps.sfacTable[static_cast<size_t>(i)];
        defineButton(ui, kFirstSlotButton + i, padded(slot.name), 760, 600 - 30 * i, 998,
                     630 - 30 * i, slot.colour, 0);
        drawButton(ui, kFirstSlotButton + i);
    }
    setPenColour(ui, 7);
    drawBox(ui, 755, listBottom(ps), 1000, 640);
    confineMouse(ui, 755, listBottom(ps), 1000, 640);

    int chosen = -1;
    for (;;) {
        const MenuChoice choice = menuChoice(ps, ui);
        if (choice.quit) break;
        if (choice.viewKey) continue;
        const int button = choice.button;
        const uint8_t key = choice.key;
        if (key == kEscape) break;
        if (key == kMouseChoice && button >= kFirstSlotButton && button <= kFirstSlotButton + n) {
            chosen = button - kFirstSlotButton;
            break;
        }
    }
    removeButtons(ui, 10, 20);
    clearArea(ui, 755, listBottom(ps), 1000, 640);
    clearArea(ui, 755, 100, 1000, 640);
    confineMouse(ui, 755, 650, 1000, 900);
    return chosen;
}

void atomNameCommand(ProgramState& ps, Ui& ui) {
    ps.labelEditHighlight = true;
    redraw(ps, ui);
    Atom* atom = nullptr;
    while (pickAtom(ps, ui, atom)) {
        if (!atom) continue;
        showMessage(ui, 1, 7, " Atom type : " + atom->element);
        showMessage(ui, 2, 7, " Atom suffix : " + labelSuffix(atom->label));
        showMessage(ui, 3, 7, " New suffix  :");
        std::string entry;
        for (;;) {
            entry = editText(ui, 940, 220, suffixCapacity(atom->element), anyCharacterSet());
            if (quitRequested(*ui.dev)) break;
            // a label SHELXL cannot read back, or one the residue has, is refused at once
            const std::string problem =
                suffixAcceptable(entry) ? renameProblem(ps, *atom, entry) : "";
            if (suffixAcceptable(entry) && problem.empty()) break;
            if (!problem.empty()) showMessage(ui, kRefusalLine, kRefusalColour, problem);
            beep(ui, kSuffixToneHz, kSuffixToneMs);
        }
        if (suffixAcceptable(entry) && renameProblem(ps, *atom, entry).empty())
            renameAtom(*atom, entry);
        redraw(ps, ui);
        for (int line = 1; line <= 5; ++line) showMessage(ui, line, 1, " ");
    }
    ps.labelEditHighlight = false;
    redraw(ps, ui);
}

void atomTypeCommand(ProgramState& ps, Ui& ui) {
    const int slot = chooseSlot(ps, ui);
    if (slot < 0) {
        drawEditMenu(ps, ui);
        return;
    }
    const SfacEntry& entry = ps.sfacTable[static_cast<size_t>(slot)];
    if (slot == 0) {
        // retyping to the peak slot would drop the atom from the written file
        showMessage(ui, 1, kRefusalColour, kPeakTypeRefused);
        beep(ui, kSuffixToneHz, kSuffixToneMs);
        drawEditMenu(ps, ui);
        return;
    }
    showMessage(ui, 1, 7, " Current element : ");
    showMessage(ui, 2, entry.colour, " " + entry.name);
    ps.labelEditHighlight = true;
    redraw(ps, ui);
    Atom* atom = nullptr;
    while (pickAtom(ps, ui, atom)) {
        if (!atom) continue;
        if (const std::string problem = retypeProblem(ps, *atom, entry.symbol); !problem.empty()) {
            showMessage(ui, kRefusalLine, kRefusalColour, problem);
            beep(ui, kSuffixToneHz, kSuffixToneMs);
            continue;
        }
        showMessage(ui, kRefusalLine, 1, " ");
        retypeAtom(*atom, entry.symbol);
        rebuild(ps, ui);
        redraw(ps, ui);
    }
    showMessage(ui, 1, 1, " ");
    showMessage(ui, 2, 1, " ");
    ps.labelEditHighlight = false;
    redraw(ps, ui);
    drawEditMenu(ps, ui);
}

void drawRadius(Ui& ui, const SfacEntry& slot) {
    setPenColour(ui, kRecordColour);
    drawText(ui, kRecordValueX, kRadiusY, formatFixed(slot.radius / 100.0, 2));
}

void drawColourNumber(Ui& ui, const SfacEntry& slot) {
    setPenColour(ui, slot.colour);
    drawText(ui, kRecordValueX, kColourY, std::to_string(slot.colour));
}

void eraseRecordValue(Ui& ui, int y) {
    setPenColour(ui, 0);
    drawText(ui, kRecordValueX, y, blocks(4));
}

// The radius and colour of one slot; Esc leaves like EXIT.
void recordEditor(ProgramState& ps, Ui& ui, int slot) {
    SfacEntry& entry = ps.sfacTable[static_cast<size_t>(slot)];
    setTextLayout(ui, 0, 0, 1);
    setPenColour(ui, kRecordColour);
    drawText(ui, 755, 575, entry.name + " :");
    defineButton(ui, kRadiusButton, padded("Cov. Rad. :"), 755, 510, 998, 540, 2, 0);
    defineButton(ui, kColourButton, padded("CPK Color :"), 755, 470, 998, 500, 2, 0);
    defineButton(ui, kRecordExitButton, padded("EXIT"), 755, 430, 998, 460, 4, 0);
    for (int n = kRadiusButton; n <= kRecordExitButton; ++n) drawButton(ui, n);
    setTextLayout(ui, 0, 0, 1);
    drawRadius(ui, entry);
    drawColourNumber(ui, entry);
    setPenColour(ui, 7);
    drawBox(ui, 755, 420, 1000, 560);
    confineMouse(ui, 755, 420, 1000, 560);

    for (;;) {
        const MenuChoice choice = menuChoice(ps, ui);
        if (choice.quit) break;
        if (choice.viewKey) continue;
        const int button = choice.button;
        const uint8_t key = choice.key;
        if (key == kEscape) break;
        if (key != kMouseChoice) continue;
        if (button == kRecordExitButton) break;
        if (button != kRadiusButton && button != kColourButton) continue;
        setTextLayout(ui, 0, 0, 1);
        if (button == kRadiusButton) {
            setPenColour(ui, kRecordColour);
            const double radius = editReal(ui, kRecordValueX, kRadiusY, 4, 0.0, 3.5);
            entry.radius = static_cast<int16_t>(roundToInt(radius * 100));
            storeSlotInElementTable(ps, slot);
            eraseRecordValue(ui, kRadiusY);
            drawRadius(ui, entry);
        } else {
            setPenColour(ui, entry.colour);
            entry.colour = static_cast<uint8_t>(editInteger(ui, kRecordValueX, kColourY, 1, 1, 7));
            storeSlotInElementTable(ps, slot);
            eraseRecordValue(ui, kColourY);
            drawColourNumber(ui, entry);
        }
        rebuild(ps, ui);
        redraw(ps, ui);
    }
}

void elementRecordCommand(ProgramState& ps, Ui& ui) {
    const int slot = chooseSlot(ps, ui);
    if (slot >= 0) recordEditor(ps, ui, slot);
    clearArea(ui, 755, 100, 1000, 640);
    confineMouse(ui, 755, 650, 1000, 900);
    removeButtons(ui, 10, 20);
    rebuild(ps, ui);
    redraw(ps, ui);
    drawEditMenu(ps, ui);
}

void rotationAngleCommand(ProgramState& ps, Ui& ui) {
    setPenColour(ui, 7);
    setTextLayout(ui, 0, 0, 1);
    ps.rotationStep = editReal(ui, kRotationX, kRotationY, 4, 0.2, 90.0);
    setPenColour(ui, 0);
    drawText(ui, kRotationX, kRotationY, blocks(4));
    setPenColour(ui, 7);
    drawText(ui, kRotationX, kRotationY, rotationText(ps.rotationStep));
}

void bondToleranceCommand(ProgramState& ps, Ui& ui) {
    setPenColour(ui, 7);
    setTextLayout(ui, 0, 0, 1);
    ps.bondTolerance = static_cast<float>(editReal(ui, kToleranceX, kToleranceY, 4, 0.5, 2.0));
    setPenColour(ui, 0);
    drawText(ui, kToleranceX, kToleranceY, blocks(4));
    setPenColour(ui, 7);
    drawText(ui, kToleranceX, kToleranceY, formatFixed(ps.bondTolerance, 2));
    rebuild(ps, ui);
    redraw(ps, ui);
}

void isoAnisoCommand(ProgramState& ps, Ui& ui) {
    ps.anisoHighlight = true;
    redraw(ps, ui);
    Atom* atom = nullptr;
    while (pickAtom(ps, ui, atom)) {
        if (!atom || !takesKindChange(*atom)) continue;
        toggleTargetKind(*atom);
        redraw(ps, ui);
    }
    showMessage(ui, 1, 1, " ");
    ps.anisoHighlight = false;
    redraw(ps, ui);
}

}  // namespace

void storeSlotInElementTable(ProgramState& ps, int slot) {
    const SfacEntry& entry = ps.sfacTable[static_cast<size_t>(slot)];
    if (entry.atomicNumber < kElementRows) ps.elements[entry.atomicNumber] = entry;
}

void editMenu(ProgramState& ps, Ui& ui) {
    removeButtons(ui, 2, 20);
    setTextLayout(ui, 0, 0, 0);
    clearArea(ui, 755, 570, 1000, 1000);
    drawEditMenu(ps, ui);
    for (;;) {
        confineMouse(ui, 755, 620, 1000, 900);
        const MenuChoice choice = menuChoice(ps, ui);
        if (choice.quit) break;
        if (choice.viewKey) continue;
        const int button = choice.button;
        const uint8_t key = choice.key;
        if (key != kMouseChoice) continue;  // Esc does not leave this menu
        if (button == kExit) break;
        switch (button) {
            case kAtomName:
                atomNameCommand(ps, ui);
                break;
            case kAtomType:
                atomTypeCommand(ps, ui);
                break;
            case kElementRecord:
                elementRecordCommand(ps, ui);
                break;
            case kRotationAngle:
                rotationAngleCommand(ps, ui);
                break;
            case kBondTolerance:
                bondToleranceCommand(ps, ui);
                break;
            case kIsoAniso:
                isoAnisoCommand(ps, ui);
                break;
            case kAddHydrogens:
                addHydrogensCommand(ps, ui);
                drawEditMenu(ps, ui);
                break;
            case kPeaksToCarbon:
                peaksToCarbon(ps.atoms);
                rebuild(ps, ui);
                redraw(ps, ui);
                break;
            default:
                break;
        }
    }
    confineMouse(ui, 0, 0, 1000, 1000);
    for (int line = 1; line <= 3; ++line) showMessage(ui, line, 1, " ");
    removeButtons(ui, 1, 9);
}
