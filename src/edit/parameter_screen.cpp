// The refinement-parameter screen: the kept instruction texts, ACTA and sorting the atom list.
#include "edit/parameter_screen.h"

#include <array>

#include "base/text_format.h"
#include "edit/edit_transaction.h"
#include "edit/side_files.h"
#include "files/ins_writer.h"
#include "files/parameter_checks.h"
#include "model/sort_atoms.h"
#include "platform/device.h"
#include "render/structure_drawing.h"
#include "ui/buttons.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"
#include "ui/menu.h"
#include "ui/message_text.h"
#include "ui/messages.h"
#include "ui/text_entry.h"

namespace {

constexpr const char* kAbsent = "-";

constexpr int kExit = 2;
constexpr int kLeastSquares = 6;
constexpr int kActa = 11;
constexpr int kSort = 17;
constexpr int kWriteIns = 18;
constexpr int kUseSuggested = 19;
constexpr int kCell = 4;
constexpr int kWght = 14;
constexpr Region kUseSuggestedRect{10, 215, 290, 245};
constexpr int kSuggestedX = 310, kSuggestedY = 230;
constexpr size_t kSuggestedWidth = 35;

constexpr int kTextX = 95;
constexpr int kWarningX = 10, kWarningY = 300;
constexpr const char* kCellWarning =
    "The parameters entered here will not take effect until the next SHELX run";
constexpr int kSortMessageX = 220, kSortMessageY = 475;
constexpr int kAddedX = 10, kAddedY = 400;  // under "Write .INS file", left of its messages
constexpr int kRefusalY = 270;
constexpr size_t kRefusalWidth = 76;
constexpr int kRefusalToneHz = 500, kRefusalToneMs = 100;
constexpr const char* kSortMessage = "Sorting atoms ... ";

enum class Chars : uint8_t { Any, Numbers };

// One instruction row; the least-squares row finds its text and caption at run time.
struct Row {
    int button;
    const char* caption;
    std::string ParameterTexts::*text;
    int maxLen;
    Chars chars;
};

constexpr std::array<Row, 13> kRows{{
    {3, "TITL", &ParameterTexts::titlText, 70, Chars::Any},
    {4, "CELL", &ParameterTexts::cellText, 76, Chars::Numbers},
    {5, "ZERR", &ParameterTexts::zerrText, 70, Chars::Numbers},
    {kLeastSquares, nullptr, nullptr, 70, Chars::Numbers},
    {7, "FMAP", &ParameterTexts::fmapText, 70, Chars::Numbers},
    {8, "GRID", &ParameterTexts::gridText, 70, Chars::Numbers},
    {9, "PLAN", &ParameterTexts::planText, 70, Chars::Numbers},
    {10, "TEMP", &ParameterTexts::tempText, 70, Chars::Numbers},
    {12, "EXTI", &ParameterTexts::extiText, 70, Chars::Numbers},
    {13, "SWAT", &ParameterTexts::swatText, 70, Chars::Numbers},
    {14, "WGHT", &ParameterTexts::wghtText, 70, Chars::Numbers},
    {15, "FVAR", &ParameterTexts::fvarText, 70, Chars::Numbers},
    {16, "HKLF", &ParameterTexts::hklfText, 70, Chars::Numbers},
}};

// Buttons 2 to 16 stand in one column, 30 units each, from the top of TITL down; EXIT above.
int rowTop(int button) {
    return 930 - 30 * (button - 3);
}
int textY(int button) {
    return rowTop(button) - 15;
}
Region rowRect(int button) {
    return {10, rowTop(button) - 30, 80, rowTop(button)};
}

std::string blocks(size_t count) {
    return std::string(count, kSolidBlock);
}

// What the screen edits. The least-squares text is fixed when the screen is drawn: typing "-"
// into it must not move the button to the other instruction.
struct Screen {
    ProgramState& ps;
    Ui& ui;
    std::string* leastSquares;
    std::string leastSquaresCaption;
};

std::string* rowText(Screen& s, const Row& row) {
    if (row.button == kLeastSquares) return s.leastSquares;
    return &(s.ps.texts.*row.text);
}

const char* actaWord(bool acta) {
    return acta ? "Yes" : "No";
}

void clearScreen(Ui& ui) {
    setViewport(ui, 0, 0, 1000, 1000);
    clearViewport(ui);
}

// The texts beside their buttons and the ACTA word.
void drawTexts(Screen& s) {
    Ui& ui = s.ui;
    setTextLayout(ui, 0, 0, 1);
    setPenColour(ui, 7);
    for (const Row& row : kRows)
        if (const std::string* text = rowText(s, row))
            drawText(ui, kTextX, textY(row.button), *text);
    drawText(ui, kTextX, textY(kActa), actaWord(s.ps.actaFlag));
    // the lines "Write HTAB" queued for the next .ins
    if (const size_t added = s.ps.addedInstructions.size())
        drawText(ui, kAddedX, kAddedY, "EQIV/HTAB to add: " + std::to_string(added));
}

// The reason an entry was refused, in the failure colour with a tone; "" erases it.
void showRefusal(Ui& ui, const std::string& problem) {
    setPenColour(ui, 0);
    drawText(ui, kWarningX, kRefusalY, blocks(kRefusalWidth));
    if (problem.empty()) return;
    setPenColour(ui, 4);
    drawText(ui, kWarningX, kRefusalY, problem.substr(0, kRefusalWidth));
    beep(ui, kRefusalToneHz, kRefusalToneMs);
}

void editRow(Screen& s, const Row& row) {
    Ui& ui = s.ui;
    std::string* text = rowText(s, row);
    if (!text) return;
    const int y = textY(row.button);
    if (row.button == kCell) {
        setPenColour(ui, 4);
        drawText(ui, kWarningX, kWarningY, kCellWarning);
    }
    // The field blanks only its own cells; a longer old text must not show past them.
    setPenColour(ui, 0);
    drawText(ui, kTextX, y, blocks(text->size()));
    setPenColour(ui, 7);
    const std::string keyword = row.button == kLeastSquares ? s.leastSquaresCaption : row.caption;
    const std::string entry = editText(
        ui, kTextX, y, row.maxLen, row.chars == Chars::Any ? anyCharacterSet() : numberTextSet());
    const std::string problem = parameterTextProblem(keyword, entry);
    showRefusal(ui, problem);
    // refused, the old text stands; an empty ZERR shows "-", the instruction left out
    const std::string kept = problem.empty() ? keptParameterText(keyword, entry) : *text;
    if (kept != entry) {
        setPenColour(ui, 0);
        drawText(ui, kTextX, y, blocks(entry.size()));
        setPenColour(ui, 7);
        drawText(ui, kTextX, y, kept);
    }
    const auto store = [text, &kept](std::string&) {
        *text = kept;
        return EditOutcome::Changed;
    };
    applyEdit(s.ps, ui, keyword + " text", store, kRecordOnly);
    if (row.button == kCell) {
        setPenColour(ui, 0);
        drawText(ui, kWarningX, kWarningY, blocks(std::string_view(kCellWarning).size()));
        setPenColour(ui, 7);
    }
}

void toggleActa(ProgramState& ps, Ui& ui) {
    const auto toggle = [&ps](std::string& what) {
        ps.actaFlag = !ps.actaFlag;
        what += ps.actaFlag ? "on" : "off";
        return EditOutcome::Changed;
    };
    applyEdit(ps, ui, "ACTA ", toggle, kRecordOnly);
    setPenColour(ui, 0);
    drawText(ui, kTextX, textY(kActa), blocks(3));
    setPenColour(ui, 7);
    drawText(ui, kTextX, textY(kActa), actaWord(ps.actaFlag));
}

// The WGHT after END of a results file becomes the text written before END.
void useSuggestedWeights(ProgramState& ps, Ui& ui) {
    const std::string old = ps.texts.wghtText;
    if (old == ps.suggestedWghtText) return;
    const auto adopt = [&ps](std::string&) {
        ps.texts.wghtText = ps.suggestedWghtText;
        return EditOutcome::Changed;
    };
    applyEdit(ps, ui, "suggested weights", adopt, kRecordOnly);
    setPenColour(ui, 0);
    drawText(ui, kTextX, textY(kWght), blocks(old.size()));
    setPenColour(ui, 7);
    drawText(ui, kTextX, textY(kWght), ps.texts.wghtText);
}

// Beside its button, the suggested weights as an instruction, in the colour of the texts.
void drawSuggestedWeights(const Structure& ps, Ui& ui) {
    setPenColour(ui, 7);
    drawText(ui, kSuggestedX, kSuggestedY,
             ("WGHT " + ps.suggestedWghtText).substr(0, kSuggestedWidth));
}

void sortCommand(ProgramState& ps, Ui& ui) {
    setPenColour(ui, 4);
    drawText(ui, kSortMessageX, kSortMessageY, kSortMessage);
    // the sort rebuilds the bonds itself
    const auto sort = [&ps, &ui](std::string&) {
        sortAtoms(ps);
        showListingError(ui, ps);
        return EditOutcome::Changed;
    };
    applyEdit(ps, ui, "sort", sort, kRecordOnly);
    setPenColour(ui, 0);
    drawText(ui, kSortMessageX, kSortMessageY, blocks(20));
    setPenColour(ui, 7);
}

}  // namespace

