// Growing and packing under the disorder rules: a negative PART's atom takes no image of
// itself as a neighbour, a positive PART's does (SHELXL manual, PART).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "geometry/growing.h"
#include "geometry/packing.h"
#include "growth_fixture.h"

namespace {

const std::string kFixture = std::string(RESVIEW_TEST_DATA) + "/model/negative_part.ins";

Atom& named(ProgramState& ps, const std::string& label) {
    for (Atom& atom : ps.atoms)
        if (atom.label == label && atom.grownMark == ' ') return atom;
    ADD_FAILURE() << label;
    return ps.atoms.front();
}

// The x of each grown image of `label`, sorted.
std::vector<float> grownX(const ProgramState& ps, const std::string& label) {
    std::vector<float> xs;
    for (const Atom& atom : ps.atoms)
        if (atom.label == label && atom.grownMark == 'S') xs.push_back(atom.x);
    std::sort(xs.begin(), xs.end());
    return xs;
}

}  // namespace

TEST(DisorderGrowth, GrowingTakesNoImageOfANegativePart) {
    // C1 (PART -1) and C2 (PART 1) each lie 1.2 Å from their images through inversion centres
    for (GrowKind kind : {GrowKind::Atom, GrowKind::Fragment}) {
        ProgramState ps = loadAndBond(kFixture);
        growFrom(ps, kind, named(ps, "C1"));
        EXPECT_EQ(grownListing(ps.atoms), "C1 C2");
        growFrom(ps, kind, named(ps, "C2"));
        EXPECT_EQ(grownListing(ps.atoms), "C1 C2 C2'");
        EXPECT_EQ(grownX(ps, "C2"), std::vector<float>{-0.06f});
    }
    ProgramState ps = loadAndBond(kFixture);
    growMolecule(ps, named(ps, "C1"));
    EXPECT_EQ(grownListing(ps.atoms), "C1 C2");
}

TEST(DisorderGrowth, PackingByMoleculesKeepsANegativePartApartFromItsImage) {
    // C1 alone is a molecule, its centroid in the cell: its image goes to x = 0.94; C2 and its
    // image make one about the centre at x = 0, where the image stays
    ProgramState ps = loadAndBond(kFixture);
    packCell(ps, PackKind::Molecules);
    EXPECT_EQ(grownX(ps, "C1"), std::vector<float>{0.94f});
    EXPECT_EQ(grownX(ps, "C2"), std::vector<float>{-0.06f});
}
