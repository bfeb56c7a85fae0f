// The edit menu: labels, element types and records, rotation step, bond tolerance, displacement
// kinds, hydrogen requests, peaks to carbon, the ellipsoid probability, the width of exported
// figures.
#include "edit/edit_menu.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/text_format.h"
#include "edit/atom_editor.h"
#include "edit/edit_transaction.h"
#include "edit/hydrogen_fixing.h"
#include "edit/side_files.h"
#include "geometry/adp.h"
#include "model/connectivity.h"
#include "platform/device.h"
#include "render/atom_picking.h"
#include "render/figure_export.h"
#include "render/structure_drawing.h"
#include "render/view_keys.h"
#include "ui/buttons.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"
#include "ui/menu.h"
#include "ui/message_text.h"
#include "ui/messages.h"
#include "ui/status_line.h"
#include "ui/text_entry.h"

namespace {

// Button numbers of the main rows. They jump from 10 to 21 because the lists that open over this
// menu use the numbers between, and elementRecordCommand removes 10 to 20 as one block.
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
    kProbability = 21,  // past the slot list's buttons
    kFigureWidth = 22,
    kFigureStyle = 23,
    kFigureFont = 24,
    kFigureDpi = 25,
    kFigureHLabels = 26,
};

// The slot list occupies buttons 10 to 20; the record editor 11 to 13.
constexpr int kFirstSlotButton = 10;
constexpr int kRadiusButton = 11;
constexpr int kColourButton = 12;
constexpr int kRecordExitButton = 13;

// Where the rotation step, the bond tolerance and the ellipsoid probability are shown, inside
// their buttons.
constexpr int kRotationX = 930, kRotationY = 765;
// These heights follow the row order in editMenu, 30 lower for each row: 765 belongs to row 4, 735
// to row 5, 615 to row 9. Moving a row means moving its value too.
constexpr int kToleranceX = 930, kToleranceY = 735;
constexpr int kProbabilityX = 930, kProbabilityY = 615;
// The figure width, in whole millimetres, inside its button.
constexpr int kWidthX = 930, kWidthY = 585;
// The upper limit is the largest number that fits the three digits figureWidthCommand lets the
// user type.
constexpr int kMinWidthMm = 20, kMaxWidthMm = 999;
// The other figure settings, inside their buttons under the width.
constexpr int kStyleX = 905, kStyleY = 555;
constexpr int kFontX = 930, kFontY = 525;
constexpr int kDpiX = 930, kDpiY = 495;
constexpr int kHLabelsX = 930, kHLabelsY = 465;
// Where the record editor shows the radius and the colour number.
constexpr int kRecordValueX = 920, kRadiusY = 525, kColourY = 485;
constexpr int kRecordColour = 10;

constexpr int kSuffixToneHz = 500, kSuffixToneMs = 100;
constexpr int kRefusalLine = 4, kRefusalColour = 4;

// Drawn in colour 0, such a string wipes a value of the same width. The count must not be
// negative, as the cast would make it enormous.
std::string blocks(int count) {
    return std::string(static_cast<size_t>(count), kSolidBlock);
}

// A refused label over lines 4 and 5, broken at a blank: the reason often ends the message.
void showRefusal(Ui& ui, const std::string& problem) {
    // The message is broken into at most two lines. A short one has no second line, and the loop
    // then writes a blank there, so the tail of a longer refusal before it does not remain.
    const std::vector<std::string> lines = messageLines(problem, "", kStatusLineChars, 2);
    for (size_t n = 0; n < 2; ++n)
        showMessage(ui, kRefusalLine + static_cast<int>(n), n < lines.size() ? kRefusalColour : 1,
                    n < lines.size() ? std::string_view(lines[n]) : " ");
}

// Both lines are wiped without asking how many the refusal took.
void clearRefusal(Ui& ui) {
    showMessage(ui, kRefusalLine, 1, " ");
    showMessage(ui, kRefusalLine + 1, 1, " ");
}

