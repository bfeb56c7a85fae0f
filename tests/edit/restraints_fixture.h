// The restraints tests' structure: P-1 with two anisotropic atoms, a disordered pair on free
// variable 2, a CF3 residue of class CCF and the file's own DFIX, SADI_CCF (continued), RIGU,
// SIMU range and EADP; and images of its atoms as growing makes them.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../files/text_lines.h"
#include "../model/atom_named.h"
#include "edit/program_state.h"
#include "files/ins_reader.h"
#include "files/ins_writer.h"
#include "model/connectivity.h"

inline std::string restraintsFixturePath() {
    return std::string(RESVIEW_TEST_DATA) + "/restraints/rst_p-1.res";
}

inline std::string restraintsFixtureText() {
    std::ifstream in(restraintsFixturePath(), std::ios::binary);
    EXPECT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void loadRestraintsFixture(ProgramState& ps) {
    buildElementTable(ps.elements);
    readStructureText(ps, restraintsFixtureText(), nullptr);
    ps.structureLoaded = true;
    rebuildConnectivity(ps);
    centreStructure(ps);
}

// The image of a stored atom at -x+s, -y+s, -z+s (s the same shift on each axis), put after
// the atoms as a grown atom.
inline Atom& addInvertedImage(ProgramState& ps, const std::string& label, int shift) {
    Atom image = atomNamed(ps, label);
    image.bondList.clear();
    image.grownMark = 'S';
    image.sourceLine = -1;
    image.x = static_cast<float>(shift - image.x);
    image.y = static_cast<float>(shift - image.y);
    image.z = static_cast<float>(shift - image.z);
    ps.atoms.push_back(image);
    rebuildConnectivity(ps);
    centreStructure(ps);
    return ps.atoms.back();
}

inline std::vector<std::string> writtenLines(const ProgramState& ps) {
    std::vector<std::string> warnings;
    return linesOf(insText(ps, warnings));
}
