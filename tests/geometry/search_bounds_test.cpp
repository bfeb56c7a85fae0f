// The bounds on every search of the crystal: operator lists that are no space group, packing
// and interaction searches in a cell smaller than a bond, piles of coincident atoms; and the
// answers they give in words: operators for every translation, atoms named with residues.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "base/parallel_parts.h"
#include "edit/program_state.h"
#include "files/cif_reader.h"
#include "files/ins_reader.h"
#include "geometry/contacts.h"
#include "geometry/growing.h"
#include "geometry/interactions.h"
#include "geometry/packing.h"
#include "geometry/symmetry_equivalents.h"
#include "growth_fixture.h"
#include "model/atom_naming.h"
#include "model/symmetry.h"
#include "shell/report.h"

namespace {

std::string dataPath(const std::string& name) {
    return std::string(RESVIEW_TEST_DATA) + "/bounds/" + name;
}

ProgramState loaded(const std::string& name) {
    ProgramState ps;
    buildElementTable(ps.elements);
    const ReadOutcome outcome = readStructureFile(ps, dataPath(name), "");
    EXPECT_TRUE(outcome.loaded) << outcome.message;
    ps.structureLoaded = true;
    rebuildConnectivity(ps);
    centreStructure(ps);
    return ps;
}

bool hasError(const Structure& ps, int number, const std::string& part) {
    return std::any_of(ps.readerErrors.begin(), ps.readerErrors.end(), [&](const ReaderError& e) {
        return e.number == number && e.message.find(part) != std::string::npos;
    });
}

// A .res text of two atoms with `cards` SYMM cards, each a translation in 1/100 000 of a
// cell along x and y (all distinct modulo whole cells) unless `repeat` makes every card the
// same few.
std::string manyCards(int cards, int repeat) {
    std::string text = "TITL cards\nCELL 0.71073 10 10 10 90 90 90\nLATT -1\n";
    for (int n = 1; n <= cards; ++n) {
        const int k = repeat > 0 ? n % repeat : n;
        text += "SYMM X+" + std::to_string(k % 300) + "/300, Y+" + std::to_string(k / 300) +
                "/300, Z\n";
    }
    return text + "SFAC C\nUNIT 2\nC1 1 0.1 0.2 0.3 11 0.04\nC2 1 0.25 0.2 0.3 11 0.04\nEND\n";
}

}  // namespace

