// Packing the unit cell: every symmetry image of the asymmetric-unit atoms inside the cell, or
// every symmetry image of each whole molecule whose centroid lies in the cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "model/structure.h"

enum class PackKind : uint8_t {
    Atoms,      // images with all three fractional coordinates in [0, 1]
    Molecules,  // whole molecules with their centroid in [0, 1), within kPackSlack
};

// How far outside [0, 1] an atom still counts as on the face, edge or corner of the cell.
constexpr double kPackSlack = 0.0001;

// Adds the images as grown atoms (grownMark 'S', each after its source atom, in the order
// made), an image within 0.1 Å of an image of the same atom left out (a special position;
// another atom on the site, a disorder partner, keeps its images); the sources are the
// atoms that are neither peaks, centroids, grown nor marked for deletion. A molecule is the
// connected set of an atom under all operators and translations (distance below the bond
// limit), cut for a chain or network at growRange cells around its first atom's cell.
// Stops at kGrowAtomLimit atoms in the list (atLimit, when given, says whether it did).
// Returns the number of atoms added; the caller rebuilds the connectivity and re-centres.
size_t packCell(Structure& ps, PackKind kind, bool* atLimit = nullptr);

// The contacts between images a molecule packing keeps at most (about 150 MB), and the pairs
// of images it looks at at most in all, finding the contacts and joining the molecules: the
// larger of kPackMostLooks and kPackLooksPerImage per image (source times operator), which
// an ordinary structure of any size stays far below. A cell whose edge is shorter than a
// bond crowds every image within reach of every other; this is what stops such a search in
// seconds and a few hundred MB.
constexpr size_t kPackMostContacts = 2000000;
constexpr size_t kPackMostLooks = 20000000;
constexpr size_t kPackLooksPerImage = 1000;

// What the grow menu's status line says when a packing stopped at one of these.
constexpr const char* kPackContactLimitText = " Too many contacts: stopped";

// Why a packing ended.
enum class PackStop : uint8_t {
    Done,
    Aborted,       // growAbort was set by `between` (Escape, a closed window)
    AtomLimit,     // the list reached kGrowAtomLimit atoms
    ContactLimit,  // a molecule packing met kPackMostContacts or its bound of looks
};
struct PackOutcome {
    size_t added = 0;
    PackStop stop = PackStop::Done;
};
// packCell, with `between` (may be empty) run before every image is placed and now and then
// while the molecules are found, where keys are read: setting ps.growAbort stops the packing,
// keeping the images placed so far.
PackOutcome packCellWith(Structure& ps, PackKind kind, const std::function<void()>& between);