std::string* leastSquaresText(ParameterTexts& texts) {
    if (texts.lsText != kAbsent) return &texts.lsText;
    if (texts.cglsText != kAbsent) return &texts.cglsText;
    return nullptr;
}

std::string leastSquaresCaption(const ParameterTexts& texts) {
    if (texts.lsText != kAbsent) return "L.S.";
    if (texts.cglsText != kAbsent) return "CGLS";
    return "";
}

namespace {

// Erases the previous message lines and writes the new ones, right of the button: the file
// written (in the success colour) or the error (in red), over as many lines as it needs, then
// what the user must know about it (duplicate labels, kept order).
void showWriteResult(Ui& ui, bool written, const std::string& message,
                     const std::vector<std::string>& warnings) {
    constexpr int kLines = 4;
    constexpr size_t kWidth = 46;
    constexpr int kSuccessColour = 10, kFailureColour = 4;
    setTextLayout(ui, 0, 0, 1);
    setPenColour(ui, 0);
    for (int n = 0; n < kLines; ++n)
        drawText(ui, 250, 435 - 25 * n, std::string(kWidth, kSolidBlock));
    // the message keeps a line for the first warning when there is one
    const size_t messageRoom = warnings.empty() ? kLines : kLines - 1;
    const std::vector<std::string> lines = messageLines(message, "", kWidth, messageRoom);
    setPenColour(ui, written ? kSuccessColour : kFailureColour);
    int line = 0;
    for (const std::string& text : lines) drawText(ui, 250, 435 - 25 * line++, text);
    setPenColour(ui, kFailureColour);
    for (size_t n = 0; n < warnings.size() && line < kLines; ++n, ++line) {
        std::string text = warnings[n];
        if (line + 1 == kLines && warnings.size() > n + 1)
            text += " (+" + std::to_string(warnings.size() - n - 1) + " more)";
        drawText(ui, 250, 435 - 25 * line, text.substr(0, kWidth));
    }
    setPenColour(ui, 7);
}

}  // namespace

