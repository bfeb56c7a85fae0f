// The Restraints menu: restraints added by picking atoms, listed and removed.
#include "edit/restraints_menu.h"

#include <algorithm>
#include <optional>

#include "base/text_format.h"
#include "edit/disorder_commands.h"
#include "edit/edit_transaction.h"
#include "edit/riding_hydrogen_command.h"
#include "platform/device.h"
#include "render/atom_picking.h"
#include "render/structure_drawing.h"
#include "render/view_keys.h"
#include "ui/graphics_layer.h"
#include "ui/input.h"
#include "ui/menu.h"
#include "ui/status_line.h"
#include "ui/text_entry.h"

namespace {

// Identifiers of the menu's rows. kFirstKind has to stay the highest, because the buttons of the
// kinds take the numbers from it upwards, one for each entry of restraintRules().
enum Button {
    kExit = 2,
    kList = 3,
    kRemove = 4,
    kSplit = 5,
    kJoin = 6,
    kFreeVariable = 7,
    kAddHydrogens = 8,
    kShow = 9,
    kSplitGroup = 10,
    kSame = 11,
    kFirstKind = 12,  // one button each in the order of restraintRules()
};

constexpr int kTop = 900;
constexpr int kPromptColour = kMenuText;  // the rows' colour
constexpr int kTextColour = 7;
constexpr int kRefusalColour = 4;
constexpr int kDoneColour = 10;
constexpr int kRefusalToneHz = 500, kRefusalToneMs = 100;
constexpr int kStatusLeft = 751;
constexpr int kValueChars = 8;
constexpr int kPickLines = 8;
constexpr size_t kLineChars = 20;

void clearLines(Ui& ui, int from = 1) {
    for (int line = from; line <= kPickLines; ++line) showMessage(ui, line, 0, " ");
}

// Words on lines of 20 characters.
std::vector<std::string> wordLines(const std::vector<std::string>& words) {
    std::vector<std::string> lines;
    for (const std::string& word : words) {
        // The added 1 is the space between words: a line of 16 characters still takes a word of
        // three (20 in all), while a word of four starts a new line. A word too long for any line
        // is cut.
        if (lines.empty() || lines.back().size() + 1 + word.size() > kLineChars)
            lines.push_back(cutText(word, kLineChars));
        else
            lines.back() += " " + word;
    }
    return lines;
}

// Shows the reason in the refusal colour with a short tone. It changes nothing in the structure,
// and the caller decides whether to go on or return.
void refuse(Ui& ui, int line, const std::string& why) {
    showMessage(ui, line, kRefusalColour, why);
    beep(ui, kRefusalToneHz, kRefusalToneMs);
}

// The picked atoms' labels under the prompt on line 1.
void showPicked(Ui& ui, const std::vector<const Atom*>& atoms) {
    std::vector<std::string> labels;
    for (const Atom* atom : atoms) labels.push_back(atom->label);
    std::vector<std::string> lines = wordLines(labels);
    // Six lines are free between the prompt and the refusal line. When the labels need more, the
    // oldest lines go, so the latest picks stay in sight.
    if (lines.size() > kPickLines - 2) lines.erase(lines.begin(), lines.end() - (kPickLines - 2));
    for (int line = 2; line < kPickLines; ++line) {
        const size_t n = static_cast<size_t>(line - 2);
        // Lines without labels are overwritten with a space, so nothing from an earlier message is
        // left among them.
        showMessage(ui, line, kTextColour, n < lines.size() ? lines[n] : " ");
    }
}

// Atoms picked in turn until Esc, or until `most` are there; a peak or centroid is refused
// on the spot, an atom already picked is passed over (in a pair only: SADI names an atom
// in several pairs). nullopt when the window was closed.
std::optional<std::vector<const Atom*>> pickAtoms(ProgramState& ps, Ui& ui,
                                                  const std::string& prompt, size_t most,
                                                  bool pairs) {
    clearLines(ui);
    showPrompt(ui, 1, kPromptColour, prompt);
    std::vector<const Atom*> atoms;
    while (most == 0 || atoms.size() < most) {
        Atom* atom = nullptr;
        // False from pickAtom ends the picking; true with a null atom means that nothing was hit,
        // and the loop waits for the next pick.
        if (!pickAtom(shownStructure(ps), ui, atom)) break;
        if (!atom) continue;
        if (isPeak(*atom) || isCentroid(*atom)) {
            refuse(ui, kPickLines, atom->label + (isPeak(*atom) ? " is a peak" : " centroid"));
            continue;
        }
        // With pairs, just the second atom of a pair is compared with the one before it: C1, C2,
        // C2, C3 is accepted as C1-C2 and C2-C3, but C1, C1 is not. Without pairs an atom may
        // occur once in the whole list.
        const bool again = pairs ? atoms.size() % 2 == 1 && atoms.back() == atom
                                 : std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
        if (again) continue;
        atoms.push_back(atom);
        showMessage(ui, kPickLines, 0, " ");
        showPicked(ui, atoms);
    }
    // Leaving the loop by Esc keeps the atoms picked so far, possibly none. A closed window has to
    // be told apart from that, or the caller would go on with half a selection.
    if (quitRequested(*ui.dev)) return std::nullopt;
    return atoms;
}

// A number typed on the line below its prompt; empty takes `offered`. nullopt on Esc; a
// text that is no number is asked again.
std::optional<std::string> askValue(Ui& ui, int line, const std::string& name,
                                    const std::string& offered) {
    // Takes two status lines, `line` for the prompt and the next for the typing. An empty string
    // as result means that the number is omitted, which is not the same as nullopt, where the
    // whole command is given up.
    for (;;) {
        showMessage(ui, line, kPromptColour,
                    name + (offered.empty() ? ":" : " (" + offered + "):"));
        showMessage(ui, line + 1, kTextColour, " ");
        setTextLayout(ui, 0, 0, 0);
        setPenColour(ui, kTextColour);
        std::optional<std::string> text =
            editTextOrEscape(ui, kStatusLeft, statusLineBottom(line + 1), kValueChars, realSet());
        // The text layout was changed for the entry field and is set back here, before any return,
        // so that Esc does not leave it changed.
        setTextLayout(ui, 0, 0, 1);
        if (!text || quitRequested(*ui.dev)) return std::nullopt;
        const std::string typed = trimLeading(*text);
        std::string value = typed;
        while (!value.empty() && value.back() == ' ') value.pop_back();
        if (value.empty()) return offered;
        char* stop = nullptr;
        std::strtod(value.c_str(), &stop);
        // The number has to reach to the end of the text: "1.5" passes, while "1.5x" stops at the
        // x and "-" is not converted at all. The text is returned as typed and not formatted
        // again, so its decimals stay as the user gave them.
        if (stop && *stop == '\0') return value;
        refuse(ui, line + 1, "Not a number");
    }
}

// Y goes on; N, Esc or a closed window does not.
bool askYes(Ui& ui, int line, const std::string& question) {
    showMessage(ui, line, kRefusalColour, question);
    showMessage(ui, line + 1, kTextColour, "Y: write N: not");
    // Keys still waiting from the picking or typing before are dropped, so that none of them
    // answers a question the user has not read.
    flushKeyboard(ui);
    for (;;) {
        const uint8_t key = upperCaseKey(readKeyCode(ui));
        if (quitRequested(*ui.dev)) return false;
        if (key == 'Y') return true;
        if (key == 'N' || key == kEscape) return false;
    }
}

// What was queued: the title on line 1, the words of the lines below it.
void showWritten(Ui& ui, const std::string& title, const std::vector<std::string>& written) {
    clearLines(ui);
    showMessage(ui, 1, kDoneColour, title);
    std::vector<std::string> words;
    // A lone "=" marks a line that continues on the next one. It is left out, since the words are
    // laid out anew for the narrow status lines.
    for (const std::string& line : written)
        for (std::string_view word : wordsOf(line))
            if (word != "=") words.emplace_back(word);
    const std::vector<std::string> lines = wordLines(words);
    // Room for seven lines below the title; what goes beyond them is not shown, though it has been
    // queued.
    for (size_t n = 0; n < lines.size() && n + 2 <= kPickLines; ++n)
        showMessage(ui, static_cast<int>(n) + 2, kTextColour, lines[n]);
}

// A rule with a fixed number of atoms ends by itself and so does not mention Esc. Pairs are asked
// first, because SADI has no upper limit and would otherwise get the general prompt.
std::string pickPrompt(const RestraintRule& rule) {
    const std::string kind = rule.kind;
    if (rule.pairs) return kind + ": pick pairs, Esc ends";
    if (rule.most != 0) return kind + ": pick " + std::to_string(rule.most) + " atoms";
    return kind + ": pick atoms, Esc ends";
}

// Runs in a fixed order: pick, check, ask for the numbers, ask about a doubt, write. Until
// applyEdit nothing in the structure has changed, so each return before it needs no undoing, just
// the status lines tidied.
void addCommand(ProgramState& ps, Ui& ui, const RestraintRule& rule) {
    const std::optional<std::vector<const Atom*>> picked =
        pickAtoms(ps, ui, pickPrompt(rule), rule.most, rule.pairs);
    if (!picked) return;
    const std::vector<const Atom*>& atoms = *picked;
    if (atoms.empty()) {
        clearLines(ui);
        return;
    }
    const std::string problem = restraintProblem(ps, rule, atoms);
    if (!problem.empty()) {
        refuse(ui, kPickLines, problem);
        return;
    }
    std::vector<std::string> values;
    // The measured distance is the default for the first number alone; `offered` is emptied after
    // the first round, so the s.u. is asked without one. Enter on both prompts of a DFIX gives
    // values {"1.540", ""} and the line "DFIX 1.540 C1 C2".
    std::string offered = measuredValue(rule, atoms);
    clearLines(ui, 2);
    for (const char* name : rule.values) {
        std::optional<std::string> value = askValue(ui, 2, name, offered);
        if (!value) {
            clearLines(ui);
            return;
        }
        values.push_back(*value);
        offered.clear();
        if (value->empty()) break;  // the numbers after an omitted one are omitted too
    }
    // A doubt arises just for DFIX and DANG with exactly two atoms, so atoms[0] and atoms[1] exist
    // here. The distance is shown beside the labels to help with the answer.
    if (const std::string doubt = restraintDoubt(ps, rule, atoms); !doubt.empty()) {
        clearLines(ui, 2);
        showMessage(ui, 2, kTextColour,
                    atoms[0]->label + "-" + atoms[1]->label + " " + measuredValue(rule, atoms));
        if (!askYes(ui, 3, doubt)) {
            clearLines(ui);
            return;
        }
    }
    std::vector<std::string> written;
    // The restraint is written inside the edit, so the lines and any EQIV queued while the atoms
    // are named belong to one step. `written` is filled by reference and shown afterwards.
    applyEdit(
        ps, ui, rule.kind,
        [&](std::string&) {
            written = addRestraint(ps, rule, values, atoms);
            return EditOutcome::Changed;
        },
        kRecordOnly);
    showWritten(ui, std::string(rule.kind) + " for next .INS", written);
}

// SAME: the reference atoms in order, then the first atom of the fragment to be like them.
void sameCommand(ProgramState& ps, Ui& ui) {
    // The order of picking is kept, because the names go into the SAME in that order and are
    // matched with the atoms that follow the second pick.
    const auto reference = pickAtoms(ps, ui, "SAME: pick atoms, Esc ends", 0, false);
    if (!reference || reference->empty()) return;
    // The limit of 1 ends the picking with the first atom accepted, without an Esc.
    const auto first = pickAtoms(ps, ui, "SAME: first atom of the other", 1, false);
    if (!first || first->empty()) {
        clearLines(ui);
        return;
    }
    const Atom& start = *first->front();
    if (const std::string problem = sameProblem(ps, *reference, start); !problem.empty()) {
        refuse(ui, kPickLines, problem);
        return;
    }
    std::vector<std::string> values;
    clearLines(ui, 2);
    // An empty s1 ends the questions, since an s2 without an s1 could not be written; the SAME
    // then carries no numbers.
    for (const char* name : {"s1", "s2"}) {
        std::optional<std::string> value = askValue(ui, 2, name, "");
        if (!value) {
            clearLines(ui);
            return;
        }
        values.push_back(*value);
        if (value->empty()) break;
    }
    std::vector<std::string> written;
    applyEdit(
        ps, ui, "SAME",
        [&](std::string&) {
            written = addSame(ps, values, *reference, start);
            return EditOutcome::Changed;
        },
        kRecordOnly);
    showWritten(ui, "SAME before " + start.label, written);
}

// The restraints of the picked atoms (all when none is picked).
std::optional<std::vector<ListedRestraint>> pickedRestraints(ProgramState& ps, Ui& ui,
                                                             const std::string& what) {
    // Three outcomes for the callers: nullopt when the window was closed, an empty list with the
    // message already shown, or the restraints. Several picked atoms narrow the result, as a
    // restraint must name each of them.
    const std::optional<std::vector<const Atom*>> picked =
        pickAtoms(ps, ui, what + ": pick atoms, Esc: all", 0, false);
    if (!picked) return std::nullopt;
    std::vector<ListedRestraint> found = restraintsOfAtoms(ps, *picked);
    clearLines(ui);
    if (found.empty()) showMessage(ui, 1, kTextColour, "No restraints");
    return found;
}

// Drawn over the picture until it is drawn again; true when something was drawn.
bool showCommand(ProgramState& ps, Ui& ui) {
    const auto found = pickedRestraints(ps, ui, "Show");
    // False when there was nothing to draw; the menu uses the answer to decide whether the picture
    // must be drawn again when it closes.
    if (!found || found->empty()) return false;
    const std::vector<RestraintMark> marks = restraintMarks(ps, *found);
    drawRestraintMarks(ps, ps, ps.picture, ui, marks);
    showMessage(ui, 1, kTextColour, std::to_string(found->size()) + " restraints");
    // The two counts can differ: a SADI of two pairs is one restraint with two marks, and a RIGU
    // without names has none.
    showMessage(ui, 2, kTextColour, std::to_string(marks.size()) + " marks shown");
    return !marks.empty();
}

// The numbers at the head of each page, such as 2/5, count within the restraints found for the
// picked atoms and not within the whole file.
void listCommand(ProgramState& ps, Ui& ui) {
    const auto found = pickedRestraints(ps, ui, "List");
    if (!found || found->empty()) return;
    runListingPages(ps, ui, restraintItems(*found));
    showMessage(ui, 1, kTextColour, std::to_string(found->size()) + " restraints");
}

// One restraint after another with the question; each Y is an undo step of its own.
void removeCommand(ProgramState& ps, Ui& ui) {
    const auto found = pickedRestraints(ps, ui, "Remove");
    if (!found || found->empty()) return;
    const std::vector<ListingItem> items = restraintItems(*found);
    size_t removed = 0;
    // taken out last first, so the added ones' places stay right
    std::vector<size_t> chosen;
    // The questions are gone through first and the answers collected; nothing is removed until the
    // loop has ended, so `found` and `items` match the structure while the user reads them.
    for (size_t n = 0; n < found->size(); ++n) {
        clearLines(ui);
        const ListingItem& item = items[n];
        for (size_t k = 0; k < item.size() && k + 1 < kPickLines - 1; ++k)
            showMessage(ui, static_cast<int>(k) + 1, k == 0 ? kPromptColour : kTextColour,
                        item[k].empty() ? " " : item[k]);
        showMessage(ui, kPickLines - 1, kTextColour, "Remove? Y/N Esc");
        flushKeyboard(ui);
        uint8_t key = 0;
        while (key != 'Y' && key != 'N' && key != kEscape && !quitRequested(*ui.dev))
            key = upperCaseKey(readKeyCode(ui));
        if (key == 'Y') chosen.push_back(n);
        // Esc or a closed window ends the questions, but the restraints already answered with Y
        // are still removed below.
        if (key != 'Y' && key != 'N') break;
    }
    // From the highest to the lowest: with added restraints 0 and 2 chosen, taking out 0 first
    // would move 2 to place 1, and the index stored in the listing would miss it.
    std::sort(chosen.rbegin(), chosen.rend());
    for (size_t n : chosen) {
        const ListedRestraint& listed = (*found)[n];
        applyEdit(
            ps, ui, "removal of " + listed.restraint.kind,
            [&](std::string&) {
                removeRestraint(ps, listed);
                return EditOutcome::Changed;
            },
            kRecordOnly);
        ++removed;
    }
    clearLines(ui);
    showMessage(ui, 1, kDoneColour, "Removed: " + std::to_string(removed));
}

// Atoms split over PART 1 and 2 on one new free variable, each B half at a picked peak (in
// the order picked) or beside its A; then EADP for each pair or one SIMU for all halves, on
// request, as a step of its own.
void splitAtoms(ProgramState& ps, Ui& ui, bool group) {
    const auto picked =
        pickAtoms(ps, ui, group ? "Split group: pick atoms, Esc ends" : "Split: pick an atom",
                  group ? 0 : 1, false);
    if (!picked || picked->empty()) return;
    std::vector<Atom*> atoms;
    for (const Atom* atom : *picked) atoms.push_back(const_cast<Atom*>(atom));
    // All atoms are checked before the first is changed, so one unsuitable atom stops the group
    // while the structure is still whole.
    for (const Atom* atom : atoms)
        if (const std::string problem = splitProblem(ps, *atom); !problem.empty()) {
            refuse(ui, kPickLines, problem);
            return;
        }
    clearLines(ui);
    showPrompt(ui, 1, kPromptColour,
               group ? "Q peaks for the B's, Esc: beside" : "Q peak for B, Esc: beside");
    std::vector<const Atom*> peaks;
    // At most one peak for each atom. Esc may end this early, and splitGroup then gets fewer peaks
    // than atoms. Picks that are no peak, or a peak already taken, are passed over without a
    // message.
    while (peaks.size() < atoms.size()) {
        Atom* at = nullptr;
        if (!pickAtom(shownStructure(ps), ui, at)) break;
        if (at && isPeak(*at) && std::find(peaks.begin(), peaks.end(), at) == peaks.end())
            peaks.push_back(at);
    }
    if (quitRequested(*ui.dev)) return;
    // The labels are copied before the split, because the halves are found again by name
    // afterwards and the picked atoms no longer carry the old state.
    std::vector<std::string> labels;
    for (const Atom* atom : atoms) labels.push_back(atom->label);
    int fv = 0;
    applyEdit(ps, ui, "split of " + labels.front(), [&](std::string&) {
        return splitGroup(ps, atoms, peaks, &fv).empty() ? EditOutcome::Changed
                                                         : EditOutcome::Cancelled;
    });
    clearLines(ui);
    showMessage(ui, 1, kDoneColour,
                group ? std::to_string(atoms.size()) + " atoms: PART 1/2"
                      : labels.front() + "A " + labels.front() + "B: PART 1/2");
    showMessage(ui, 2, kDoneColour, "free variable " + std::to_string(fv));
    showMessage(ui, 3, kTextColour, "E: EADP S: SIMU");
    showMessage(ui, 4, kTextColour, "Esc: none");
    flushKeyboard(ui);
    uint8_t key = 0;
    while (key != 'E' && key != 'S' && key != kEscape && !quitRequested(*ui.dev))
        key = upperCaseKey(readKeyCode(ui));
    if (key != 'E' && key != 'S') return;
    const RestraintRule* rule = restraintRule(key == 'E' ? "EADP" : "SIMU");
    // the halves by label, A then B of each atom
    std::vector<std::vector<const Atom*>> pairs;
    for (const std::string& label : labels) {
        std::vector<const Atom*> pair;
        // For an atom C5 the stored atoms C5A and C5B are looked for, images left out. The pair
        // counts when exactly two are found, so a label that is missing or occurs twice adds no
        // restraint.
        for (const std::string& half : {label + "A", label + "B"})
            for (const Atom& a : ps.atoms)
                if (a.grownMark != 'S' && a.label == half) pair.push_back(&a);
        if (pair.size() == 2) pairs.push_back(pair);
    }
    // EADP makes the two halves of one atom equal, so each pair is a set of its own. SIMU takes
    // one set: C1 and C2 give {C1A, C1B}, {C2A, C2B} for EADP and {C1A, C1B, C2A, C2B} for SIMU.
    std::vector<std::vector<const Atom*>> sets = pairs;
    if (key == 'S') {
        sets.assign(1, {});
        for (const auto& pair : pairs) sets[0].insert(sets[0].end(), pair.begin(), pair.end());
    }
    std::vector<std::string> written;
    applyEdit(
        ps, ui, rule->kind,
        [&](std::string&) {
            // A set the rule refuses is passed over and the others are still written. No numbers
            // are given, so SHELXL's defaults hold. If no set passes, `written` stays empty and
            // the edit is cancelled.
            for (const auto& set : sets)
                if (restraintProblem(ps, *rule, set).empty())
                    written = addRestraint(ps, *rule, {}, set);
            return written.empty() ? EditOutcome::Cancelled : EditOutcome::Changed;
        },
        kRecordOnly);
    if (written.empty()) return;
    showMessage(ui, 3, kDoneColour, cutText(written.front(), kLineChars));
    showMessage(ui, 4, 0, " ");
}

void splitCommand(ProgramState& ps, Ui& ui) {
    splitAtoms(ps, ui, false);
}

void splitGroupCommand(ProgramState& ps, Ui& ui) {
    splitAtoms(ps, ui, true);
}

// The order of picking matters: the first atom is the one that stays and gives its name to the
// message, the second is handed over as the one to drop. pickAtoms does not accept the same atom
// twice, so the two differ.
void joinCommand(ProgramState& ps, Ui& ui) {
    const auto picked = pickAtoms(ps, ui, "Join: pick the two halves", 2, false);
    if (!picked || picked->size() < 2) {
        clearLines(ui);
        return;
    }
    Atom* keep = const_cast<Atom*>((*picked)[0]);
    const Atom* drop = (*picked)[1];
    // joinProblem is asked before the edit starts, since joinParts returns nothing here that could
    // stop it.
    if (const std::string problem = joinProblem(*keep, *drop); !problem.empty()) {
        refuse(ui, kPickLines, problem);
        return;
    }
    applyEdit(ps, ui, "join of " + keep->label, [&](std::string&) {
        joinParts(ps, *keep, *drop);
        return EditOutcome::Changed;
    });
    clearLines(ui);
    showMessage(ui, 1, kDoneColour, "Joined: " + keep->label);
}

// The free variables with the atoms on them, page by page; then one set by its number.
void freeVariableCommand(ProgramState& ps, Ui& ui) {
    std::vector<ListingItem> items;
    // Free variable 1 is SHELXL's overall scale and is labelled so. For the others both uses are
    // counted: "+" for atoms tied to the variable itself, "-" for those tied to its complement, as
    // the two halves of a split are.
    for (const FreeVariableUse& use : freeVariableUses(ps))
        items.push_back({"fv " + std::to_string(use.number) + " = " + formatFixed(use.value, 5),
                         use.number == 1 ? "overall scale"
                                         : std::to_string(use.atoms) + " +, " +
                                               std::to_string(use.complement) + " - atoms"});
    clearLines(ui);
    if (!items.empty()) runListingPages(ps, ui, items);
    const std::optional<std::string> number = askValue(ui, 1, "Free variable", "");
    if (!number || number->empty()) {
        clearLines(ui);
        return;
    }
    const std::optional<std::string> value = askValue(ui, 3, "Value", "");
    if (!value || value->empty()) {
        clearLines(ui);
        return;
    }
    std::string problem;
    const int n = std::atoi(number->c_str());
    applyEdit(
        ps, ui, "free variable " + *number,
        [&](std::string&) {
            // setFreeVariable does the checking and returns the reason. It is kept outside the
            // lambda, so it can be shown once the edit has been cancelled.
            problem = setFreeVariable(ps, n, *value);
            return problem.empty() ? EditOutcome::Changed : EditOutcome::Cancelled;
        },
        kRecordOnly);
    clearLines(ui);
    if (!problem.empty()) {
        refuse(ui, 1, problem);
        return;
    }
    showMessage(ui, 1, kDoneColour, "fv " + std::to_string(n) + " = " + *value);
}

// Riding hydrogens on each atom picked, until Esc; each atom one undo step.
void addHydrogensCommand(ProgramState& ps, Ui& ui) {
    clearLines(ui);
    showPrompt(ui, 1, kPromptColour, "Add H: pick atoms, Esc ends");
    for (;;) {
        Atom* atom = nullptr;
        // The shown structure is asked for again at each pass, because the hydrogens just added
        // have changed it.
        if (!pickAtom(shownStructure(ps), ui, atom)) break;
        if (!atom) continue;
        std::string problem;
        std::vector<std::string> labels;
        applyEdit(ps, ui, "H on " + atom->label, [&](std::string&) {
            problem = addRidingHydrogens(ps, *atom, &labels);
            return problem.empty() ? EditOutcome::Changed : EditOutcome::Cancelled;
        });
        // A refused atom does not end the command; its edit was cancelled, and the next atom can
        // be picked at once.
        if (!problem.empty()) {
            refuse(ui, kPickLines, problem);
            continue;
        }
        std::string text;
        for (const std::string& label : labels) text += (text.empty() ? "" : " ") + label;
        showMessage(ui, kPickLines, kDoneColour, cutText(text, kLineChars));
    }
}

}  // namespace

