// The Interactions menu: hydrogen bonds and short contacts found through symmetry, shown as
// grown images with dashed lines and listed page by page, the search limits, the HTAB/EQIV
// lines for the next .ins and the listing file.
#include "edit/interactions_menu.h"

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/text_format.h"
#include "edit/edit_transaction.h"
#include "edit/interactions_listing.h"
#include "files/safe_output.h"
#include "geometry/growing.h"
#include "platform/device.h"
#include "render/interaction_drawing.h"
#include "render/view_keys.h"
#include "ui/buttons.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"
#include "ui/menu.h"
#include "ui/messages.h"
#include "ui/status_line.h"
#include "ui/text_entry.h"

namespace {

enum Button {
    kExit = 2,
    kHydrogenBonds = 3,
    kShortContacts = 4,
    kChDonors = 5,
    kLimits = 6,
    kWriteHtab = 7,
    kWriteList = 8,
    kIntramolecular = 9,
    kPartners = 10,
};

constexpr int kTop = 870;
constexpr int kPageLines = 8;                    // lines 9 and 10 hold the free memory
constexpr int kItemColour = kInteractionColour;  // the colour of the lines
constexpr int kTextColour = 7;
constexpr int kRefusalColour = 4;
constexpr int kDoneColour = 10;
constexpr int kRefusalToneHz = 500, kRefusalToneMs = 100;
constexpr int kStatusLeft = 751;
constexpr int kLimitChars = 8;

std::string withoutBlanks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

std::string counted(size_t n, size_t total, const std::string& text) {
    return std::to_string(n) + "/" + std::to_string(total) + " " + text;
}

void clearPageLines(Ui& ui) {
    for (int line = 1; line <= kPageLines; ++line) showMessage(ui, line, 0, " ");
}

void showPage(Ui& ui, const std::vector<ListingItem>& page) {
    clearPageLines(ui);
    int line = 1;
    for (const ListingItem& item : page)
        for (size_t n = 0; n < item.size(); ++n)
            showMessage(ui, line++, n == 0 ? kItemColour : kTextColour,
                        item[n].empty() ? " " : item[n]);
}

// The partners' images, and with "Partners: molecule" the whole molecule of each grown
// from it as Grow fragment grows one; how many atoms came.
int addPartners(ProgramState& ps, const std::function<int()>& addImages) {
    std::unordered_set<const Atom*> before;
    for (const Atom& atom : ps.atoms) before.insert(&atom);
    const int images = addImages();
    if (!ps.interactionLimits.partnerMolecules || images == 0) return images;
    std::vector<Atom*> added;
    for (Atom& atom : ps.atoms)
        if (!before.count(&atom)) added.push_back(&atom);
    for (Atom* image : added) {
        ps.growOrigin.taken = false;
        ps.growAbort = false;
        if (growMolecule(ps, *image) == GrowStop::AtomLimit) break;
    }
    return static_cast<int>(ps.atoms.size() - before.size());
}

// The images and lines added to the picture as one change to undo, the picture drawn again.
void showInPicture(ProgramState& ps, Ui& ui, const std::function<int()>& addImages,
                   const std::vector<InteractionLine>& lines, const std::string& what) {
    applyEdit(ps, ui, "show of " + what + " (",
              [&](std::string& name) {
                  name += std::to_string(addPartners(ps, addImages)) + " atoms)";
                  addInteractionLines(ps, lines);
                  return EditOutcome::Changed;
              },
              {.fitWhenOutside = true});
}

// What a search found: shown in the picture, listed, and counted on line 1 afterwards.
struct Findings {
    size_t count;
    std::function<int()> addImages;
    std::vector<InteractionLine> lines;
    std::vector<ListingItem> items;
    InteractionScope scope;
    SearchStop stop;
};

void showAndList(ProgramState& ps, Ui& ui, const Findings& found, const std::string& one,
                 const std::string& many) {
    const std::string howMany = std::to_string(found.count) + " " + (found.count == 1 ? one : many);
    if (found.count > 0) {
        showInPicture(ps, ui, found.addImages, found.lines, howMany);
        runListingPages(ps, ui, found.items);
    }
    showMessage(ui, 1, kTextColour, found.count == 0 ? "No " + many : howMany);
    // the asymmetric unit's search says nothing more, as it always did
    if (found.scope == InteractionScope::ShownAtoms)
        showMessage(ui, 2, kTextColour, kShownAtomsText);
    // a bound that ended the search, or the list passes for all there is
    if (found.stop != SearchStop::Done)
        showMessage(ui, 3, kRefusalColour, searchStopText(found.stop));
}

void hydrogenBondsCommand(ProgramState& ps, Ui& ui) {
    const InteractionScope scope = interactionScope(ps);
    SearchStop stop = SearchStop::Done;
    const std::vector<HydrogenBond> bonds =
        findHydrogenBonds(ps, ps.interactionLimits, scope, &stop);
    showAndList(ps, ui,
                {bonds.size(), [&] { return addAcceptorImages(ps, bonds); },
                 hydrogenBondLines(bonds), hydrogenBondItems(bonds), scope, stop},
                "hydrogen bond", "hydrogen bonds");
}

void shortContactsCommand(ProgramState& ps, Ui& ui) {
    const InteractionScope scope = interactionScope(ps);
    SearchStop stop = SearchStop::Done;
    const std::vector<ShortContact> contacts =
        findShortContacts(ps, ps.interactionLimits, scope, &stop);
    showAndList(ps, ui,
                {contacts.size(), [&] { return addPartnerImages(ps, contacts); },
                 contactLines(contacts), contactItems(contacts), scope, stop},
                "short contact", "short contacts");
}

std::string chDonorsCaption(bool on) {
    return padded(on ? "C-H donors: On" : "C-H donors: Off");
}

std::string intramolecularCaption(bool on) {
    return padded(on ? "Intramolecular: On" : "Intramolecular: Off");
}

std::string partnersCaption(bool molecules) {
    return padded(molecules ? "Partners: molecule" : "Partners: atom");
}

// A row that turns one setting on or off and shows it in its caption.
MenuRow switchRow(int button, int index, bool& setting, std::string (*captionOf)(bool),
                  Menu& menu) {
    return {button,
            captionOf(setting),
            menuRow(kTop, index),
            kMenuText,
            0,
            [&setting, &menu, button, captionOf] {
                setting = !setting;
                for (MenuRow& row : menu.rows)
                    if (row.button == button) row.caption = captionOf(setting);
                return MenuStep::Redraw;
            }};
}

// One limit typed on the line below its prompt; an empty entry keeps the value, a refused one
// keeps it too and says why on that line.
void askLimit(Ui& ui, int line, const std::string& name, const std::string& unit, int decimals,
              std::string (*problemOf)(std::string_view, double&), double& value) {
    showMessage(ui, line, kTextColour, name + " (" + formatFixed(value, decimals) + unit + "):");
    showMessage(ui, line + 1, kTextColour, " ");
    setTextLayout(ui, 0, 0, 0);
    setPenColour(ui, kTextColour);
    const std::string text =
        editText(ui, kStatusLeft, statusLineBottom(line + 1), kLimitChars, realSet());
    setTextLayout(ui, 0, 0, 1);
    const std::string problem = withoutBlanks(text).empty() ? "" : problemOf(text, value);
    showMessage(ui, line, kTextColour, name + " " + formatFixed(value, decimals) + unit);
    showMessage(ui, line + 1, problem.empty() ? kTextColour : kRefusalColour,
                problem.empty() ? " " : problem);
    if (!problem.empty()) beep(ui, kRefusalToneHz, kRefusalToneMs);
}

void limitsCommand(InteractionLimits& limits, Ui& ui) {
    clearPageLines(ui);
    askLimit(ui, 1, "Margin", " A", 2, marginProblem, limits.margin);
    askLimit(ui, 3, "Min. angle", "", 1, minAngleProblem, limits.minAngle);
}

size_t htabCount(const std::vector<std::string>& lines, size_t from) {
    size_t count = 0;
    for (size_t n = from; n < lines.size(); ++n) count += lines[n].rfind("HTAB", 0) == 0;
    return count;
}

// The lines go into the next .ins: a change to undo like any other. A bond whose HTAB the
// file (or an earlier Write HTAB) already has is said to be there, not to be missing.
void writeHtabCommand(ProgramState& ps, Ui& ui) {
    const size_t before = ps.addedInstructions.size();
    size_t queued = 0, bonds = 0;
    const auto queue = [&](std::string&) {
        queued = queueHtabLines(ps, &bonds);
        return EditOutcome::Changed;
    };
    applyEdit(ps, ui, "EQIV/HTAB lines", queue, kRecordOnly);
    if (bonds == 0) {
        showMessage(ui, 1, kTextColour, "No hydrogen bonds");
        return;
    }
    const size_t added = htabCount(ps.addedInstructions, before);
    const size_t present = bonds > added ? bonds - added : 0;
    if (added == 0) {
        showMessage(ui, 1, kDoneColour, "No HTAB to add:");
        showMessage(ui, 2, kDoneColour, std::to_string(present) + " already there");
        return;
    }
    showMessage(ui, 1, kDoneColour, "EQIV/HTAB lines: " + std::to_string(queued));
    showMessage(ui, 2, kDoneColour, "for the next .INS");
    if (present > 0) showMessage(ui, 3, kDoneColour, std::to_string(present) + " already there");
}

void writeListCommand(ProgramState& ps, Ui& ui) {
    const InteractionLimits& limits = ps.interactionLimits;
    std::string message;
    const std::string written =
        writeInteractionsFile(ps, ps.startDirectory, findHydrogenBonds(ps, limits),
                              findShortContacts(ps, limits), limits, message);
    const std::string path =
        inDirectory(ps.startDirectory, structureName(ps.structureFileName) + "_interactions.txt");
    showFileMessage(ui, 1, 4, !written.empty(), message, path);
}

}  // namespace