// The area is cleared first, as drawing adds to what is there and old labels or highlights would
// show through.
void redraw(ProgramState& ps, Ui& ui) {
    clearStructureArea(ui);
    drawStructure(ps, ui, ps.drawColour);
}

// Needed when something the bonds are derived from has changed, such as a covalent radius; an
// error found on the way is then shown.
void rebuild(ProgramState& ps, Ui& ui) {
    rebuildConnectivity(ps);
    showListingError(ui, ps);
}

std::string rotationText(double step) {
    return formatFixed(step, 1) + kDegree;
}

std::string probabilityText(double percent) {
    return std::to_string(roundToInt(percent)) + "%";
}

std::string styleText(const ViewState& view) {
    return view.figureBlack ? "black" : "colour";
}

std::string fontText(const ViewState& view) {
    return formatFixed(view.figureFontPt, 0) + "pt";
}

std::string hLabelsText(const ViewState& view) {
    return view.figureHLabels ? "on" : "off";
}

// The rotation step, the bond tolerance, the ellipsoid probability and the figure settings,
// inside their buttons.
void drawEditValues(ProgramState& ps, Ui& ui) {
    // Pen and text layout are settings of the shared drawing state, so they are set here and not
    // taken over from whatever was drawn before.
    setPenColour(ui, 7);
    setTextLayout(ui, 0, 0, 1);
    drawText(ui, kRotationX, kRotationY, rotationText(ps.rotationStep));
    drawText(ui, kToleranceX, kToleranceY, formatFixed(ps.bondTolerance, 2));
    drawText(ui, kProbabilityX, kProbabilityY, probabilityText(ps.ellipsoidProbability));
    drawText(ui, kWidthX, kWidthY, formatFixed(ps.figureWidthMm, 0));
    drawText(ui, kStyleX, kStyleY, styleText(ps));
    drawText(ui, kFontX, kFontY, fontText(ps));
    drawText(ui, kDpiX, kDpiY, std::to_string(ps.figureDpi));
    drawText(ui, kHLabelsX, kHLabelsY, hLabelsText(ps));
}

// This is the highest slot number, not the number of slots: callers loop from 0 up to and
// including it, with slot 0 for the peaks. The clamp keeps it inside the table, whatever sfacCount
// says.
int slotCount(const Structure& ps) {
    return std::clamp<int>(ps.sfacCount, 0, kSfacSlots - 1);
}

// The lower edge of the list, 30 for each slot: slot 0 alone ends at 590, four elements more at
// 470.
int listBottom(const Structure& ps) {
    return 590 - 30 * slotCount(ps);
}

// The top of status line 1: a list reaching below it leaves no room for a prompt.
constexpr int kPromptTop = 300;
constexpr int kPromptColour = kMenuText;

// The SFAC slots as buttons in their own colours, the prompt under them while there is room;
// the chosen slot, or -1 after Esc (or a closed window). The list is cleared again either way.
int chooseSlot(ProgramState& ps, Ui& ui, const char* prompt) {
    // Stays -1 unless a row is clicked, which is how callers recognise Esc.
    int chosen = -1;
    // Nine elements end the list at 320 and leave room for the prompt; ten end it at 290 and do
    // not. The count is then 0, so the clean-up has no prompt lines to clear.
    const int promptLines =
        listBottom(ps) >= kPromptTop ? showPrompt(ui, 1, kPromptColour, prompt) : 0;
    Menu menu;
    useViewKeys(menu, ps, ui);
    menu.nested = true;
    menu.escapeLeaves = true;
    menu.clear = {752, 615, 1000, 1000};
    for (int i = 0; i <= slotCount(ps); ++i) {
        const SfacEntry& slot = ps.sfacTable[static_cast<size_t>(i)];
        // `i` is captured by value, since the loop goes on changing it, and `chosen` by reference,
        // as it has to receive the result. Leave then ends runMenu.
        menu.rows.push_back({kFirstSlotButton + i, padded(slot.name), menuRow(630, i), slot.colour,
                             0, [&chosen, i] {
                                 chosen = i;
                                 return MenuStep::Leave;
                             }});
    }
    menu.frame = menu.confine = {755, listBottom(ps), 1000, 640};
    // Clears the list and the prompt lines that were really shown, then limits the mouse to the
    // upper part of the menu column again.
    menu.takeDown = [&ps, &ui, promptLines] {
        clearArea(ui, 755, listBottom(ps), 1000, 640);
        clearArea(ui, 755, 100, 1000, 640);
        clearPrompt(ui, 1, promptLines);
        confineMouse(ui, 755, 650, 1000, 900);
    };
    runMenu(ui, menu);
    return chosen;
}

