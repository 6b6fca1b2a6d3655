/*
 * Checks on Linux that lowerThreadPriority changes only the calling thread's nice value: a worker
 * lowers itself and reads its value by kernel thread id, and the main thread's value must stay as
 * it was.
 */
#include "plugin/live/ThreadPriority.h"

#include <gtest/gtest.h>

#include <thread>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
int threadNice()
{
    return ::getpriority (PRIO_PROCESS, static_cast<id_t> (::syscall (SYS_gettid)));
}

TEST (ThreadPriority, LowersOnlyTheCallingThread)
{
    const int before = threadNice();
    int inside = before;
    bool lowered = false;
    std::thread worker (
        [&]
        {
            lowered = lyr::lowerThreadPriority();
            inside = threadNice();
        });
    worker.join();
    // The exact value 10 is checked only when the thread started below it.
    if (before < 10)
    {
        EXPECT_TRUE (lowered);
        EXPECT_EQ (inside, 10);
    }
    EXPECT_EQ (threadNice(), before) << "the rest of the process keeps its priority";
}
} // namespace
#endif
