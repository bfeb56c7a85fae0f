// Reading a SHELX instruction or results file (.ins, .res) into the structure model.
#pragma once

#include <string>
#include <string_view>

#include "model/structure.h"

// Errors recorded in Structure::readerErrors, in the order found:
//   1  "Both L.S. and CGLS encountered - CGLS ignored" (one per conflicting line)
//   2  "Line N not understood: TEXT" for the first line that is neither a known instruction
//      nor a well-formed atom line (an instruction with unreadable numbers counts too)
//   3  "N more lines not understood", once at the end, for the lines after that first one
//   4  "More than 10 SFAC names - the rest ignored", once per read
constexpr int kErrorLsAndCgls = 1;
constexpr int kErrorLineNotUnderstood = 2;
constexpr int kErrorMoreLinesNotUnderstood = 3;
constexpr int kErrorTooManySfacNames = 4;
//   9  "N atoms are of no known element, shown as ?? (...)", once per read
//  10  what a CIF block's reader tells ("line N: ..."), added by the CIF file's reader
//  11  "line N: cell ..." for a CELL line whose constants make no cell; the file is refused
//  12  "N symmetry operators: more than 192 is no space group - read as P1", once per read
constexpr int kErrorUnknownElements = 9;
constexpr int kErrorCifNotice = 10;
constexpr int kErrorBadCell = 11;
constexpr int kErrorTooManySymOps = 12;

struct ReadOptions {
    // Parts the lines are read in at once, each on its own thread; 0 chooses by the size of
    // the text (one for a small file). The structure read is the same for any number.
    unsigned threads = 0;
};
// The whole read of a text already in memory into ps, replacing the previous structure (the
// cell stays when the text has no CELL); *displayTmp (when not null) receives the DISPLAY.TMP
// text with CR LF line ends. Connectivity and centring are left to the caller.
void readStructureText(Structure& ps, std::string_view text, std::string* displayTmp,
                       const ReadOptions& options = {});
// The same keeping `text` itself as the source's bytes, without a copy.
void readStructureBytes(Structure& ps, std::string text, std::string* displayTmp,
                        const ReadOptions& options = {});

// False for the first words of lines that are skipped (blank, REM..., END, PART, ...); any
// case; of a longer word only the first four characters count.
bool isInstructionLine(std::string_view name);
// Whether the last read took a CELL line (one whose numbers were read).
bool hasCellLine(const Structure& ps);
// The SFAC column of an atom line as the reader takes it: any number word with a whole value
// 0..255 ("2", "2.000"). False for anything else, which makes the line no atom.
bool readAtomSfacNumber(std::string_view word, int& sfac);
// Add the names of one SFAC argument text to the SFAC table after the slots already filled.
// Returns how many names found no free slot.
int parseSfacLine(Structure& ps, std::string_view text);
// The cell constants as the parameter screen shows them (edges 4, angles 3 decimals).
std::string cellTextOf(const UnitCell& cell);