void writeInsCommand(Structure& ps, Ui& ui) {
    std::string message;
    std::vector<std::string> warnings;
    const bool written = !writeInsFile(ps, message, warnings).empty();
    if (written) markSaved(ps);
    showWriteResult(ui, written, message, warnings);
}

void parameterScreen(ProgramState& ps, Ui& ui) {
    Screen screen{ps, ui, leastSquaresText(ps.texts), leastSquaresCaption(ps.texts)};
    const auto act = [&ps, &ui](void (*command)(ProgramState&, Ui&)) {
        return [&ps, &ui, command] {
            command(ps, ui);
            return MenuStep::Stay;
        };
    };
    Menu menu;
    // whatever else ended the wait, the button under the pointer is acted on
    menu.anyKeyChooses = true;
    menu.escapeLeaves = true;
    menu.clear = kFullScreen;
    menu.rows.push_back({kExit, "EXIT", {10, 960, 80, 990}, kMenuExit, 0, leaveMenu});
    for (const Row& row : kRows) {
        const std::string caption =
            row.button == kLeastSquares ? screen.leastSquaresCaption : row.caption;
        if (caption.empty()) continue;
        menu.rows.push_back(
            {row.button, caption, rowRect(row.button), kMenuText, 0, [&screen, &row] {
                 editRow(screen, row);
                 return MenuStep::Stay;
             }});
    }
    menu.rows.push_back({kActa, "ACTA", rowRect(kActa), kMenuText, 0, act(toggleActa)});
    menu.rows.push_back({kSort, "Sort atom list", {10, 460, 240, 490}, 3, 0, act(sortCommand)});
    menu.rows.push_back({kWriteIns, "Write .INS file", {10, 420, 240, 450}, 3, 0, [&ps, &ui] {
                             writeInsCommand(ps, ui);
                             return MenuStep::Stay;
                         }});
    // a results file suggests weights after END: both are shown, the button adopts these
    const bool suggested = !ps.suggestedWghtText.empty();
    if (suggested)
        menu.rows.push_back({kUseSuggested, "Use suggested weights", kUseSuggestedRect, 3, 0,
                             act(useSuggestedWeights)});
    menu.confine = {2, 2, 748, 996};
    menu.decorate = [&screen, &ps, &ui, suggested] {
        drawTexts(screen);
        if (suggested) drawSuggestedWeights(ps, ui);
    };
    menu.afterChoice = [&ui] {
        setPenColour(ui, 7);
        setTextLayout(ui, 0, 0, 1);
    };
    menu.takeDown = [&ps, &ui] {
        clearScreen(ui);
        defineStructureButton(ui);
        drawButton(ui, 1);
        clearStructureArea(ui);
        drawStructure(ps, ui, ps.drawColour);
    };
    runMenu(ui, menu);
}
