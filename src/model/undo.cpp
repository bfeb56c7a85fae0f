// Undo and redo of structure changes; see undo.h.
#include "model/undo.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "base/text_format.h"
#include "model/connectivity.h"
#include "model/structure.h"

namespace {

// Keeps the undo and redo history as differences between atom lists, plus whole copies of the
// other undoable fields. recordChange compares a snapshot taken before an edit with the structure
// after it and stores the old side as a level. step rebuilds the full atom list from a level,
// restores it, and turns the level round for the opposite stack. A level can be read only against
// the exact atom list it was made from, so levels are used strictly newest first and an atom
// change left unrecorded would spoil them. The stacks share one byte count and one version counter
// in ps.history.
template <size_t N>
std::array<char, N> packed(const std::string& text) {
    assert(text.size() <= N && "labels and symbols are cut to their capacity");
    std::array<char, N> out{};
    std::memcpy(out.data(), text.data(), std::min(text.size(), N));
    return out;
}

// A text that fills the array has no closing zero, so the length is bounded by N as well: "Cl12"
// gives four characters, "C1" two.
template <size_t N>
std::string unpacked(const std::array<char, N>& text) {
    size_t length = 0;
    while (length < N && text[length] != '\0') ++length;
    return std::string(text.data(), length);
}

// The values are matched to PackedAtom's members by position, so the order here must follow the
// struct; two swapped floats would still compile. An atom field missing here is lost on undo, and
// recordChange does not notice an edit to it.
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
            a.peakHeight,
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

// The counterpart of pack, and the two must cover the same fields. Positions and bonds are not set
// here; restoreAtoms works them out afterwards.
void unpack(const PackedAtom& p, Atom& a) {
    a.x = p.x, a.y = p.y, a.z = p.z;
    a.u11 = p.u11, a.u22 = p.u22, a.u33 = p.u33, a.u12 = p.u12, a.u13 = p.u13, a.u23 = p.u23;
    a.sof = p.sof;
    a.peakHeight = p.peakHeight;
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

std::vector<PackedAtom> packedAtoms(const Structure& ps) {
    std::vector<PackedAtom> atoms;
    atoms.reserve(ps.atoms.size());
    for (const Atom& atom : ps.atoms) atoms.push_back(pack(atom));
    return atoms;
}

// The structure as a level keeps it.
StructureSnapshot snapshotOf(const Structure& ps) {
    StructureSnapshot s;
    s.atoms = packedAtoms(ps);
    // Copies only the UndoableFields base of the structure, not its cell or history.
    s.fields = ps;
    return s;
}

// Counts capacity, not size, because the budget is about memory held. Heap memory owned by the
// items themselves is not included.
template <class T>
size_t heldBytes(const std::vector<T>& items) {
    return items.capacity() * sizeof(T);
}

size_t fieldBytes(const UndoableFields& fields) {
    size_t bytes = heldBytes(fields.addedInstructions) + heldBytes(fields.interactionLines);
    for (const ParameterTextField& field : kParameterTextFields)
        bytes += (fields.texts.*field.text).capacity();
    for (const std::string& line : fields.addedInstructions) bytes += line.capacity();
    bytes += heldBytes(fields.addedRestraints) + heldBytes(fields.removedRestraints);
    for (const std::vector<std::string>& lines : fields.addedRestraints)
        bytes += heldBytes(lines);
    return bytes;
}

// Oldest levels go first while the history is over budget; the newest always stays.
void keepWithinBudget(UndoHistory& h) {
    // Dropping from the front is harmless to the rest: an older level is read against a state
    // reached through the newer ones, never the other way round. Redo levels count towards the
    // bytes but are not dropped here.
    while (h.bytes > h.budget && h.undo.size() > 1) {
        h.bytes -= h.undo.front().bytes();
        h.undo.pop_front();
    }
}

// The redo levels describe steps from a state that the new change has replaced, so they could no
// longer be read correctly.
void dropRedo(UndoHistory& h) {
    for (const UndoLevel& level : h.redo) h.bytes -= level.bytes();
    h.redo.clear();
}

// The atoms and fields given to the structure, positions about its centre and bonds rebuilt.
void restoreAtoms(Structure& ps, const std::vector<PackedAtom>& atoms,
                  const UndoableFields& fields) {
    releaseBonds(ps);
    releaseAtoms(ps);
    for (const PackedAtom& packedAtom : atoms) unpack(packedAtom, appendAtom(ps));
    // Has to come before the placing, which reads structureCentre from these fields. The cell is
    // not among them and is used as it stands.
    static_cast<UndoableFields&>(ps) = fields;
    // positions about the centre the structure had, which a removal may have moved
    auto place = [&](Atom& atom) {
        orthogonalise(ps.cell, atom);
        atom.orthX = toSingle(atom.orthX - ps.structureCentre[0]);
        atom.orthY = toSingle(atom.orthY - ps.structureCentre[1]);
        atom.orthZ = toSingle(atom.orthZ - ps.structureCentre[2]);
    };
    for (Atom& atom : ps.atoms) place(atom);
    // The corners move with the centre as well, or the cell frame would be shifted against the
    // atoms.
    for (Atom& corner : ps.cellCorners) place(corner);
    rebuildConnectivity(ps);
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
    // Subtracted while the level is still as it was when added, so the same amount comes off.
    // Changing a level's contents between the two would make the unsigned total drift or wrap.
    h.bytes -= level.bytes();
    // Captured before the restore because it serves twice: as the base for reading this level and
    // as the content of the reversed one.
    std::vector<PackedAtom> now = packedAtoms(ps);
    UndoableFields nowFields = ps;
    const std::vector<PackedAtom> other = level.atoms.appliedTo(now);
    restoreAtoms(ps, other, level.fields);
    // The level carries both numbers across, so going back returns to the old version: load at 0,
    // edit to 1, undo to 0, and nothing is unsaved.
    h.version = back ? level.versionBefore : level.versionAfter;
    message = (back ? "Undone: " : "Redone: ") + level.what;
    // The roles are now swapped: the structure holds other, so the list it had before is told
    // against that.
    level.atoms = AtomListChange::between(now, other, h.wholeCopies);
    // Only now, since restoreAtoms has just read level.fields.
    level.fields = std::move(nowFields);
    h.bytes += level.bytes();
    to.push_back(std::move(level));
    keepWithinBudget(h);
    return true;
}

}  // namespace

size_t StructureSnapshot::bytes() const {
    return sizeof *this + heldBytes(atoms) + fieldBytes(fields);
}

AtomListChange AtomListChange::between(const std::vector<PackedAtom>& list,
                                       const std::vector<PackedAtom>& base, bool whole) {
    AtomListChange change;
    auto own = [&](size_t first, size_t count) {
        if (count == 0) return;
        // Neighbouring own pieces are merged, which appliedTo allows because it takes own atoms in
        // sequence.
        if (!change.pieces.empty() && change.pieces.back().from == kOwn)
            change.pieces.back().count += static_cast<uint32_t>(count);
        else
            change.pieces.push_back({static_cast<uint32_t>(count), kOwn});
        change.own.insert(change.own.end(), list.begin() + static_cast<ptrdiff_t>(first),
                          list.begin() + static_cast<ptrdiff_t>(first + count));
    };
    // Counts and positions are stored in 32 bits and kOwn marks an own piece, so longer lists are
    // kept whole.
    if (whole || base.size() >= kOwn || list.size() >= kOwn) {
        own(0, list.size());
        return change;
    }
    // Walks both lists side by side; where they part, looks a few atoms ahead in each for where
    // they meet again: atoms of the list's own (it had them, the base does not), atoms only the
    // base has (passed over), or else one changed atom. The looking ahead is rationed, so a
    // list changed all over costs no more than keeping it whole.
    constexpr size_t kAhead = 64;
    // For 1000 atoms this allows 5024 looks ahead in total. Once they are spent, differing atoms
    // are stored one by one: the result is still exact, only larger.
    size_t searches = 4 * list.size() + 1024;
    // With list A B C D and base A C D, A is a run from 0. B differs from C, but the next list
    // atom is C, so B becomes an own atom and C D a run of 2 from 1. With the lists exchanged, B
    // is passed over in the base and nothing is stored for it.
    size_t i = 0, j = 0;
    while (i < list.size()) {
        if (j < base.size() && list[i] == base[j]) {
            size_t end = i + 1;
            while (end < list.size() && j + (end - i) < base.size() &&
                   list[end] == base[j + (end - i)])
                ++end;
            change.pieces.push_back({static_cast<uint32_t>(end - i), static_cast<uint32_t>(j)});
            j += end - i;
            i = end;
            continue;
        }
        bool met = false;
        for (size_t d = 1; d <= kAhead && searches > 0 && !met; ++d, --searches) {
            if (j < base.size() && i + d < list.size() && list[i + d] == base[j]) {
                own(i, d);  // the list's own atoms
                i += d;
                met = true;
            } else if (j + d < base.size() && list[i] == base[j + d]) {
                j += d;  // atoms only the base has
                met = true;
            }
        }
        if (met) continue;
        own(i, 1);  // one atom changed
        ++i;
        // j may run past the end of a shorter base; each access to base is guarded by a size test
        // for that reason.
        ++j;
    }
    // bytes() counts capacity, so slack left from growing would be charged to the budget.
    change.pieces.shrink_to_fit();
    change.own.shrink_to_fit();
    return change;
}

// Reverses between, provided base equals the list given there; positions are not checked against
// its size.
std::vector<PackedAtom> AtomListChange::appliedTo(const std::vector<PackedAtom>& base) const {
    std::vector<PackedAtom> list;
    size_t total = 0;
    for (const Piece& piece : pieces) total += piece.count;
    list.reserve(total);
    auto next = own.begin();
    for (const Piece& piece : pieces) {
        if (piece.from == kOwn) {
            list.insert(list.end(), next, next + piece.count);
            next += piece.count;
        } else {
            list.insert(list.end(), base.begin() + piece.from,
                        base.begin() + piece.from + piece.count);
        }
    }
    return list;
}

size_t AtomListChange::bytes() const {
    return heldBytes(pieces) + heldBytes(own);
}

size_t UndoLevel::bytes() const {
    return sizeof *this + atoms.bytes() + fieldBytes(fields) + what.capacity();
}

StructureSnapshot takeSnapshot(const Structure& ps) {
    return snapshotOf(ps);
}

// The history is left alone, so its levels fit afterwards only if the snapshot is the state they
// were told against.
void restoreSnapshot(Structure& ps, const StructureSnapshot& s) {
    restoreAtoms(ps, s.atoms, s.fields);
}

bool recordChange(Structure& ps, StructureSnapshot before, std::string what) {
    // The sizes are compared before std::equal, which would otherwise read past the end of a
    // shorter before.atoms. Returning here also keeps the redo levels when an edit changed
    // nothing.
    if (before.fields == static_cast<const UndoableFields&>(ps) &&
        before.atoms.size() == ps.atoms.size() &&
        std::equal(ps.atoms.begin(), ps.atoms.end(), before.atoms.begin(),
                   [](const Atom& atom, const PackedAtom& kept) { return pack(atom) == kept; }))
        return false;
    UndoHistory& h = ps.history;
    dropRedo(h);
    UndoLevel level;
    {
        const std::vector<PackedAtom> after = packedAtoms(ps);
        level.atoms = AtomListChange::between(before.atoms, after, h.wholeCopies);
    }
    before.atoms = {};
    level.fields = std::move(before.fields);
    level.what = std::move(what);
    level.versionBefore = h.version;
    // Numbers are never reused. Save at 1, undo to 0, then make another edit: it gets 2. A second
    // 1 would pass for the saved state.
    level.versionAfter = h.nextVersion++;
    h.version = level.versionAfter;
    h.bytes += level.bytes();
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

// Also sets budget and wholeCopies back to their defaults.
void resetHistory(Structure& ps) {
    ps.history = UndoHistory();
}

void markSaved(Structure& ps) {
    ps.history.savedVersion = ps.history.version;
}

// Compares versions, not contents: after saving at 3, an undo to 2 counts as unsaved and a redo to
// 3 does not.
bool hasUnsavedChanges(const Structure& ps) {
    return ps.history.version != ps.history.savedVersion;
}

size_t undoDepth(const Structure& ps) {
    return ps.history.undo.size();
}

size_t redoDepth(const Structure& ps) {
    return ps.history.redo.size();
}
