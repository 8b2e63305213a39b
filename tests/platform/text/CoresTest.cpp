#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

#include "platform/text/Cores.h"

namespace {

// A process held to fewer cores than the machine has (taskset, a container's cpuset) gets as
// many threads as it may run at once, not one a core of the machine.
TEST(CoresTest, CountsTheCoresTheThreadMayRunOn) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(UsableCores(), static_cast<unsigned>(CPU_COUNT(&all)));
    // A thread of its own, so that the test's thread keeps its mask.
    std::thread([&] {
        int first = 0;
        while (!CPU_ISSET(first, &all)) ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
        EXPECT_EQ(UsableCores(), 1u);
    }).join();
}

}  // namespace
