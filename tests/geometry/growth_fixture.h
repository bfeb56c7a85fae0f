// What the growth and packing tests share: a structure read, bonded and centred, its labels
// in list order, and a count of atoms on top of each other.
#pragma once

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "edit/program_state.h"
#include "files/structure_file.h"
#include "model/connectivity.h"
#include "model/element_table.h"

inline ProgramState loadAndBond(const std::string& path) {
    ProgramState ps;
    buildElementTable(ps.elements);
    ReadOutcome outcome = readStructureFile(ps, path, "");
    EXPECT_TRUE(outcome.loaded) << outcome.message;
    EXPECT_TRUE(ps.readerErrors.empty()) << path;
    ps.structureLoaded = true;
    rebuildConnectivity(ps);
    centreStructure(ps);
    return ps;
}

// Labels in list order, grown atoms with a trailing "'".
inline std::string grownListing(const AtomList& atoms) {
    std::string text;
    for (const Atom& atom : atoms)
        text += (text.empty() ? "" : " ") + atom.label + (atom.grownMark == 'S' ? "'" : "");
    return text;
}

// Pairs of atoms closer than the occupancy limit.
inline int closePairs(const AtomList& atoms) {
    int n = 0;
    for (auto a = atoms.begin(); a != atoms.end(); ++a)
        for (auto b = std::next(a); b != atoms.end(); ++b) n += atomDistance(*a, *b) < 0.1;
    return n;
}
