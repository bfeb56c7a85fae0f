// "Write list": the interactions listing and its file.
#include "edit/interactions_listing.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "edit/program_state.h"
#include "files/structure_load.h"

namespace fs = std::filesystem;

TEST(InteractionsListing, HeaderAndOneLinePerInteractionInTheStartDirectory) {
    ProgramState ps;
    buildElementTable(ps.elements);
    const std::string file =
        std::string(RESVIEW_TEST_DATA) + "/geometry/interactions/acid_dimer_p-1.res";
    ASSERT_TRUE(loadStructureFile(ps, file, "").loaded);
    std::string message;
    EXPECT_EQ(writeInteractionsFile(ps, ps.startDirectory, {}, {}, {}, message), "");
    EXPECT_EQ(message, "No structure loaded");

    ps.structureLoaded = true;
    ps.structureFileName = file;
    const fs::path dir = fs::temp_directory_path() / ("resview_list_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ps.startDirectory = dir.string();
    InteractionLimits limits;
    limits.margin = 0.1;
    const auto bonds = findHydrogenBonds(ps, limits);
    const auto contacts = findShortContacts(ps, limits);
    EXPECT_EQ(writeInteractionsFile(ps, ps.startDirectory, bonds, contacts, limits, message),
              "acid_dimer_p-1_interactions.txt");
    EXPECT_EQ(message, "Written: acid_dimer_p-1_interactions.txt");
    std::ifstream in(dir / "acid_dimer_p-1_interactions.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), interactionsListText(bonds, contacts, limits));
    std::istringstream lines(text.str());
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) all.push_back(line);
    ASSERT_EQ(all.size(), 5 + bonds.size() + contacts.size());
    EXPECT_EQ(all[0],
              "Interactions: van der Waals sum + 0.10 A, D-H...A above 110.0 deg, "
              "C-H donors off, intramolecular contacts off\r");
    EXPECT_EQ(all[3], "O2    H2    O1      0.840    1.891    2.731   180.0  -x+1, -y+1, -z+1\r");
    EXPECT_EQ(all[4], "Short contacts: " + std::to_string(contacts.size()) + "\r");
    fs::remove_all(dir);
}
