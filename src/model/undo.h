// Undo and redo of changes to the structure, and whether it has changes not yet written.
//
// A level keeps the structure as it was before one user action: the atoms in a compact form,
// without their bonds, projections and derived values (rebuilt on restore), and the
// UndoableFields whole. The atoms are kept as their change: the runs of the list the level
// shares with the structure it is used on, and its own atoms between them. The view is no
// part of it. Levels are kept while they fit a memory budget, the newest first.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "model/undoable_fields.h"

struct Structure;

// One atom as a level keeps it.
struct PackedAtom {
    float x, y, z, u11, u22, u33, u12, u13, u23, sof, peakHeight;
    int32_t sourceLine;
    int16_t ridingAfix, hfixCode, part, residue;
    std::array<char, 4> label, labelAsRead;
    std::array<char, 2> element;
    uint8_t fixedX, fixedY, fixedZ, kind, targetKind;
    char deleteMark, grownMark, centroidMark;
    bool operator==(const PackedAtom&) const = default;
};

struct StructureSnapshot {
    std::vector<PackedAtom> atoms;
    UndoableFields fields;
    bool operator==(const StructureSnapshot&) const = default;
    size_t bytes() const;
};

// An atom list told against another one (the base): runs of the base's atoms and atoms of its
// own, in list order.
struct AtomListChange {
    static constexpr uint32_t kOwn = UINT32_MAX;
    struct Piece {
        uint32_t count;
        uint32_t from;  // the base's first atom of the run; kOwn: the next `count` own atoms
    };
    std::vector<Piece> pieces;
    std::vector<PackedAtom> own;

    // `list` told against `base`; with `whole` all its atoms are its own.
    static AtomListChange between(const std::vector<PackedAtom>& list,
                                  const std::vector<PackedAtom>& base, bool whole = false);
    std::vector<PackedAtom> appliedTo(const std::vector<PackedAtom>& base) const;
    size_t bytes() const;
};

struct UndoLevel {
    AtomListChange atoms;   // the atoms on the other side of the change, against those now
    UndoableFields fields;  // the fields on the other side
    std::string what;       // "delete of 3 atoms"
    uint64_t versionBefore = 0, versionAfter = 0;
    size_t bytes() const;
};

// Far more than a hundred levels of any ordinary structure; a huge one keeps fewer.
constexpr size_t kUndoMemoryBudget = size_t{256} << 20;

struct UndoHistory {
    std::deque<UndoLevel> undo, redo;  // newest at the back
    uint64_t version = 0;              // of the structure now; 0 as loaded
    uint64_t savedVersion = 0;         // of the structure last written (or loaded)
    uint64_t nextVersion = 1;
    size_t bytes = 0;
    size_t budget = kUndoMemoryBudget;
    bool wholeCopies = false;  // every level keeps all its atoms (tests compare with it)
};

// The structure before a change; an editing command takes it through applyEdit.
StructureSnapshot takeSnapshot(const Structure& ps);
// The structure as the snapshot has it, bonds and fragments rebuilt.
void restoreSnapshot(Structure& ps, const StructureSnapshot& snapshot);

// Records one change: `before` is the structure before it. Nothing is recorded (false) when
// the structure is the same. The redo levels are dropped.
bool recordChange(Structure& ps, StructureSnapshot before, std::string what);
// Undoes (redoes) the newest change; the status text in `message`: "Undone: what" or
// "Nothing to undo". False when there was nothing.
bool undoChange(Structure& ps, std::string& message);
bool redoChange(Structure& ps, std::string& message);
// After a load: no levels, nothing unsaved.
void resetHistory(Structure& ps);
// After a successful write: the structure now is the written one.
void markSaved(Structure& ps);
bool hasUnsavedChanges(const Structure& ps);
size_t undoDepth(const Structure& ps);
size_t redoDepth(const Structure& ps);