// The outer loop takes one atom after another until pickAtom gives up, the inner one asks for a
// suffix until it is acceptable or the user backs out. The actual renaming is done as one edit per
// atom.
void atomNameCommand(ProgramState& ps, Ui& ui) {
    constexpr const char* kPrompt = "Pick the atoms to rename, Esc ends";
    // The flag changes how the structure is drawn, so each change of it is followed by a redraw,
    // here and at the end.
    ps.labelEditHighlight = true;
    redraw(ps, ui);
    int promptLines = showPrompt(ui, 1, kPromptColour, kPrompt);
    Atom* atom = nullptr;
    while (pickAtom(ps, ui, atom)) {
        // A pick can succeed without giving an atom; the loop then waits for the next one.
        if (!atom) continue;
        showMessage(ui, 1, 7, " Atom type : " + atom->element);
        showMessage(ui, 2, 7, " Atom suffix : " + labelSuffix(atom->label));
        showMessage(ui, 3, 7, " New suffix  :");
        std::string entry;
        for (;;) {
            // Esc keeps the label as it is, a refused one typed before included
            const std::optional<std::string> typed =
                editTextOrEscape(ui, 940, 220, suffixCapacity(atom->element), anyCharacterSet());
            // Esc gives no value, which is treated as an empty entry, so that text refused earlier
            // is not used by the test after the loop.
            entry = typed.value_or("");
            if (!typed || quitRequested(*ui.dev)) break;
            // a label SHELXL cannot read back, or one the residue has, is refused at once
            const std::string problem =
                suffixAcceptable(entry) ? renameProblem(ps, *atom, entry) : "";
            if (suffixAcceptable(entry) && problem.empty()) break;
            // An unusable suffix therefore gets the tone alone, while a clash or similar problem
            // gets its reason in words as well.
            if (!problem.empty()) showRefusal(ui, problem);
            beep(ui, kSuffixToneHz, kSuffixToneMs);
        }
        // Tested again because Esc and a quit leave the loop without passing the test inside it.
        if (suffixAcceptable(entry) && renameProblem(ps, *atom, entry).empty()) {
            // drawn again below, whether renamed or not
            applyEdit(
                ps, ui, "rename " + atom->label + " to ",
                [&](std::string& what) {
                    // The rename comes before the text is completed: the opening words were put
                    // together with the old label, and `what` receives the new one.
                    renameAtom(*atom, entry);
                    what += atom->label;
                    return EditOutcome::Changed;
                },
                kRecordOnly);
        }
        redraw(ps, ui);
        for (int line = 1; line <= 5; ++line) showMessage(ui, line, 1, " ");
        promptLines = showPrompt(ui, 1, kPromptColour, kPrompt);
    }
    clearPrompt(ui, 1, promptLines);
    ps.labelEditHighlight = false;
    redraw(ps, ui);
}

