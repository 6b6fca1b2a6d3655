#pragma once
// The window's polling decisions as plain code (no JUCE): which level values the key well's trace
// draws, when the meter repaints the well, and when the 10 Hz poll repaints the window.
#include "plugin/live/LiveAnalyzer.h"

#include <array>
#include <cstdint>

namespace view
{
/** Level values the key well's trace shows: about 2.5 s of meter at 60 values a second. */
inline constexpr int kTraceLength = 150;
using Levels = std::array<float, kTraceLength>;

/** The newest kTraceLength values of the analyser's meter ring, of which written were ever
    written, oldest first; 0 for those not written yet. [any thread; reads the ring without locks] */
void copyNewestLevels (const std::array<std::atomic<float>, lyr::LiveAnalyzer::kMeterSize>& meter,
                       std::uint32_t written, Levels& out);

/** The largest of the levels. */
float peakOf (const Levels& levels);

/** Whether a new meter copy with this peak repaints the well: always while the level is above
    0.002, else only for the first two quiet copies in a row. quietTicks counts them. */
bool meterRepaintsWell (float peak, int& quietTicks);

/** What the 10 Hz poll last drew. */
struct PollMarks
{
    lyr::LiveStatus lastStatus = lyr::LiveStatus::Off;
    float lastProgress = -1.0f; // -1 while no file analysis runs
    int lastSeconds = -1;       // whole heard seconds while listening
};

/** Whether the poll repaints the whole window, updating marks: a file's progress that moved by more
    than 0.4 % (its end too), a new whole second heard while listening, a status change or a new
    result (resultChanged). progress is -1 while no file analysis runs. */
bool pollRepaints (PollMarks& marks, lyr::LiveStatus status, float progress, double heardSeconds, bool resultChanged);
} // namespace view