TEST(SearchBoundsOperators, MoreThanASpaceGroupIsReadAsP1WithItsMessage) {
    struct Case {
        const char* what;
        std::string text;
        size_t ops;        // kept
        bool refused;      // the message given
    };
    const Case cases[] = {
        // 200 distinct cards, the fixture's
        {"fixture", "", 1, true},
        // 20 000 distinct cards: a sort of the keys, not a comparison of every pair
        {"20 000 distinct cards", manyCards(20000, 0), 1, true},
        // 20 000 cards of 6 distinct operators (one the identity again): each once, in order
        {"20 000 repeated cards", manyCards(20000, 6), 6, false},
        // 191 cards and the identity: the most a space group has, taken
        {"191 distinct cards", manyCards(191, 0), 192, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramState ps;
        buildElementTable(ps.elements);
        if (c.text.empty()) {
            ASSERT_TRUE(readStructureFile(ps, dataPath("too_many_operators.res"), "").loaded);
        } else {
            readStructureText(ps, c.text, nullptr);
        }
        EXPECT_EQ(ps.atoms.size(), 2u);
        EXPECT_EQ(ps.symOps.size(), c.ops);
        EXPECT_EQ(hasError(ps, kErrorTooManySymOps, "is no space group - read as P1"), c.refused);
    }
}

TEST(SearchBoundsOperators, DuplicatesModuloWholeCellsGoTheFirstStaying) {
    ProgramState ps;
    addIdentityOp(ps);
    for (const char* card : {"-X, Y, 1/2-Z", "X+1, Y, Z", "-X, Y+1, -1/2-Z", "-X, -Y, -Z"})
        ASSERT_TRUE(parseSymmCard(ps, card));
    ps.lattType = -7;  // C-centred, no inversion added
    EXPECT_EQ(expandLattice(ps), 6u);
    std::vector<std::string> texts;
    for (const SymOp& op : ps.symOps) texts.push_back(symOpText(op));
    EXPECT_EQ(texts, (std::vector<std::string>{"X,Y,Z", "-X,Y,1/2-Z", "-X,-Y,-Z", "1/2+X,1/2+Y,Z",
                                               "1/2-X,1/2+Y,1/2-Z", "1/2-X,1/2-Y,-Z"}));
}

TEST(SearchBoundsOperators, ACifOfThousandsOfCentringsIsRefusedAtOnce) {
    struct Case {
        const char* what;
        int translations;  // besides the identity
    };
    // 13 824 = 24^3: every twenty-fourth along every axis, 663 552 operators once closed
    for (const Case& c : {Case{"fixture", 0}, Case{"24^3 translations", 13823}}) {
        SCOPED_TRACE(c.what);
        std::string text;
        if (c.translations == 0) {
            std::ifstream in(dataPath("too_many_centrings.cif"));
            std::stringstream bytes;
            bytes << in.rdbuf();
            text = bytes.str();
        } else {
            text = "data_many\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n"
                   "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                   "loop_\n_space_group_symop_operation_xyz\n'x,y,z'\n'-x,-y,z'\n";
            for (int n = 1; n <= c.translations; ++n)
                text += "'x+" + std::to_string(n % 24) + "/24,y+" + std::to_string(n / 24 % 24) +
                        "/24,z+" + std::to_string(n / 576) + "/24'\n";
            text += "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                    "_atom_site_fract_y\n_atom_site_fract_z\nC1 C 0.1 0.2 0.3\n";
        }
        const CifText cif = cifToInsText(text, "many.cif", 0);
        EXPECT_FALSE(cif.ok);
        EXPECT_NE(cif.message.find("Cannot read many.cif"), std::string::npos) << cif.message;
        EXPECT_NE(cif.message.find("symmetry operators: more than 192 is no space group"),
                  std::string::npos)
            << cif.message;
    }
}

TEST(SearchBoundsTinyCell, PackingEndsAtItsBoundWithTheReason) {
    struct Case {
        const char* file;
        PackKind kind;
        PackStop stop;
    };
    const Case cases[] = {
        {"tiny_cell_fm-3m_5.res", PackKind::Atoms, PackStop::Done},
        {"tiny_cell_fm-3m_5.res", PackKind::Molecules, PackStop::ContactLimit},
        {"tiny_cell_fm-3m_200.res", PackKind::Atoms, PackStop::Done},
        {"tiny_cell_fm-3m_200.res", PackKind::Molecules, PackStop::ContactLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.kind == PackKind::Atoms ? " atoms" : " molecules"));
        ProgramState ps = loaded(c.file);
        ASSERT_EQ(ps.symOps.size(), 192u);
        const size_t before = ps.atoms.size();
        const PackOutcome outcome = packCellWith(ps, c.kind, {});
        EXPECT_EQ(outcome.stop, c.stop);
        EXPECT_EQ(ps.atoms.size(), before + outcome.added);
        EXPECT_LE(ps.atoms.size(), kGrowAtomLimit);
    }
}

TEST(SearchBoundsTinyCell, EscapeStopsAPackingBetweenTwoImages) {
    ProgramState ps = loaded("tiny_cell_fm-3m_5.res");
    ps.growAbort = true;  // left over from an earlier growth: not taken as a new Escape
    int reads = 0;
    const PackOutcome outcome = packCellWith(ps, PackKind::Molecules, [&] {
        if (++reads == 100) ps.growAbort = true;
    });
    EXPECT_EQ(outcome.stop, PackStop::Aborted);
    EXPECT_EQ(reads, 100);
    // without a reader of keys a left-over flag stops nothing
    ProgramState plain = loaded("tiny_cell_fm-3m_5.res");
    plain.growAbort = true;
    EXPECT_GT(packCell(plain, PackKind::Atoms), 0u);
}

TEST(SearchBoundsTinyCell, InteractionSearchesEndAtTheirBoundWithTheReason) {
    for (const char* file : {"tiny_cell_fm-3m_5.res", "tiny_cell_fm-3m_200.res"}) {
        SCOPED_TRACE(file);
        ProgramState ps = loaded(file);
        SearchStop contactStop = SearchStop::Done, hbondStop = SearchStop::Done;
        const auto contacts = findShortContacts(ps, ps.interactionLimits,
                                                InteractionScope::AsymmetricUnit, &contactStop);
        const auto bonds = findHydrogenBonds(ps, ps.interactionLimits,
                                             InteractionScope::AsymmetricUnit, &hbondStop);
        EXPECT_NE(contactStop, SearchStop::Done);
        EXPECT_NE(hbondStop, SearchStop::Done);
        EXPECT_LE(contacts.size(), kMostInteractions);
        EXPECT_LE(bonds.size(), kMostInteractions);
        EXPECT_FALSE(searchStopText(contactStop).empty());
    }
    // an ordinary cell is searched to its end and says nothing
    ProgramState ps = loadAndBond(std::string(RESVIEW_TEST_DATA) + "/geometry/pack_p21c.res");
    SearchStop stop = SearchStop::InteractionLimit;
    findShortContacts(ps, ps.interactionLimits, InteractionScope::AsymmetricUnit, &stop);
    EXPECT_EQ(stop, SearchStop::Done);
    EXPECT_EQ(searchStopText(stop), "");
}

