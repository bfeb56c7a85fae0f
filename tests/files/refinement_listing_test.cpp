// Reading a refinement's figures from SHELXL's listing and REM lines, the first error of an
// engine, and its progress.
#include "files/refinement_listing.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "text_lines.h"

namespace {

namespace fs = std::filesystem;

// The last cycle and the final lines of a listing, in SHELXL's layout, with figures of our own.
constexpr const char* kListing =
    " Least-squares cycle   1      Maximum vector length =  511      Memory required =   "
    "3242 /  378411\r\n"
    "\r\n"
    " wR2 =  0.1234 before cycle   1 for    900 data and    50 /    50 parameters\r\n"
    " Mean shift/esd =   0.250    Maximum =  -1.500 for   z  C1\r\n"
    " Least-squares cycle   2      Maximum vector length =  511\r\n"
    " wR2 =  0.1111 before cycle   2 for    900 data and    50 /    50 parameters\r\n"
    " Mean shift/esd =   0.004    Maximum =  -0.021 for  U11 O1\r\n"
    " wR2 =  0.1111 before cycle   3 for    900 data and     0 /    50 parameters\r\n"
    " R1 =  0.0456 for    800 Fo > 4sig(Fo)  and  0.0512 for all    900 data\r\n"
    " wR2 =  0.1111,  GooF = S =   1.023,  Restrained GooF =    1.023  for all data\r\n"
    " R1 =  0.0500 for    900 unique reflections after merging for Fourier\r\n"
    " Highest peak    0.45  at  0.1000  0.2000  0.3000  [  0.90 A from C1 ]\r\n"
    " Deepest hole   -0.33  at  0.4000  0.5000  0.6000  [  0.80 A from O1 ]\r\n";

TEST(RefinementListingTest, TheFinalFiguresOfAListing) {
    const RefinementSummary s = summaryFromListing(kListing);
    EXPECT_EQ(s.r1Obs, 0.0456);
    EXPECT_EQ(s.r1All, 0.0512);
    EXPECT_EQ(s.obsCount, 800);
    EXPECT_EQ(s.allCount, 900);
    EXPECT_EQ(s.wR2, 0.1111);
    EXPECT_EQ(s.goof, 1.023);
    EXPECT_EQ(s.maxShiftSu, 0.021);  // the last cycle's, without its sign
    EXPECT_EQ(s.meanShiftSu, 0.004);
    EXPECT_EQ(s.maxShiftParameter, "U11 O1");
    EXPECT_EQ(s.peak, 0.45);
    EXPECT_EQ(s.hole, -0.33);
    EXPECT_EQ(s.cycles, 2);
    // a text without any of it gives nothing
    const RefinementSummary none = summaryFromListing("TITL x\nEND\n");
    EXPECT_FALSE(none.r1Obs || none.wR2 || none.peak || none.maxShiftSu || none.cycles);
}

TEST(RefinementListingTest, TheRemLinesOfAResultFileCarryMoreDecimals) {
    RefinementSummary s = summaryFromListing(kListing);
    addResultRemarks(s,
                     "TITL x\r\nREM  x.res in P-1\r\n"
                     "REM R1 =  0.0457 for     801 Fo > 4sig(Fo)  and  0.0513 for all     901 "
                     "data\r\n"
                     "REM     50 parameters refined using      0 restraints\r\nEND\r\n"
                     "REM Highest difference peak  0.451,  deepest hole -0.334,  1-sigma level  "
                     "0.050\r\n");
    EXPECT_EQ(s.r1Obs, 0.0457);
    EXPECT_EQ(s.r1All, 0.0513);
    EXPECT_EQ(s.obsCount, 801);
    EXPECT_EQ(s.allCount, 901);
    EXPECT_EQ(s.peak, 0.451);
    EXPECT_EQ(s.hole, -0.334);
    EXPECT_EQ(s.wR2, 0.1111);  // the listing's: the REM lines do not give it
}

TEST(RefinementListingTest, TheFirstErrorAnEnginePrinted) {
    const struct {
        const char* output;
        const char* error;
    } cases[] = {
        {" ** Cannot open file tiny.hkl **\n ** more **\n", "Cannot open file tiny.hkl"},
        {" ** WARNING: These times are only approximate **\n", ""},
        {" ++++++++++\n +  XL  +\n", ""},
        {"\nERROR: No such file x.ins\n\nUsage: refine\n", "No such file x.ins"},
        {"Traceback (most recent call last):\n  File \"r.py\", line 1\nInvalidConstraint: "
         "Invalid secondary_planar_xh_site constraint involving H6AB\n\n",
         "InvalidConstraint: Invalid secondary_planar_xh_site constraint involving H6AB"},
        {"3327 reflections\n45 atoms\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(firstErrorLine(c.output), c.error) << c.output;
}

TEST(RefinementListingTest, ProgressAsTheEnginePrintsIt) {
    const struct {
        const char* output;
        const char* progress;
    } cases[] = {
        {kListing, "cycle 3  wR2 0.1111  shift/su 0.021"},
        {" wR2 =  0.1234 before cycle   1 for    900 data and    50 /    50 parameters\n",
         "cycle 1  wR2 0.1234"},
        {"Space group: P 2yb\n3327 reflections\n45 atoms\n\n", "45 atoms"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(progressText(c.output), c.progress) << c.output;
}

// SHELXL's own listing and .res of one structure agree: the summary read from either is the
// one its REM lines give.
TEST(RefinementListingTest, RealListingAgreesWithItsResultFile) {
    const fs::path real(RESVIEW_REAL_DATA);
    const fs::path lst = real / "olex2-gui__Co110_shelxl.lst", res = real / "olex2-gui__Co110.res";
    if (!fs::exists(lst) || !fs::exists(res)) GTEST_SKIP() << "no real files at " << real;
    const RefinementSummary listing = summaryFromListing(fileBytes(lst));
    RefinementSummary remarks;
    addResultRemarks(remarks, fileBytes(res));
    EXPECT_EQ(listing.r1Obs, remarks.r1Obs);
    EXPECT_EQ(listing.r1All, remarks.r1All);
    EXPECT_EQ(listing.obsCount, remarks.obsCount);
    EXPECT_EQ(remarks.r1Obs, 0.0312);
    EXPECT_EQ(remarks.peak, 0.635);
    EXPECT_EQ(remarks.hole, -0.377);
    EXPECT_NEAR(*listing.peak, *remarks.peak, 0.0051);  // two decimals there
    EXPECT_NEAR(*listing.hole, *remarks.hole, 0.0051);
    EXPECT_EQ(listing.wR2, 0.0819);
    EXPECT_EQ(listing.goof, 1.047);
    EXPECT_EQ(listing.cycles, 4);
    EXPECT_EQ(firstErrorLine(fileBytes(lst)), "");
}

}  // namespace
