// The live analyser with the real engine: a synthesized song played by a fake audio thread in
// host-sized blocks. The song is pushed faster than real time (the worker's schedule runs on heard
// seconds, not on the clock) but never more than a second ahead of the worker, so the ring never
// overflows and every publication can be observed.
#include "analysis/core/KeyNames.h"
#include "plugin/live/LiveAnalyzer.h"

#include "support/StereoSong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using lyr::AnalysisResult;
using lyr::LiveAnalyzer;
using lyr::LiveStatus;
using Clock = std::chrono::steady_clock;

constexpr double kRate = 48000.0;
// How far the fake audio thread may run ahead of the audio the worker has fed: well inside the
// ring, and shorter than the shortest snapshot step so no publication goes unseen.
constexpr double kLeadSeconds = 1.0;
// Generous: a sanitizer build analyses many times slower than real time.
constexpr double kStallSeconds = 60.0;

#if defined(__SANITIZE_THREAD__)
#define LIVE_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LIVE_UNDER_TSAN 1
#endif
#endif

using Song = test::StereoSong;

/** What the editor would have seen of one publication. */
struct Seen
{
    double heard; // the result's duration: the heard seconds of its snapshot
    bool valid, keyReady, minor, keyUnknown, keyChanged;
    int tonic, level;
    bool hasTempo;
    double bpm;
};

/** The fake audio thread: plays a song in blocks whose sizes cycle through a pattern, and between
    blocks watches the published results as an editor would. */
struct SongPlayer
{
    SongPlayer (LiveAnalyzer& a, const Song& s, std::vector<int> sizes)
        : analyzer (a), song (s), blockSizes (std::move (sizes))
    {
    }

    LiveAnalyzer& analyzer;
    const Song& song;
    std::vector<int> blockSizes;
    double played = 0.0; // seconds pushed so far

    std::vector<Seen> seen;
    std::shared_ptr<const AnalysisResult> last;

    void watch()
    {
        auto r = analyzer.latest();
        if (r != nullptr && r != last)
        {
            seen.push_back ({r->duration, r->valid, r->keyReady, r->minor, r->keyUnknown, r->keyChanged, r->tonic,
                             r->level, r->hasTempo, r->bpm});
            last = std::move (r);
        }
    }

    /** Plays the song, looping it, until seconds have been pushed or stop() holds; false when
        the worker stopped feeding. */
    template <class Stop> bool play (double seconds, Stop stop)
    {
        const auto total = static_cast<std::size_t> (seconds * kRate);
        const std::size_t length = song.left.size();
        std::size_t pos = 0;
        for (std::size_t k = 0; pos < total && !stop(); ++k)
        {
            const std::size_t at = pos % length;
            const auto n =
                std::min ({static_cast<std::size_t> (blockSizes[k % blockSizes.size()]), length - at, total - pos});
            const float* ptrs[] = {song.left.data() + at, song.right.data() + at};
            analyzer.processBlock (ptrs, 2, static_cast<int> (n));
            pos += n;
            played = static_cast<double> (pos) / kRate;
            watch();
            if (!waitUntil ([&] { return played - analyzer.heardSeconds.load() <= kLeadSeconds || stop(); }))
                return false;
        }
        return true;
    }

    /** Polls done() (watching the results meanwhile) until it holds; false after a long stall. */
    template <class Done> bool waitUntil (Done done)
    {
        const auto deadline = Clock::now() + std::chrono::duration<double> (kStallSeconds);
        while (!done())
        {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
            watch();
        }
        return true;
    }

    /** Waits until the worker has fed everything pushed (less the resampler's delay) or settled,
        and every publication raised so far has been watched. A settle comes after its
        publication; the songs here end away from a snapshot's due time, so none is still being
        taken when the feeding ends. */
    bool drain()
    {
        return waitUntil (
                   [&] {
                       return analyzer.heardSeconds.load() >= played - 0.05 ||
                              analyzer.status.load() == LiveStatus::Settled;
                   }) &&
               waitUntil ([&] { return seen.size() >= analyzer.resultGeneration.load(); });
    }
};

/** Heard seconds of the snapshot at which the published history says the analysis settles:
    the first one whose key has been ready, at the highest level, known, unchanged and the same
    for 40 s since the last snapshot that was not, with at least 30 s heard. -1 if none does. */
double settlePointOf (const std::vector<Seen>& history)
{
    double since = -1.0;
    int tonic = -2;
    bool minor = false;
    for (const auto& s : history)
    {
        const bool stable =
            s.keyReady && s.tonic == tonic && s.minor == minor && s.level == 2 && !s.keyUnknown && !s.keyChanged;
        if (!stable)
        {
            since = s.heard;
            tonic = s.tonic;
            minor = s.minor;
        }
        else if (s.heard >= 30.0 && s.heard - since >= 40.0)
            return s.heard;
    }
    return -1.0;
}

struct EndToEndCase
{
    const char* name;
    int tonic;
    bool minor;
    std::vector<test::Chord> chords; // one a beat, in the key above
    std::vector<int> blockSizes;
    bool keepListening;
};

class LiveEndToEnd : public ::testing::TestWithParam<EndToEndCase>
{
};

