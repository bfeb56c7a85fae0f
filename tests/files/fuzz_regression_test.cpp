// Findings of the fuzz targets (the read -> write -> read one, the CIF reader), each a small
// fixture of the kind of fault it showed. The written file must give the atoms that were
// read, with their lines copied and with every line laid out anew.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../../fuzz/round_trip_check.h"
#include "edit/program_state.h"
#include "files/cif_reader.h"

namespace {

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(RESVIEW_TEST_DATA) + "/fuzz/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(FuzzRegression, AtomsSurviveTheRoundTrip) {
    struct Case {
        const char* file;
        const char* label;    // an atom the fault changed
        const char* element;  // what it must be read as, before and after the write
    };
    const Case cases[] = {
        // "O1 2.0000 ...": laid out anew it was written with SFAC number 1, carbon
        {"real_sfac_column.ins", "O1", "O "},
        // SFAC CCO gave the centroid symbol, whose atoms the writer leaves out; SFAC Q gave
        // the peak symbol to an atom that is no peak
        {"centroid_sfac_name.ins", "X1", "??"},
        {"centroid_sfac_name.ins", "X2", "??"},
        // laid out anew, "A001" and SFAC number 100 ran together as "A001100"
        {"wide_sfac_number.ins", "ABCD", "??"},
    };
    ElementTable elements;
    buildElementTable(elements);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text = fixture(c.file);
        ASSERT_FALSE(text.empty());
        ProgramState ps;
        ps.elements = elements;
        readStructureText(ps, text, nullptr);
        bool found = false;
        for (const Atom& atom : ps.atoms)
            if (atom.label == c.label) {
                found = true;
                EXPECT_EQ(atom.element, c.element) << c.label;
            }
        EXPECT_TRUE(found) << c.label;
        for (bool rename : {false, true}) {
            std::string written;
            EXPECT_EQ(round_trip::fault(text, rename, elements, &written), "")
                << (rename ? "renamed" : "copied") << ":\n"
                << written;
        }
    }
}

TEST(FuzzRegression, CifOperatorsThatOverflowedTheIntegers) {
    // "-a-x" reads as -2x: its powers grew without bound in the closure of the group; an
    // operator that does not keep the cell's metric is refused. A number of 28 digits
    // overflowed gemmi's parser; the block's H-M symbol is taken instead.
    struct Case {
        const char* file;
        bool ok;
        const char* message;  // the refusal or the notice
    };
    const Case cases[] = {
        {"cif_operator_outside_the_cell.cif", false,
         "Cannot read fuzz.cif: line 9: operator '-a-x, y, -z' is no symmetry of the cell"},
        {"cif_operator_long_number.cif", true,
         "line 10: operator '-8888888888888888888888888888x, -y, -z' cannot be read: number "
         "888888888888... too long; the group P 1 21/c 1 taken (line 6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text = fixture(c.file);
        ASSERT_FALSE(text.empty());
        CifText cif = cifToInsText(text, "fuzz.cif", 0);
        EXPECT_EQ(cif.ok, c.ok);
        if (c.ok) {
            ASSERT_EQ(cif.notices.size(), 1u);
            EXPECT_EQ(cif.notices[0].message, c.message);
        } else {
            EXPECT_EQ(cif.message, c.message);
        }
    }
}