void atomTypeCommand(ProgramState& ps, Ui& ui) {
    const int slot = chooseSlot(ps, ui, "Pick the new type, Esc ends");
    // Nothing has been changed or highlighted yet, so leaving needs no clean-up.
    if (slot < 0) return;
    const SfacEntry& entry = ps.sfacTable[static_cast<size_t>(slot)];
    if (slot == 0) {
        // retyping to the peak slot would drop the atom from the written file
        showMessage(ui, 1, kRefusalColour, kPeakTypeRefused);
        beep(ui, kSuffixToneHz, kSuffixToneMs);
        return;
    }
    showMessage(ui, 1, 7, " Current element : ");
    showMessage(ui, 2, entry.colour, " " + entry.name);
    // lines 1 and 2 name the type; line 4 holds a refusal
    constexpr int kPickPromptLine = 3;
    showPrompt(ui, kPickPromptLine, kPromptColour, "Pick atoms, Esc ends");
    ps.labelEditHighlight = true;
    redraw(ps, ui);
    Atom* atom = nullptr;
    while (pickAtom(ps, ui, atom)) {
        if (!atom) continue;
        // Checked before the edit begins, so a refused atom leaves no undo step; the loop goes on
        // to the next pick with the same type.
        if (const std::string problem = retypeProblem(ps, *atom, entry.symbol); !problem.empty()) {
            showRefusal(ui, problem);
            beep(ui, kSuffixToneHz, kSuffixToneMs);
            continue;
        }
        // An earlier refusal concerned another pick and would be misleading beside an atom that
        // was accepted.
        clearRefusal(ui);
        applyEdit(ps, ui, "retype " + atom->label + " to ",
                  [&](std::string& what) {
                      // Retyping can change the label, so the text for the undo step is completed
                      // afterwards, with the label the atom now has.
                      retypeAtom(*atom, entry.symbol);
                      what += atom->label;
                      return EditOutcome::Changed;
                  },
                  {.centre = false});
    }
    showMessage(ui, 1, 1, " ");
    showMessage(ui, 2, 1, " ");
    clearRefusal(ui);
    clearPrompt(ui, kPickPromptLine, 1);
    ps.labelEditHighlight = false;
    redraw(ps, ui);
}

void drawRadius(Ui& ui, const SfacEntry& slot) {
    setPenColour(ui, kRecordColour);
    // The radius is kept as a whole number of hundredths, so 77 is shown as 0.77.
    drawText(ui, kRecordValueX, kRadiusY, formatFixed(slot.radius / 100.0, 2));
}

void drawColourNumber(Ui& ui, const SfacEntry& slot) {
    // The number is drawn in the very colour it stands for, which makes it its own sample.
    setPenColour(ui, slot.colour);
    drawText(ui, kRecordValueX, kColourY, std::to_string(slot.colour));
}

void eraseRecordValue(Ui& ui, int y) {
    setPenColour(ui, 0);
    // Four blocks cover a radius such as 0.77, the widest value shown at this place.
    drawText(ui, kRecordValueX, y, blocks(4));
}

// The typing takes place inside the edit, so the new value, its copy in the element table and the
// display belong to one undo step. The captured references are good for as long as applyEdit runs.
void editRecordValue(ProgramState& ps, Ui& ui, int slot, int button) {
    SfacEntry& entry = ps.sfacTable[static_cast<size_t>(slot)];
    const auto edit = [&](std::string&) {
        setTextLayout(ui, 0, 0, 1);
        if (button == kRadiusButton) {
            setPenColour(ui, kRecordColour);
            const double radius = editReal(ui, kRecordValueX, kRadiusY, 4, 0.0, 3.5);
            // Rounded, not cut off: 0.29 * 100 comes out just below 29 in floating point and would
            // be stored as 28. The limit of 3.5 gives at most 350, well within 16 bits.
            entry.radius = static_cast<int16_t>(roundToInt(radius * 100));
            // After the entry is changed, since the whole entry is copied.
            storeSlotInElementTable(ps, slot);
            eraseRecordValue(ui, kRadiusY);
            drawRadius(ui, entry);
        } else {
            setPenColour(ui, entry.colour);
            // One digit from 1 to 7, which fits the narrow type. The pen still has the old colour
            // during typing; drawColourNumber then takes the new one.
            entry.colour = static_cast<uint8_t>(editInteger(ui, kRecordValueX, kColourY, 1, 1, 7));
            storeSlotInElementTable(ps, slot);
            eraseRecordValue(ui, kColourY);
            drawColourNumber(ui, entry);
        }
        return EditOutcome::Changed;
    };
    applyEdit(ps, ui, "record of " + entry.name, edit, {.centre = false});
}