TEST_P (LiveEndToEnd, FindsTheKeyAndSettlesOnlyWhenStableLongEnough)
{
    const auto& c = GetParam();
    const Song song = test::makeStereoSong (c.chords, 60.0, kRate);
    const std::string expectedKey = lyr::keyName (c.tonic, c.minor);

    LiveAnalyzer analyzer;
    analyzer.prepare (kRate);
    analyzer.setContinuous (c.keepListening);
    analyzer.setActive (true);
    SongPlayer player (analyzer, song, c.blockSizes);

    // Kept listening, the song plays once; otherwise it loops until the analysis settles.
    const auto settled = [&] { return analyzer.status.load() == LiveStatus::Settled; };
    ASSERT_TRUE (player.play (c.keepListening ? song.seconds() : 2.0 * song.seconds(), settled))
        << "the worker stopped feeding at " << analyzer.heardSeconds.load() << " s";
    ASSERT_TRUE (player.drain());
    const auto& seen = player.seen;
    ASSERT_FALSE (seen.empty());
    EXPECT_EQ (seen.size(), analyzer.resultGeneration.load()) << "every publication was observed";

    // Only valid snapshots are published, and a key shows ready only once the engine has named it
    // for 6 s: every ready publication has the same key published at least 6 s before it and none
    // other in between.
    bool anyReady = false;
    for (std::size_t i = 0; i < seen.size(); ++i)
    {
        const auto& s = seen[i];
        SCOPED_TRACE (s.heard);
        EXPECT_TRUE (s.valid);
        EXPECT_GE (s.heard, 2.0);
        if (!s.keyReady)
            continue;
        anyReady = true;
        EXPECT_EQ (lyr::keyName (s.tonic, s.minor), expectedKey);
        std::size_t from = i;
        while (from > 0 && seen[from - 1].tonic == s.tonic && seen[from - 1].minor == s.minor)
            --from;
        EXPECT_GE (s.heard - seen[from].heard, 6.0) << "shown ready before the 6 s hold";
    }
    ASSERT_TRUE (anyReady) << "the key never showed ready";
    EXPECT_TRUE (seen.back().keyReady);
    EXPECT_EQ (lyr::keyName (seen.back().tonic, seen.back().minor), expectedKey);

    const double settlePoint = settlePointOf (seen);
    if (c.keepListening)
    {
        ASSERT_GT (settlePoint, 0.0) << "the song is long enough to settle had it not kept listening";
        EXPECT_EQ (analyzer.status.load(), LiveStatus::Listening);
        EXPECT_TRUE (analyzer.active.load());
        EXPECT_GT (analyzer.heardSeconds.load(), song.seconds() - 0.1) << "the whole song was analysed";
        return;
    }

    // Settled exactly at the first snapshot the rule names (not before, not after), published it,
    // and fed nothing after it.
    ASSERT_TRUE (settled()) << "heard " << analyzer.heardSeconds.load() << " s, published " << seen.size();
    EXPECT_FALSE (analyzer.active.load());
    EXPECT_EQ (seen.back().heard, settlePoint) << "settled at " << seen.back().heard << " s heard (-1: never by rule)";
    EXPECT_GE (settlePoint, 46.5);
    EXPECT_EQ (analyzer.heardSeconds.load(), settlePoint);

    // Parked: more audio is neither ringed nor fed, and nothing more is published.
    const auto generation = analyzer.resultGeneration.load();
    const float* ptrs[] = {song.left.data(), song.right.data()};
    for (int i = 0; i < 100; ++i)
        analyzer.processBlock (ptrs, 2, 512);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_EQ (analyzer.heardSeconds.load(), settlePoint);
    EXPECT_EQ (analyzer.resultGeneration.load(), generation);
    EXPECT_EQ (analyzer.status.load(), LiveStatus::Settled);
}

const std::vector<int> kVaryingBlocks{512, 64, 1024, 480, 1, 4096, 333, 2048, 128};

INSTANTIATE_TEST_SUITE_P (
    Songs, LiveEndToEnd,
    ::testing::Values (EndToEndCase{"DMajor512", 2, false, test::majorCadence (2), {512}, false},
#ifndef LIVE_UNDER_TSAN // the heaviest variants; one settling and one listening run suffice there
                       EndToEndCase{"GMinorVarying", 7, true, test::minorCadence (7), kVaryingBlocks, false},
                       // Every chord but the A7 is also B minor's.
                       EndToEndCase{"DMajorTurnaround", 2, false, test::majorTurnaround (2), {512}, false},
#endif
                       EndToEndCase{"BbMajorKeepListening", 10, false, test::majorCadence (10), kVaryingBlocks, true}),
    [] (const ::testing::TestParamInfo<EndToEndCase>& info) { return std::string (info.param.name); });

TEST (LiveEndToEndHeldChord, NoPublicationShowsATempo)
{
    // Struck after half a second of silence and held: one attack, then no onsets at all.
    Song song;
    song.rate = kRate;
    song.left = test::heldChord ({60, 64, 67}, kRate, 20.0, 0.5);
    song.right = song.left;

    LiveAnalyzer analyzer;
    analyzer.prepare (kRate);
    analyzer.setActive (true);
    SongPlayer player (analyzer, song, {512});
    ASSERT_TRUE (player.play (song.seconds(), [] { return false; }));
    ASSERT_TRUE (player.drain());
    ASSERT_GE (player.seen.size(), 5u);
    for (const auto& s : player.seen)
    {
        SCOPED_TRACE (s.heard);
        EXPECT_FALSE (s.hasTempo);
        EXPECT_EQ (s.bpm, 0.0);
    }
}
} // namespace