// Page by page until the last is passed or Esc; the view keys turn the picture meanwhile.
void runListingPages(ProgramState& ps, Ui& ui, const std::vector<ListingItem>& items) {
    const std::vector<std::vector<ListingItem>> pages = listingPages(items);
    confineMouse(ui, 0, 0, 1000, 1000);
    for (size_t page = 0; page < pages.size();) {
        showPage(ui, pages[page]);
        uint8_t key = 0;
        int x = 0, y = 0;
        chooseButtonAt(ui, key, x, y);
        key = upperCaseKey(key);
        if (key == kEscape || quitRequested(*ui.dev)) break;
        if (isViewKey(key))
            handleViewKey(shownStructure(ps), ui, key);
        else
            ++page;
    }
    clearPageLines(ui);
}

std::vector<ListingItem> hydrogenBondItems(const std::vector<HydrogenBond>& bonds) {
    std::vector<ListingItem> items;
    for (size_t n = 0; n < bonds.size(); ++n) {
        const HydrogenBond& b = bonds[n];
        items.push_back(
            {counted(n + 1, bonds.size(),
                     b.donor->label + "-" + b.hydrogen->label + "..." + b.acceptor->label),
             withoutBlanks(b.op), "DH " + formatFixed(b.dDH, 3) + " HA " + formatFixed(b.dHA, 3),
             "DA " + formatFixed(b.dDA, 3) + " DHA " + formatFixed(b.angleDHA, 1)});
    }
    return items;
}

