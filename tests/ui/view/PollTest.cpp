/*
 * Checks the view's polling helpers: copying the newest meter values from the live analyser's
 * ring, whether the meter well repaints as the level falls, and whether a poll repaints. PollMarks
 * carries what was last drawn from one pollRepaints call to the next, so the steps must run in
 * order.
 */
#include "ui/view/Poll.h"

#include <gtest/gtest.h>

namespace
{
using lyr::LiveStatus;

TEST (MeterCopy, NewestValuesOldestFirstWithZerosBeforeTheFirst)
{
    // Each slot holds its own index, so each copied level names the slot it came from; the
    // expectations hold for a 512-slot ring copied into 150 levels.
    std::array<std::atomic<float>, lyr::LiveAnalyzer::kMeterSize> meter{};
    for (int i = 0; i < lyr::LiveAnalyzer::kMeterSize; ++i)
        meter[(std::size_t)i] = (float)i;

    view::Levels levels{};
    // Values 0 to 99 land in levels[50] to levels[149] oldest first, and the 50 levels before them
    // stay zero.
    view::copyNewestLevels (meter, 100, levels); // fewer than 150 written
    EXPECT_EQ (levels[0], 0.0f);
    EXPECT_EQ (levels[49], 0.0f);
    EXPECT_EQ (levels[50], 0.0f); // slot 0
    EXPECT_EQ (levels[51], 1.0f);
    EXPECT_EQ (levels[149], 99.0f);

    // The newest write is slot 521 mod 512 = 9, at levels[149]; levels[0] is 149 writes back, slot
    // 372.
    view::copyNewestLevels (meter, 512 + 10, levels); // wrapped around the ring
    EXPECT_EQ (levels[149], 9.0f);
    EXPECT_EQ (levels[139], 511.0f);
    EXPECT_EQ (levels[0], 372.0f);
    EXPECT_EQ (view::peakOf (levels), 511.0f);
}

TEST (MeterCopy, TheWellIsRepaintedTwiceMoreAfterTheInputFallsSilent)
{
    // Levels up to 0.002 count as quiet: two quiet calls still repaint, the third does not, and
    // 0.0021 resets the count to zero.
    int quiet = 0;
    EXPECT_TRUE (view::meterRepaintsWell (0.5f, quiet));
    EXPECT_TRUE (view::meterRepaintsWell (0.001f, quiet));
    EXPECT_TRUE (view::meterRepaintsWell (0.002f, quiet));
    EXPECT_FALSE (view::meterRepaintsWell (0.0f, quiet));
    EXPECT_FALSE (view::meterRepaintsWell (0.0f, quiet));
    EXPECT_TRUE (view::meterRepaintsWell (0.0021f, quiet));
    EXPECT_EQ (quiet, 0);
}

struct PollStep
{
    const char* what;
    LiveStatus status;
    float progress;
    double heard;
    bool newResult;
    bool repaints;
};

TEST (Poll, RepaintsForProgressStepsNewSecondsStatusAndResults)
{
    // One poll after another, from a window that has just opened.
    const PollStep steps[] = {
        {"first poll: the status is new", LiveStatus::Waiting, -1.0f, 0.0, false, true},
        {"nothing moved", LiveStatus::Waiting, -1.0f, 0.0, false, false},
        {"listening starts", LiveStatus::Listening, -1.0f, 0.4, false, true},
        {"12.9 s", LiveStatus::Listening, -1.0f, 12.9, false, true},
        {"still 12 whole seconds", LiveStatus::Listening, -1.0f, 12.95, false, false},
        {"13.0 s", LiveStatus::Listening, -1.0f, 13.0, false, true},
        {"a file starts", LiveStatus::Listening, 0.5f, 13.05, false, true},
        {"a step of 0.003", LiveStatus::Listening, 0.503f, 13.1, false, false},
        {"a step of 0.005 from the last drawn", LiveStatus::Listening, 0.505f, 13.2, false, true},
        {"the file ends", LiveStatus::Listening, -1.0f, 13.3, false, true},
        {"a new result", LiveStatus::Listening, -1.0f, 13.4, true, true},
        {"settled: seconds no longer count", LiveStatus::Settled, -1.0f, 14.5, false, true},
        {"settled, later", LiveStatus::Settled, -1.0f, 15.5, false, false},
    };
    // 0.503 stays within 0.005 of the last drawn 0.5, and 0.505 then repaints, because marks keep
    // only what was drawn.
    view::PollMarks marks;
    for (const auto& s : steps)
        EXPECT_EQ (view::pollRepaints (marks, s.status, s.progress, s.heard, s.newResult), s.repaints) << s.what;
}
} // namespace
