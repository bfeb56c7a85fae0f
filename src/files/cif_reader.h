// Reading a CIF file: one data block with atom sites becomes the text of an equivalent SHELXL
// instruction file, which the instruction-file reader then reads like any .res, so bonds,
// growing and "Write .INS file" need nothing of their own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The elements one block may hold: the SFAC table's slots.
constexpr int kCifMostElements = 10;

// What the user is told of a block that was read: "line N: reason", N its line in the CIF.
struct CifNotice {
    int line = 0;
    std::string message;
};

struct CifText {
    bool ok = false;
    std::string text;       // the instruction-file text
    std::string message;    // when not ok: "Cannot read FILE: line N: reason"
    std::string blockName;  // the data block read
    int blockIndex = 0;     // among the blocks that hold atom sites, 0-based
    int blockCount = 0;     // how many blocks hold atom sites
    bool embedded = false;  // the text is the block's _shelx_res_file
    // symmetry taken from a fallback or none, sites left out, elements not known
    std::vector<CifNotice> notices;
    std::vector<std::string> siteLabels;  // the CIF label of each atom line, in order
};

// The instruction text of block `wanted` (modulo the number of blocks with atom sites) of a
// CIF file already in memory. `path` names the file in messages. Never throws.
CifText cifToInsText(std::string_view bytes, const std::string& path, int wanted);

// LATT number and SYMM cards that give back a complete operator list.
struct LatticeCards {
    int latt = 1;
    std::vector<std::string> symm;  // "-X, Y+1/2, -Z+1/2"
    int operatorCount = 1;          // every operator, centring and inversion included
};
// From operators as "x,y,z" triplets (the identity among them); an incomplete list is
// completed to its group. False with the reason for a triplet that is not an operator.
bool latticeCardsFor(const std::vector<std::string>& triplets, LatticeCards& cards,
                     std::string& error);
