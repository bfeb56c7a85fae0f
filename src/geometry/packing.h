// Packing the unit cell: every symmetry image of the asymmetric-unit atoms inside the cell, or
// every symmetry image of each whole molecule whose centroid lies in the cell.
#pragma once

#include <cstddef>
#include <cstdint>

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
