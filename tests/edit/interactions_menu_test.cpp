// The Interactions menu driven by scripted runs of the whole program: the listing's pages,
// images and lines as one change to undo, C-H donors, the limits and their refusals, Write
// HTAB into the next .ins, Write list, and the images going with "All grown atoms".
#include "edit/interactions_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../shell/program_session.h"
#include "files/structure_file.h"
#include "model/connectivity.h"

namespace {

using program_test::json;
using program_test::Session;
namespace fs = std::filesystem;

std::string click(int x, int y, int ms = 40) {
    return "move " + std::to_string(x) + " " + std::to_string(y) + "\nclick\nwait " +
           std::to_string(ms) + "\n";
}
std::string key(const std::string& k) {
    return "key " + k + "\nwait 40\n";
}
std::string typed(const std::string& text) {
    return "type " + text + "\nwait 40\n" + key("Enter");
}

const std::string kOpen = "wait 50\n" + click(879, 585);  // main menu: Interactions
const std::string kExit = click(879, 855);
const std::string kHydrogenBonds = click(879, 825, 100);
const std::string kContacts = click(879, 795, 100);
const std::string kChDonors = click(879, 765);
const std::string kLimits = click(879, 735);
const std::string kWriteHtab = click(879, 705);
const std::string kWriteList = click(879, 675);
const std::string kIntramolecular = click(879, 645);
const std::string kPartners = click(879, 615);
// the grow menu's Pack cell: molecules, and back to the main menu
const std::string kPackMolecules = click(879, 795) + click(879, 645, 200) + click(879, 795);
// the refusal's tone passes before the next entry
const std::string kToneTime = "wait 200\n";
// leaves the menu and quits without writing
const std::string kQuit = kExit + click(879, 985) + key("n");

std::string fixturePath(const std::string& name) {
    return std::string(RESVIEW_TEST_DATA) + "/geometry/interactions/" + name;
}

// A session started on a copy of a fixture.
struct MenuRun : Session {
    std::string file;
    explicit MenuRun(const std::string& name, const std::string& fixture)
        : Session("interactions_" + name), file(fixture) {
        fs::copy_file(fixturePath(fixture), dir / fixture);
    }
    void play(const std::string& script) {
        run(script + kQuit, file);
        EXPECT_EQ(status, 0) << err;
    }
};

std::string line(const json& state, int n) {
    return state["status"][n - 1]["text"];
}
int colour(const json& state, int n) {
    return state["status"][n - 1]["colour"];
}

std::vector<std::string> page(const json& state) {
    std::vector<std::string> lines;
    for (int n = 1; n <= 8; ++n) lines.push_back(line(state, n));
    return lines;
}

size_t grownAtoms(const json& state) {
    size_t n = 0;
    for (const json& atom : state["atoms"]) n += atom["grownMark"] == "S";
    return n;
}

std::string caption(const json& state, int button) {
    for (const json& b : state["buttons"])
        if (b["number"] == button) return b["caption"];
    return "-";
}

ProgramState loaded(const std::string& fixture) {
    ProgramState ps;
    buildElementTable(ps.elements);
    EXPECT_TRUE(readStructureFile(ps, fixturePath(fixture), "").loaded);
    rebuildConnectivity(ps);
    centreStructure(ps);
    return ps;
}

TEST(InteractionsMenuPages, WholeItemsFillUpToEightLines) {
    struct Case {
        std::vector<size_t> sizes;
        std::vector<size_t> perPage;
    } cases[] = {
        {{}, {}},
        {{4, 4, 4}, {2, 1}},
        {{3, 3, 3, 3, 3}, {2, 2, 1}},
        {{2, 2, 2, 2, 2}, {4, 1}},
        {{4, 3, 4}, {2, 1}},
    };
    for (const Case& c : cases) {
        std::vector<ListingItem> items;
        for (size_t size : c.sizes) items.push_back(ListingItem(size, "x"));
        std::vector<size_t> perPage;
        for (const auto& p : listingPages(items)) perPage.push_back(p.size());
        EXPECT_EQ(perPage, c.perPage);
    }
}

TEST(InteractionsMenuPages, ItemsFitTheStatusLines) {
    ProgramState ps = loaded("nh_cl_p21.res");
    const auto bonds = findHydrogenBonds(ps, {});
    ASSERT_EQ(bonds.size(), 1u);
    EXPECT_EQ(hydrogenBondItems(bonds),
              (std::vector<ListingItem>{{"1/1 N1-H1...CL1", "-x+1,y+1/2,-z+1", "DH 0.880 HA 2.320",
                                         "DA 3.200 DHA 180.0"}}));
    InteractionLimits wide;
    wide.margin = 0.5;
    for (const ListingItem& item : contactItems(findShortContacts(ps, wide))) {
        ASSERT_EQ(item.size(), 3u);
        for (const std::string& text : item) EXPECT_LE(text.size(), 20u) << text;
    }
}

TEST(InteractionsMenu, BondsShownListedAndUndoneAsOneChange) {
    MenuRun r("bonds", "acid_dimer_p-1.res");
    r.play(kOpen + "state menu.json\n" + kHydrogenBonds + "state page.json\n" + key("+") +
           "state turned.json\n" + key("Space") + "state done.json\n" + key("U") +
           "state undone.json\n" + key("Y") + "state redone.json\n" + kHydrogenBonds + key("Esc") +
           "state again.json\n");
    const json menu = r.state("menu.json");
    EXPECT_EQ(caption(menu, 2), "EXIT               ");
    EXPECT_EQ(caption(menu, 3), "Hydrogen bonds     ");
    EXPECT_EQ(caption(menu, 5), "C-H donors: Off    ");
    EXPECT_EQ(caption(menu, 8), "Write list         ");

    const json shown = r.state("page.json");
    EXPECT_EQ(page(shown),
              (std::vector<std::string>{"1/1 O2-H2...O1", "-x+1,-y+1,-z+1", "DH 0.840 HA 1.891",
                                        "DA 2.731 DHA 180.0", " ", " ", " ", " "}));
    EXPECT_EQ(colour(shown, 1), 14);
    EXPECT_EQ(grownAtoms(shown), 1u);
    ASSERT_EQ(shown["interactionLines"].size(), 1u);
    EXPECT_EQ(
        shown["interactionLines"][0],
        (json{{"from", "H2"}, {"to", "O1"}, {"op", "-x+1, -y+1, -z+1"}, {"hydrogenBond", true}}));
    EXPECT_EQ(shown["state"]["undoDepth"], 1);

    // a view key turns the picture and keeps the page
    const json turned = r.state("turned.json");
    EXPECT_EQ(turned["state"]["scale"], shown["state"]["scale"].get<int>() + 2);
    EXPECT_EQ(page(turned), page(shown));

    EXPECT_EQ(line(r.state("done.json"), 1), "1 hydrogen bond");
    const json undone = r.state("undone.json");
    EXPECT_EQ(grownAtoms(undone), 0u);
    EXPECT_TRUE(undone["interactionLines"].empty());
    const json redone = r.state("redone.json");
    EXPECT_EQ(grownAtoms(redone), 1u);
    EXPECT_EQ(redone["interactionLines"], shown["interactionLines"]);
    // shown again: the image is there already, the line is not drawn twice
    const json again = r.state("again.json");
    EXPECT_EQ(grownAtoms(again), 1u);
    EXPECT_EQ(again["interactionLines"].size(), 1u);
    EXPECT_EQ(line(again, 1), "1 hydrogen bond");
}

TEST(InteractionsMenu, ContactsPageByPageUntilTheLastOrEsc) {
    ProgramState ps = loaded("acid_dimer_p-1.res");
    const std::vector<ShortContact> contacts = findShortContacts(ps, ps.interactionLimits);
    ASSERT_GE(contacts.size(), 3u) << "the fixture needs two pages of contacts";
    const size_t pages = (contacts.size() + 1) / 2;
    std::string script = kOpen + kContacts;
    for (size_t p = 0; p < pages; ++p)
        script += "state p" + std::to_string(p) + ".json\n" + (p % 2 ? click(300, 500) : key("x"));
    script +=
        "state end.json\n" + kContacts + "state first.json\n" + key("Esc") + "state escaped.json\n";
    MenuRun r("contacts", "acid_dimer_p-1.res");
    r.play(script);
    const std::vector<ListingItem> items = contactItems(contacts);
    for (size_t p = 0; p < pages; ++p) {
        const json state = r.state("p" + std::to_string(p) + ".json");
        EXPECT_EQ(line(state, 1), items[2 * p][0]) << p;
        EXPECT_EQ(line(state, 4), 2 * p + 1 < items.size() ? items[2 * p + 1][0] : " ") << p;
    }
    const std::string total = std::to_string(contacts.size()) + " short contacts";
    EXPECT_EQ(line(r.state("end.json"), 1), total);
    EXPECT_EQ(r.state("end.json")["interactionLines"].size(), contacts.size());
    EXPECT_EQ(line(r.state("first.json"), 1), items[0][0]);
    EXPECT_EQ(line(r.state("escaped.json"), 1), total);
    EXPECT_EQ(r.state("escaped.json")["state"]["undoDepth"], 1);  // nothing new the second time
}

TEST(InteractionsMenu, CHDonorsAndLimitsChangeWhatIsFound) {
    MenuRun r("limits", "ch_o_p1.res");
    r.play(kOpen + kHydrogenBonds + "state none.json\n" + kChDonors + "state on.json\n" +
           kHydrogenBonds + "state found.json\n" + key("Esc") + kLimits + typed("1.2.3") +
           kToneTime + typed("150") + "state first.json\n" + kLimits + typed("0.5") + typed("200") +
           kToneTime + "state second.json\n" + kLimits + key("Enter") + key("Enter") +
           "state kept.json\n" + kLimits + key("Enter") + typed("165") + kHydrogenBonds +
           "state narrow.json\n");
    EXPECT_EQ(line(r.state("none.json"), 1), "No hydrogen bonds");
    const json on = r.state("on.json");
    EXPECT_EQ(caption(on, 5), "C-H donors: On     ");
    EXPECT_EQ(on["state"]["interactionChDonors"], true);
    const json found = r.state("found.json");
    EXPECT_EQ(line(found, 1), "1/1 C1-H1...O1");
    EXPECT_EQ(line(found, 2), " ");  // within the asymmetric unit: no operator

    const json first = r.state("first.json");
    EXPECT_EQ(page(first), (std::vector<std::string>{"Margin 0.00 A", "Margin: not a number",
                                                     "Min. angle 150.0", " ", " ", " ", " ", " "}));
    EXPECT_EQ(colour(first, 2), 4);
    EXPECT_FALSE(first["tones"].empty());
    EXPECT_EQ(first["state"]["interactionMargin"], 0.0);
    EXPECT_EQ(first["state"]["interactionMinAngle"], 150.0);
    const json second = r.state("second.json");
    EXPECT_EQ(line(second, 1), "Margin 0.50 A");
    EXPECT_EQ(line(second, 4), "Angle: 0 to <180 deg");
    EXPECT_EQ(second["state"]["interactionMargin"], 0.5);
    EXPECT_EQ(second["state"]["interactionMinAngle"], 150.0);
    const json kept = r.state("kept.json");
    EXPECT_EQ(kept["state"]["interactionMargin"], 0.5);
    EXPECT_EQ(kept["state"]["interactionMinAngle"], 150.0);
    EXPECT_EQ(line(kept, 2), " ");
    // C-H...O is 160 degrees wide
    EXPECT_EQ(line(r.state("narrow.json"), 1), "No hydrogen bonds");
}

TEST(InteractionsMenu, PartnersAsWholeMoleculesWhenSwitchedOn) {
    // the acid's partner across the inversion centre: its O1 alone, or its whole molecule
    MenuRun r("partners", "acid_dimer_p-1.res");
    r.play(kOpen + "state atom.json\n" + kPartners + "state molecule.json\n" + kHydrogenBonds +
           key("Esc") + "state shown.json\n");
    const json atom = r.state("atom.json");
    EXPECT_EQ(caption(atom, 10), "Partners: atom     ");
    EXPECT_EQ(atom["state"]["interactionPartnerMolecules"], false);
    const json molecule = r.state("molecule.json");
    EXPECT_EQ(caption(molecule, 10), "Partners: molecule ");
    EXPECT_EQ(molecule["state"]["interactionPartnerMolecules"], true);
    const json shown = r.state("shown.json");
    size_t stored = 0;
    for (const json& a : shown["atoms"]) stored += a["grownMark"] == " " && a["element"] != "Q ";
    EXPECT_EQ(grownAtoms(shown), stored);  // a whole second molecule
    EXPECT_EQ(shown["interactionLines"].size(), 1u);
    EXPECT_EQ(shown["state"]["undoDepth"], 1);
    EXPECT_EQ(line(shown, 1), "1 hydrogen bond");
}

TEST(InteractionsMenu, IntramolecularContactsOnlyWhenSwitchedOn) {
    MenuRun r("intramolecular", "acid_dimer_p-1.res");
    r.play(kOpen + "state off.json\n" + kContacts + key("Esc") + "state between.json\n" +
           kIntramolecular + "state on.json\n" + kContacts + key("Esc") + "state within.json\n");
    const json off = r.state("off.json");
    EXPECT_EQ(caption(off, 9), "Intramolecular: Off");
    EXPECT_EQ(off["state"]["interactionIntramolecular"], false);
    EXPECT_EQ(line(r.state("between.json"), 1), "3 short contacts");
    const json on = r.state("on.json");
    EXPECT_EQ(caption(on, 9), "Intramolecular: On ");
    EXPECT_EQ(on["state"]["interactionIntramolecular"], true);
    // O1...H2 within the molecule comes in, its line beside the three
    const json within = r.state("within.json");
    EXPECT_EQ(line(within, 1), "4 short contacts");
    EXPECT_EQ(within["interactionLines"].size(), 4u);
}

TEST(InteractionsMenu, AfterPackingTheLinesJoinTheShownAtoms) {
    MenuRun r("packed", "acid_dimer_p-1.res");
    r.play(kPackMolecules + "state packed.json\n" + kOpen + kHydrogenBonds + key("Esc") +
           "state bonds.json\n" + kContacts + key("Esc") + "state contacts.json\n");
    const size_t grown = grownAtoms(r.state("packed.json"));
    ASSERT_GT(grown, 0u);
    const json bonds = r.state("bonds.json");
    EXPECT_EQ(line(bonds, 2), kShownAtomsText);
    // no image added: every line joins two atoms of the list
    EXPECT_EQ(grownAtoms(bonds), grown);
    ASSERT_FALSE(bonds["interactionLines"].empty());
    EXPECT_EQ(line(bonds, 1), std::to_string(bonds["interactionLines"].size()) + " hydrogen bonds");
    for (const json& l : bonds["interactionLines"]) EXPECT_EQ(l["op"], "") << l;
    const json contacts = r.state("contacts.json");
    EXPECT_EQ(line(contacts, 2), kShownAtomsText);
    EXPECT_EQ(grownAtoms(contacts), grown);
    for (const json& l : contacts["interactionLines"]) EXPECT_EQ(l["op"], "") << l;
}

TEST(InteractionsMenu, WriteHtabGoesIntoTheNextInsAndTheListIsWritten) {
    MenuRun r("write", "nh_cl_p21.res");
    // INPUT/OUTPUT opens with its EXIT where the main menu has the button
    const std::string io = click(879, 765), writeIns = click(879, 735, 60);
    r.play(kOpen + kWriteHtab + "state queued.json\n" + kWriteHtab + "state again.json\n" +
           kWriteList + "state listed.json\n" + kHydrogenBonds + key("Esc") + "state shown.json\n" +
           kExit + click(879, 855) + click(879, 705) + "state deleted.json\n" + kExit + io +
           writeIns + click(125, 435, 60) + click(45, 975, 60) + io + kOpen);
    const json queued = r.state("queued.json");
    EXPECT_EQ(queued["state"]["addedInstructions"],
              (json{"EQIV $1 -x+1, y+1/2, -z+1", "HTAB N1 CL1_$1"}));
    EXPECT_EQ(line(queued, 1), "EQIV/HTAB lines: 2");
    EXPECT_EQ(line(queued, 3), " ");
    // again: the bond's line is queued already, and said to be
    const json again = r.state("again.json");
    EXPECT_EQ(line(again, 1), "No HTAB to add:");
    EXPECT_EQ(line(again, 2), "1 already there");
    EXPECT_EQ(again["state"]["addedInstructions"].size(), 2u);

    EXPECT_EQ(line(r.state("listed.json"), 1).rfind("Written", 0), 0u)
        << line(r.state("listed.json"), 1);
    EXPECT_TRUE(fs::exists(r.dir / "nh_cl_p21_interactions.txt"));

    EXPECT_EQ(grownAtoms(r.state("shown.json")), 1u);
    const json deleted = r.state("deleted.json");
    EXPECT_EQ(grownAtoms(deleted), 0u);
    EXPECT_TRUE(deleted["interactionLines"].empty());

    // our reader takes the written file, its EQIV the operator the listing names
    ProgramState back;
    buildElementTable(back.elements);
    const ReadOutcome outcome = readStructureFile(back, (r.dir / "nh_cl_p21.ins").string(), "");
    ASSERT_TRUE(outcome.loaded) << outcome.message;
    EXPECT_TRUE(back.readerErrors.empty());
    std::vector<std::string> own = fileHtabLines(back.source);
    EXPECT_EQ(own, (std::vector<std::string>{"EQIV $1 -x+1, y+1/2, -z+1", "HTAB N1 CL1_$1"}));
}

}  // namespace
