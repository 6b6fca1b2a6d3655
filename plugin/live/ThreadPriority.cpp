#include "plugin/live/ThreadPriority.h"

#if defined(__APPLE__)
#include <pthread.h>
#include <sys/qos.h>
#elif defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace lyr
{
#if defined(__linux__)
namespace
{
// Nice 10 sits between normal work (0) and idle work (19), as the utility class does on Apple systems.
constexpr int kBackgroundNice = 10;
} // namespace
#endif

bool lowerThreadPriority() noexcept
{
#if defined(__APPLE__)
    return pthread_set_qos_class_self_np (QOS_CLASS_UTILITY, 0) == 0;
#elif defined(__linux__)
    // On Linux a thread id given to setpriority names that one thread, not the whole process.
    const auto tid = static_cast<id_t> (::syscall (SYS_gettid));
    return ::setpriority (PRIO_PROCESS, tid, kBackgroundNice) == 0;
#else
    return false;
#endif
}
} // namespace lyr
