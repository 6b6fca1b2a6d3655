/*
 * Tests computeChroma, which folds the analyzer's separated frames into 12-class chroma rows, a
 * bass-register row and a per-frame weight, plus the per-mode band weights applied to bins.
 * Signals are built from sines, pushed, padded with 8192 zeros and flushed, so every frame is
 * complete before the series is taken. Rows hold 12 floats per frame with class 0 at C, so A is
 * class 9. The tests check where energy lands, that normalised rows sum to 1, and how loudness,
 * tuning offset and salience change the result.
 */
#include "analysis/signal/ChromaAnalyzer.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace
{
constexpr double kRate = test::kInternalRate;

lyr::ChromaAnalyzer finished (const std::vector<float>& x, const lyr::ChromaConfig& config = {})
{
    lyr::ChromaAnalyzer a (config);
    a.push (x.data(), x.size());
    // Trailing zeros let frames up to the signal's end be emitted, since a frame needs 8192
    // samples past its position. flush(true) then separates the last look-ahead frames.
    const std::vector<float> tail (8192, 0.0f);
    a.push (tail.data(), tail.size());
    a.flush (true);
    return a;
}

const float* row (const std::vector<float>& v, int f)
{
    return v.data() + f * 12;
}

// Mean chroma over the frames that carry weight.
std::array<float, 12> weightedMean (const lyr::ChromaSeries& s)
{
    // Each class sums weight·value over all frames, so zero-weight frames contribute nothing. The
    // row is then rescaled to sum to 1.
    std::array<float, 12> m{};
    for (int f = 0; f < s.frames; ++f)
        for (int k = 0; k < 12; ++k)
            m[static_cast<std::size_t> (k)] += s.weight[static_cast<std::size_t> (f)] * row (s.chroma, f)[k];
    const float total = std::accumulate (m.begin(), m.end(), 0.0f);
    for (auto& v : m)
        v /= total;
    return m;
}

std::vector<float> sines (std::initializer_list<double> hz, double seconds = 2.0)
{
    std::vector<float> x;
    for (double f : hz)
        test::mixInto (x, test::sine (f, kRate, seconds, 0.2));
    return x;
}

double centsAbove (double hz, double cents)
{
    // For example, 30 cents above 440 Hz is 440·2^(30/1200) ≈ 447.7 Hz.
    return hz * std::pow (2.0, cents / 1200.0);
}

TEST (ChromaComputation, NoFramesGiveAnEmptySeries)
{
    lyr::ChromaConfig config;
    config.hop = 2048;
    // An analyzer that was never fed still returns a well-formed series: zero frames, empty
    // vectors, and a frame duration of hop/rate.
    const auto s = lyr::ChromaAnalyzer (config).computeChroma (0.0, lyr::AnalysisMode::Automatic);
    EXPECT_EQ (s.frames, 0);
    EXPECT_TRUE (s.chroma.empty() && s.bass.empty() && s.weight.empty());
    EXPECT_EQ (s.voicedSeconds, 0.0);
    EXPECT_DOUBLE_EQ (s.frameSec, 2048.0 / kRate);
}

TEST (ChromaComputation, SilenceHasNoWeightAndZeroRows)
{
    const auto s = finished (test::silence (kRate, 1.0)).computeChroma (0.0, lyr::AnalysisMode::FullMix);
    ASSERT_GT (s.frames, 0);
    EXPECT_EQ (s.voicedSeconds, 0.0);
    // Silent frames keep all-zero rows instead of being normalised, and they carry no weight.
    for (float w : s.weight)
        EXPECT_EQ (w, 0.0f);
    for (float v : s.chroma)
        EXPECT_EQ (v, 0.0f);
    for (float v : s.bass)
        EXPECT_EQ (v, 0.0f);
}

TEST (ChromaComputation, SineConcentratesOnItsPitchClass)
{
    const auto a = finished (test::sine (440.0, kRate, 2.0));
    const auto s = a.computeChroma (0.0, lyr::AnalysisMode::Automatic);
    ASSERT_EQ (s.frames, a.processed());
    const int f = s.frames / 2;
    // Square-rooted magnitudes keep some of the kernel's side lobes on the neighbours.
    EXPECT_GT (row (s.chroma, f)[9], 0.7f);
    for (int k = 0; k < 12; ++k)
    {
        if (k != 9)
        {
            EXPECT_LT (row (s.chroma, f)[k], 0.1f) << "class " << k;
        }
    }
    // A weighted frame's chroma row is normalised to sum to 1.
    EXPECT_NEAR (std::accumulate (row (s.chroma, f), row (s.chroma, f) + 12, 0.0f), 1.0f, 1e-5f);
    // A steady frame at the loudness reference: clarity 1, loudness 1, so only the ratio counts.
    EXPECT_NEAR (s.weight[static_cast<std::size_t> (f)], 0.3f + 0.7f * a.harmonicRatio()[static_cast<std::size_t> (f)],
                 1e-5f);
    // Nearly the full two seconds must count as voiced.
    EXPECT_GT (s.voicedSeconds, 1.9);
}

struct ChordCase
{
    const char* name;
    std::vector<double> hz;
    std::vector<int> pitchClasses; // the strongest classes, in any order
};

class ChromaOnChords : public ::testing::TestWithParam<ChordCase>
{
};

TEST_P (ChromaOnChords, StrongestClassesAreTheChordTones)
{
    const auto& c = GetParam();
    std::vector<float> x;
    for (double f : c.hz)
        test::mixInto (x, test::sine (f, kRate, 2.0, 0.2));
    // The weighted mean over the clip is taken and the classes are sorted by strength. The first
    // N, where N is the number of expected classes, are then compared as a set.
    const auto mean = weightedMean (finished (x).computeChroma (0.0, lyr::AnalysisMode::FullMix));
    std::vector<int> order (12);
    std::iota (order.begin(), order.end(), 0);
    std::sort (order.begin(), order.end(),
               [&] (int p, int q) { return mean[static_cast<std::size_t> (p)] > mean[static_cast<std::size_t> (q)]; });
    std::vector<int> top (order.begin(), order.begin() + static_cast<std::ptrdiff_t> (c.pitchClasses.size()));
    std::sort (top.begin(), top.end());
    auto expected = c.pitchClasses;
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (top, expected);
}

// Classes count from C = 0. C E G gives 0 4 7, A C E gives 9 0 4, and 185 Hz (F♯) with 493.88 Hz
// (B) gives 6 and 11. The lambda names each case after its name field.
INSTANTIATE_TEST_SUITE_P (Table, ChromaOnChords,
                          ::testing::Values (ChordCase{"CMajor", {261.63, 329.63, 392.0}, {0, 4, 7}},
                                             ChordCase{"AMinor", {220.0, 261.63, 329.63}, {9, 0, 4}},
                                             ChordCase{"FSharpAndB", {185.0, 493.88}, {6, 11}}),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (ChromaComputation, TuningOffsetRealignsADetunedTone)
{
    const auto a = finished (test::sine (centsAbove (440.0, 30.0), kRate, 2.0));
    const auto tuned = weightedMean (a.computeChroma (30.0, lyr::AnalysisMode::FullMix));
    const auto plain = weightedMean (a.computeChroma (0.0, lyr::AnalysisMode::FullMix));
    // With the 30-cent offset passed in, A stays above 0.7. Without it, the detuned tone leaks
    // toward A♯, which then gets more than twice its tuned share.
    EXPECT_GT (tuned[9], 0.7f);
    EXPECT_GT (plain[10], 2.0f * tuned[10]);
    EXPECT_LT (plain[9], tuned[9]);
}

TEST (ChromaComputation, ExtremeTuningsStayInRange)
{
    // At ±50 cents bins fall on semitone borders; the classes must wrap, not run off the row.
    const auto a = finished (sines ({32.7, 65.41, 440.0, 3951.07}, 1.0));
    // Offsets of exactly ±50, just under 50, beyond an octave (1250) and NaN must each still give
    // rows summing to 1. The tones sit near both ends of the bin range.
    for (double cents : {-50.0, 50.0, 49.999, 1250.0, std::numeric_limits<double>::quiet_NaN()})
    {
        SCOPED_TRACE (cents);
        const auto s = a.computeChroma (cents, lyr::AnalysisMode::Automatic);
        for (int f = 0; f < s.frames; ++f)
            EXPECT_NEAR (std::accumulate (row (s.chroma, f), row (s.chroma, f) + 12, 0.0f), 1.0f, 1e-4f);
    }
}

TEST (ChromaComputation, BassChromaHearsOnlyTheLowRegister)
{
    // E2 under a C5: the bass row follows E, the full row is shared.
    const auto s = finished (sines ({82.41, 523.25})).computeChroma (0.0, lyr::AnalysisMode::FullMix);
    const int f = s.frames / 2;
    // 82.41 Hz is E (class 4) and 523.25 Hz is C (class 0).
    EXPECT_GT (row (s.bass, f)[4], 0.7f);
    EXPECT_LT (row (s.bass, f)[0], 0.05f);
    EXPECT_GT (row (s.chroma, f)[0], 0.3f);
}

TEST (ChromaComputation, BandWeightsFollowTheirMode)
{
    using M = lyr::AnalysisMode;
    const auto bass = lyr::ChromaAnalyzer::bandWeights (M::Bass);
    ASSERT_EQ (bass.size(), 252u);
    for (int b = 0; b < 252; ++b)
    {
        const double hz = lyr::ChromaAnalyzer::binFrequency (b);
        // In Bass mode, bins up to 105 have weight 1 and every bin at or above 700 Hz has 0.2. Bin
        // 105 is 105/36 octaves above 32.703 Hz, about 247 Hz.
        if (b <= 105)
        {
            EXPECT_FLOAT_EQ (bass[static_cast<std::size_t> (b)], 1.0f) << b;
        }
        if (hz >= 700.0)
        {
            EXPECT_FLOAT_EQ (bass[static_cast<std::size_t> (b)], 0.2f) << b;
        }
    }
    // Mode values outside the enum get all-ones weights.
    for (float w : lyr::ChromaAnalyzer::bandWeights (static_cast<M> (7)))
        EXPECT_EQ (w, 1.0f);
    for (float w : lyr::ChromaAnalyzer::bandWeights (static_cast<M> (-1)))
        EXPECT_EQ (w, 1.0f);

    struct Case
    {
        M mode;
        int bin;
        float weight;
    };
    // The lowest bin's weight differs per mode, while bin 135 (440 Hz) keeps weight 1 in FullMix
    // and Vocal. Each value is checked within 0.02.
    const Case cases[] = {{M::FullMix, 0, 0.55f},
                          {M::Automatic, 0, 0.55f},
                          {M::FullMix, 135, 1.0f},
                          {M::Vocal, 0, 0.15f},
                          {M::Vocal, 135, 1.0f},
                          {M::Instrument, 0, 0.4f},
                          {M::FullMix, 251, 0.3f + 0.7f * 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR (lyr::ChromaAnalyzer::bandWeights (c.mode)[static_cast<std::size_t> (c.bin)], c.weight, 0.02f)
            << "mode " << static_cast<int> (c.mode) << " bin " << c.bin;
}

TEST (ChromaComputation, QuietFramesGetLessWeightAndSilentOnesNone)
{
    // A loud second, a second 20 dB down, a second of silence.
    auto x = test::sine (440.0, kRate, 1.0, 0.5);
    const auto quiet = test::sine (440.0, kRate, 1.0, 0.05);
    x.insert (x.end(), quiet.begin(), quiet.end());
    x.resize (x.size() + 22050, 0.0f);
    const auto s = finished (x).computeChroma (0.0, lyr::AnalysisMode::FullMix);
    // At 1024-sample hops, frames 10, 32 and 60 fall well inside the loud, quiet and silent
    // seconds respectively.
    const auto loudWeight = s.weight[10], quietWeight = s.weight[32], silentWeight = s.weight[60];
    // A tenfold amplitude drop must scale the weight by 0.1^0.3 ≈ 0.50, i.e. weight follows
    // amplitude to the power 0.3.
    EXPECT_NEAR (quietWeight / loudWeight, std::pow (0.1f, 0.3f), 0.03f);
    EXPECT_EQ (silentWeight, 0.0f);
    // Only the two sounding seconds count as voiced, within half a second.
    EXPECT_NEAR (s.voicedSeconds, 2.0, 0.5);
}

TEST (ChromaComputation, SalienceBlendsInTheHarmonicSum)
{
    // A tone with harmonics: the harmonic sum reshapes the row, the tone's class stays on top.
    const auto x = test::harmonicTone (130.81, kRate, 1.5);
    lyr::ChromaConfig plainConfig, blendConfig;
    // salience 1 applies the harmonic-sum blend fully, while the default config serves as the
    // unblended baseline.
    blendConfig.salience = 1.0f;
    const auto plain = finished (x, plainConfig).computeChroma (0.0, lyr::AnalysisMode::FullMix);
    const auto blend = finished (x, blendConfig).computeChroma (0.0, lyr::AnalysisMode::FullMix);
    ASSERT_EQ (plain.frames, blend.frames);
    const int f = plain.frames / 2;
    EXPECT_NE (std::vector<float> (row (plain.chroma, f), row (plain.chroma, f) + 12),
               std::vector<float> (row (blend.chroma, f), row (blend.chroma, f) + 12));
    // 130.81 Hz is C, class 0, which must remain the strongest class with and without the blend.
    for (const auto* s : {&plain, &blend})
        EXPECT_EQ (std::max_element (row (s->chroma, f), row (s->chroma, f) + 12) - row (s->chroma, f), 0);
    // The bass row takes no salience.
    EXPECT_EQ (std::vector<float> (row (plain.bass, f), row (plain.bass, f) + 12),
               std::vector<float> (row (blend.bass, f), row (blend.bass, f) + 12));
}
} // namespace
