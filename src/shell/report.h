// The batch report: a structure file read as the File command reads it, printed as JSON.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "edit/program_state.h"
#include "geometry/adp.h"
#include "geometry/density_map.h"
#include "geometry/interactions.h"
#include "geometry/packing.h"
#include "shell/json_writer.h"

struct ReportOptions {
    std::string file;
    std::string elementFile;                  // --elements: read over the table first
    std::optional<float> tolerance;           // --tolerance: bondTolerance before the rebuild
    std::string contactFirst, contactSecond;  // --contact LABEL1 LABEL2
    std::optional<double> probability;        // --probability P: ellipsoid level in per cent
    std::optional<PackKind> pack;             // --pack atoms|molecules: the cell packed first
    std::string defaultElementFile;           // DEFAULT.ELT beside the program, when it exists
    bool interactions = false;                // --interactions: hbonds and contacts
    InteractionLimits limits;                 // --ch-donors, --margin, --min-angle
    bool restraints = false;                  // --restraints: restraints and free variables
    bool validate = false;                    // --validate: alerts, rigid bonds, voids
    bool density = false;        // --density: R1, wR2, GooF, the map and its peaks
    std::string reflectionFile;  // --hkl F or --fcf F; else NAME.hkl (or .fcf) beside FILE
    MapKind mapKind = MapKind::FoFc;  // --map fo-fc|2fo-fc|fo
    std::optional<bool> filePhases;   // --phases file|model: an .fcf's own phases or the model's
    int peakCount = 10;               // --peaks N
};

// The model as the members of a JSON document, keys named as the model names them; a new
// top-level field is one more member here, a new atom field one more row in the atom table.
std::vector<JsonMember> structureMembers(const ProgramState& ps);
// One atom's object; colour is the element colour the picture gives it (ElementColours).
void writeAtomJson(JsonWriter& w, const Atom& atom, uint8_t colour, const AtomAdp& adp);
// The same document as a tree (the state dump adds to it).
nlohmann::json structureJson(const ProgramState& ps);

// Read, rebuild, centre, print. Returns the exit status: 0, or 1 with a one-line message on
// `err` when a file cannot be read. Writes no file.
int runReport(const ReportOptions& options, std::ostream& out, std::ostream& err);