TEST(SearchBoundsCoincidentAtoms, EveryAtomOfAPileKeepsItsOwnImages) {
    // 40 + 20 atoms of distinct labels on two spots of a P-1 cell: each its image, the pile
    // costing no more per image than a lone atom; a same-label twin on the spot adds none
    ProgramState ps;
    buildElementTable(ps.elements);
    setCell(ps, 0.71073, 10, 10, 10, 90, 90, 90);
    addIdentityOp(ps);
    ps.lattType = 1;
    expandLattice(ps);
    for (int n = 0; n < 60; ++n) {
        Atom& atom = appendAtom(ps);
        atom.element = "C ";
        atom.label = atom.labelAsRead = "C" + std::to_string(n < 59 ? n : 40);  // C40 twice
        atom.x = n < 40 ? 0.2f : 0.3f;
        atom.y = n < 40 ? 0.3f : 0.35f;
        atom.z = 0.4f;
    }
    ps.structureLoaded = true;
    rebuildConnectivity(ps);
    centreStructure(ps);
    EXPECT_EQ(packCell(ps, PackKind::Atoms), 59u);
}

TEST(SearchBoundsReadableAnswers, AScrewAxisContactIsWrittenInFull) {
    // P6_1: B's image under the 5/6 screw lies 0.2 Å from A, one cell down
    ProgramState ps = loadAndBond(dataPath("p61_screw.res"));
    ASSERT_EQ(ps.symOps.size(), 6u);
    const Atom* a = findAtomNamed(ps, "c1");
    const Atom* b = findAtomNamed(ps, "C2");
    ASSERT_TRUE(a && b);
    const Contact contact = shortestContact(ps, *a, *b);
    EXPECT_NEAR(contact.distance, 0.2, 1e-3);
    EXPECT_EQ(contact.opText, "Y,-X+Y,5/6+Z");
    EXPECT_EQ(contact.translationText, "+(0,0,-1)");
    for (const SymOp& op : ps.symOps) EXPECT_EQ(symOpText(op).find('?'), std::string::npos);
}

TEST(SearchBoundsReadableAnswers, AtomsOfRepeatedLabelsAreNamedWithTheirResidue) {
    ReportOptions options;
    options.file = std::string(RESVIEW_TEST_DATA) + "/model/residues_htab.ins";
    options.interactions = true;
    options.contactFirst = "o1_1";  // any case, as SHELX takes labels
    options.contactSecond = "O1_2";
    std::ostringstream out, err;
    ASSERT_EQ(runReport(options, out, err), 0) << err.str();
    const nlohmann::json doc = nlohmann::json::parse(out.str());
    ASSERT_EQ(doc["hbonds"].size(), 1u);
    EXPECT_EQ(doc["hbonds"][0]["donor"], "O1_1");
    EXPECT_EQ(doc["hbonds"][0]["hydrogen"], "H1");  // one atom has the label: no suffix
    EXPECT_EQ(doc["hbonds"][0]["acceptor"], "O1_2");
    EXPECT_NEAR(doc["contact"]["direct"].get<double>(), 2.8, 1e-3);

    options.contactSecond = "O1_3";  // no such residue
    std::ostringstream out2, err2;
    EXPECT_EQ(runReport(options, out2, err2), 1);
    EXPECT_NE(err2.str().find("no atom labelled O1_3"), std::string::npos);
}

