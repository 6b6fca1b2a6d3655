/*
 * Tests the schedule that, from seconds of audio heard, decides when the live worker takes a
 * snapshot and whether to publish it. It also decides when to show its key ready, settle or
 * rebuild the engine, and how each chunk of audio is classed by loudness. The run helper steps
 * heard time, asks due(), feeds snapshot() a result from an engine function and records each
 * verdict. It stops at a settle. restart() and restartAll() reset different parts of the state,
 * and chunk() keeps a quiet run that outlives snapshots.
 */
#include "plugin/live/SnapshotSchedule.h"

#include "plugin/live/FakeLiveEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using lyr::AnalysisResult;
using lyr::ChunkVerdict;
using lyr::SnapshotSchedule;

/** One snapshot as the worker would see it. */
struct Shot
{
    double heard;
    bool published;
    bool keyReady; // as published
    bool settle;
    bool rebuild;
};

/** Hears audio in steps of stepSec up to untilSec and takes each snapshot that falls due. */
std::vector<Shot> run (SnapshotSchedule& s, const std::function<AnalysisResult (double)>& engine, double untilSec,
                       bool continuous = false, double stepSec = 0.5)
{
    std::vector<Shot> shots;
    // The 1e-9 slack keeps the last step when i * stepSec rounds just above untilSec. heard is
    // computed from i rather than summed, so float error does not build up over hundreds of steps.
    for (int i = 1; i * stepSec <= untilSec + 1e-9; ++i)
    {
        const double heard = i * stepSec;
        // Steps short of the next due time take no snapshot, as a worker between due times would.
        if (!s.due (heard))
            continue;
        AnalysisResult r = engine (heard);
        // snapshot can rewrite r, clearing keyReady while the hold lasts. So the keyReady recorded
        // below is the published one, not the engine's.
        const auto v = s.snapshot (heard, r, continuous);
        shots.push_back ({heard, v.publish, r.keyReady, v.settle, v.rebuild});
        if (v.settle)
            break;
    }
    return shots;
}

// A default result: the schedule treats it as invalid, so it is never published.
AnalysisResult invalid (double)
{
    return {};
}
AnalysisResult alwaysAMinor (double heard)
{
    return test::readyKey (9, true, heard);
}

// Heard seconds of the first snapshot, at or after from, that was shown ready, or -1 when none
// was.
double firstReady (const std::vector<Shot>& shots, double from = 0.0)
{
    for (const auto& s : shots)
        if (s.keyReady && s.heard >= from)
            return s.heard;
    return -1.0;
}

TEST (SnapshotSchedule, SnapshotsThinOutAsAudioIsHeard)
{
    SnapshotSchedule s;
    const auto shots = run (s, invalid, 70.0);
    // Every 1.5 s from 2 to 15.5, then every 3 s to 45.5, then every 8 s: 53.5, 61.5, 69.5. The
    // next one, 77.5, would pass the 70 s end.
    const std::vector<double> expected{2,    3.5,  5,    6.5,  8,    9.5,  11,   12.5, 14,   15.5, 18.5, 21.5,
                                       24.5, 27.5, 30.5, 33.5, 36.5, 39.5, 42.5, 45.5, 53.5, 61.5, 69.5};
    ASSERT_EQ (shots.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (shots[i].heard, expected[i]) << "snapshot " << i;
        EXPECT_FALSE (shots[i].published) << "invalid snapshots are not published";
    }
}

TEST (SnapshotSchedule, SnapshotIsTakenAtTheFirstStepThatReachesItsDueTime)
{
    SnapshotSchedule s;
    // A 0.7 s step lands past each due time: 2.0 is first reached at 2.1, and the next due time
    // counts from 2.1, not from 2.0.
    const auto shots = run (s, invalid, 8.0, false, 0.7);
    ASSERT_GE (shots.size(), 3u);
    EXPECT_NEAR (shots[0].heard, 2.1, 1e-9);
    EXPECT_NEAR (shots[1].heard, 4.2, 1e-9) << "due at 3.6: 1.5 s after the heard time of the last one";
    EXPECT_NEAR (shots[2].heard, 6.3, 1e-9) << "due at 5.7";
}

TEST (SnapshotSchedule, KeyIsShownReadyOnlyAfterSixSecondsOfTheSameReadyKey)
{
    SnapshotSchedule s;
    const auto shots = run (s, alwaysAMinor, 20.0);
    // The key is first reported ready at the 2 s snapshot; 6 s later is 8 s, which is on the grid.
    EXPECT_DOUBLE_EQ (firstReady (shots), 8.0);
    for (const auto& shot : shots)
        EXPECT_TRUE (shot.published);
}

