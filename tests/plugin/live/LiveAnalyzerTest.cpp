/*
 * Tests the live key analyser from the outside by driving its block callback the way a host's
 * audio thread would. One group checks the level meter, which stores one clamped absolute peak per
 * sixtieth of a second in a 512-entry ring. Other groups check activation, the status values,
 * settling, rebuilds after setting changes, failures, publication of results and teardown. Those
 * tests use a fake engine whose shared log counts fed samples and built engines, and whose gate
 * can hold the worker inside a push. FakeHost produces the audio, playFed keeps it within what the
 * ring holds, and LiveFixture owns the analyser and releases the gate before destroying it.
 */
#include "plugin/live/LiveAnalyzer.h"
#include "analysis/signal/CqtKernel.h"

#include "plugin/live/FakeLiveEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using lyr::AnalysisResult;
using lyr::LiveAnalyzer;
using lyr::LiveStatus;
using Clock = std::chrono::steady_clock;

// Polls the predicate once per millisecond and returns false once the deadline has passed. A
// predicate that is already true returns true at once, whatever the timeout.
template <class Predicate> bool waitFor (Predicate done, double seconds = 20.0)
{
    // The deadline is taken from the steady clock, so a change of wall-clock time cannot shorten
    // or stretch the wait.
    const auto end = Clock::now() + std::chrono::duration<double> (seconds);
    while (!done())
    {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

/** Stands in for the host's audio thread: stereo blocks of 512 frames. */
struct FakeHost
{
    // Held by reference, so a FakeHost must not be used after its analyser has been destroyed.
    LiveAnalyzer& analyzer;
    // Both channel buffers start at one 512-frame block and only ever grow.
    std::vector<float> left = std::vector<float> (512), right = std::vector<float> (512);
    // Noise state carried across blocks, so successive blocks do not repeat the same noise. The
    // lifecycle test also reads it to vary the block size.
    std::uint32_t seed = 1;

    /** One block of frames samples, each value (or noise of amplitude amp when value is NaN). */
    void block (int frames, float amp, float value = std::numeric_limits<float>::quiet_NaN())
    {
        // Only grows the buffers. A smaller block reuses the front of the existing buffers.
        if (left.size() < static_cast<std::size_t> (frames))
        {
            left.resize (static_cast<std::size_t> (frames));
            right.resize (static_cast<std::size_t> (frames));
        }
        for (int i = 0; i < frames; ++i)
        {
            // A 32-bit linear congruential step. Unsigned overflow wraps modulo 2^32, as the
            // language defines.
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits (0..16777215) divided by 2^23 give a value in [0, 2), and
            // subtracting 1 gives [-1, 1). For example, seed >> 8 = 12582912 gives 0.5, which
            // becomes 0.15 at amp 0.3.
            const float n = amp * (static_cast<float> (seed >> 8) / 8388608.0f - 1.0f);
            left[i] = std::isnan (value) ? n : value;
            // The right channel is a scaled, inverted copy of the left noise. A fixed value is
            // written unchanged to both channels.
            right[i] = std::isnan (value) ? -0.5f * n : value;
        }
        // processBlock takes an array of per-channel pointers plus the channel and frame counts.
        const float* ptrs[] = {left.data(), right.data()};
        analyzer.processBlock (ptrs, 2, frames);
    }

    /** Plays seconds of audio at rate in 512-frame blocks. */
    void play (double seconds, float amp, double rate)
    {
        // This local `left` shadows the member buffer and counts the frames still to play, with
        // the last block partial. For example, 0.2 s at 48000 Hz is 9600 frames: 18 blocks of 512
        // and one block of 384.
        for (auto left = static_cast<long> (seconds * rate); left > 0; left -= 512)
            block (static_cast<int> (std::min (512L, left)), amp);
    }
};

/** Plays audible audio without overrunning the ring: waits after each batch (well below the
    ring's size) until the worker has fed it, and stops early once stop() holds. */
template <class Stop> bool playFed (FakeHost& host, test::FakeEngineLog& log, double seconds, double rate, Stop stop)
{
    // A batch never holds more than 200000 samples, about 9.07 s at 22050 Hz or 4.17 s at 48000
    // Hz. Short requests are played as a single batch.
    const double batch = std::min (seconds, 200000.0 / rate);
    // Whole batches are played, so the final batch can run past the requested seconds.
    for (double t = 0.0; t < seconds; t += batch)
    {
        // The target is taken before playing. play() emits exactly the truncated batch * rate
        // frames, so the worker reaching the target means it has fed all of this batch.
        const auto target = log.fed.load() + static_cast<std::uint64_t> (static_cast<long> (batch * rate));
        host.play (batch, 0.3f, rate);
        // A timeout (20 s by default) means the worker stopped feeding, and playFed reports
        // failure.
        if (!waitFor ([&] { return log.fed.load() >= target || stop(); }))
            return false;
        if (stop())
            return true;
    }
    return true;
}

struct LiveFixture : ::testing::Test
{
    // Shared between the test and the engines the fake factory builds, so counters and the gate
    // reach every rebuilt engine.
    std::shared_ptr<test::FakeEngineLog> log = std::make_shared<test::FakeEngineLog>();
    std::unique_ptr<LiveAnalyzer> analyzer;

    // Replaces any previous analyser, and builds each new one through the fake factory so that its
    // engines report to log.
    LiveAnalyzer& make()
    {
        analyzer = std::make_unique<LiveAnalyzer> (test::fakeFactory (log));
        return *analyzer;
    }

    /** An analyser at kSettleRate whose engine always names A minor as ready, played by host
        until it settled (after about 53 s heard). */
    static constexpr double kSettleRate = 22050;
    // Kept in the fixture so that a test can go on playing into the settled analyser after
    // makeSettled returns.
    std::unique_ptr<FakeHost> host;
    LiveAnalyzer& makeSettled()
    {
        // The script maps heard seconds to the engine's result, so every snapshot reports the same
        // key.
        log->script = [] (double heard) { return test::readyKey (9, true, heard); };
        auto& a = make();
        // The engine is built here, before activation. The setter test counts this as build 1.
        a.prepare (kSettleRate);
        a.setActive (true);
        host = std::make_unique<FakeHost> (FakeHost{a});
        const auto isSettled = [&] { return a.status.load() == LiveStatus::Settled; };
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a helper that
        // returns a reference. Callers check the status again themselves. Up to 120 s are played,
        // stopping as soon as the status is Settled.
        EXPECT_TRUE (playFed (*host, *log, 120.0, kSettleRate, isSettled) && isSettled());
        return a;
    }

    void TearDown() override
    {
        log->openGate(); // a stalled worker must be able to leave before destruction
        // The analyser goes first while the log it reports to is still alive. The gate is already
        // open, so a worker stalled in a push can return and be joined.
        analyzer.reset();
    }
};

//==============================================================================
TEST (LiveMeter, PrepareGivesOneMeterValuePerSixtiethOfASecond)
{
    struct RateCase
    {
        double rate;
        int period;
    };
    // Each period is the rate divided by 60, at least one sample: 48000 Hz gives 800 and 30 Hz
    // gives 0.5, raised to 1. A zero, negative, NaN or infinite rate falls back to 735 samples,
    // the 44100 Hz period.
    const RateCase cases[] = {{48000, 800},
                              {44100, 735},
                              {96000, 1600},
                              {30, 1},
                              {1, 1},
                              {0, 735},
                              {-5, 735},
                              {std::nan (""), 735},
                              {std::numeric_limits<double>::infinity(), 735}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        // Default construction with no engine factory: the meter works without any engine.
        LiveAnalyzer a;
        a.prepare (c.rate);
        a.meterEnabled = true;
        std::vector<float> x (static_cast<std::size_t> (c.period), 0.25f);
        const float* p = x.data();
        // One sample short of a period publishes nothing. The single sample that follows completes
        // the period.
        a.processBlock (&p, 1, c.period - 1);
        EXPECT_EQ (a.meterCount.load(), 0u);
        a.processBlock (&p, 1, 1);
        EXPECT_EQ (a.meterCount.load(), 1u);
        EXPECT_EQ (a.meter[0].load(), 0.25f);
    }
}

TEST (LiveMeter, PeriodsSpanBlocksAndPeaksAreClampedToOne)
{
    LiveAnalyzer a;
    // The first period covers samples 0..734 and the second covers 735..1469.
    a.prepare (44100); // 735 samples per value
    a.meterEnabled = true;
    std::vector<float> b (512, 0.1f);
    const float* p = b.data();

    // The first block covers samples 0..511, all inside the first period.
    b[10] = 0.3f;
    a.processBlock (&p, 1, 512);
    EXPECT_EQ (a.meterCount.load(), 0u);
    b.assign (512, 0.1f);
    b[200] = -0.6f; // sample 712: first period
    b[300] = 0.9f;  // sample 812: second period
    a.processBlock (&p, 1, 512);
    ASSERT_EQ (a.meterCount.load(), 1u);
    // The stored value is the absolute peak, so -0.6 at sample 712 outweighs 0.3 and the 0.1
    // background. The 0.9 at sample 812 falls past the boundary.
    EXPECT_EQ (a.meter[0].load(), 0.6f);
    b.assign (512, 0.1f);
    a.processBlock (&p, 1, 512);
    // After three blocks, 1536 samples have been seen, which is at least 1470, so the second
    // period closes holding the 0.9.
    ASSERT_EQ (a.meterCount.load(), 2u);
    EXPECT_EQ (a.meter[1].load(), 0.9f);

    // The third period covers samples 1470..2204. Blocks four and five reach 2560 samples, and
    // their 1.7 peak is stored clamped to 1.0.
    b.assign (512, 1.7f);
    a.processBlock (&p, 1, 512);
    a.processBlock (&p, 1, 512);
    ASSERT_EQ (a.meterCount.load(), 3u);
    EXPECT_EQ (a.meter[2].load(), 1.0f);
}

TEST (LiveMeter, ChannelLessBlocksCountAtLevelZeroAndDisabledMeterKeepsItsPeriod)
{
    LiveAnalyzer a;
    a.prepare (48000); // 800 samples per value
    a.meterEnabled = true;
    // A block with no channels and no frames changes nothing. With 800 frames and no channels, it
    // still completes a period at level 0.
    a.processBlock (nullptr, 0, 0);
    a.processBlock (nullptr, 0, 800);
    ASSERT_EQ (a.meterCount.load(), 1u);
    EXPECT_EQ (a.meter[0].load(), 0.0f);

    std::vector<float> loud (500, -0.8f), quiet (300, 0.0f);
    const float* pl = loud.data();
    const float* pq = quiet.data();
    // Samples 800..1299 at -0.8 start the second period.
    a.processBlock (&pl, 1, 500);
    a.meterEnabled = false;
    // While the meter is disabled, these 300 samples neither advance the period nor touch the
    // running peak.
    a.processBlock (&pq, 1, 300);
    a.meterEnabled = true;
    // 500 + 299 = 799 counted samples, one short of the period. The next sample closes it with the
    // 0.8 peak kept across the pause.
    a.processBlock (&pq, 1, 299);
    EXPECT_EQ (a.meterCount.load(), 1u);
    a.processBlock (&pq, 1, 1);
    ASSERT_EQ (a.meterCount.load(), 2u);
    EXPECT_EQ (a.meter[1].load(), 0.8f);
}

TEST (LiveMeter, MeterWrapsAfterFiveHundredTwelveValues)
{
    LiveAnalyzer a;
    // 30 Hz gives one value per sample, so 600 samples give 600 values in the 512-slot ring.
    a.prepare (30); // one sample per value
    a.meterEnabled = true;
    std::vector<float> x (600);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float> (i) / 1000.0f;
    const float* p = x.data();
    // Each sample i holds i / 1000, so every stored value shows which sample it came from.
    a.processBlock (&p, 1, 600);
    EXPECT_EQ (a.meterCount.load(), 600u);
    EXPECT_EQ (a.meter[0].load(), 0.512f);  // value 512 replaced value 0
    EXPECT_EQ (a.meter[87].load(), 0.599f); // the newest, at (meterCount - 1) & 511
    // Index 88 is the oldest surviving value: 600 - 512 = 88 values have been overwritten.
    EXPECT_EQ (a.meter[88].load(), 0.088f); // not yet replaced
}

//==============================================================================
TEST_F (LiveFixture, ActivationShowsWaitingThenListeningAndDeactivationShowsOff)
{
    auto& a = make();
    a.prepare (48000);
    // prepare() alone leaves the analyser Off and inactive.
    EXPECT_EQ (a.status.load(), LiveStatus::Off);
    EXPECT_FALSE (a.active.load());
    a.setActive (true);
    // Waiting is set within setActive itself, before any audio arrives.
    EXPECT_EQ (a.status.load(), LiveStatus::Waiting);
    EXPECT_TRUE (a.active.load());

    FakeHost host{a};
    host.play (0.2, 0.3f, 48000);
    EXPECT_TRUE (waitFor ([&] { return a.status.load() == LiveStatus::Listening; }));
    // 0.2 s at 48000 Hz is 9600 samples, all of which must reach the engine.
    EXPECT_TRUE (waitFor ([&] { return log->fed.load() == 9600u; }));

    a.setActive (false);
    EXPECT_EQ (a.status.load(), LiveStatus::Off);
    EXPECT_FALSE (a.active.load());
    host.play (0.2, 0.3f, 48000);
    // Gives the worker time to feed anything it might wrongly have been handed.
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    EXPECT_EQ (log->fed.load(), 9600u) << "nothing is ringed or fed while off";
    EXPECT_EQ (a.status.load(), LiveStatus::Off);
}

// The worker is held inside the engine while unread audio waits in the ring; a discard requested
// then must skip exactly that audio once the worker continues.
TEST_F (LiveFixture, AudioWrittenBeforeActivationOrReanalysisIsNeverAnalysed)
{
    // Runs twice with a fresh log, once for each way of requesting a discard. make() builds a new
    // analyser that reports to that log.
    for (const bool viaReanalysis : {false, true})
    {
        SCOPED_TRACE (viaReanalysis ? "reanalyze" : "setActive");
        log = std::make_shared<test::FakeEngineLog>();
        auto& a = make();
        a.prepare (48000);
        a.setActive (true);
        FakeHost host{a};

        // Closing the gate stalls the worker inside its next push to the engine.
        log->closeGate();
        host.block (4800, 0.3f); // one block: the worker takes it as one chunk and stalls
        ASSERT_TRUE (log->waitInsideGate());
        // 1000 samples of the log's marker value, queued while the worker is stalled. The fake
        // engine counts any chunk containing the marker in markerChunks.
        host.block (1000, 0.0f, log->marker);
        const auto generation = a.resultGeneration.load();
        if (viaReanalysis)
            a.reanalyze();
        else
            a.setActive (true);
        log->openGate();
        host.block (9600, 0.3f);

        // 4800 samples from the stalled chunk plus 9600 played after the discard make 14400. The
        // marker block is skipped entirely.
        ASSERT_TRUE (waitFor ([&] { return log->fed.load() >= 14400u; }));
        std::this_thread::sleep_for (std::chrono::milliseconds (60));
        EXPECT_EQ (log->fed.load(), 14400u);
        EXPECT_EQ (log->markerChunks.load(), 0);
        if (viaReanalysis)
        {
            // One engine comes from prepare() and one from the re-analysis. setActive(true) on an
            // already active analyser builds none.
            EXPECT_EQ (log->built.load(), 2);
            EXPECT_EQ (a.resultGeneration.load(), generation + 1);
            ASSERT_NE (a.latest(), nullptr);
            EXPECT_FALSE (a.latest()->valid) << "a re-analysis publishes an empty result first";
            EXPECT_NEAR (a.heardSeconds.load(), 9600.0 / 48000.0, 1e-3) << "heard restarts with the new engine";
        }
        // Destroys this round's analyser before the next round replaces the log it reports to.
        analyzer.reset();
    }
}

// A backlog of 20 s reaches the worker at once (it was held inside the engine meanwhile).
TEST_F (LiveFixture, SnapshotsFallDueWhileTheWorkerWorksOffABacklog)
{
    log->script = [] (double heard) { return test::readyKey (2, false, heard); };
    auto& a = make();
    a.prepare (22050);
    a.setActive (true);
    FakeHost host{a};

    log->closeGate();
    // One 512-sample block becomes the chunk the worker stalls on.
    host.block (512, 0.3f);
    ASSERT_TRUE (log->waitInsideGate());
    // 20 s at 22050 Hz is 441000 samples, queued behind the stall and reaching the worker all at
    // once when the gate opens.
    host.play (20.0, 0.3f, 22050);
    log->openGate();
    // Only complete feeding of the stalled block and the whole backlog passes this wait.
    ASSERT_TRUE (waitFor ([&] { return log->fed.load() == 512u + 441000u; }));
    // Taken at the end of the chunk that reaches each due time (chunks of 0.37 s here): nine
    // snapshots along the way, not one at the end of the backlog.
    EXPECT_EQ (a.resultGeneration.load(), 9u);
    EXPECT_GE (a.latest()->duration, 18.5);
}

TEST_F (LiveFixture, DeactivationActsWithinAChunkEvenWithABacklog)
{
    auto& a = make();
    a.prepare (22050);
    a.setActive (true);
    FakeHost host{a};

    log->closeGate();
    host.block (512, 0.3f);
    ASSERT_TRUE (log->waitInsideGate());
    host.play (20.0, 0.3f, 22050); // 54 chunks of 8192 samples
    // Slows each push so the backlog cannot be fed in full before the worker sees the flag.
    log->pushDelayMs = 5;
    // Deactivation is requested while the worker is still stalled. It acts once the gate opens.
    a.setActive (false);
    log->openGate();
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_LE (log->fed.load(), 512u + 8192u) << "at most the chunk in hand when the flag changed";
    EXPECT_EQ (a.status.load(), LiveStatus::Off);
}

TEST_F (LiveFixture, SilenceFromTheStartShowsSilentWithoutListening)
{
    auto& a = make();
    a.prepare (48000);
    a.setActive (true);
    FakeHost host{a};
    bool sawListening = false;
    // Busy-polls the status until Silent, or for at most 20 s, noting whether Listening ever
    // appeared on the way.
    std::thread watcher (
        [&]
        {
            const auto end = Clock::now() + std::chrono::seconds (20);
            while (a.status.load() != LiveStatus::Silent && Clock::now() < end)
                sawListening |= a.status.load() == LiveStatus::Listening;
        });
    // 2 s of zeros at 48000 Hz is 96000 samples. At most a quarter of them may reach the engine.
    host.play (2.0, 0.0f, 48000);
    watcher.join();
    EXPECT_EQ (a.status.load(), LiveStatus::Silent);
    EXPECT_FALSE (sawListening);
    EXPECT_LE (log->fed.load(), 24000u) << "no more than 0.5 s of silence is fed";
}

TEST_F (LiveFixture, ShortPausesAreFedAndLongSilenceIsNot)
{
    auto& a = make();
    a.prepare (48000);
    a.setActive (true);
    FakeHost host{a};

    host.play (1.0, 0.3f, 48000);
    host.play (0.4, 0.0f, 48000);
    host.play (1.0, 0.3f, 48000);
    // (1.0 + 0.4 + 1.0) s at 48000 Hz is 115200 samples. A 0.4 s pause, being under 0.5 s, is fed
    // in full.
    ASSERT_TRUE (waitFor ([&] { return log->fed.load() == 115200u; }));
    EXPECT_EQ (a.status.load(), LiveStatus::Listening);

    // 3 s of silence passes the 0.5 s limit, so the status becomes Silent.
    host.play (3.0, 0.0f, 48000);
    ASSERT_TRUE (waitFor ([&] { return a.status.load() == LiveStatus::Silent; }));
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    // At most 0.5 s of the quiet run is fed, plus the quiet tail of a chunk that began audible.
    EXPECT_LE (log->fed.load(), 139200u + 8192u);

    // Audible audio after silence brings back Listening without any control call.
    host.play (0.5, 0.3f, 48000);
    EXPECT_TRUE (waitFor ([&] { return a.status.load() == LiveStatus::Listening; }));
}

TEST_F (LiveFixture, StableKeySettlesParksAndResumesOnlyOnRequest)
{
    auto& a = makeSettled();
    ASSERT_EQ (a.status.load(), LiveStatus::Settled);
    // Settling also clears the active flag.
    EXPECT_FALSE (a.active.load());
    auto settledResult = a.latest();
    ASSERT_NE (settledResult, nullptr);
    EXPECT_TRUE (settledResult->keyReady);
    EXPECT_GE (settledResult->duration, 46.5) << "40 s stable after the key was first shown ready";
    EXPECT_LT (settledResult->duration, 62.0);

    // Parked: no audio is ringed or fed, and switching off and on shows Settled again.
    const auto fed = log->fed.load();
    // Audio played after settling must be ignored. Toggling activation does not leave the parked
    // state.
    host->play (0.5, 0.3f, kSettleRate);
    a.setActive (false);
    a.setActive (true);
    EXPECT_EQ (a.status.load(), LiveStatus::Settled);
    EXPECT_FALSE (a.active.load());
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    EXPECT_EQ (log->fed.load(), fed);

    // Keep listening resumes from 0 heard seconds with an empty result, and never settles.
    const auto generation = a.resultGeneration.load();
    // Continuous listening sets Waiting at once and publishes an empty result before any new audio
    // is heard.
    a.setContinuous (true);
    EXPECT_EQ (a.status.load(), LiveStatus::Waiting);
    ASSERT_TRUE (waitFor ([&] { return a.resultGeneration.load() > generation; }));
    EXPECT_FALSE (a.latest()->valid);
    // Stops early only if the analysis settles again. Once the full 70 s have played, the status
    // must still be Listening.
    ASSERT_TRUE (playFed (*host, *log, 70.0, kSettleRate, [&] { return a.status.load() == LiveStatus::Settled; }));
    EXPECT_EQ (a.status.load(), LiveStatus::Listening);
    // More than 60 s heard after a restart from zero, which is past where the first run settled,
    // so continuous mode keeps it from settling.
    EXPECT_GT (a.heardSeconds.load(), 60.0);
    EXPECT_TRUE (a.latest()->keyReady);
}

// A host restores a project off the message thread: keep listening is handed over at once (which
// resumes a settled analysis, with an empty result first), the saved result is republished, and
// the analysis is switched on later. The restored result must stay on show.
TEST_F (LiveFixture, ResultRestoredAfterAResumeRequestStaysOnShow)
{
    auto& a = makeSettled();
    ASSERT_EQ (a.status.load(), LiveStatus::Settled);
    // Deactivated before the restore sequence, as a host restoring a project would find it.
    a.setActive (false);

    a.setContinuous (true);
    AnalysisResult saved = test::readyKey (4, false, 90.0);
    // Republishes the saved result after the resume has already queued its empty result.
    a.setResult (saved);
    const auto restored = a.latest();
    a.setActive (true);
    EXPECT_EQ (a.status.load(), LiveStatus::Waiting) << "keep listening resumes";

    const auto fed = log->fed.load();
    host->play (0.5, 0.3f, kSettleRate);
    ASSERT_TRUE (waitFor ([&] { return log->fed.load() > fed; }));
    // Pointer identity: no later publication, such as the resume's empty result, replaced the
    // restored one once audio was fed.
    EXPECT_EQ (a.latest(), restored);
}

TEST_F (LiveFixture, ReanalysisWhileOffPublishesNothingUntilActivationThenAnEmptyResult)
{
    log->script = [] (double heard) { return test::readyKey (4, false, heard); };
    auto& a = make();
    a.prepare (48000);
    a.setActive (true);
    FakeHost host{a};
    // A never-true stop, so all 3 s are played and fed.
    ASSERT_TRUE (playFed (host, *log, 3.0, 48000, [] { return false; }));
    ASSERT_TRUE (waitFor ([&] { return a.latest() && a.latest()->valid; }));

    a.setActive (false);
    const auto generation = a.resultGeneration.load();
    // A re-analysis requested while off leaves the status Off and publishes nothing until
    // activation.
    a.reanalyze();
    EXPECT_EQ (a.status.load(), LiveStatus::Off);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_EQ (a.resultGeneration.load(), generation);
    EXPECT_TRUE (a.latest()->valid);

    a.setActive (true);
    // Activation then publishes exactly one new result, which is empty, and heard seconds restart
    // at zero.
    ASSERT_TRUE (waitFor ([&] { return a.resultGeneration.load() == generation + 1; }));
    EXPECT_FALSE (a.latest()->valid);
    EXPECT_EQ (a.heardSeconds.load(), 0.0);
}

TEST_F (LiveFixture, EverySetterChangeRebuildsTheEngineFromZeroHeardSeconds)
{
    auto& a = make();
    a.prepare (48000);
    // prepare() builds one engine even while the analyser is inactive.
    EXPECT_EQ (log->built.load(), 1);
    const auto first = log->lastConfig();
    // The hop and diag values that prepare(48000) hands the first engine.
    EXPECT_EQ (first.chroma.hop, 2048);
    EXPECT_FALSE (first.diag);

    // While parked the change waits.
    a.setMode (lyr::AnalysisMode::Vocal);
    std::this_thread::sleep_for (std::chrono::milliseconds (60));
    EXPECT_EQ (log->built.load(), 1);

    a.setActive (true);
    FakeHost host{a};
    ASSERT_TRUE (waitFor ([&] { return log->built.load() == 2; }));
    // Activation applies the held mode to engine 2.
    EXPECT_EQ (log->lastConfig().mode, lyr::AnalysisMode::Vocal);

    ASSERT_TRUE (playFed (host, *log, 1.0, 48000, [] { return false; }));
    EXPECT_GT (a.heardSeconds.load(), 0.9);
    a.setExpectedKey (true, 9, true);
    // Each change rebuilds the engine and resets heard seconds to zero.
    ASSERT_TRUE (waitFor ([&] { return log->built.load() == 3; }));
    EXPECT_TRUE (waitFor ([&] { return a.heardSeconds.load() == 0.0; }));
    const auto keyed = log->lastConfig();
    EXPECT_TRUE (keyed.expectedKey.set);
    EXPECT_EQ (keyed.expectedKey.tonic, 9);
    EXPECT_TRUE (keyed.expectedKey.minor);
    // Earlier settings carry into each rebuild alongside the changed one.
    EXPECT_EQ (keyed.mode, lyr::AnalysisMode::Vocal);

    a.setKeyNet (0);
    ASSERT_TRUE (waitFor ([&] { return log->built.load() == 4; }));
    EXPECT_EQ (log->lastConfig().keynet, 0);
}

// The window hands every setting to the analyser each time it opens: values that did not change
// must leave a listening (or settled) analysis exactly as it was.
TEST_F (LiveFixture, SettersWithTheCurrentValuesChangeNothing)
{
    log->script = [] (double heard) { return test::readyKey (2, false, heard); };
    auto& a = make();
    a.prepare (48000);
    // Both settings are made before activation, so the repeats later in this test pass current
    // values.
    a.setMode (lyr::AnalysisMode::Bass);
    a.setExpectedKey (false, 0, false);
    a.setActive (true);
    FakeHost host{a};
    const auto ready = [&] { return a.latest() != nullptr && a.latest()->keyReady; };
    ASSERT_TRUE (playFed (host, *log, 20.0, 48000, ready));
    ASSERT_TRUE (ready());
    const int built = log->built.load();
    const double heard = a.heardSeconds.load();

    a.setMode (lyr::AnalysisMode::Bass);
    a.setExpectedKey (false, 0, false);
    a.setExpectedKey (false, 7, true); // no key: the tonic and mode mean nothing
    // The test expects no rebuild here, so it relies on 2 being the key net value already in
    // force.
    a.setKeyNet (2);
    a.setContinuous (false);
    // Playing on long enough for a rebuild to show, in built and in heard seconds.
    ASSERT_TRUE (playFed (host, *log, 0.5, 48000, [] { return false; }));
    EXPECT_EQ (log->built.load(), built);
    EXPECT_GT (a.heardSeconds.load(), heard) << "heard seconds go on: no restart";
    EXPECT_TRUE (a.latest()->keyReady);
}

TEST_F (LiveFixture, EngineFailureTurnsAnalysisOffAndTheNextActivationStartsAgain)
{
    auto& a = make();
    a.prepare (48000);
    a.setActive (true);
    FakeHost host{a};
    // Makes the fake engine throw from its push. The analyser responds by switching itself off.
    log->throwOnPush = true;
    host.play (0.1, 0.3f, 48000);
    ASSERT_TRUE (waitFor ([&] { return a.status.load() == LiveStatus::Off; }));
    EXPECT_FALSE (a.active.load());

    log->throwOnPush = false;
    // After a failure, reactivation builds a fresh start, passing Waiting then Listening as on
    // first use.
    a.setActive (true);
    EXPECT_EQ (a.status.load(), LiveStatus::Waiting);
    host.play (0.1, 0.3f, 48000);
    EXPECT_TRUE (waitFor ([&] { return a.status.load() == LiveStatus::Listening; }));
}

//==============================================================================
TEST (LivePublication, LatestIsNullUntilTheFirstPublication)
{
    // No factory is needed to publish. The generation counts publications from zero.
    LiveAnalyzer a;
    EXPECT_EQ (a.latest(), nullptr);
    EXPECT_EQ (a.resultGeneration.load(), 0u);
    AnalysisResult r;
    r.valid = true;
    r.tonic = 5;
    // setResult advances the generation just as publish does.
    a.setResult (r);
    EXPECT_EQ (a.resultGeneration.load(), 1u);
    ASSERT_NE (a.latest(), nullptr);
    EXPECT_EQ (a.latest()->tonic, 5);

    // latest() hands out a shared pointer. A later publication installs a new object, so the held
    // one stays alive and unchanged.
    const auto held = a.latest();
    r.tonic = 6;
    a.publish (r);
    EXPECT_EQ (held->tonic, 5) << "a held result stays alive and unchanged";
    EXPECT_EQ (a.latest()->tonic, 6);
}

TEST (LivePublication, ReaderThatSeesAGenerationGetsThatResultOrANewerOne)
{
    LiveAnalyzer a;
    constexpr int count = 2000;
    std::thread writer (
        [&]
        {
            AnalysisResult r;
            for (int i = 1; i <= count; ++i)
            {
                // With a single writer, publication i gets generation i, so a duration below the
                // observed generation would mean a stale result.
                r.duration = i;
                a.publish (r);
            }
        });
    int errors = 0;
    for (std::uint32_t g = 0; g < count;)
    {
        // The generation is read first with acquire ordering and the result afterwards, so the
        // result may be newer than the generation but must never be older.
        g = a.resultGeneration.load (std::memory_order_acquire);
        // Before the first publication, latest() may still be null, so generation 0 is skipped.
        if (g == 0)
            continue;
        const auto r = a.latest();
        // Short-circuit evaluation counts every failure but reports only the first five.
        if ((r == nullptr || r->duration < g) && errors++ < 5)
            ADD_FAILURE() << "generation " << g << " but result " << (r ? r->duration : -1.0);
    }
    writer.join();
    EXPECT_EQ (errors, 0);
}

// Two threads publish at once: every publication gets a generation of its own, and the newest
// generation names the result on show.
TEST (LivePublication, EachPublicationReturnsTheGenerationThatNamesIt)
{
    LiveAnalyzer a;
    constexpr int perThread = 2000;
    std::vector<std::uint32_t> generations[2];
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w)
        writers.emplace_back (
            [&, w]
            {
                AnalysisResult r;
                for (int i = 0; i < perThread; ++i)
                {
                    // Durations do not overlap: writer 0 uses 0..1999 and writer 1 uses
                    // 2000..3999.
                    r.duration = w * perThread + i;
                    generations[w].push_back (a.publish (r));
                }
            });
    for (auto& t : writers)
        t.join();

    std::vector<std::uint32_t> all (generations[0]);
    all.insert (all.end(), generations[1].begin(), generations[1].end());
    std::sort (all.begin(), all.end());
    ASSERT_EQ (all.size(), 2u * perThread);
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ (all[i], i + 1) << "generations are 1..n, each once";
    ASSERT_EQ (a.resultGeneration.load(), 2u * perThread);
    // Whichever writer received the larger final generation published last, so its final duration
    // must be on show. For example, writer 1 gives 3999.
    const int newest = generations[0].back() > generations[1].back() ? 0 : 1;
    EXPECT_EQ (a.latest()->duration, newest * perThread + perThread - 1);
}

//==============================================================================
// Start, stop, re-analyse and destroy in quick succession from a control thread while a fake
// audio thread keeps playing and an editor thread keeps reading: nothing hangs, races or leaks.
TEST (LiveLifecycle, QuickSuccessionOfControlCallsFromAnotherThread)
{
    // Twelve rounds, each with a fresh log and analyser.
    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE (round);
        auto log = std::make_shared<test::FakeEngineLog>();
        log->script = [] (double heard) { return test::readyKey (0, false, heard); };
        auto a = std::make_unique<LiveAnalyzer> (test::fakeFactory (log));
        a->prepare (48000);
        a->meterEnabled = true;

        std::atomic<bool> stop{false};
        std::thread audio (
            [&]
            {
                // Block sizes vary from 64 to 319 frames, since seed >> 24 lies in 0..255.
                FakeHost host{*a};
                while (!stop)
                    host.block (64 + (host.seed >> 24), 0.3f);
            });
        std::thread editor (
            [&]
            {
                while (!stop)
                {
                    (void)a->latest();
                    (void)a->status.load();
                    (void)a->heardSeconds.load();
                    (void)a->meter[a->meterCount.load (std::memory_order_acquire) & 511].load();
                }
            });

        // Written only by the control thread and read after control.join().
        Clock::duration destroyTime{};
        std::thread control (
            [&]
            {
                for (int i = 0; i < 20; ++i)
                {
                    a->setActive (true);
                    a->setActive (false);
                    a->setActive (true);
                    a->reanalyze();
                    a->setContinuous (i % 2 == 0);
                    a->setMode (lyr::AnalysisMode::Automatic);
                    if (i % 5 == 0)
                        std::this_thread::sleep_for (std::chrono::milliseconds (2));
                }
                stop = true;
                // Both threads that use the analyser are joined before it is destroyed.
                audio.join();
                editor.join();
                const auto start = Clock::now();
                // Destruction is timed on the control thread, directly after a burst of
                // activations, re-analyses and setting changes.
                a.reset();
                destroyTime = Clock::now() - start;
            });
        control.join();
        EXPECT_LT (std::chrono::duration<double> (destroyTime).count(), 1.0) << "destruction returns promptly";
    }
}

TEST (LiveLifecycle, DestructionWhileListeningReturnsPromptly)
{
    lyr::CqtKernel::get(); // built once per process; not what this test times
    auto a = std::make_unique<LiveAnalyzer>();
    a->prepare (48000);
    a->setActive (true);
    FakeHost host{*a};
    // 5 s at 48000 Hz is queued, then the analyser is destroyed while that audio is still pending.
    host.play (5.0, 0.3f, 48000);
    const auto start = Clock::now();
    a.reset();
    EXPECT_LT (std::chrono::duration<double> (Clock::now() - start).count(), 1.0);
}

TEST (LiveLifecycle, NeverActivatedAnalyserStartsNoThreadAndDestroysAtOnce)
{
    LiveAnalyzer a;
    a.prepare (44100);
    // Without activation, re-analysis and setting changes neither start anything nor publish: the
    // status stays Off and the generation stays 0.
    a.reanalyze();
    a.setContinuous (true);
    a.setMode (lyr::AnalysisMode::Bass);
    EXPECT_EQ (a.status.load(), LiveStatus::Off);
    EXPECT_EQ (a.resultGeneration.load(), 0u);
}
} // namespace
