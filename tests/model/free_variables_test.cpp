#include "model/free_variables.h"

#include <gtest/gtest.h>

TEST(FreeVariables, ParsesTheFvarNumbersUntilAWordThatIsNone) {
    EXPECT_EQ(parseFreeVariables("  0.0523 0.61\t0.25"), (std::vector<double>{0.0523, 0.61, 0.25}));
    EXPECT_EQ(parseFreeVariables("1.5 x 0.3"), (std::vector<double>{1.5}));
    EXPECT_TRUE(parseFreeVariables("-").empty());
    EXPECT_TRUE(parseFreeVariables("").empty());
}

TEST(FreeVariables, OccupancyFollowsTheTenMPlusPCode) {
    const std::vector<double> fv{0.05, 0.7, 0.25};
    struct Case {
        double sof, occupancy;
        int variable;
    };
    for (const Case& c : {Case{11.0, 1.0, 0}, Case{10.5, 0.5, 0}, Case{0.83, 0.83, 0},
                          Case{21.0, 0.7, 2}, Case{-21.0, 0.3, -2}, Case{20.5, 0.35, 2},
                          Case{-20.5, 0.15, -2}, Case{31.0, 0.25, 3}, Case{-31.0, 0.75, -3},
                          Case{41.0, 1.0, 4},  // fv 4 not given
                          Case{-10.5, -0.5, 0}}) {
        EXPECT_NEAR(occupancyOf(c.sof, fv), c.occupancy, 1e-9) << c.sof;
        EXPECT_EQ(freeVariableOf(c.sof), c.variable) << c.sof;
    }
}
