// Undo and redo of structure changes; see undo.h.
#include "model/undo.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "model/connectivity.h"
#include "model/structure.h"
#include "base/text_format.h"

namespace {

template <size_t N>
std::array<char, N> packed(const std::string& text) {
    assert(text.size() <= N && "labels and symbols are cut to their capacity");
    std::array<char, N> out{};
    std::memcpy(out.data(), text.data(), std::min(text.size(), N));
    return out;
}

template <size_t N>
std::string unpacked(const std::array<char, N>& text) {
    size_t length = 0;
    while (length < N && text[length] != '\0') ++length;
    return std::string(text.data(), length);
}

PackedAtom pack(const Atom& a) {
    return {a.x,
            a.y,
            a.z,
            a.u11,
            a.u22,
            a.u33,
            a.u12,
            a.u13,
            a.u23,
            a.sof,
            a.sourceLine,
            a.ridingAfix,
            a.hfixCode,
            a.part,
            a.residue,
            packed<4>(a.label),
            packed<4>(a.labelAsRead),
            packed<2>(a.element),
            a.fixedX,
            a.fixedY,
            a.fixedZ,
            a.kind,
            a.targetKind,
            a.deleteMark,
            a.grownMark,
            a.centroidMark};
}

void unpack(const PackedAtom& p, Atom& a) {
    a.x = p.x, a.y = p.y, a.z = p.z;
    a.u11 = p.u11, a.u22 = p.u22, a.u33 = p.u33, a.u12 = p.u12, a.u13 = p.u13, a.u23 = p.u23;
    a.sof = p.sof;
    a.sourceLine = p.sourceLine;
    a.ridingAfix = p.ridingAfix;
    a.hfixCode = p.hfixCode;
    a.part = p.part;
    a.residue = p.residue;
    a.label = unpacked(p.label);
    a.labelAsRead = unpacked(p.labelAsRead);
    a.element = unpacked(p.element);
    a.fixedX = p.fixedX, a.fixedY = p.fixedY, a.fixedZ = p.fixedZ;
    a.kind = p.kind;
    a.targetKind = p.targetKind;
    a.deleteMark = p.deleteMark;
    a.grownMark = p.grownMark;
    a.centroidMark = p.centroidMark;
}

// The structure as a level keeps it.
StructureSnapshot snapshotOf(const Structure& ps) {
    StructureSnapshot s;
    s.atoms.reserve(ps.atoms.size());
    for (const Atom& atom : ps.atoms) s.atoms.push_back(pack(atom));
    s.fields = ps;
    return s;
}

// Whether the structure is the one the snapshot keeps, without packing it anew.
bool sameAs(const StructureSnapshot& s, const Structure& ps) {
    if (s.atoms.size() != ps.atoms.size() || s.fields != static_cast<const UndoableFields&>(ps))
        return false;
    auto packedAtom = s.atoms.begin();
    for (const Atom& atom : ps.atoms)
        if (!(*packedAtom++ == pack(atom))) return false;
    return true;
}

template <class T>
size_t heldBytes(const std::vector<T>& items) {
    return items.capacity() * sizeof(T);
}

// Oldest levels go first while the history is over budget; the newest always stays.
void keepWithinBudget(UndoHistory& h) {
    while (h.bytes > h.budget && h.undo.size() > 1) {
        h.bytes -= h.undo.front().snapshot.bytes();
        h.undo.pop_front();
    }
}

void dropRedo(UndoHistory& h) {
    for (const UndoLevel& level : h.redo) h.bytes -= level.snapshot.bytes();
    h.redo.clear();
}

// Moves the newest level of `from` to `to`, the structure swapped for the one it holds.
bool step(Structure& ps, std::deque<UndoLevel>& from, std::deque<UndoLevel>& to, bool back,
          std::string& message) {
    UndoHistory& h = ps.history;
    if (from.empty()) {
        message = back ? "Nothing to undo" : "Nothing to redo";
        return false;
    }
    UndoLevel level = std::move(from.back());
    from.pop_back();
    h.bytes -= level.snapshot.bytes();
    StructureSnapshot now = snapshotOf(ps);
    restoreSnapshot(ps, level.snapshot);
    h.version = back ? level.versionBefore : level.versionAfter;
    message = (back ? "Undone: " : "Redone: ") + level.what;
    level.snapshot = std::move(now);
    h.bytes += level.snapshot.bytes();
    to.push_back(std::move(level));
    keepWithinBudget(h);
    return true;
}

}  // namespace

size_t StructureSnapshot::bytes() const {
    size_t bytes = sizeof *this + heldBytes(atoms) + heldBytes(fields.addedInstructions) +
                   heldBytes(fields.interactionLines);
    for (const ParameterTextField& field : kParameterTextFields)
        bytes += (fields.texts.*field.text).capacity();
    for (const std::string& line : fields.addedInstructions) bytes += line.capacity();
    bytes += heldBytes(fields.addedRestraints) + heldBytes(fields.removedRestraints);
    for (const std::vector<std::string>& lines : fields.addedRestraints)
        bytes += heldBytes(lines);
    return bytes;
}

StructureSnapshot takeSnapshot(const Structure& ps) {
    return snapshotOf(ps);
}

void restoreSnapshot(Structure& ps, const StructureSnapshot& s) {
    releaseBonds(ps);
    releaseAtoms(ps);
    for (const PackedAtom& packedAtom : s.atoms) unpack(packedAtom, appendAtom(ps));
    static_cast<UndoableFields&>(ps) = s.fields;
    // positions about the centre the structure had, which a removal may have moved
    auto place = [&](Atom& atom) {
        orthogonalise(ps.cell, atom);
        atom.orthX = toSingle(atom.orthX - ps.structureCentre[0]);
        atom.orthY = toSingle(atom.orthY - ps.structureCentre[1]);
        atom.orthZ = toSingle(atom.orthZ - ps.structureCentre[2]);
    };
    for (Atom& atom : ps.atoms) place(atom);
    for (Atom& corner : ps.cellCorners) place(corner);
    rebuildConnectivity(ps);
}

bool recordChange(Structure& ps, StructureSnapshot before, std::string what) {
    if (sameAs(before, ps)) return false;
    UndoHistory& h = ps.history;
    dropRedo(h);
    UndoLevel level;
    level.snapshot = std::move(before);
    level.what = std::move(what);
    level.versionBefore = h.version;
    level.versionAfter = h.nextVersion++;
    h.version = level.versionAfter;
    h.bytes += level.snapshot.bytes();
    h.undo.push_back(std::move(level));
    keepWithinBudget(h);
    return true;
}

bool undoChange(Structure& ps, std::string& message) {
    return step(ps, ps.history.undo, ps.history.redo, true, message);
}

bool redoChange(Structure& ps, std::string& message) {
    return step(ps, ps.history.redo, ps.history.undo, false, message);
}

void resetHistory(Structure& ps) {
    ps.history = UndoHistory();
}

void markSaved(Structure& ps) {
    ps.history.savedVersion = ps.history.version;
}

bool hasUnsavedChanges(const Structure& ps) {
    return ps.history.version != ps.history.savedVersion;
}

size_t undoDepth(const Structure& ps) {
    return ps.history.undo.size();
}

size_t redoDepth(const Structure& ps) {
    return ps.history.redo.size();
}
