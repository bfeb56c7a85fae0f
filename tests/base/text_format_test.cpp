// The pixel code's rounding: the inline roundToInt against nearbyint, ties and clamps included.
#include "base/text_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

TEST(RoundToInt, RoundsAsNearbyintWithinTheClampAndClampsOutside) {
    const double ties[] = {0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 1e9 - 0.5, -1e9 + 0.5, 4503599627.5};
    for (double v : ties)
        EXPECT_EQ(roundToInt(v),
                  static_cast<int32_t>(std::nearbyint(std::fmin(std::fmax(v, -1e9), 1e9))))
            << v;
    EXPECT_EQ(roundToInt(2.5), 2);
    EXPECT_EQ(roundToInt(-3.5), -4);
    EXPECT_EQ(roundToInt(-0.2), 0);
    EXPECT_EQ(roundToInt(1e9 + 1), 1000000000);
    EXPECT_EQ(roundToInt(-1e300), -1000000000);
    EXPECT_EQ(roundToInt(std::numeric_limits<double>::infinity()), 1000000000);
    EXPECT_EQ(roundToInt(std::numeric_limits<double>::quiet_NaN()), 0);
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> wide(-2e9, 2e9), near(-40, 40);
    for (int n = 0; n < 100000; ++n) {
        const double v = n % 2 ? wide(rng) : near(rng);
        const double clamped = std::fmin(std::fmax(v, -1e9), 1e9);
        ASSERT_EQ(roundToInt(v), static_cast<int32_t>(std::nearbyint(clamped))) << v;
    }
}
