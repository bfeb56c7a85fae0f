// The one structure in memory: atoms, cell, symmetry operators, SFAC table, kept instruction
// texts and the model's settings.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/element_table.h"
#include "model/undo.h"
#include "model/undoable_fields.h"

constexpr size_t kSymbolCapacity = 2;
constexpr size_t kLabelCapacity = 4;
constexpr size_t kParameterCapacity = 76;
constexpr size_t kStatusCapacity = 20;

// One atom, Q peak, centroid pseudo-atom or cell corner.
struct Atom {
    float x = 0, y = 0, z = 0;                   // fractional; 10 already taken off fixed ones
    uint8_t fixedX = 0, fixedY = 0, fixedZ = 0;  // 10 when 10 was subtracted on reading
    float orthX = 0, orthY = 0, orthZ = 0;       // Cartesian Å, minus structureCentre
    float u11 = 0, u22 = 0, u33 = 0, u12 = 0, u13 = 0, u23 = 0;
    float sof = 1.0f;        // as read, +10 convention kept
    float peakHeight = 0;    // a Q peak's height in e/Å³ (its line's last column), else 0
    uint8_t kind = 1;        // 1 isotropic, 2 anisotropic
    uint8_t targetKind = 1;  // kind requested for the next refinement
    int16_t ridingAfix = 0;  // AFIX under which hydrogens riding on this atom were read
    int16_t hfixCode = 0;    // requested hydrogen-fixing code, 0 when none
    int16_t part = 0;        // disorder PART the atom was read in, 0 outside any
    uint8_t bonded = 0;
    int16_t residue = 0;      // RESI number the atom was read in, 0 outside residues
    std::string element;      // "C ", "CL", "Q ", "CC"
    std::string label;        // max 4, no blanks
    std::string labelAsRead;  // max 4
    // Partners of the bonds stored on this atom, front of the list first (new ones go in
    // front). Every bond is stored once, on the atom that comes first in the atom list.
    std::vector<Atom*> bondList;
    char deleteMark = ' ';    // 'D' while marked for deletion
    char grownMark = ' ';     // 'S' on atoms made by symmetry
    char centroidMark = ' ';  // 'C' while chosen for a centroid
    uint16_t nonPeakBonds = 0;
    float covalentRadius = 0;
    int32_t fragment = 0;
    // Index of the source line the atom was read from (StructureSource), -1 for atoms the
    // program made. Moves with the record's contents when atoms are sorted.
    int32_t sourceLine = -1;
};

// A difference-map peak (element slot "Q ") and a centroid pseudo-atom ("CC").
inline bool isPeak(const Atom& atom) {
    return atom.element.size() == 2 && atom.element[0] == 'Q' && atom.element[1] == ' ';
}
// Hydrogen or deuterium: hidden, deleted and fixed as hydrogens are.
inline bool isHydrogenAtom(const Atom& atom) {
    return isHydrogenSymbol(atom.element);
}
inline bool isCentroid(const Atom& atom) {
    return atom.element.size() == 2 && atom.element[0] == 'C' && atom.element[1] == 'C';
}

// The atoms in file order, then in order of creation. A list keeps every atom at a stable
// address, so bond partners stay valid across insertions and removals.
using AtomList = std::list<Atom>;

struct UnitCell {
    double wavelength = 0;
    double cellA = 0, cellB = 0, cellC = 0;
    double cellAlpha = 0, cellBeta = 0, cellGamma = 0;
    double cosAlpha = 0, cosBeta = 0, cosGamma = 0;
    double sinGamma = 0;
    double yFromZ = 0;
    double volumeFactor = 0;
    double zFromZ = 0;
};

// Rotation r[row][column] (r11 is r[0][0]) and translation t (t1 is t[0]); maps fractional
// x to r·x + t. Translations are not reduced modulo 1.
struct SymOp {
    std::array<std::array<int16_t, 3>, 3> r{};
    std::array<float, 3> t{};
    bool operator==(const SymOp&) const = default;
};
using SymOpList = std::vector<SymOp>;  // the identity first

// An error the user's file caused: shown as ERROR #number, listed by the report.
struct ReaderError {
    int number = 0;
    int line = 0;  // 1-based line of the file, 0 when not tied to a line
    std::string message;
};

// What a source line of the structure file is, so the writer can reproduce the file.
enum class SourceLineKind : uint8_t {
    Instruction,   // an instruction line (kept, copied, or one we recognise and skip)
    Atom,          // an atom line; sourceLine of its atom points here
    Continuation,  // continuation of the line before (after "=", or starting with a blank)
    Comment,       // REM, "!" lines, blank lines
    Unknown,       // a line the reader did not understand
    AfterEnd,      // any line after END
};
// A line as read: a view into StructureSource::bytes, its text followed there by its line end.
struct SourceLine {
    const char* start = nullptr;
    uint32_t length = 0;    // files are at most 2 GB
    uint8_t endLength = 0;  // 2 for "\r\n", 1 for "\n" or "\r", 0 for a last line without one
    SourceLineKind kind = SourceLineKind::Comment;
    std::string_view text() const { return {start, length}; }
    std::string_view lineEnd() const { return {start + length, endLength}; }
};
struct StructureSource {
    // The file's text, kept once and never changed; copies of the source share it, so their
    // lines stay valid whatever is read next.
    std::shared_ptr<const std::string> bytes;
    std::vector<SourceLine> lines;
    std::string trailer;  // bytes after a ^Z that ended the file
};

