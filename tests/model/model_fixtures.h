// Small structures built in code for the model tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "edit/program_state.h"

// A fresh state with the built-in element table and a cubic cell of edge `edge` Å.
inline ProgramState cubicState(double edge = 10.0) {
    ProgramState ps;
    buildElementTable(ps.elements);
    setCell(ps, 0.71073, edge, edge, edge, 90, 90, 90);
    return ps;
}

inline Atom& addAtom(ProgramState& ps, const std::string& label, const std::string& element,
                     float x, float y, float z) {
    Atom& atom = appendAtom(ps);
    atom.label = atom.labelAsRead = label;
    atom.element = element;
    atom.x = x;
    atom.y = y;
    atom.z = z;
    orthogonalise(ps.cell, atom);
    return atom;
}

inline std::string labels(const AtomList& atoms) {
    std::string text;
    for (const Atom& atom : atoms) text += (text.empty() ? "" : " ") + atom.label;
    return text;
}

// The bonds as "C1-C2" texts, in the order they are stored and walked.
inline std::string bondTexts(const Structure& s) {
    std::string text;
    for (const Atom& atom : s.atoms)
        for (const Atom* partner : atom.bondList)
            text += (text.empty() ? "" : " ") + atom.label + "-" + partner->label;
    return text;
}

// Each atom's fragment number, in list order.
inline std::string fragments(const Structure& s) {
    std::string text;
    for (const Atom& atom : s.atoms) text += std::to_string(atom.fragment);
    return text;
}

// The text of a fixture of tests/data/model.
inline std::string modelFixtureText(const std::string& name) {
    std::ifstream in(std::string(RESVIEW_TEST_DATA) + "/model/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