std::vector<ListingItem> contactItems(const std::vector<ShortContact>& contacts) {
    std::vector<ListingItem> items;
    for (size_t n = 0; n < contacts.size(); ++n) {
        const ShortContact& c = contacts[n];
        items.push_back({counted(n + 1, contacts.size(), c.atom1->label + "..." + c.atom2->label),
                         withoutBlanks(c.op), "d " + formatFixed(c.distance, 3)});
    }
    return items;
}

std::vector<std::vector<ListingItem>> listingPages(const std::vector<ListingItem>& items) {
    std::vector<std::vector<ListingItem>> pages;
    size_t used = kPageLines;
    for (const ListingItem& item : items) {
        if (used + item.size() > kPageLines) {
            pages.emplace_back();
            used = 0;
        }
        pages.back().push_back(item);
        used += item.size();
    }
    return pages;
}

void interactionsMenu(ProgramState& ps, Ui& ui) {
    const auto run = [&ps, &ui](void (*command)(ProgramState&, Ui&)) {
        return [&ps, &ui, command] {
            command(ps, ui);
            return MenuStep::Stay;
        };
    };
    Menu menu;
    useViewKeys(menu, ps, ui);
    menu.escapeLeaves = true;
    menu.title = {"INTERACTIONS", 755, kTop + 10};
    menu.rows = {
        {kExit, padded("EXIT"), menuRow(kTop, 0), kMenuExit, 0, leaveMenu},
        {kHydrogenBonds, padded("Hydrogen bonds"), menuRow(kTop, 1), kMenuText, 0,
         run(hydrogenBondsCommand)},
        {kShortContacts, padded("Short contacts"), menuRow(kTop, 2), kMenuText, 0,
         run(shortContactsCommand)},
        switchRow(kChDonors, 3, ps.interactionLimits.chDonors, chDonorsCaption, menu),
        {kLimits, padded("Limits"), menuRow(kTop, 4), kMenuText, 0,
         [&ps, &ui] {
             limitsCommand(ps.interactionLimits, ui);
             return MenuStep::Stay;
         }},
        {kWriteHtab, padded("Write HTAB"), menuRow(kTop, 5), kMenuText, 0, run(writeHtabCommand)},
        {kWriteList, padded("Write list"), menuRow(kTop, 6), kMenuText, 0, run(writeListCommand)},
        switchRow(kIntramolecular, 7, ps.interactionLimits.intramolecular, intramolecularCaption,
                  menu),
        switchRow(kPartners, 8, ps.interactionLimits.partnerMolecules, partnersCaption, menu),
    };
    menu.frame = menu.confine = {755, kTop - 270, 1000, kTop};
    menu.afterChoice = [&ui] { clearPageLines(ui); };
    menu.takeDown = [&ui] { clearPageLines(ui); };
    runMenu(ui, menu);
}
