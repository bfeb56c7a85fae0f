// What a refinement run says of itself: the figures of SHELXL's listing (NAME.lst) and of
// the REM lines it puts at the head of NAME.res, its progress as it prints it, and the first
// line of an error.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct RefinementSummary {
    std::optional<double> r1Obs, r1All;  // Fo > 4sig(Fo), all data
    std::optional<int> obsCount, allCount;
    std::optional<double> wR2, goof;
    std::optional<double> maxShiftSu, meanShiftSu;  // of the last least-squares cycle
    std::string maxShiftParameter;                  // "z Co"
    std::optional<double> peak, hole;               // e/A^3 of the difference map
    std::optional<int> cycles;                      // least-squares cycles in the listing
};

// The final figures of a SHELXL listing: the R1 and wR2/GooF lines after the last cycle, the
// last cycle's shift/esd (shift/su in newer versions) and the map's highest peak and deepest
// hole. Fields the text does not give stay empty.
RefinementSummary summaryFromListing(std::string_view listing);
// The figures SHELXL writes into NAME.res ("REM R1 = ...", "REM Highest difference peak
// ..."), laid over `summary`: they carry more decimals than the listing.
void addResultRemarks(RefinementSummary& summary, std::string_view resText);

// The first error an engine printed: a SHELXL "** ... **" line that is no warning, a Python
// traceback's last line, an "ERROR:" line; "" when there is none. Blanks and stars trimmed.
std::string firstErrorLine(std::string_view output);
// The progress to show while an engine runs: "cycle 3  wR2 0.0819  shift/su 0.150" from a
// SHELXL listing or console, else the last line printed; "" before anything was printed.
std::string progressText(std::string_view output);