// Off the 1.5 s grid, where the first ready snapshot tells only that the hold lies between 4.5 and 6 s.
TEST (SnapshotSchedule, HoldEndsExactlySixSecondsAfterTheKeyFirstReportedReady)
{
    // Snapshots taken by hand, off the grid: 5.99 s after the first ready report the key is still
    // held back, and at 6.0 s it is shown ready.
    for (const auto& [heldFor, ready] : {std::pair{5.99, false}, std::pair{6.0, true}})
    {
        SCOPED_TRACE (heldFor);
        SnapshotSchedule s;
        AnalysisResult first = alwaysAMinor (2.0);
        s.snapshot (2.0, first, false);
        EXPECT_FALSE (first.keyReady);
        AnalysisResult later = alwaysAMinor (2.0 + heldFor);
        s.snapshot (2.0 + heldFor, later, false);
        EXPECT_EQ (later.keyReady, ready);
    }
}

TEST (SnapshotSchedule, KeyChangeRestartsTheHold)
{
    struct HoldCase
    {
        const char* name;
        std::function<AnalysisResult (double)> engine;
        double from; // the first ready snapshot from here on
        double firstReadyAt;
    };
    // In the first two cases the key differs from the 9.5 s snapshot on, so the hold restarts
    // there and ends at 15.5. A snapshot not ready at 5 s restarts the hold at the next one, 6.5,
    // ending at 12.5. An invalid snapshot at 5 s leaves the hold running, so it still ends at 2 +
    // 6 = 8.
    const std::vector<HoldCase> cases{
        {"tonic changes at 9.5 s", [] (double h) { return test::readyKey (h < 9.4 ? 0 : 7, false, h); }, 9.0, 15.5},
        {"mode changes at 9.5 s", [] (double h) { return test::readyKey (0, h >= 9.4, h); }, 9.0, 15.5},
        {"engine not ready at 5 s",
         [] (double h)
         {
             auto r = test::readyKey (0, false, h);
             r.keyReady = h < 4.9 || h > 5.1;
             return r;
         },
         5.0, 12.5},
        {"invalid snapshot at 5 s keeps the hold",
         [] (double h) { return h > 4.9 && h < 5.1 ? AnalysisResult{} : test::readyKey (0, false, h); }, 0.0, 8.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SnapshotSchedule s;
        EXPECT_DOUBLE_EQ (firstReady (run (s, c.engine, 30.0), c.from), c.firstReadyAt);
    }
}

TEST (SnapshotSchedule, StableConfidentKeySettlesAtFiftyThreeAndAHalfSeconds)
{
    SnapshotSchedule s;
    const auto shots = run (s, alwaysAMinor, 200.0);
    ASSERT_FALSE (shots.empty());
    EXPECT_TRUE (shots.back().settle);
    // On the 8 s grid the snapshot after 45.5 is 53.5, and the run ends there, since a settle
    // stops it.
    EXPECT_DOUBLE_EQ (shots.back().heard, 53.5);
    EXPECT_TRUE (shots.back().published) << "the settling snapshot is still published";
}

TEST (SnapshotSchedule, UnconfidentChangingOrKeepListeningNeverSettles)
{
    struct NoSettleCase
    {
        const char* name;
        std::function<AnalysisResult (double)> engine;
        bool continuous;
    };
    // Each case breaks one condition for settling: continuous listening, level 1, an unknown key,
    // a reported key change, or a tonic that flips at every snapshot through the counter kept
    // inside the lambda.
    const std::vector<NoSettleCase> cases{
        {"keep listening", alwaysAMinor, true},
        {"level 1",
         [] (double h)
         {
             auto r = test::readyKey (2, false, h);
             r.level = 1;
             return r;
         },
         false},
        {"key unknown",
         [] (double h)
         {
             auto r = test::readyKey (2, false, h);
             r.keyUnknown = true;
             return r;
         },
         false},
        {"key changes inside the song",
         [] (double h)
         {
             auto r = test::readyKey (2, false, h);
             r.keyChanged = true;
             return r;
         },
         false},
        {"key alternates every snapshot",
         [n = 0] (double h) mutable { return test::readyKey (n++ % 2 == 0 ? 2 : 9, false, h); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SnapshotSchedule s;
        for (const auto& shot : run (s, c.engine, 400.0, c.continuous))
            EXPECT_FALSE (shot.settle) << "at " << shot.heard;
    }
}

TEST (SnapshotSchedule, EngineIsRebuiltAtTheFirstSnapshotAfterThreeHundredSeconds)
{
    SnapshotSchedule s;
    const auto shots = run (s, invalid, 400.0);
    double firstRebuild = -1.0;
    for (const auto& shot : shots)
        if (shot.rebuild)
        {
            firstRebuild = shot.heard;
            break;
        }
    // The 8 s grid from 45.5 reaches 293.5 and then 301.5, the first snapshot past 300 s.
    EXPECT_DOUBLE_EQ (firstRebuild, 301.5);

    // restart puts the next due time back at 2 s, measured on the new engine's heard seconds.
    s.restart();
    EXPECT_DOUBLE_EQ (s.nextDue(), 2.0);
    EXPECT_FALSE (s.due (1.9));
    EXPECT_TRUE (s.due (2.0));
}

// Keep listening past 300 s: the rebuilt engine's first snapshots know only a few seconds of
// audio, so the mature result stays on show until the new engine has a ready key of its own.
TEST (SnapshotSchedule, AfterTheRebuildOnlyAReadyKeyReplacesTheMatureResult)
{
    struct RebuildCase
    {
        const char* name;
        std::function<AnalysisResult (double)> newEngine;
        double firstPublished; // -1: nothing within 40 s
    };
    // With the same key or another, the key is first ready at 2 and shown at 8. Ready only from 20
    // s, it is first reported ready at the 21.5 snapshot and shown at 27.5. Never ready, it never
    // replaces the mature result within 40 s.
    const std::vector<RebuildCase> cases{
        {"same key, ready after its own 6 s hold", alwaysAMinor, 8.0},
        {"another key", [] (double h) { return test::readyKey (4, false, h); }, 8.0},
        {"ready only from 20 s",
         [] (double h)
         {
             auto r = test::readyKey (9, true, h);
             r.keyReady = h >= 20.0;
             return r;
         },
         27.5},
        {"never ready",
         [] (double h)
         {
             auto r = test::readyKey (9, true, h);
             r.keyReady = false;
             return r;
         },
         -1.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SnapshotSchedule s;
        const auto mature = run (s, alwaysAMinor, 302.0, true);
        ASSERT_TRUE (mature.back().rebuild);
        ASSERT_TRUE (mature.back().published);
        s.restart();
        double firstPublished = -1.0;
        for (const auto& shot : run (s, c.newEngine, 40.0, true))
            if (shot.published)
            {
                firstPublished = shot.heard;
                EXPECT_TRUE (shot.keyReady);
                break;
            }
        EXPECT_DOUBLE_EQ (firstPublished, c.firstPublished);
    }
}

TEST (SnapshotSchedule, ReanalysisAfterTheRebuildPublishesAtOnceAgain)
{
    SnapshotSchedule s;
    run (s, alwaysAMinor, 302.0, true);
    // restartAll drops the mature result too, so the first snapshot of the new run is published
    // though its key is not yet ready.
    s.restartAll();
    const auto shots = run (s, alwaysAMinor, 3.0, true);
    ASSERT_FALSE (shots.empty());
    EXPECT_TRUE (shots.front().published);
    EXPECT_FALSE (shots.front().keyReady);
}

TEST (SnapshotSchedule, RestartEndsTheHoldAndStabilityRun)
{
    SnapshotSchedule s;
    run (s, alwaysAMinor, 20.0);
    s.restart();
    // After the restart the same key needs another 6 s, counted on the new engine's clock.
    EXPECT_DOUBLE_EQ (firstReady (run (s, alwaysAMinor, 20.0)), 8.0);
}

TEST (SnapshotSchedule, ShortSilenceIsFedLongSilenceIsNot)
{
    // chunk takes a chunk's level and its length in seconds. Below 3e-5 the chunk is quiet, and a
    // quiet run of up to 0.5 s counts as short silence.
    SnapshotSchedule s;
    // 0.4 s between phrases: fed, no status change.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (s.chunk (0.0, 0.1), ChunkVerdict::ShortSilence);
    EXPECT_EQ (s.chunk (0.1, 0.1), ChunkVerdict::Audible);

    // Exactly 0.5 s is still short; the chunk that passes it and every one after are silent.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (s.chunk (2.9e-5, 0.1), ChunkVerdict::ShortSilence) << i;
    // The sixth quiet chunk takes the run to 0.6 s, past 0.5.
    EXPECT_EQ (s.chunk (0.0, 0.1), ChunkVerdict::Silent);
    EXPECT_EQ (s.chunk (0.0, 0.1), ChunkVerdict::Silent);
    EXPECT_EQ (s.chunk (3e-5, 0.1), ChunkVerdict::Audible) << "the threshold itself is audible";
}

TEST (SnapshotSchedule, RebuildKeepsTheQuietRunButReanalysisForgetsIt)
{
    SnapshotSchedule s;
    for (int i = 0; i < 5; ++i)
        s.chunk (0.0, 0.1);
    // Five quiet chunks make 0.5 s. restart keeps that run, so one more chunk is silent;
    // restartAll clears it, so the next is short silence again.
    s.restart();
    EXPECT_EQ (s.chunk (0.0, 0.1), ChunkVerdict::Silent);
    s.restartAll();
    EXPECT_EQ (s.chunk (0.0, 0.1), ChunkVerdict::ShortSilence);
}
} // namespace
