#include "analysis/tempo/TempoAnalyzer.h"
#include "analysis/tempo/TempoAcf.h"
#include "support/Drums.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
constexpr double kRate = test::kInternalRate;

/** Samples that give exactly `frames` onset frames. */
std::size_t samplesForFrames (int frames)
{
    return 1024 + 256 * static_cast<std::size_t> (frames - 1);
}

lyr::TempoAnalyzer analyserOf (const std::vector<float>& x)
{
    lyr::TempoAnalyzer a;
    a.push (x.data(), x.size());
    return a;
}

std::vector<float> concat (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

//==============================================================================
// Envelopes

TEST (TempoEnvelopes, FirstFrameNeedsAFullFrameAndIsZero)
{
    lyr::TempoAnalyzer a;
    const auto x = test::noise (1024, 0.5f, 3);
    a.push (x.data(), 1023);
    EXPECT_TRUE (a.onsetEnvelope().empty());
    a.push (x.data() + 1023, 1);
    ASSERT_EQ (a.onsetEnvelope().size(), 1u);
    EXPECT_EQ (a.onsetEnvelope()[0], 0.0f);
    EXPECT_EQ (a.onsetLowEnvelope()[0], 0.0f);
    EXPECT_EQ (a.onsetHighEnvelope()[0], 0.0f);
    a.push (x.data(), 0);
    EXPECT_EQ (a.onsetEnvelope().size(), 1u);
}

TEST (TempoEnvelopes, SameEnvelopesForAnyBlockSplit)
{
    auto x = test::noise (22050, 0.1f, 9);
    test::mixInto (x, test::clicks (137.0, kRate, 1.0));
    const auto whole = analyserOf (x);
    EXPECT_EQ (whole.onsetEnvelope().size(), (x.size() - 1024) / 256 + 1);

    std::mt19937 gen (4);
    for (int maxBlock : {1, 7, 256, 1023, 5000})
    {
        SCOPED_TRACE (maxBlock);
        std::uniform_int_distribution<int> len (maxBlock == 1 ? 1 : 0, maxBlock);
        lyr::TempoAnalyzer split;
        for (std::size_t at = 0; at < x.size();)
        {
            const auto n = std::min (x.size() - at, static_cast<std::size_t> (len (gen)));
            split.push (x.data() + at, n);
            at += n;
        }
        EXPECT_EQ (split.onsetEnvelope(), whole.onsetEnvelope());
        EXPECT_EQ (split.onsetLowEnvelope(), whole.onsetLowEnvelope());
        EXPECT_EQ (split.onsetHighEnvelope(), whole.onsetHighEnvelope());
    }

    lyr::TempoAnalyzer single;
    for (std::size_t i = 0; i < 2048; ++i)
        single.push (x.data() + i, 1);
    EXPECT_EQ (single.onsetEnvelope().size(), 5u);
}

TEST (TempoEnvelopes, ResetGivesTheSameSecondRun)
{
    const auto x = test::drumPattern (test::DrumStyle::Rock, 112.0, kRate, 12.0);
    lyr::TempoAnalyzer a;
    a.push (x.data(), x.size());
    const auto first = a.onsetEnvelope();
    const auto estimate = a.analyze();
    a.reset();
    EXPECT_TRUE (a.onsetEnvelope().empty());
    a.push (x.data(), 500); // a partial frame must not survive the next reset either
    a.reset();
    a.push (x.data(), x.size());
    EXPECT_EQ (a.onsetEnvelope(), first);
    EXPECT_EQ (a.analyze().bpm, estimate.bpm);
}

TEST (TempoEnvelopes, ToneOnsetRisesThenSteadyToneStaysNearZero)
{
    const auto x = concat (test::silence (kRate, 0.5), test::harmonicTone (220.0, kRate, 1.5));
    const auto a = analyserOf (x);
    const auto& e = a.onsetEnvelope();
    const auto startFrame = static_cast<std::size_t> (0.5 * kRate / 256);
    float peak = 0.0f;
    for (std::size_t k = startFrame - 4; k <= startFrame + 1; ++k)
        peak = std::max (peak, e[k]);
    EXPECT_GT (peak, 0.1f);
    for (std::size_t k = startFrame + 8; k < e.size(); ++k)
        EXPECT_LT (e[k], 0.01f * peak) << "frame " << k;
}

TEST (TempoEnvelopes, KickFeedsTheLowBandAndHatTheHighBand)
{
    const test::DrumKit kit (kRate);
    const auto bandPeaks = [] (const std::vector<float>& hit)
    {
        auto x = test::silence (kRate, 1.0);
        test::addHit (x, hit, 0.5 * kRate);
        const auto a = analyserOf (x);
        const auto peak = [] (const std::vector<float>& e) { return *std::max_element (e.begin(), e.end()); };
        return std::pair{peak (a.onsetLowEnvelope()), peak (a.onsetHighEnvelope())};
    };
    const auto [kickLow, kickHigh] = bandPeaks (kit.kick);
    const auto [hatLow, hatHigh] = bandPeaks (kit.hat);
    EXPECT_GT (kickLow, 5.0f * kickHigh);
    EXPECT_GT (hatHigh, 5.0f * hatLow);
}

TEST (TempoEnvelopes, NonFiniteSamplesDoNotPoisonTheEnvelope)
{
    auto x = test::clicks (120.0, kRate, 20.0);
    x[x.size() / 3] = std::numeric_limits<float>::quiet_NaN();
    x[x.size() / 2] = std::numeric_limits<float>::infinity();
    const auto a = analyserOf (x);
    for (float v : a.onsetEnvelope())
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_NEAR (a.analyze().bpm, 120.0, 2.4);
}

//==============================================================================
// Autocorrelation and comb estimate

/** The autocorrelation written out directly, in double precision. */
std::vector<double> directAcf (const std::vector<float>& env, int maxLag)
{
    const int n = static_cast<int> (env.size());
    std::vector<double> d (env.size());
    for (int i = 0; i < n; ++i)
    {
        double sum = 0.0;
        const int lo = std::max (0, i - 43), hi = std::min (n, i + 44);
        for (int j = lo; j < hi; ++j)
            sum += env[static_cast<std::size_t> (j)];
        d[static_cast<std::size_t> (i)] =
            std::max (0.0f, env[static_cast<std::size_t> (i)] - static_cast<float> (sum / (hi - lo)));
    }
    const int m = std::min (n - 1, maxLag);
    std::vector<double> r (static_cast<std::size_t> (m + 2), 0.0);
    double r0 = 0.0;
    for (int i = 0; i < n; ++i)
        r0 += d[static_cast<std::size_t> (i)] * d[static_cast<std::size_t> (i)];
    if (r0 <= 0.0)
        return r;
    for (int k = 0; k <= m; ++k)
    {
        double s = 0.0;
        for (int i = 0; i + k < n; ++i)
            s += d[static_cast<std::size_t> (i)] * d[static_cast<std::size_t> (i + k)];
        r[static_cast<std::size_t> (k)] = s / r0 * n / (n - k);
    }
    return r;
}

TEST (TempoAcf, MatchesTheDirectAutocorrelationOnRandomEnvelopes)
{
    struct Case
    {
        int n, maxLag;
    };
    for (const auto c :
         {Case{1, 10}, Case{2, 5}, Case{50, 10}, Case{216, 1033}, Case{861, 581}, Case{1500, 1033}, Case{1000, -1}})
    {
        SCOPED_TRACE (testing::Message() << "n " << c.n << " maxLag " << c.maxLag);
        auto env = test::noise (static_cast<std::size_t> (c.n), 1.0f, static_cast<std::uint32_t> (c.n));
        for (auto& v : env)
            v = v * v * v * v; // sparse, spiky, non-negative: like an onset envelope
        const auto got = lyr::tempo::computeAcf (env.data(), c.n, c.maxLag);
        const auto want = directAcf (env, c.maxLag);
        ASSERT_EQ (got.values.size(), want.size());
        for (std::size_t k = 0; k < want.size(); ++k)
        {
            const double overlap = c.n / double (std::max<std::size_t> (1, c.n - std::min<std::size_t> (k, c.n - 1)));
            EXPECT_NEAR (got.values[k], want[k], 2e-5 * overlap) << "lag " << k;
        }
        if (!want.empty())
        {
            EXPECT_EQ (got.values.back(), 0.0f);
        }
    }
}

TEST (TempoAcf, SizeFollowsTheLagLimit)
{
    const auto env = test::noise (861, 1.0f, 2);
    EXPECT_EQ (lyr::tempo::computeAcf (env.data(), 861, 581).values.size(), 583u);
    EXPECT_EQ (lyr::tempo::computeAcf (env.data(), 861, 5000).values.size(), 862u);
    EXPECT_FLOAT_EQ (lyr::tempo::computeAcf (env.data(), 861, 581).values[0], 1.0f);
}

TEST (TempoAcf, ConstantEnvelopeGivesZeros)
{
    const std::vector<float> env (500, 0.37f);
    for (float v : lyr::tempo::computeAcf (env.data(), 500, 400).values)
        EXPECT_EQ (v, 0.0f);
}

lyr::tempo::Acf acfWithPeaks (std::initializer_list<std::pair<double, double>> lagHeights, int size = 583)
{
    lyr::tempo::Acf acf;
    acf.values.assign (static_cast<std::size_t> (size), 0.0f);
    acf.values[0] = 1.0f;
    for (int k = 1; k < size - 1; ++k)
        for (const auto& [lag, height] : lagHeights)
            acf.values[static_cast<std::size_t> (k)] +=
                static_cast<float> (height * std::max (0.0, 1.0 - std::abs (k - lag) / 2.0));
    return acf;
}

TEST (TempoComb, EdgeCasesOfTheSearch)
{
    const lyr::tempo::Acf zeros{std::vector<float> (583, 0.0f)};
    auto e = lyr::tempo::estimate (zeros, 55.0, 215.0);
    EXPECT_EQ (e.bpm, 55.0);
    EXPECT_EQ (e.score, 0.0);

    e = lyr::tempo::estimate (zeros, 120.0, 100.0);
    EXPECT_EQ (e.bpm, 120.0);
    EXPECT_EQ (e.score, -1e9);

    // Equal scores everywhere: the lowest tempo wins and no refinement moves it.
    const lyr::tempo::Acf flat{std::vector<float> (583, 0.5f)};
    e = lyr::tempo::estimate (flat, 100.0, 110.0);
    EXPECT_EQ (e.bpm, 100.0);
}

TEST (TempoComb, FindsThePeriodOfAPeakAndItsMultiples)
{
    for (double bpm : {57.0, 90.0, 123.4, 171.0, 210.0})
    {
        SCOPED_TRACE (bpm);
        const double lag = lyr::tempo::kLagToBpm / bpm;
        const auto acf = acfWithPeaks ({{lag, 0.8}, {2 * lag, 0.6}, {3 * lag, 0.4}, {4 * lag, 0.3}});
        EXPECT_NEAR (lyr::tempo::estimate (acf, 55.0, 215.0).bpm, bpm, 0.01 * bpm);
    }
}

//==============================================================================
// Candidates

TEST (TempoCandidates, NeedTwoAndAHalfSeconds)
{
    const auto x = test::clicks (120.0, kRate, 5.0);
    EXPECT_TRUE (analyserOf ({x.begin(), x.begin() + samplesForFrames (215)}).candidates().empty());
    EXPECT_FALSE (analyserOf ({x.begin(), x.begin() + samplesForFrames (216)}).candidates().empty());
}

TEST (TempoCandidates, ListKeepsItsInvariantsAndTheModelScores)
{
    constexpr std::array<double, 16> weights{0.6881, 1.2474, 0.066,  1.2125,  0.7868, 0.8769, -0.364, 0.4042,
                                             0.4992, 1.387,  1.4202, -3.0314, 1.1183, 1.1135, 0.3255, -0.7879};
    const std::vector<std::vector<float>> signals{
        test::clicks (97.0, kRate, 3.0),
        test::drumPattern (test::DrumStyle::Funk, 88.0, kRate, 30.0),
        test::drumPattern (test::DrumStyle::Shuffle, 141.0, kRate, 15.0),
        test::noise (static_cast<std::size_t> (8 * kRate), 0.3f, 21),
    };
    for (std::size_t s = 0; s < signals.size(); ++s)
    {
        SCOPED_TRACE (s);
        const auto a = analyserOf (signals[s]);
        const auto list = a.candidates();
        ASSERT_FALSE (list.empty());
        EXPECT_LE (list.size(), 22u);
        const double n = static_cast<double> (a.onsetEnvelope().size());
        std::vector<double> tempi;
        for (std::size_t i = 0; i < list.size(); ++i)
        {
            const auto& c = list[i];
            EXPECT_GE (c.bpm, 0.97 * 58.0 - 1e-9);
            EXPECT_LE (c.bpm, 1.03 * 200.0 + 1e-9);
            if (i > 0)
            {
                EXPECT_GE (list[i - 1].score, c.score);
            }
            double score = 0.0;
            for (std::size_t f = 0; f < 16; ++f)
                score += weights[f] * c.features[f];
            EXPECT_NEAR (c.score, score, 1e-9);
            const double lag = lyr::tempo::kLagToBpm / c.bpm;
            EXPECT_FLOAT_EQ (c.features[10], static_cast<float> (std::log2 (c.bpm / 120.0)));
            if (4.0 * lag > std::min (n, 7751.0))
            {
                EXPECT_EQ (c.features[12], 0.0f);
            }
            for (int f = 12; f < 16; ++f)
                EXPECT_GE (c.features[static_cast<std::size_t> (f)], 0.0f);
            tempi.push_back (c.bpm);
        }
        std::sort (tempi.begin(), tempi.end());
        for (std::size_t i = 1; i < tempi.size(); ++i)
            EXPECT_GE ((tempi[i] - tempi[i - 1]) / tempi[i - 1], 0.025);
    }
}

TEST (TempoCandidates, FlatEnvelopeGivesOnlyTheTempoTerms)
{
    const auto a = analyserOf (test::silence (kRate, 5.0));
    const auto list = a.candidates();
    ASSERT_EQ (list.size(), 3u);
    // Seed 55 BPM: 110, 73.3 and 82.5 survive, each snapped to the low end of its ±3 % range.
    EXPECT_NEAR (list[0].bpm, 0.97 * 110.0, 0.001);
    EXPECT_NEAR (list[1].bpm, 0.97 * 82.5, 0.001);
    EXPECT_NEAR (list[2].bpm, 0.97 * 55.0 * 4.0 / 3.0, 0.001);
    for (const auto& c : list)
        for (std::size_t f = 0; f < 16; ++f)
            if (f != 10 && f != 11)
            {
                EXPECT_EQ (c.features[f], 0.0f) << "feature " << f;
            }
}

//==============================================================================
// Decision

enum class Source
{
    Clicks,
    Rock,
    FourOnFloor,
    Funk,
};

struct TempoCase
{
    Source source;
    double bpm;
    double expected; // the reading of the model: the tempo itself, or its octave where noted
};

std::vector<float> render (Source source, double bpm, double seconds)
{
    switch (source)
    {
        case Source::Clicks:
            return test::clicks (bpm, kRate, seconds);
        case Source::Rock:
            return test::drumPattern (test::DrumStyle::Rock, bpm, kRate, seconds);
        case Source::FourOnFloor:
            return test::drumPattern (test::DrumStyle::FourOnFloor, bpm, kRate, seconds);
        case Source::Funk:
            return test::drumPattern (test::DrumStyle::Funk, bpm, kRate, seconds);
    }
    return {};
}

class TempoOnPatterns : public ::testing::TestWithParam<TempoCase>
{
};

TEST_P (TempoOnPatterns, TempoWithinTwoPercentAndExactHalfAndDouble)
{
    const auto c = GetParam();
    const auto e = analyserOf (render (c.source, c.bpm, 20.0)).analyze();
    EXPECT_NEAR (e.bpm, c.expected, 0.02 * c.expected);
    EXPECT_EQ (e.halfTime, e.bpm * 0.5);
    EXPECT_EQ (e.doubleTime, e.bpm * 2.0);
    EXPECT_GE (e.confidence, 0.4);
    EXPECT_LE (e.confidence, 1.0);
    EXPECT_LT (e.drift, 0.5);
    ASSERT_EQ (e.segments.size(), 1u);
    EXPECT_NEAR (e.segments[0].bpm, c.expected, 0.02 * c.expected);
}

// The model favours tempi near 141 BPM: bare pulses at 60 BPM read as 120, and at 160 BPM and
// above as half time, unless faster subdivisions (sixteenth hats) carry the fast reading.
INSTANTIATE_TEST_SUITE_P (Table, TempoOnPatterns,
                          ::testing::Values (TempoCase{Source::Clicks, 60, 120}, TempoCase{Source::Clicks, 72, 72},
                                             TempoCase{Source::Clicks, 85, 85}, TempoCase{Source::Clicks, 100, 100},
                                             TempoCase{Source::Clicks, 120, 120}, TempoCase{Source::Clicks, 140, 140},
                                             TempoCase{Source::Clicks, 150, 150}, TempoCase{Source::Clicks, 160, 80},
                                             TempoCase{Source::Clicks, 180, 90}, TempoCase{Source::Rock, 60, 120},
                                             TempoCase{Source::Rock, 72, 72}, TempoCase{Source::Rock, 90, 90},
                                             TempoCase{Source::Rock, 110, 110}, TempoCase{Source::Rock, 128, 128},
                                             TempoCase{Source::Rock, 160, 160}, TempoCase{Source::Rock, 174, 87},
                                             TempoCase{Source::Rock, 180, 90}, TempoCase{Source::FourOnFloor, 85, 85},
                                             TempoCase{Source::FourOnFloor, 124, 124},
                                             TempoCase{Source::FourOnFloor, 150, 150}, TempoCase{Source::Funk, 90, 90},
                                             TempoCase{Source::Funk, 100, 100}, TempoCase{Source::Funk, 174, 174}));

TEST (TempoDecision, NoTempoBelowTwoAndAHalfSeconds)
{
    const auto x = test::clicks (120.0, kRate, 12.0);
    const auto before = analyserOf ({x.begin(), x.begin() + samplesForFrames (215)}).analyze();
    EXPECT_EQ (before.bpm, 0.0);
    EXPECT_EQ (before.confidence, 0.0);

    const auto after = analyserOf ({x.begin(), x.begin() + samplesForFrames (216)}).analyze();
    EXPECT_GT (after.bpm, 0.0);
    EXPECT_EQ (after.drift, 0.0);
    EXPECT_TRUE (after.segments.empty());
    EXPECT_LE (after.confidence, 0.8 + 1e-12);

    // One full window: one segment over the whole audio with drift 0.
    const auto a = analyserOf ({x.begin(), x.begin() + samplesForFrames (861)});
    const auto one = a.analyze();
    ASSERT_EQ (one.segments.size(), 1u);
    EXPECT_EQ (one.segments[0].start, 0.0);
    EXPECT_DOUBLE_EQ (one.segments[0].end, 861 / lyr::tempo::kFrameRate);
    EXPECT_EQ (one.drift, 0.0);
}

TEST (TempoDecision, SilenceAndFlatMaterialGiveNoTempo)
{
    std::vector<std::vector<float>> flat{test::silence (kRate, 30.0), std::vector<float> (30 * 22050, 0.25f)};
    for (std::size_t i = 0; i < flat.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto e = analyserOf (flat[i]).analyze();
        EXPECT_EQ (e.bpm, 0.0);
        EXPECT_EQ (e.confidence, 0.0);
        EXPECT_EQ (e.halfTime, 0.0);
        EXPECT_EQ (e.doubleTime, 0.0);
        EXPECT_TRUE (e.segments.empty());
    }
}

TEST (TempoDecision, TempoChangeGivesTwoSegments)
{
    for (Source source : {Source::Clicks, Source::Rock})
    {
        SCOPED_TRACE (static_cast<int> (source));
        const auto e = analyserOf (concat (render (source, 100.0, 40.0), render (source, 130.0, 40.0))).analyze();
        ASSERT_EQ (e.segments.size(), 2u);
        EXPECT_EQ (e.segments[0].start, 0.0);
        EXPECT_NEAR (e.segments[0].end, 40.0, 5.0);
        EXPECT_EQ (e.segments[1].start, e.segments[0].end);
        EXPECT_NEAR (e.segments[1].end, 80.0, 0.1);
        EXPECT_NEAR (e.segments[0].bpm, 100.0, 2.0);
        EXPECT_NEAR (e.segments[1].bpm, 130.0, 2.6);
        EXPECT_GT (e.drift, 10.0);
    }
}

TEST (TempoDecision, SilentStretchKeepsTheTrackedTempo)
{
    const auto part = render (Source::Rock, 100.0, 30.0);
    const auto e = analyserOf (concat (concat (part, test::silence (kRate, 25.0)), part)).analyze();
    EXPECT_NEAR (e.bpm, 100.0, 2.0);
    EXPECT_LT (e.drift, 0.5);
    ASSERT_EQ (e.segments.size(), 1u);
    EXPECT_NEAR (e.segments[0].bpm, 100.0, 1.0);
    EXPECT_GE (e.confidence, 0.9);
}

//==============================================================================
// Tracking rules on hand-made window autocorrelations

enum class Pick
{
    Near,      // the window's best tempo near the tracked one
    Own,       // the window's own best tempo
    OwnHalf,   // ... halved
    OwnDouble, // ... doubled
};

struct TrackCase
{
    const char* name;
    double cur;        // tracked tempo before the window
    double ownBpm;     // the window's strongest periodicity (height 1)
    double nearBpm;    // a second periodicity near the tracked tempo
    double nearHeight; // 0 for none
    Pick expected;
};

class TempoTracking : public ::testing::TestWithParam<TrackCase>
{
};

TEST_P (TempoTracking, ChoosesTheWindowTempo)
{
    const auto c = GetParam();
    // Peaks on whole lags, so that the sampled autocorrelation peaks exactly there.
    const double k = lyr::tempo::kLagToBpm;
    const double ownLag = std::round (k / c.ownBpm), nearLag = std::round (k / c.nearBpm);
    const auto acf = acfWithPeaks ({{ownLag, 1.0}, {nearLag, c.nearHeight}});
    const double own = k / ownLag, near = k / nearLag;
    const double expected = c.expected == Pick::Near      ? near
                            : c.expected == Pick::Own     ? own
                            : c.expected == Pick::OwnHalf ? own * 0.5
                                                          : own * 2.0;
    EXPECT_NEAR (lyr::tempo::chooseTrackedTempo (acf, c.cur), expected, 0.003 * expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Rules, TempoTracking,
    ::testing::Values (TrackCase{"window agrees with the tracked tempo", 100.0, 101.0, 101.0, 0.0, Pick::Own},
                       TrackCase{"near peak scores three quarters: stays", 100.0, 140.0, 102.0, 0.8, Pick::Near},
                       TrackCase{"near peak scores 70 %, unrelated: jumps", 100.0, 140.0, 102.0, 0.7, Pick::Own},
                       TrackCase{"3:2 above with a 50 % near peak: stays", 100.0, 150.0, 98.0, 0.5, Pick::Near},
                       TrackCase{"3:2 above with a 30 % near peak: octave of the window", 100.0, 150.0, 98.0, 0.3,
                                 Pick::OwnHalf},
                       TrackCase{"4:3 above with a 45 % near peak: stays", 90.0, 120.0, 91.0, 0.45, Pick::Near},
                       TrackCase{"2:3 below with a 50 % near peak: stays", 120.0, 80.0, 121.0, 0.5, Pick::Near},
                       TrackCase{"unrelated 1.4 with a 50 % near peak: jumps", 100.0, 140.0, 99.0, 0.5, Pick::Own},
                       TrackCase{"double time alone: its half", 97.0, 200.0, 97.0, 0.0, Pick::OwnHalf},
                       TrackCase{"half time alone: its double", 170.0, 88.0, 170.0, 0.0, Pick::OwnDouble},
                       TrackCase{"octave beyond 230 BPM does not compete", 190.0, 130.0, 190.0, 0.0, Pick::Own}));

TEST (TempoTracking, SilentWindowKeepsTheTrackedTempo)
{
    const lyr::tempo::Acf zeros{std::vector<float> (583, 0.0f)};
    EXPECT_EQ (lyr::tempo::chooseTrackedTempo (zeros, 123.4), 123.4);
}

//==============================================================================
// Segments

std::vector<double> windowTimes (std::size_t k)
{
    std::vector<double> t;
    for (std::size_t i = 0; i < k; ++i)
        t.push_back ((430.0 * static_cast<double> (i) + 430.0) / lyr::tempo::kFrameRate);
    return t;
}

std::vector<double> repeated (std::initializer_list<std::pair<double, int>> runs)
{
    std::vector<double> x;
    for (const auto& [bpm, count] : runs)
        x.insert (x.end(), static_cast<std::size_t> (count), bpm);
    return x;
}

TEST (TempoSegments, GrowMergeAndTile)
{
    const auto check = [] (const std::vector<double>& tempi, std::vector<lyr::TempoSegment> want)
    {
        const auto t = windowTimes (tempi.size());
        const double duration = t.back() + 5.0;
        const auto got = lyr::tempo::buildTempoSegments (tempi, t, duration);
        ASSERT_EQ (got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_NEAR (got[i].start, want[i].start, 1e-9);
            EXPECT_NEAR (got[i].end, want[i].end < 0 ? duration : want[i].end, 1e-9);
            EXPECT_NEAR (got[i].bpm, want[i].bpm, 1e-9);
        }
    };
    const auto mid = [] (std::size_t i) { return 0.5 * (windowTimes (i + 1)[i - 1] + windowTimes (i + 1)[i]); };

    {
        SCOPED_TRACE ("steady");
        check (repeated ({{120.0, 10}}), {{0.0, -1.0, 120.0}});
    }
    {
        SCOPED_TRACE ("a single outlier is filtered away");
        check ({100, 100, 100, 140, 100, 100, 100, 100}, {{0.0, -1.0, 100.0}});
    }
    {
        SCOPED_TRACE ("two stretches split between the windows of the change");
        check (repeated ({{100.0, 8}, {130.0, 8}}), {{0.0, mid (8), 100.0}, {mid (8), -1.0, 130.0}});
    }
    {
        SCOPED_TRACE ("a short stretch in the middle merges into the one before");
        check (repeated ({{100.0, 6}, {130.0, 2}, {100.0, 6}}), {{0.0, mid (8), 100.0}, {mid (8), -1.0, 100.0}});
    }
    {
        SCOPED_TRACE ("two short stretches become one with the second tempo");
        check (repeated ({{100.0, 2}, {130.0, 2}}), {{0.0, -1.0, 130.0}});
    }
    {
        SCOPED_TRACE ("growing compares with the running mean");
        // 104 lies within 3 % of the mean 101.25 of the 100s and 102.5s; 107 not of 102.17.
        check (repeated ({{100.0, 4}, {102.5, 4}, {104.0, 4}, {107.0, 4}}),
               {{0.0, mid (12), (400.0 + 410.0 + 416.0) / 12.0}, {mid (12), -1.0, 107.0}});
    }
}
} // namespace
