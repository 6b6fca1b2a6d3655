/*
 * Tests the constant-Q chroma front end: the shared kernel table, where sine peaks land among the
 * 252 bins, when frames are emitted for a given hop, and the harmonic/percussive separation
 * applied to those frames. Most tests push a synthetic signal through analyse() and then read the
 * raw frames, harmonic frames, per-frame RMS and harmonic ratio. Raw and harmonic frames are flat
 * vectors holding kBins floats per frame. Separation trails the raw frames, so tests that compare
 * complete output call flush(true) first. flush(false) leaves the pending frames alone.
 */
#include "analysis/signal/ChromaAnalyzer.h"
#include "analysis/signal/CqtKernel.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace
{
constexpr int kBins = lyr::ChromaAnalyzer::kBins;
constexpr double kRate = test::kInternalRate;

// Feeds the whole signal in one push and returns without flushing, so the last few frames may not
// yet be separated.
lyr::ChromaAnalyzer analyse (const std::vector<float>& x, const lyr::ChromaConfig& config = {})
{
    lyr::ChromaAnalyzer a (config);
    a.push (x.data(), x.size());
    return a;
}

// Frames are stored back to back, so frame f starts at offset f·kBins. There is no bounds check,
// so f must be below the frame count.
const float* rawFrame (const lyr::ChromaAnalyzer& a, int f)
{
    return a.rawFrames().data() + f * kBins;
}
const float* harmonicFrame (const lyr::ChromaAnalyzer& a, int f)
{
    return a.harmonicFrames().data() + f * kBins;
}

TEST (CqtKernel, CoversEveryBinInOrder)
{
    const auto& k = lyr::CqtKernel::get();
    // There is one start offset per bin plus a closing one, so starts holds kBins + 1 values and
    // the last equals the entry count. The strictly rising check means no bin has an empty range.
    ASSERT_EQ (k.starts.size(), 253u);
    EXPECT_EQ (k.starts.front(), 0);
    EXPECT_EQ (k.starts.back(), static_cast<int> (k.entries.size()));
    for (int b = 0; b < kBins; ++b)
        EXPECT_LT (k.starts[b], k.starts[b + 1]) << "bin " << b;
    for (const auto& e : k.entries)
        ASSERT_TRUE (e.bin >= 0 && e.bin <= 8192);
    // get() must return the same instance on each call.
    EXPECT_EQ (&k, &lyr::CqtKernel::get());
    // Bin 0 sits at 32.703 Hz and bin 135 at 440 Hz. Since 440/32.703 ≈ 13.45 = 2^3.75, 3.75
    // octaves span 135 bins, which gives 36 bins per octave, three per semitone.
    EXPECT_NEAR (lyr::ChromaAnalyzer::binFrequency (0), 32.70319566257483, 1e-12);
    EXPECT_NEAR (lyr::ChromaAnalyzer::binFrequency (135), 440.0, 1e-9);
}

struct PeakCase
{
    double hz;
    int bin;
};

class ConstantQOnSines : public ::testing::TestWithParam<PeakCase>
{
};

TEST_P (ConstantQOnSines, PeakLandsInTheBinWithTheSinesAmplitude)
{
    const auto c = GetParam();
    // A 1.5 s sine at amplitude 0.5. The middle frame is far from both ends, so the kernel sees a
    // steady tone and the peak bin should match the amplitude within 0.03.
    const auto a = analyse (test::sine (c.hz, kRate, 1.5, 0.5));
    const int f = static_cast<int> (a.frameRms().size()) / 2;
    const float* raw = rawFrame (a, f);
    EXPECT_EQ (std::max_element (raw, raw + kBins) - raw, c.bin);
    EXPECT_NEAR (raw[c.bin], 0.5f, 0.03f);
}

// Expected bins follow 36·log2(hz/32.703). 65.41 Hz is one octave up (36), 110 Hz gives 36·1.75 =
// 63, and 1760 and 3520 Hz are two and three octaves above 440 (135 + 72 = 207, 135 + 108 = 243).
INSTANTIATE_TEST_SUITE_P (Table, ConstantQOnSines,
                          ::testing::Values (PeakCase{440.0, 135}, PeakCase{65.40639132514966, 36}, PeakCase{110.0, 63},
                                             PeakCase{1760.0, 207}, PeakCase{3520.0, 243}));

TEST (ChromaAnalyzer, FramesAppearOnceTheirCentreHasArrived)
{
    struct Case
    {
        int hop;
        std::size_t samples;
        std::size_t frames;
    };
    // The counts fit one rule: the frame at position f·hop appears once f·hop + 8192 samples have
    // been pushed. With hop 1024 and 22050 samples, f·1024 ≤ 13858 allows f = 0..13, so 14 frames.
    // Hop 1 with 8200 samples allows f = 0..8, so nine frames.
    const Case cases[] = {{1024, 8191, 0},  {1024, 8192, 1}, {1024, 22050, 14},
                          {2048, 22050, 7}, {1, 8200, 9},    {16384, 40000, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "hop " << c.hop << ", " << c.samples << " samples");
        lyr::ChromaConfig config;
        config.hop = c.hop;
        const auto a = analyse (test::noise (c.samples, 0.1f, 3), config);
        EXPECT_EQ (a.frameRms().size(), c.frames);
        EXPECT_EQ (a.rawFrames().size(), c.frames * kBins);
    }

    // The first frame is centred on sample 0: its RMS covers 1024 pre-pad zeros and 1024 samples.
    std::vector<float> ones (8192, 1.0f);
    const auto a = analyse (ones);
    ASSERT_EQ (a.frameRms().size(), 1u);
    // The mean square of 1024 zeros and 1024 ones is 0.5.
    EXPECT_NEAR (a.frameRms()[0], std::sqrt (0.5f), 1e-6f);
}

TEST (ChromaAnalyzer, AnyBlockSplitGivesIdenticalFrames)
{
    auto x = test::harmonicTone (220.0, kRate, 1.0);
    test::mixInto (x, test::noise (x.size(), 0.05f, 4));
    const auto whole = analyse (x);
    ASSERT_EQ (whole.frameRms().size(), 14u);

    // pieces receives random block sizes from 1 to 5000 samples. Every output must be
    // bit-identical to the single-push result, so no buffering step may depend on where blocks
    // end.
    lyr::ChromaAnalyzer pieces;
    std::mt19937 gen (7);
    std::uniform_int_distribution<std::size_t> size (1, 5000);
    for (std::size_t i = 0; i < x.size();)
    {
        const std::size_t n = std::min (size (gen), x.size() - i);
        pieces.push (x.data() + i, n);
        i += n;
    }
    EXPECT_EQ (pieces.rawFrames(), whole.rawFrames());
    EXPECT_EQ (pieces.frameRms(), whole.frameRms());
    EXPECT_EQ (pieces.processed(), whole.processed());
    EXPECT_EQ (pieces.harmonicFrames(), whole.harmonicFrames());
    EXPECT_EQ (pieces.harmonicRatio(), whole.harmonicRatio());
}

TEST (ChromaAnalyzer, SeparationWaitsForItsLookAhead)
{
    auto a = analyse (test::sine (440.0, kRate, 1.0));
    const int frames = static_cast<int> (a.frameRms().size());
    // With default settings, separation lags the raw frames by six frames. Even so, harmonicFrames
    // already holds a row for every frame.
    EXPECT_EQ (a.processed(), frames - 6);
    EXPECT_EQ (a.harmonicFrames().size(), static_cast<std::size_t> (frames) * kBins);
    // flush(false) separates nothing more. flush(true) finishes the trailing frames.
    a.flush (false);
    EXPECT_EQ (a.processed(), frames - 6);
    a.flush (true);
    EXPECT_EQ (a.processed(), frames);

    // With hpss off, separation is a pass-through: harmonic frames equal raw ones, every ratio is
    // 1, and nothing waits for look-ahead.
    lyr::ChromaConfig off;
    off.hpss = false;
    const auto b = analyse (test::sine (440.0, kRate, 1.0), off);
    EXPECT_EQ (b.processed(), frames);
    EXPECT_EQ (b.harmonicFrames(), b.rawFrames());
    for (float r : b.harmonicRatio())
        EXPECT_EQ (r, 1.0f);
}

// The obvious separation, straight from the definition, to check the fast medians against.
std::vector<float> referenceSeparation (const lyr::ChromaAnalyzer& a, const lyr::ChromaConfig& c)
{
    const int frames = static_cast<int> (a.frameRms().size());
    std::vector<float> out (a.rawFrames().size());
    for (int f = 0; f < frames; ++f)
        for (int b = 0; b < kBins; ++b)
        {
            std::vector<float> across;
            // The across-frequency window takes hpssFreq/2 bins on each side, clipped at the row's
            // ends. Integer division makes an even size act like the next odd one, so 10 gives 11
            // bins.
            for (int k = std::max (0, b - c.hpssFreq / 2); k <= std::min (kBins - 1, b + c.hpssFreq / 2); ++k)
                across.push_back (rawFrame (a, f)[k]);
            std::vector<float> along;
            // The along-time window takes hpssTime/2 frames on each side, clipped at the first and
            // last frame.
            for (int t = std::max (0, f - c.hpssTime / 2); t <= std::min (frames - 1, f + c.hpssTime / 2); ++t)
                along.push_back (rawFrame (a, t)[b]);
            std::sort (across.begin(), across.end());
            std::sort (along.begin(), along.end());
            // For an even-sized clipped window, size/2 picks the upper of the two middle values
            // rather than averaging them.
            const float p = across[across.size() / 2], h = along[along.size() / 2];
            // This is a soft mask h²/(p²+h²). The 1e-20 keeps an all-zero neighbourhood from
            // dividing by zero and gives mask 0 there.
            const float mask = h * h / (p * p + h * h + 1e-20f);
            // Gain runs from the floor at mask 0 up to 1 at mask 1. For example, floor 0.15 with
            // mask 0.5 gives gain 0.575.
            out[static_cast<std::size_t> (f * kBins + b)] =
                ((1.0f - c.hpssFloor) * mask + c.hpssFloor) * rawFrame (a, f)[b];
        }
    return out;
}

TEST (ChromaAnalyzer, SeparationMatchesTheMedianDefinition)
{
    auto x = test::harmonicTone (196.0, kRate, 1.2);
    test::mixInto (x, test::clicks (240.0, kRate, 1.2));
    test::mixInto (x, test::noise (x.size(), 0.02f, 5));
    struct Case
    {
        int time, freq;
        float floor;
    };
    // {0,0,…} shrinks both windows to the bin itself, so p = h and the mask is 0.5 wherever the
    // bin is nonzero, giving gain 0.75. {1,600} uses one frame in time and the whole row in
    // frequency. {70,…} reaches past both ends of the clip, which exercises the clipping.
    const Case cases[] = {{13, 37, 0.15f}, {4, 10, 0.0f}, {0, 0, 0.5f}, {1, 600, 0.15f}, {70, 37, 0.15f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "time " << c.time << " freq " << c.freq << " floor " << c.floor);
        lyr::ChromaConfig config;
        config.hpssTime = c.time;
        config.hpssFreq = c.freq;
        config.hpssFloor = c.floor;
        auto a = analyse (x, config);
        a.flush (true);
        const auto expected = referenceSeparation (a, config);
        ASSERT_EQ (a.harmonicFrames().size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR (a.harmonicFrames()[i], expected[i], 1e-6f * (1.0f + expected[i])) << "value " << i;
    }
}

TEST (ChromaAnalyzer, FloorOfOneLeavesFramesUnchanged)
{
    lyr::ChromaConfig config;
    // A floor of 1 makes the gain (1 − 1)·mask + 1 = 1 whatever the mask, so frames must match
    // exactly.
    config.hpssFloor = 1.0f;
    auto x = test::sine (330.0, kRate, 1.0);
    test::mixInto (x, test::clicks (180.0, kRate, 1.0));
    auto a = analyse (x, config);
    a.flush (true);
    EXPECT_EQ (a.harmonicFrames(), a.rawFrames());
}

TEST (ChromaAnalyzer, SeparationKeepsASteadyToneAndRemovesAClick)
{
    auto x = test::sine (440.0, kRate, 2.0);
    const std::size_t clickAt = 22050;
    // A single-sample impulse is added on top of the steady sine.
    x[clickAt] += 1.0f;
    auto a = analyse (x);
    a.flush (true);
    const int f = static_cast<int> (clickAt / 1024); // the frame nearest the click (centre 21504)
    // The tone survives at the harmonic bin...
    EXPECT_GT (harmonicFrame (a, f)[135] / rawFrame (a, f)[135], 0.95f);
    // ...while the click's broadband energy, far from the tone, is mostly gone.
    double rawFar = 0.0, keptFar = 0.0;
    // Bins more than 12 away from 135, i.e. beyond four semitones, count as far from the tone.
    for (int b = 0; b < kBins; ++b)
        if (std::abs (b - 135) > 12)
        {
            rawFar += rawFrame (a, f)[b];
            keptFar += harmonicFrame (a, f)[b];
        }
    EXPECT_GT (rawFar, 0.02);
    // The click's far energy must be clearly present in the raw frame and cut by at least three
    // quarters after separation.
    EXPECT_LT (keptFar, 0.25 * rawFar);
    // The click frame's harmonic ratio must fall below that of the frame eight hops earlier, where
    // only the tone sounds.
    EXPECT_LT (a.harmonicRatio()[static_cast<std::size_t> (f)], a.harmonicRatio()[static_cast<std::size_t> (f) - 8]);
}

TEST (ChromaAnalyzer, SettingsOutsideTheirRangeAreClamped)
{
    struct Case
    {
        int hop, time, freq;
        int hopAfter, timeAfter, freqAfter;
    };
    // Hop is held to 1..16384, and both median sizes are held to at least 0. In-range values pass
    // through untouched.
    const Case cases[] = {{0, -3, -1, 1, 0, 0}, {-100, 13, 37, 1, 13, 37}, {1 << 20, 5, 7, 16384, 5, 7}};
    for (const auto& c : cases)
    {
        lyr::ChromaConfig config;
        config.hop = c.hop;
        config.hpssTime = c.time;
        config.hpssFreq = c.freq;
        auto a = analyse (test::sine (440.0, kRate, 0.4), config);
        EXPECT_EQ (a.config().hop, c.hopAfter);
        EXPECT_EQ (a.config().hpssTime, c.timeAfter);
        EXPECT_EQ (a.config().hpssFreq, c.freqAfter);
        a.flush (true);
        // Even with clamped settings, flush(true) must finish every frame.
        EXPECT_EQ (a.processed(), static_cast<int> (a.frameRms().size()));
    }
}

TEST (ChromaAnalyzer, ResetStartsAgainWithTheSameSettings)
{
    lyr::ChromaConfig config;
    config.hop = 2048;
    const auto x = test::harmonicTone (261.63, kRate, 1.0);
    auto a = analyse (x, config);
    const auto first = a.harmonicFrames();
    // reset() clears frames, progress and the pre-pad flag but keeps the configuration. Pushing
    // the same input again must therefore reproduce the first run's harmonic frames exactly.
    a.reset();
    EXPECT_EQ (a.processed(), 0);
    EXPECT_TRUE (a.rawFrames().empty());
    EXPECT_FALSE (a.prepadded());
    a.push (x.data(), x.size());
    EXPECT_EQ (a.harmonicFrames(), first);
    EXPECT_EQ (a.config().hop, 2048);
}

TEST (ChromaAnalyzer, NonFiniteSamplesCountAsSilence)
{
    auto x = test::sine (440.0, kRate, 1.0);
    auto y = x;
    // NaN and infinity must yield the same raw frames as zeros at those positions.
    y[10000] = std::numeric_limits<float>::quiet_NaN();
    y[10001] = std::numeric_limits<float>::infinity();
    x[10000] = x[10001] = 0.0f;
    EXPECT_EQ (analyse (y).rawFrames(), analyse (x).rawFrames());
}

TEST (ChromaAnalyzer, LowBandEnergyFraction)
{
    // A fresh analyzer with no frames reports 0. Silence must report 0 too, not a division by a
    // zero total.
    EXPECT_EQ (lyr::ChromaAnalyzer().lowBandEnergyFraction(), 0.0);
    struct Case
    {
        std::vector<float> x;
        double lo, hi;
    };
    const Case cases[] = {{test::silence (kRate, 1.0), 0.0, 0.0},
                          {test::sine (100.0, kRate, 1.0), 0.98, 1.0},
                          {test::sine (1000.0, kRate, 1.0), 0.0, 0.02}};
    for (const auto& c : cases)
    {
        auto a = analyse (c.x);
        a.flush (true);
        const double v = a.lowBandEnergyFraction();
        EXPECT_GE (v, c.lo);
        EXPECT_LE (v, c.hi);
    }
}
} // namespace