// What the file says of bonds beyond their lengths (SHELXL manual, RESI, PART, BIND, FREE).
struct Residue {
    int16_t number = 0;
    std::string className;  // in capitals, "" when the RESI line gave none
};
struct NamedAtom {
    std::string label;  // in capitals
    int16_t residue = 0;
    bool operator==(const NamedAtom&) const = default;
};
// BIND atom1 atom2 (bind) or FREE atom1 atom2, the names resolved to their residues.
struct AtomPairRule {
    NamedAtom first, second;
    bool bind = false;
};
struct BondInstructions {
    std::vector<Residue> residues;                  // the RESI lines, in file order
    std::vector<AtomPairRule> atomPairs;            // in file order; the last for a pair counts
    std::vector<std::array<int16_t, 2>> partPairs;  // BIND m n
};

// Per-read state of growing (origin cell of a fragment growth).
struct GrowOrigin {
    int16_t i = 0, j = 0, k = 0;
    bool taken = false;
};

// The data block read from a CIF file; File on the same file again reads the next one.
struct CifBlockChoice {
    std::string path;  // empty when the structure did not come from a CIF file
    std::string name;
    int index = 0;  // among the blocks with atom sites
    int count = 0;
    bool embedded = false;  // read through its _shelx_res_file
    // the source line of each atom read from the block's sites and its label in the CIF,
    // by source line; empty for an embedded .res
    std::vector<std::pair<int32_t, std::string>> siteLabels;
};

using Matrix3 = std::array<std::array<double, 3>, 3>;

// The limits of the hydrogen-bond and short-contact search.
struct InteractionLimits {
    double margin = 0.0;          // Å added to the sum of the van der Waals radii
    double minAngle = 110.0;      // D-H...A must be wider than this, degrees
    bool chDonors = false;        // C-H counts as a donor too
    bool intramolecular = false;  // short contacts within one molecule at x,y,z count too
    bool partnerMolecules = false;  // a partner's whole molecule is added, not the atom alone
};

constexpr Matrix3 kIdentityMatrix{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// The crystal structure and what is derived from it: what the readers fill, the writers
// write, connectivity and geometry work on. What an edit may change, besides the atoms, lies in
// UndoableFields, which an undo level restores whole; a field an edit changes belongs there.
struct Structure : UndoableFields {
    AtomList atoms;
    int32_t atomCount = 0;  // recounted by centreStructure
    // the file's crystal data, which no edit changes
    UnitCell cell;
    std::array<Atom, 8> cellCorners;
    SymOpList symOps;
    int16_t lattType = 1;
    StructureSource source;                 // the file's lines as read
    std::string suggestedWghtText;          // the WGHT after END of a results file, "" when none
    std::vector<ReaderError> readerErrors;  // of the last read, in the order found
    UndoHistory history;                    // the changes since the load, to undo and redo
    // where the structure was read from; the writers put their files beside or after it
    bool structureLoaded = false;
    std::string structureFileName;
    CifBlockChoice cifBlock;
    BondInstructions bondInstructions;  // as read; no edit changes them

    // results of the last rebuildConnectivity
    uint64_t connectivityRebuilds = 0;  // how many rebuilds there have been
    std::string neighbourLimitMessage;  // empty when no atom was over the bond limit

    // growing: the range and, for one fragment growth, its origin and whether it was stopped
    int16_t growRange = 1;
    GrowOrigin growOrigin;
    bool growAbort = false;

    // settings of the interactions search, no part of the model
    InteractionLimits interactionLimits;
};

// Store the cell, derive its terms, set and orthogonalise the eight corners.
void setCell(Structure& ps, double wavelength, double a, double b, double c, double alpha,
             double beta, double gamma);
// Cartesian coordinates of an atom from its fractional ones (a along X, b in the XY plane);
// structureCentre is not subtracted.
void orthogonalise(const UnitCell& cell, Atom& atom);
// Recount and orthogonalise every atom, subtract their mean from atoms and corners.
void centreStructure(Structure& ps);
// A new atom at the end of the list.
Atom& appendAtom(Structure& ps);
void releaseBonds(Structure& ps);
// No atoms, and none of the interaction lines and queued instructions that name them.
void releaseAtoms(Structure& ps);
void releaseSymOps(Structure& ps);
