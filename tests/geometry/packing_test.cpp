// Packing the unit cell: how many images each kind adds in groups with and without centring,
// special positions counted once per site, molecules kept whole.
#include "geometry/packing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "edit/program_state.h"
#include "files/ins_reader.h"
#include "geometry/growing.h"
#include "growth_fixture.h"
#include "model/connectivity.h"

namespace {}  // namespace

TEST(Packing, CountsPerGroupWithSpecialPositionsOncePerSite) {
    struct Case {
        const char* file;
        size_t ops;
        size_t atoms, molecules;  // added by each kind
    };
    const Case cases[] = {
        // C1 general; O1 on the inversion centre; N1 at the origin, on all eight corners
        {"pack_p-1.res", 2, 1 + 0 + 7, 1},
        // C1 general; O1 at the origin (10 places in the closed cell); C2-C3 across x = 0:
        // as molecules the four images of the pair, the stored one moved in whole
        {"pack_p21c.res", 4, 3 + 9 + 3 + 4, 3 + 1 + 8},
        // C1 general; F1 on the twofold axis: four sites, two of them at x = 0 and 1
        {"pack_c2c.res", 8, 7 + 5, 7 + 3},
        // C1 general; O1 at the origin and the two centring points
        {"pack_r-3.res", 18, 17 + 9, 17 + 2},
        // NA1 on the F lattice (corners and faces), CL1 on the body centre and the edges
        {"pack_fm-3m.res", 192, 13 + 12 + 191, 3 + 3 + 191},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string(RESVIEW_TEST_DATA) + "/geometry/" + c.file;
        for (PackKind kind : {PackKind::Atoms, PackKind::Molecules}) {
            ProgramState ps = loadAndBond(path);
            ASSERT_EQ(ps.symOps.size(), c.ops);
            const size_t before = ps.atoms.size();
            const size_t added = packCell(ps, kind);
            EXPECT_EQ(added, kind == PackKind::Atoms ? c.atoms : c.molecules)
                << (kind == PackKind::Atoms ? "atoms" : "molecules");
            EXPECT_EQ(ps.atoms.size(), before + added);
            EXPECT_EQ(closePairs(ps.atoms), 0);
            size_t grown = 0;
            for (const Atom& atom : ps.atoms) {
                grown += atom.grownMark == 'S';
                if (kind == PackKind::Atoms && atom.grownMark == 'S') {
                    for (float v : {atom.x, atom.y, atom.z}) {
                        EXPECT_GE(v, -kPackSlack);
                        EXPECT_LE(v, 1 + kPackSlack);
                    }
                }
            }
            EXPECT_EQ(grown, added);
            // packing again finds every place taken
            EXPECT_EQ(packCell(ps, kind), 0u);
        }
    }
}

TEST(Packing, MoleculesStayWholeAndImagesFollowTheirSource) {
    // benzene on the inversion centre: the half in the file and its image make one molecule,
    // whose other images all coincide with it
    ProgramState ps = loadAndBond(std::string(RESVIEW_EXAMPLES) + "/benzene_p-1.res");
    EXPECT_EQ(packCell(ps, PackKind::Molecules), 6u);
    rebuildConnectivity(ps);
    std::string order;
    for (const Atom& atom : ps.atoms)
        if (atom.element != "Q ") order += atom.label + (atom.grownMark == 'S' ? "' " : " ");
    EXPECT_EQ(order, "C1 C1' H1 H1' C2 C2' H2 H2' C3 C3' H3 H3' ");
    EXPECT_EQ(moleculeOf(ps, ps.atoms.front()).size(), 12u);

    // the pair across x = 0 in P21/c: every image whole, with its centroid in the cell (the
    // stored pair stays where it is)
    ProgramState p21c = loadAndBond(std::string(RESVIEW_TEST_DATA) + "/geometry/pack_p21c.res");
    packCell(p21c, PackKind::Molecules);
    rebuildConnectivity(p21c);
    int pairs = 0;
    for (Atom& atom : p21c.atoms) {
        if (atom.label != "C2" || atom.grownMark != 'S') continue;
        const std::vector<Atom*> molecule = moleculeOf(p21c, atom);
        ASSERT_EQ(molecule.size(), 2u);
        const Atom& other = *molecule[molecule[0] == &atom ? 1 : 0];
        EXPECT_EQ(other.label, "C3");
        for (double mid :
             {(atom.x + other.x) / 2.0, (atom.y + other.y) / 2.0, (atom.z + other.z) / 2.0}) {
            EXPECT_GE(mid, 0);
            EXPECT_LT(mid, 1);
        }
        ++pairs;
    }
    EXPECT_EQ(pairs, 4);
}

TEST(Packing, AnotherAtomOnTheSiteKeepsItsImages) {
    // CL1 and CL1' 0.003 Å apart (PART 1 and 2), FE1 and CO1 sharing a site: every atom has
    // its inversion image, the partner's image is not taken for a copy of the first
    for (PackKind kind : {PackKind::Atoms, PackKind::Molecules}) {
        ProgramState ps =
            loadAndBond(std::string(RESVIEW_TEST_DATA) + "/geometry/pack_disorder_p-1.res");
        EXPECT_EQ(packCell(ps, kind), 5u);
        EXPECT_EQ(grownListing(ps.atoms), "C1 C1' CL1 CL1' CL1' CL1'' FE1 FE1' CO1 CO1'");
        EXPECT_EQ(packCell(ps, kind), 0u);
    }
}

TEST(Packing, AMoleculeOnACornerIsPackedOnce) {
    // the ring's centroid lies on the origin; under the two operators it comes out a hair
    // either side of the cell's faces, which must not make two copies at two corners
    ProgramState ps =
        loadAndBond(std::string(RESVIEW_TEST_DATA) + "/geometry/pack_face_molecule_p-1.res");
    EXPECT_EQ(packCell(ps, PackKind::Molecules), 3u);
    EXPECT_EQ(closePairs(ps.atoms), 0);
}

// Real files: a disordered chlorine whose partners lie 0.003 Å apart (R-3c), and a tin
// complex on a twofold axis (C2/c, Z = 4).
TEST(Packing, RealFilesKeepPartnersAndPackEachMoleculeOnce) {
    const std::string dir = RESVIEW_REAL_DATA;
    const std::string rhombohedral = dir + "/ShelXFile__2240189.res";
    const std::string tin = dir + "/crystals__hb7731.ins";
    if (!std::filesystem::exists(rhombohedral) || !std::filesystem::exists(tin))
        GTEST_SKIP() << "no real files in " << dir;
    ProgramState r = loadAndBond(rhombohedral);
    size_t stored = 0;
    for (const Atom& atom : r.atoms) stored += !isPeak(atom);
    packCell(r, PackKind::Atoms);
    size_t packed = 0;
    for (const Atom& atom : r.atoms) packed += !isPeak(atom);
    EXPECT_EQ(packed, 370u) << stored << " stored";

    ProgramState t = loadAndBond(tin);
    packCell(t, PackKind::Molecules);
    size_t tinAtoms = 0, all = 0;
    for (const Atom& atom : t.atoms) {
        if (isPeak(atom)) continue;
        ++all;
        tinAtoms += atom.element == "SN";
    }
    EXPECT_EQ(tinAtoms, 4u);
    EXPECT_EQ(all, 316u);
}
