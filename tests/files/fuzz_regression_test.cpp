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

TEST(FuzzRegression, CifOperatorsThatAreNoSymmetryOfTheCell) {
    // "-a-x" reads as -2x: its powers grew without bound in the closure of the group, until
    // the integers overflowed; an operator that does not keep the cell's metric is refused
    const std::string text = fixture("cif_operator_outside_the_cell.cif");
    ASSERT_FALSE(text.empty());
    CifText cif = cifToInsText(text, "outside.cif", 0);
    EXPECT_FALSE(cif.ok);
    EXPECT_EQ(cif.message,
              "Cannot read outside.cif: line 9: operator '-a-x, y, -z' is no symmetry of the cell");
}
