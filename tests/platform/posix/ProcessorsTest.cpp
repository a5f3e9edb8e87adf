#include "platform/Processors.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>

namespace Quorvel::Testing
{
namespace
{
// The query reads the calling thread's affinity; a thread of its own keeps
// the narrowing away from the other tests.
TEST(Processors, CountOnlyThoseTheAffinityAllows)
{
#ifndef CPU_COUNT
    GTEST_SKIP() << "no affinity on this system";
#else
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    int narrowed = 0;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof one, &one) == 0)
            narrowed = Platform::UsableProcessors();
    }).join();
    EXPECT_EQ(narrowed, 1);
    EXPECT_EQ(Platform::UsableProcessors(), CPU_COUNT(&allowed));
#endif
}
} // namespace
} // namespace Quorvel::Testing