TEST(SearchBoundsInteractionLines, TheSetOfShownLinesAgreesWithTheScanOfThem) {
    // the plain rule: a line is new unless one of the same kind joins the same two places
    const auto plainAdd = [](std::vector<InteractionLine>& shown,
                             const std::vector<InteractionLine>& lines) {
        size_t added = 0;
        for (const InteractionLine& line : lines) {
            const bool present = std::any_of(shown.begin(), shown.end(), [&](const auto& s) {
                return s.hydrogenBond == line.hydrogenBond &&
                       ((s.from == line.from && s.to == line.to) ||
                        (s.from == line.to && s.to == line.from));
            });
            if (present) continue;
            shown.push_back(line);
            ++added;
        }
        return added;
    };
    std::mt19937 rng(25);
    std::uniform_int_distribution<int> place(0, 5), kind(0, 1);
    const float values[] = {0.0f, -0.0f, 0.5f, 1.0f, std::nanf(""), 0.25f};
    for (int round = 0; round < 50; ++round) {
        Structure ps;
        std::vector<InteractionLine> plain;
        for (int batch = 0; batch < 3; ++batch) {
            std::vector<InteractionLine> lines(40);
            for (InteractionLine& line : lines) {
                for (float& v : line.from) v = values[place(rng) % (round % 2 ? 6 : 4)];
                for (float& v : line.to) v = values[place(rng) % 4];
                line.hydrogenBond = kind(rng) == 1;
            }
            EXPECT_EQ(addInteractionLines(ps, lines), plainAdd(plain, lines));
            ASSERT_EQ(ps.interactionLines.size(), plain.size());
        }
    }
}

TEST(SearchBoundsPacking, MoleculesPackTheSameOnOneThreadAsOnSeveral) {
    // 5 000 pairs 1.4 Å long at jittered places of a P-1 cell, some across its faces: enough
    // sources for the contact table to be cut into parts
    const auto make = [] {
        ProgramState ps;
        buildElementTable(ps.elements);
        setCell(ps, 0.71073, 90, 90, 90, 90, 100, 90);
        addIdentityOp(ps);
        ps.lattType = 1;
        expandLattice(ps);
        std::mt19937 rng(2425);
        std::uniform_real_distribution<double> jitter(-0.004, 0.004), turn(-1, 1);
        for (int n = 0; n < 5000; ++n) {
            const double x = (n % 20 + 0.5) / 20 + jitter(rng), y = (n / 20 % 20 + 0.5) / 20,
                         z = (n / 400 + 0.5) / 13 - 0.02;
            double d[3] = {turn(rng), turn(rng), turn(rng)};
            const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1e-9;
            for (int end = 0; end < 2; ++end) {
                Atom& atom = appendAtom(ps);
                atom.element = end ? "O " : "C ";
                atom.label = atom.labelAsRead = (end ? "O" : "C") + std::to_string(n % 9000);
                const double shift = end * 1.4 / 90 / length;
                atom.x = static_cast<float>(x + shift * d[0]);
                atom.y = static_cast<float>(y + shift * d[1]);
                atom.z = static_cast<float>(z + shift * d[2]);
            }
        }
        ps.structureLoaded = true;
        rebuildConnectivity(ps);
        centreStructure(ps);
        return ps;
    };
    ProgramState threaded = make();
    const size_t added = packCell(threaded, PackKind::Molecules);
    const unsigned limit = partLimit().exchange(1);
    ProgramState single = make();
    const size_t singleAdded = packCell(single, PackKind::Molecules);
    partLimit() = limit;
    EXPECT_GT(added, 5000u);
    EXPECT_EQ(added, singleAdded);
    ASSERT_EQ(threaded.atoms.size(), single.atoms.size());
    for (auto a = threaded.atoms.begin(), b = single.atoms.begin(); a != threaded.atoms.end();
         ++a, ++b) {
        ASSERT_EQ(a->label, b->label);
        ASSERT_EQ(a->x, b->x);
        ASSERT_EQ(a->y, b->y);
        ASSERT_EQ(a->z, b->z);
    }
}

TEST(SearchBoundsTinyCell, TheReportNamesTheBoundThatStoppedASearch) {
    ReportOptions options;
    options.file = dataPath("tiny_cell_fm-3m_5.res");
    options.interactions = true;
    options.pack = PackKind::Molecules;
    std::ostringstream out, err;
    ASSERT_EQ(runReport(options, out, err), 0) << err.str();
    const nlohmann::json doc = nlohmann::json::parse(out.str());
    EXPECT_EQ(doc["packContactLimit"], kPackMostContacts);
    EXPECT_FALSE(doc.contains("packLimit"));
    // the packed atoms are searched where they stand: crowded still
    EXPECT_TRUE(doc.contains("contactsStopped") || doc.contains("hbondsStopped"));
    // an ordinary structure's document has none of them
    options.file = dataPath("p61_screw.res");
    std::ostringstream plainOut, plainErr;
    ASSERT_EQ(runReport(options, plainOut, plainErr), 0) << plainErr.str();
    const nlohmann::json plain = nlohmann::json::parse(plainOut.str());
    for (const char* key : {"packContactLimit", "packLimit", "contactsStopped", "hbondsStopped"})
        EXPECT_FALSE(plain.contains(key)) << key;
}