// One page for each restraint: a head with its place and numbers, up to six lines of names, and
// where it comes from. The items keep the order of `restraints`, and removeCommand relies on that
// when it uses one index for both.
std::vector<ListingItem> restraintItems(const std::vector<ListedRestraint>& restraints) {
    std::vector<ListingItem> items;
    for (size_t n = 0; n < restraints.size(); ++n) {
        const RestraintLine& r = restraints[n].restraint;
        std::string head = std::to_string(n + 1) + "/" + std::to_string(restraints.size()) + " " +
                           r.kind + (r.suffix.empty() ? "" : "_" + r.suffix);
        for (const std::string& value : r.values) head += " " + value;
        ListingItem item{cutText(head, kLineChars)};
        std::vector<std::string> lines = wordLines(r.atoms);
        constexpr size_t kNameLines = kPickLines - 2;
        if (lines.size() > kNameLines) {
            // The last line kept is cut to 16 characters so that " ..." still fits within 20 and
            // shows that names are missing.
            lines.resize(kNameLines);
            lines.back() = cutText(lines.back(), kLineChars - 4) + " ...";
        }
        item.insert(item.end(), lines.begin(), lines.end());
        item.push_back(restraints[n].added ? "added" : "line " + std::to_string(r.line));
        items.push_back(std::move(item));
    }
    return items;
}

