// The fragment file written in one pass against the fragment-by-fragment scan it replaced.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "edit/program_state.h"
#include "files/atom_listing.h"
#include "model/element_table.h"

namespace {

// The old scan: for each fragment in ascending order, the whole list, each block numbered on.
// One fragment's block is the text of a structure holding only that fragment's atoms.
std::string frgTextByScans(const ProgramState& ps) {
    std::set<int32_t> fragments;
    for (const Atom& atom : ps.atoms) fragments.insert(atom.fragment);
    std::string text = "REM Fragments of " +
                       ps.structureFileName.substr(ps.structureFileName.rfind('/') + 1) + "\r\n";
    int code = 17;
    for (int32_t fragment : fragments) {
        ProgramState one = ps;
        one.atoms.remove_if([&](const Atom& atom) { return atom.fragment != fragment; });
        std::string block = frgText(one);
        block.erase(0, block.find("\r\n") + 2);  // its REM line
        if (block.empty()) continue;             // peaks and centroids only
        block.replace(0, 7, "FRAG " + std::to_string(code++));
        text += block;
    }
    return text;
}

}  // namespace

TEST(FrgText, OnePassGivesWhatTheScansGave) {
    const char* const kElements[] = {"C ", "O ", "Q ", "CC", "N "};
    std::mt19937 random(16);
    for (int run = 0; run < 40; ++run) {
        ProgramState ps;
        buildElementTable(ps.elements);
        setCell(ps, 0.71073, 10, 12, 14, 90, 100, 90);
        ps.sfacCount = 2;
        ps.sfacTable[1] = ps.elements[6];
        ps.sfacTable[2] = ps.elements[8];
        ps.structureFileName = "/data/run1/abc.res";
        const int atoms = static_cast<int>(random() % 200);
        const int fragments = 1 + static_cast<int>(random() % 30);
        for (int n = 0; n < atoms; ++n) {
            Atom& atom = ps.atoms.emplace_back();
            atom.label = "A" + std::to_string(n);
            atom.element = kElements[random() % 5];
            atom.x = static_cast<float>(random() % 1000) / 1000;
            atom.y = static_cast<float>(random() % 1000) / 1000;
            atom.z = static_cast<float>(random() % 1000) / 1000;
            atom.fragment = static_cast<int32_t>(random() % fragments) - (run % 3 == 0 ? 2 : 0);
        }
        ASSERT_EQ(frgText(ps), frgTextByScans(ps)) << "run " << run;
    }
}
