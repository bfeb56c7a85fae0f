// How many threads the parted work takes: no more than the cores the process may run on
// (a `taskset` leaves fewer than the machine has), and all of those when the work is large.
#include "base/parallel_parts.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sched.h>
#endif

TEST(PartCount, TakesTheCoresTheProcessMayRunOnAndNoMore) {
#ifdef __linux__
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const unsigned cores = static_cast<unsigned>(CPU_COUNT(&allowed));
#else
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
#endif
    EXPECT_EQ(usableCores(), cores);
    // far more parts wanted than there are cores, and more allowed
    EXPECT_EQ(partCount(size_t{1} << 30, 1, 1024), std::min(cores, partLimit().load()));
    EXPECT_EQ(partCount(size_t{1} << 30, 1, 2), std::min({cores, 2u, partLimit().load()}));
    EXPECT_EQ(partCount(10, 100, 1024), 1u);
}
