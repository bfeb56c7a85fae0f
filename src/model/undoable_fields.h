// The part of the structure an edit may change, the atoms apart: the SFAC and element tables,
// the kept instruction texts and the lines queued after them, the interaction lines and the
// settings that change the model. An undo level keeps it whole and gives it back whole, so a
// field added here is undone with the rest.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/element_table.h"
#include "model/interaction_line.h"

constexpr int kSfacSlots = 11;  // slots 0..10; slot 0 is the Q peak

using SfacEntry = ElementInfo;
using SfacTable = std::array<SfacEntry, kSfacSlots>;

// The fourteen instruction texts kept from the file; the reader marks an absent one "-".
struct ParameterTexts {
    std::string tempText, cellText, zerrText, lsText, cglsText, fmapText, planText, hklfText,
        gridText, extiText, wghtText, swatText, fvarText, titlText;
    // The numbers of the FVAR lines before the last: a long list of free variables takes
    // several lines, and fvarText (what the screen shows) is the last of them.
    std::string fvarLeadText;
    bool operator==(const ParameterTexts&) const = default;
};
struct ParameterTextField {
    const char* name;     // "titlText"
    const char* keyword;  // "TITL"
    std::string ParameterTexts::*text;
};
// In the order of the parameter screen.
extern const std::array<ParameterTextField, 14> kParameterTextFields;

// The Q peaks are those of the map's peak search (Replace Q peaks), which the next .ins writes
// after END as SHELXL writes its own, below the map's figures; off as read, so that a file's
// own peaks are left out as before.
struct PeaksFromMap {
    bool set = false;
    float highest = 0, deepest = 0, sigma = 0;  // e/Å³: highest peak, deepest hole, map's σ
    bool operator==(const PeaksFromMap&) const = default;
};

struct UndoableFields {
    SfacTable sfacTable;
    int16_t sfacCount = 0;
    ElementTable elements;
    ParameterTexts texts;
    bool actaFlag = false;
    // Instruction lines the next written .ins adds after the file's own (EQIV, HTAB); a new
    // read empties them.
    std::vector<std::string> addedInstructions;
    // Restraints added by picking, one entry of lines each, written after addedInstructions;
    // and the source lines of the file's own restraints taken out (each with its
    // continuation lines).
    std::vector<std::vector<std::string>> addedRestraints;
    std::vector<int32_t> removedRestraints;
    // Restraint lines written just before an atom's line (SAME, which acts on the atoms after
    // it), by that source line.
    std::vector<std::pair<int32_t, std::vector<std::string>>> restraintsBeforeAtoms;
    // The atoms' Cartesian positions are about this point; a removal moves it.
    std::array<double, 3> structureCentre{};
    float bondTolerance = 1.1f;
    uint8_t centroidCounter = 0;  // centroids made so far, for their labels
    // Drawn dashed from H to A (or between a contact's pair) until the grown atoms go; emptied
    // with the atoms.
    std::vector<InteractionLine> interactionLines;
    PeaksFromMap peaksFromMap;
    bool operator==(const UndoableFields&) const = default;
};