void restraintsMenu(ProgramState& ps, Ui& ui) {
    // Turns a plain command into the action of a row that keeps the menu open. The function
    // pointer is copied into the inner lambda, as `run` is gone when the row is chosen.
    const auto command = [&ps, &ui](void (*run)(ProgramState&, Ui&)) {
        return [&ps, &ui, run] {
            run(ps, ui);
            return MenuStep::Stay;
        };
    };
    Menu menu;
    useViewKeys(menu, ps, ui);
    menu.escapeLeaves = true;
    menu.title = {"RESTRAINTS", 755, kTop + 10};
    menu.rows = {
        {kExit, padded("EXIT"), menuRow(kTop, 0), kMenuExit, 0, leaveMenu},
        {kList, padded("List restraints"), menuRow(kTop, 1), kMenuText, 0, command(listCommand)},
        {kRemove, padded("Remove restraint"), menuRow(kTop, 2), kMenuText, 0,
         command(removeCommand)},
    };
    // two to a row, left then right
    const std::vector<RestraintRule>& rules = restraintRules();
    constexpr int kHalfWidth = 9;
    for (size_t n = 0; n < rules.size(); ++n) {
        // Rows 0 to 2 are taken by the three entries above, so the kinds start at row 3, two to a
        // row: n = 0 and 1 share row 3, n = 10 stands at the left of row 8.
        const int index = 3 + static_cast<int>(n / 2);
        const bool left = n % 2 == 0;
        // The pointer is captured by value; it leads into the static table and outlives the loop.
        const RestraintRule* rule = &rules[n];
        menu.rows.push_back({kFirstKind + static_cast<int>(n), padded(rule->kind, kHalfWidth),
                             left ? menuRow(kTop, index, 760, 878) : menuRow(kTop, index, 880, 998),
                             kMenuText, 0, [&ps, &ui, rule] {
                                 addCommand(ps, ui, *rule);
                                 return MenuStep::Stay;
                             }});
    }
    // SAME beside the last kind, where a row has room
    menu.rows.push_back({kSame, padded("SAME", kHalfWidth),
                         menuRow(kTop, 3 + static_cast<int>(rules.size() / 2), 880, 998), kMenuText,
                         0, command(sameCommand)});
    // Rounded up, so a half-filled row counts as used: eleven kinds fill rows 3 to 8 with SAME at
    // the right of row 8, and this is 9. With an even number of kinds SAME would fall on this row
    // too, and this sum would need one more.
    const int nextRow = 3 + static_cast<int>((rules.size() + 1) / 2);
    menu.rows.push_back({kSplit, padded("Split atom"), menuRow(kTop, nextRow), kMenuText, 0,
                         command(splitCommand)});
    menu.rows.push_back({kSplitGroup, padded("Split group"), menuRow(kTop, nextRow + 1), kMenuText,
                         0, command(splitGroupCommand)});
    menu.rows.push_back({kJoin, padded("Join parts"), menuRow(kTop, nextRow + 2), kMenuText, 0,
                         command(joinCommand)});
    menu.rows.push_back({kFreeVariable, padded("Free variable"), menuRow(kTop, nextRow + 3),
                         kMenuText, 0, command(freeVariableCommand)});
    menu.rows.push_back({kAddHydrogens, padded("Add H"), menuRow(kTop, nextRow + 4), kMenuText, 0,
                         command(addHydrogensCommand)});
    // Set by the Show row and read when the menu is taken down. Both lambdas hold it by reference,
    // which works because runMenu returns before this function does.
    bool marksShown = false;
    menu.rows.push_back({kShow, padded("Show restraints"), menuRow(kTop, nextRow + 5), kMenuText, 0,
                         [&ps, &ui, &marksShown] {
                             // showCommand stands on the left so that it runs each time; with the
                             // operands the other way round, a second Show would be skipped once
                             // marks are on the picture.
                             marksShown = showCommand(ps, ui) || marksShown;
                             return MenuStep::Stay;
                         }});
    // Six rows follow from nextRow on, Split atom to Show restraints. A row added there must raise
    // this number, or the frame, whose lower edge is worked out from it, would be too short.
    const int rowsUsed = nextRow + 6;
    menu.frame = menu.confine = {755, kTop - kMenuRowHeight * rowsUsed - 10, 1000, kTop};
    menu.afterChoice = [&ui] { clearLines(ui); };
    // The picture is drawn again just when marks were put over it, which spares the work
    // otherwise. The area below the menu is cleared last, from the frame set above.
    menu.takeDown = [&ps, &ui, &menu, &marksShown] {
        clearLines(ui);
        // the marks go with the menu
        if (marksShown) {
            clearStructureArea(ui);
            drawStructure(ps, ui, ps.drawColour);
        }
        clearBelowMenuArea(ui, menu.frame);
    };
    runMenu(ui, menu);
}