// The radius and colour of one slot; Esc leaves like EXIT.
void recordEditor(ProgramState& ps, Ui& ui, int slot) {
    // A reference to the live slot, so the values drawn by `decorate` are those of the last change
    // and not of the moment the editor was opened.
    const SfacEntry& entry = ps.sfacTable[static_cast<size_t>(slot)];
    // Makes the action for one button. It returns Stay because editRecordValue has already drawn
    // the new value in place.
    const auto edit = [&ps, &ui, slot](int button) {
        return [&ps, &ui, slot, button] {
            editRecordValue(ps, ui, slot, button);
            return MenuStep::Stay;
        };
    };
    Menu menu;
    useViewKeys(menu, ps, ui);
    menu.nested = true;
    menu.escapeLeaves = true;
    menu.clear = {};
    menu.title = {entry.name + " :", 755, 575, kRecordColour, 1};
    menu.rows = {
        {kRadiusButton,
         padded("Cov. Rad. :"),
         {755, 510, 998, 540},
         kMenuText,
         0,
         edit(kRadiusButton)},
        {kColourButton,
         padded("CPK Color :"),
         {755, 470, 998, 500},
         kMenuText,
         0,
         edit(kColourButton)},
        {kRecordExitButton, padded("EXIT"), {755, 430, 998, 460}, kMenuExit, 0, leaveMenu},
    };
    menu.frame = menu.confine = {755, 420, 1000, 560};
    // Both values lie on top of their buttons, so they have to be drawn again whenever the menu
    // is.
    menu.decorate = [&ui, &entry] {
        setTextLayout(ui, 0, 0, 1);
        drawRadius(ui, entry);
        drawColourNumber(ui, entry);
    };
    runMenu(ui, menu);
}

void elementRecordCommand(ProgramState& ps, Ui& ui) {
    const int slot = chooseSlot(ps, ui, "Pick the type to edit, Esc ends");
    // After Esc the editor is skipped, but the clean-up below still runs, because the list has
    // used the same part of the screen.
    if (slot >= 0) recordEditor(ps, ui, slot);
    clearArea(ui, 755, 100, 1000, 640);
    confineMouse(ui, 755, 650, 1000, 900);
    // Covers the slot list from 10 on and the record editor's 11 to 13.
    removeButtons(ui, 10, 20);
    // A changed covalent radius can make or break bonds, so they are found again before the
    // drawing that shows them.
    rebuild(ps, ui);
    redraw(ps, ui);
}

// Changes a setting of the view and goes without applyEdit, so there is no undo step. What was
// typed is wiped and written again with one decimal and the degree sign.
void rotationAngleCommand(ViewState& view, Ui& ui) {
    setPenColour(ui, 7);
    setTextLayout(ui, 0, 0, 1);
    view.rotationStep = editReal(ui, kRotationX, kRotationY, 4, 0.2, 90.0);
    setPenColour(ui, 0);
    drawText(ui, kRotationX, kRotationY, blocks(4));
    setPenColour(ui, 7);
    drawText(ui, kRotationX, kRotationY, rotationText(view.rotationStep));
}

bool offeredProbability(int percent) {
    const auto& levels = kEllipsoidProbabilities;
    // The list need not be evenly spaced; a number between two levels is refused even though it
    // lies within the typed range.
    return std::find(levels.begin(), levels.end(), percent) != levels.end();
}

