#include "ui/view/Poll.h"

#include <algorithm>
#include <cmath>

namespace view
{
namespace
{
// Quieter than this the trace is flat: after two more repaints the well is left alone.
constexpr float kAudibleLevel = 0.002f;
constexpr int kQuietRepaints = 2;
// Smaller steps of a file's progress do not change the percentage enough to redraw.
constexpr float kProgressStep = 0.004f;
} // namespace

void copyNewestLevels (const std::array<std::atomic<float>, lyr::LiveAnalyzer::kMeterSize>& meter,
                       std::uint32_t written, Levels& out)
{
    constexpr auto mask = (std::uint32_t)lyr::LiveAnalyzer::kMeterSize - 1;
    for (int i = 0; i < kTraceLength; ++i)
    {
        const auto index = (std::int64_t)written - kTraceLength + i;
        out[(std::size_t)i] =
            index < 0 ? 0.0f : meter[(std::size_t) ((std::uint32_t)index & mask)].load (std::memory_order_relaxed);
    }
}

float peakOf (const Levels& levels)
{
    return *std::max_element (levels.begin(), levels.end());
}

bool meterRepaintsWell (float peak, int& quietTicks)
{
    if (peak > kAudibleLevel)
    {
        quietTicks = 0;
        return true;
    }
    return quietTicks++ < kQuietRepaints;
}

bool pollRepaints (PollMarks& marks, lyr::LiveStatus status, float progress, double heardSeconds, bool resultChanged)
{
    bool changed = resultChanged;
    if (status != marks.lastStatus)
    {
        marks.lastStatus = status;
        changed = true;
    }

    const int seconds = (int)std::max (0.0, heardSeconds);
    const bool newSecond = status == lyr::LiveStatus::Listening && seconds != marks.lastSeconds;
    if (newSecond)
        marks.lastSeconds = seconds;

    if (std::abs (progress - marks.lastProgress) > kProgressStep)
    {
        marks.lastProgress = progress;
        return true;
    }
    return newSecond || changed;
}
} // namespace view
