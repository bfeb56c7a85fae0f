// The atom listing ("Write all atoms") and the fragment file ("Write .FRG file").
#pragma once

#include <string>

#include "model/structure.h"

// A header line, then one line per atom in list order (grown atoms and centroids included):
// label, element, x y z, Cartesian X Y Z in Å, site occupation, Ueq or Uiso, fragment, marks.
std::string atomListText(const Structure& ps);
// Each fragment as a FRAG ... FEND block of Cartesian coordinates, for the refinement
// program's FRAG/AFIX fitting.
std::string frgText(const Structure& ps);

// NAME_atoms.txt and NAME.frg in `directory` (the start directory). Each returns the written
// file's name, empty on failure; `message` is "Written: NAME" or the error.
std::string writeAtomListFile(const Structure& ps, const std::string& directory,
                              std::string& message);
std::string writeFrgFile(const Structure& ps, const std::string& directory, std::string& message);