// Typed like the rotation step; a value other than the levels offered is asked for again.
void probabilityCommand(ProgramState& ps, Ui& ui) {
    setTextLayout(ui, 0, 0, 1);
    // Zero means that nothing has been typed yet, so the first pass neither sounds the tone nor
    // wipes the field.
    int chosen = 0;
    do {
        if (chosen != 0) {
            beep(ui, kSuffixToneHz, kSuffixToneMs);
            setPenColour(ui, 0);
            drawText(ui, kProbabilityX, kProbabilityY, blocks(3));
        }
        setPenColour(ui, 7);
        // The limits are the first and last level, so the list must be in ascending order.
        chosen = editInteger(ui, kProbabilityX, kProbabilityY, 2, kEllipsoidProbabilities.front(),
                             kEllipsoidProbabilities.back());
    } while (!offeredProbability(chosen) && !quitRequested(*ui.dev));
    // Closing the window also ends the loop, perhaps with a number that is not offered; the old
    // probability is kept then.
    if (offeredProbability(chosen)) {
        ps.ellipsoidProbability = chosen;
        // The value has no effect on the drawing while ellipsoids are hidden, so the redraw is
        // spared.
        if (ps.showEllipsoids) redraw(ps, ui);
    }
    setPenColour(ui, 0);
    drawText(ui, kProbabilityX, kProbabilityY, blocks(3));
    setPenColour(ui, 7);
    // Shows the stored value and not the typed one, which puts the old number back after a quit.
    drawText(ui, kProbabilityX, kProbabilityY, probabilityText(ps.ellipsoidProbability));
}

void bondToleranceCommand(ProgramState& ps, Ui& ui) {
    const auto edit = [&](std::string& what) {
        setPenColour(ui, 7);
        setTextLayout(ui, 0, 0, 1);
        // Read inside the edit, since the text of the undo step needs the result: it starts with
        // the sigma sign and gets the value with two decimals at the end.
        ps.bondTolerance = static_cast<float>(editReal(ui, kToleranceX, kToleranceY, 4, 0.5, 2.0));
        setPenColour(ui, 0);
        drawText(ui, kToleranceX, kToleranceY, blocks(4));
        setPenColour(ui, 7);
        drawText(ui, kToleranceX, kToleranceY, formatFixed(ps.bondTolerance, 2));
        what += formatFixed(ps.bondTolerance, 2);
        return EditOutcome::Changed;
    };
    applyEdit(ps, ui, std::string(1, kSigma) + " ", edit, {.centre = false});
}

// The type lists unfold from y 640 down over the rows there; those rows give up their buttons
// and their place until the menu is drawn again, so that a click on a list never reaches them.
void releaseRowsUnderLists(Ui& ui, const Menu& menu) {
    constexpr int kListsTop = 640;
    // y grows upwards, so a row whose upper edge is at 640 or less lies wholly under the lists. A
    // row reaching above that keeps its button.
    for (const MenuRow& row : menu.rows)
        if (row.rect.y2 <= kListsTop) removeButtons(ui, row.button, row.button);
    // Done when the frame really extends below the lists' top; the extra 2 takes the frame line
    // along.
    if (menu.frame.y1 < kListsTop) clearArea(ui, 752, menu.frame.y1 - 2, 1000, kListsTop);
}

// A setting of the exported figures, not of the structure: no undo step.
void figureWidthCommand(ViewState& view, Ui& ui) {
    setPenColour(ui, 7);
    setTextLayout(ui, 0, 0, 1);
    view.figureWidthMm = editInteger(ui, kWidthX, kWidthY, 3, kMinWidthMm, kMaxWidthMm);
    setPenColour(ui, 0);
    drawText(ui, kWidthX, kWidthY, blocks(4));
    setPenColour(ui, 7);
    drawText(ui, kWidthX, kWidthY, formatFixed(view.figureWidthMm, 0));
}

