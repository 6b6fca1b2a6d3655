#pragma once

namespace lyr
{
/** [any thread] Lowers the calling thread to the platform's class for background work the user
    is not waiting on: the utility quality-of-service class on Apple systems, a raised nice value
    for this thread alone on Linux. Returns false when the platform refused; the thread then keeps
    running at its old priority. Never throws. */
bool lowerThreadPriority() noexcept;
} // namespace lyr
