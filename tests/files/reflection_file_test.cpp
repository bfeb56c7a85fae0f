// The .hkl and .fcf readers: what SHELXL reads, and each kind of bad file with its message.
#include <gtest/gtest.h>

#include <string>

#include "files/reflection_file.h"

namespace {

// h k l F² σ in SHELX's columns (3I4, 2F8.2, I4)
constexpr const char* kHkl =
    "   1   2   3  100.00    5.00   1\r\n"
    "  -1   0   2   12.5     1.25\r\n"
    "   0-11   1 676.500 86.2362\r\n"   // numbers that run together, as real files have them
    "   2   0   0   12345    1000\r\n"  // F8.2 without a point: two decimals implied
    "   0   0   0    0.00    0.00\r\n"
    "   9   9   9  999.00    9.00\r\n";  // after the end: not read

TEST(HklReader, ReadsTheColumnsUpToTheZeroLine) {
    ReflectionSet set;
    ASSERT_EQ(readHklText(kHkl, 4, set), "");
    ASSERT_EQ(set.reflections.size(), 4u);
    const Reflection& a = set.reflections[0];
    EXPECT_EQ(a.h * 100 + a.k * 10 + a.l, 123);
    EXPECT_DOUBLE_EQ(a.f2, 100.0);
    EXPECT_DOUBLE_EQ(a.sigma, 5.0);
    EXPECT_EQ(a.batch, 1);
    EXPECT_EQ(set.reflections[2].k, -11);
    EXPECT_DOUBLE_EQ(set.reflections[2].f2, 676.5);
    EXPECT_DOUBLE_EQ(set.reflections[3].f2, 123.45);
    EXPECT_DOUBLE_EQ(set.reflections[3].sigma, 10.0);
}

TEST(HklReader, HklfThreeGivesFSquared) {
    ReflectionSet set;
    ASSERT_EQ(readHklText("   1   0   0   10.00    0.50\n", 3, set), "");
    EXPECT_DOUBLE_EQ(set.reflections[0].f2, 100.0);
    EXPECT_DOUBLE_EQ(set.reflections[0].sigma, 10.0);  // 2 F σ(F)
}

TEST(ReflectionReaders, BadFilesSayWhyAndLeaveTheSetAsItWas) {
    struct Case {
        const char* text;
        bool fcf;
        const char* message;
    };
    const Case cases[] = {
        {"   1   2   3  100.00\n", false,
         "line 1: truncated: h k l, F^2, sigma(F^2) need columns 1-28"},
        {"   1   2   3  100.00    5.00\n   1   x   3  100.00    5.00\n", false,
         "line 2: h k l are not whole numbers in columns 1-12"},
        {"   1   2   3  10a.00    5.00\n", false, "line 1: not a number in columns 13-28"},
        {"   0   0   0    0.00    0.00\n", false, "no reflections before the 0 0 0 line"},
        {"data_x\n_cell_length_a 5\n", true, "no _refln_ loop with _refln_index_h"},
        {"data_x\nloop_\n_refln_index_h\n_refln_index_k\n_refln_index_l\n1 2 3\n", true,
         "the _refln_ loop lacks h, k, l, F_squared_meas or F_squared_sigma"},
        {"data_x\nloop_\n_refln_index_h\n_refln_index_k\n_refln_index_l\n"
         "_refln_F_squared_meas\n_refln_F_squared_sigma\n1 2 3 4.0 1.0\n1 2 4 4.0\n",
         true, "the last reflection is cut short"},
        {"data_x\nloop_\n_refln_index_h\n_refln_index_k\n_refln_index_l\n"
         "_refln_F_squared_meas\n_refln_F_squared_sigma\n1 2 3 four 1.0\n",
         true, "line 8: not a number: four"},
    };
    for (const Case& c : cases) {
        ReflectionSet set;
        set.path = "kept";
        const std::string message = c.fcf ? readFcfText(c.text, set) : readHklText(c.text, 4, set);
        EXPECT_EQ(message, c.message) << c.text;
        EXPECT_EQ(set.path, "kept");
        EXPECT_TRUE(set.reflections.empty());
    }
}

// A LIST 6 file as SHELXL and olex2.refine write it: cell, operators, then h k l Fo² σ Fc φ.
constexpr const char* kFcf = R"(data_x
_shelx_refln_list_code            6
loop_
  _space_group_symop_id
  _space_group_symop_operation_xyz
  1  x,y,z
  2  -x,y+1/2,-z
_cell_length_a                    7.7727(9)
_cell_length_b                    8.7216(11)
_cell_length_c                    10.8637(11)
_cell_angle_alpha                 90
_cell_angle_beta                  102.983(11)
_cell_angle_gamma                 90
loop_
  _refln_index_h
  _refln_index_k
  _refln_index_l
  _refln_F_squared_meas
  _refln_F_squared_sigma
  _refln_F_calc
  _refln_phase_calc
-10 -2 0 3.780 3.258 2.415 -47.150
-10 0 8 5.739 3.707
 2.089 -179.760
)";

TEST(FcfReader, ReadsListSixWithItsCellAndPhases) {
    ReflectionSet set;
    ASSERT_EQ(readFcfText(kFcf, set), "");
    EXPECT_EQ(set.listCode, 6);
    EXPECT_TRUE(set.hasPhases);
    ASSERT_TRUE(set.hasCell);
    EXPECT_DOUBLE_EQ(set.cell[4], 102.983);
    ASSERT_EQ(set.reflections.size(), 2u);  // a row may go on over the next line
    EXPECT_EQ(set.reflections[1].l, 8);
    EXPECT_DOUBLE_EQ(set.reflections[1].fc, 2.089);
    EXPECT_DOUBLE_EQ(set.reflections[1].phase, -179.76);
    EXPECT_EQ(reflectionMismatch(set, {7.7727, 8.7216, 10.8637, 90, 102.983, 90}), "");
    EXPECT_EQ(reflectionMismatch(set, {7.7727, 8.7216, 10.9637, 90, 102.983, 90}),
              "the reflections are of another cell (10.863700 against 10.963700)");
}

}  // namespace