// A value shown in its button replaced by the next.
void redrawValue(Ui& ui, int x, int y, int width, const std::string& text) {
    // `width` has to cover the longest text this place can show, or the end of the old value stays
    // visible beside a shorter new one.
    setTextLayout(ui, 0, 0, 1);
    setPenColour(ui, 0);
    drawText(ui, x, y, blocks(width));
    setPenColour(ui, 7);
    drawText(ui, x, y, text);
}

void figureStyleCommand(ViewState& view, Ui& ui) {
    view.figureBlack = !view.figureBlack;
    // Six blocks for "colour", the longer of the two words.
    redrawValue(ui, kStyleX, kStyleY, 6, styleText(view));
}

void figureFontCommand(ViewState& view, Ui& ui) {
    setPenColour(ui, 7);
    setTextLayout(ui, 0, 0, 1);
    view.figureFontPt = editInteger(ui, kFontX, kFontY, 2, kMinFigureFontPt, kMaxFigureFontPt);
    // Four blocks: two digits and "pt".
    redrawValue(ui, kFontX, kFontY, 4, fontText(view));
}

void figureDpiCommand(ViewState& view, Ui& ui) {
    setPenColour(ui, 7);
    setTextLayout(ui, 0, 0, 1);
    view.figureDpi = editInteger(ui, kDpiX, kDpiY, 3, kMinFigureDpi, kMaxFigureDpi);
    redrawValue(ui, kDpiX, kDpiY, 4, std::to_string(view.figureDpi));
}

void figureHLabelsCommand(ViewState& view, Ui& ui) {
    view.figureHLabels = !view.figureHLabels;
    // "off" is the longer word with three characters, so four blocks are enough.
    redrawValue(ui, kHLabelsX, kHLabelsY, 4, hLabelsText(view));
}

void isoAnisoCommand(ProgramState& ps, Ui& ui) {
    ps.anisoHighlight = true;
    redraw(ps, ui);
    const int promptLines =
        showPrompt(ui, 1, kPromptColour, "Pick atoms to switch iso/aniso, Esc ends");
    Atom* atom = nullptr;
    while (pickAtom(ps, ui, atom)) {
        // Atoms that cannot change kind are passed over in silence, and the loop waits for the
        // next pick.
        if (!atom || !takesKindChange(*atom)) continue;
        applyEdit(
            ps, ui, "",
            [atom](std::string& what) {
                toggleTargetKind(*atom);
                // Toggled first, so the text names the kind the atom has now, 2 being anisotropic.
                // It is assigned and not appended, as the edit was started with an empty
                // description.
                what = (atom->targetKind == 2 ? "aniso " : "iso ") + atom->label;
                return EditOutcome::Changed;
            },
            kRedrawOnly);
    }
    showMessage(ui, 1, 1, " ");
    clearPrompt(ui, 2, promptLines - 1);
    ps.anisoHighlight = false;
    redraw(ps, ui);
}

void peaksToCarbonCommand(ProgramState& ps, Ui& ui) {
    const auto edit = [&ps](std::string&) {
        // All peaks are changed within one edit, so a single undo brings them back.
        peaksToCarbon(ps.atoms);
        return EditOutcome::Changed;
    };
    applyEdit(ps, ui, "Q's to C's", edit, {.centre = false});
}

}  // namespace

void storeSlotInElementTable(Structure& ps, int slot) {
    const SfacEntry& entry = ps.sfacTable[static_cast<size_t>(slot)];
    // The whole entry is copied to the row of its atomic number, so later look-ups by element find
    // the same radius and colour as the slot. A number beyond the table is passed over instead of
    // written outside it.
    if (entry.atomicNumber < kElementRows) ps.elements[entry.atomicNumber] = entry;
}

// The three helpers below turn plain command functions into row actions; they differ in what the
// command may reach and in what the menu does after it.
void editMenu(ProgramState& ps, Ui& ui) {
    Menu menu;
    const auto then = [&ps, &ui](void (*command)(ProgramState&, Ui&), MenuStep step) {
        // Command and step are captured by value, because the action runs long after this call has
        // returned.
        return [&ps, &ui, command, step] {
            command(ps, ui);
            return step;
        };
    };
    // a setting of the view alone
    const auto onView = [&ps, &ui](void (*command)(ViewState&, Ui&)) {
        return [&ps, &ui, command] {
            // `ps` is passed as its ViewState part, so these commands cannot reach the atoms; each
            // draws its own value again, and the menu can stay as it is.
            command(ps, ui);
            return MenuStep::Stay;
        };
    };
    // a command that shows a type list, then the whole menu again
    const auto withList = [&ps, &ui, &menu](void (*command)(ProgramState&, Ui&)) {
        return [&ps, &ui, &menu, command] {
            // The rows are read when the click comes, not here, where they are still empty; hence
            // the reference to `menu`. The buttons removed are the reason for returning Redraw.
            releaseRowsUnderLists(ui, menu);
            command(ps, ui);
            return MenuStep::Redraw;
        };
    };
    constexpr MenuStep stay = MenuStep::Stay;
    useViewKeys(menu, ps, ui);
    menu.escapeLeaves = true;
    menu.title = {"EDIT MENU", 755, 910};
    menu.rows = {
        {kExit, padded("EXIT"), menuRow(900, 0), kMenuExit, 0, leaveMenu},
        {kAtomName, padded("Atom name"), menuRow(900, 1), kMenuText, 0,
         then(atomNameCommand, stay)},
        {kAtomType, padded("Atom type"), menuRow(900, 2), kMenuText, 0, withList(atomTypeCommand)},
        {kElementRecord, padded("Element record"), menuRow(900, 3), kMenuText, 0,
         withList(elementRecordCommand)},
        {kRotationAngle, padded("Rotn. angle"), menuRow(900, 4), kMenuText, 0,
         onView(rotationAngleCommand)},
        {kBondTolerance, padded(std::string(1, kSigma) + "(Cov. R) x"), menuRow(900, 5), kMenuText,
         0, then(bondToleranceCommand, stay)},
        {kIsoAniso, padded("Isotropic/Aniso."), menuRow(900, 6), kMenuText, 0,
         then(isoAnisoCommand, stay)},
        {kAddHydrogens, padded("Add hydrogens"), menuRow(900, 7), kMenuText, 0,
         withList(addHydrogensCommand)},
        {kPeaksToCarbon, padded("Change Q's to C's"), menuRow(900, 8), kMenuText, 0,
         then(peaksToCarbonCommand, stay)},
        {kProbability, padded("Ellipsoids"), menuRow(900, 9), kMenuText, 0,
         then(probabilityCommand, stay)},
        {kFigureWidth, padded("Figure width"), menuRow(900, 10), kMenuText, 0,
         onView(figureWidthCommand)},
        {kFigureStyle, padded("Fig. style"), menuRow(900, 11), kMenuText, 0,
         onView(figureStyleCommand)},
        {kFigureFont, padded("Figure font"), menuRow(900, 12), kMenuText, 0,
         onView(figureFontCommand)},
        {kFigureDpi, padded("Figure dpi"), menuRow(900, 13), kMenuText, 0,
         onView(figureDpiCommand)},
        {kFigureHLabels, padded("Fig. H labels"), menuRow(900, 14), kMenuText, 0,
         onView(figureHLabelsCommand)},
    };
    menu.frame = menu.confine = {755, 440, 1000, 900};
    // The values stand inside the buttons and would be covered each time the menu is drawn, so
    // they are written after it.
    menu.decorate = [&ps, &ui] { drawEditValues(ps, ui); };
    menu.takeDown = [&ui, &menu] {
        // Prompts and type names of the commands may still stand on these lines when the menu is
        // left.
        for (int line = 1; line <= 3; ++line) showMessage(ui, line, 1, " ");
        clearBelowMenuArea(ui, menu.frame);
    };
    runMenu(ui, menu);
}
