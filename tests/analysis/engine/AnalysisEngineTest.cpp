/*
 * Tests for lyr::AnalysisEngine, which analyses either a whole buffer through the static
 * analyzeBuffer or a stream fed by pushAudio and read with snapshot. Synthetic cadences, tones and
 * silence from the test support code go in, and the tests check the reported key, confidence,
 * tuning, expected-key transpose, active time and timeline. They also cover the validity rules for
 * short, silent, empty, non-finite or wrongly rated input, the progress callback and its
 * cancellation, and the key-network settings. Most tests share fileConfig, so they all run at one
 * hop size unless a case overrides it.
 */
#include "analysis/engine/AnalysisEngine.h"
#include "analysis/core/KeyNames.h"
#include "analysis/harmony/KeyNet.h"
#include "support/Music.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
// Every test starts from this configuration with a chroma hop of 1024 samples; the ActiveSeconds
// cases replace only the hop.
lyr::EngineConfig fileConfig()
{
    lyr::EngineConfig c;
    c.chroma.hop = 1024;
    return c;
}

//==============================================================================
struct KeyCase
{
    // Tonic as a pitch-class index (10 is Bb, per the expected-key test below), the mode, and the
    // sample rate the cadence is rendered at.
    int tonic;
    bool minor;
    double rate;
};

class EngineOnCadences : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P (EngineOnCadences, FindsTheKeyWithHighConfidence)
{
    const auto c = GetParam();
    const auto chords = c.minor ? test::minorCadence (c.tonic) : test::majorCadence (c.tonic);
    const auto audio = test::renderProgression (chords, c.rate, 1.0, 0.0, 3);

    // An empty callback means analysis runs without progress reports or a way to cancel.
    const auto r = lyr::AnalysisEngine::analyzeBuffer (audio, c.rate, fileConfig(), {});
    ASSERT_TRUE (r.valid);
    EXPECT_EQ (lyr::keyName (r.tonic, r.minor), lyr::keyName (c.tonic, c.minor));
    EXPECT_GE (r.confidence, 0.6f);
    EXPECT_NEAR (r.duration, 12.0, 0.01);
    // Twenty-four candidates, which is one for each of the twelve tonics in both modes.
    EXPECT_EQ (r.candidates.size(), 24u);
    // A steady cadence should give exactly one timeline segment, spanning from zero to the full
    // duration.
    ASSERT_EQ (r.timeline.size(), 1u);
    EXPECT_EQ (r.timeline[0].start, 0.0);
    EXPECT_EQ (r.timeline[0].end, r.duration);
    EXPECT_FALSE (r.keyChanged);
}

// Major and minor keys are spread over the 44.1, 48 and 22.05 kHz rates, so the same detection is
// checked at each rate.
INSTANTIATE_TEST_SUITE_P (Keys, EngineOnCadences,
                          ::testing::Values (KeyCase{0, false, 44100.0}, KeyCase{7, false, 48000.0},
                                             KeyCase{10, false, 44100.0}, KeyCase{9, true, 48000.0},
                                             KeyCase{4, true, 44100.0}, KeyCase{2, true, 22050.0}));

// The progression is rendered 30 cents sharp, which must shift the tuning estimate without moving
// the detected key.
TEST (AnalysisEngine, SharpTuningKeepsTheKeyAndReportsTheOffset)
{
    const auto audio = test::renderProgression (test::majorCadence (2), 44100.0, 1.0, 30.0, 3);
    const auto r = lyr::AnalysisEngine::analyzeBuffer (audio, 44100.0, fileConfig(), {});
    ASSERT_TRUE (r.valid);
    EXPECT_EQ (r.tonic, 2);
    EXPECT_FALSE (r.minor);
    ASSERT_TRUE (r.tuningValid);
    EXPECT_NEAR (r.tuningOffsetCents, 30.0, 2.0);
    // 440 * 2^(30/1200) is about 447.69 Hz, and the test allows 0.6 Hz either way.
    EXPECT_NEAR (r.tuningHz, 440.0 * std::pow (2.0, 30.0 / 1200.0), 0.6);
}

TEST (AnalysisEngine, ExpectedKeyDrivesTransposeAndAutoTune)
{
    // Played in Bb minor, 12 cents sharp; the user says the song is in A minor.
    const auto audio = test::renderProgression (test::minorCadence (10), 44100.0, 1.0, 12.0, 3);
    auto config = fileConfig();
    // This names A minor as the expected key, while the audio is played in Bb minor.
    config.expectedKey = {true, 9, true};
    const auto r = lyr::AnalysisEngine::analyzeBuffer (audio, 44100.0, config, {});
    ASSERT_TRUE (r.valid);
    ASSERT_EQ (r.tonic, 10);
    ASSERT_TRUE (r.minor);
    EXPECT_TRUE (r.pitchOffsetFromExpectedKey);
    // Bb lies one semitone above A, so the global offset is 100 cents plus the measured tuning,
    // about 112 cents for a 12-cent-sharp rendering.
    EXPECT_NEAR (r.globalPitchOffsetCents, 100.0 + r.tuningOffsetCents, 1e-9);
    // The offset is split into a whole-semitone transpose of -1 and a fine tune that cancels the
    // measured detune.
    EXPECT_EQ (r.transposeSemitones, -1);
    EXPECT_NEAR (r.fineTuneCents, -r.tuningOffsetCents, 1e-9);
    EXPECT_TRUE (r.autoTune.valid);
    EXPECT_EQ (r.autoTune.tonic, 10);
    EXPECT_TRUE (r.autoTune.minor);
    EXPECT_EQ (r.autoTune.detuneCents, r.tuningOffsetCents);
}

//==============================================================================
TEST (AnalysisEngine, StreamedSnapshotEqualsWholeBufferAnalysis)
{
    const double rate = 48000.0;
    const auto audio = test::renderProgression (test::majorCadence (5), rate, 1.0, 0.0, 3);
    const auto whole = lyr::AnalysisEngine::analyzeBuffer (audio, rate, fileConfig(), {});

    lyr::AnalysisEngine engine (fileConfig());
    // The audio is fed in 8192-sample blocks, and the last block takes only what remains.
    for (std::size_t i = 0; i < audio.size(); i += 8192)
        engine.pushAudio (audio.data() + i, std::min<std::size_t> (8192, audio.size() - i), rate);
    // Passing true requests the final snapshot, which finishes off the trailing frames.
    const auto streamed = engine.snapshot (true);

    // Block sizes change only the rounding of the resampler's running position.
    ASSERT_TRUE (whole.valid);
    // Duration and active time must match exactly, while scores only need to agree within small
    // tolerances because of the resampler rounding.
    EXPECT_EQ (streamed.duration, whole.duration);
    EXPECT_EQ (streamed.tonic, whole.tonic);
    EXPECT_EQ (streamed.minor, whole.minor);
    EXPECT_NEAR (streamed.confidence, whole.confidence, 1e-5);
    EXPECT_NEAR (streamed.tuningOffsetCents, whole.tuningOffsetCents, 1e-4);
    EXPECT_EQ (streamed.activeSeconds, whole.activeSeconds);
    ASSERT_EQ (streamed.candidates.size(), whole.candidates.size());
    for (std::size_t i = 0; i < whole.candidates.size(); ++i)
    {
        EXPECT_EQ (streamed.candidates[i].tonic, whole.candidates[i].tonic);
        EXPECT_NEAR (streamed.candidates[i].score, whole.candidates[i].score, 1e-5);
    }
}

// Taking a second final snapshot must give the same active time and confidence as the first, so
// the finishing frames are added only once.
TEST (AnalysisEngine, SecondFinalSnapshotDoesNotPadAgain)
{
    const auto audio = test::renderProgression (test::majorCadence (0), 44100.0, 1.0, 0.0, 2);
    lyr::AnalysisEngine engine (fileConfig());
    engine.pushAudio (audio.data(), audio.size(), 44100.0);
    const auto first = engine.snapshot (true);
    const auto second = engine.snapshot (true);
    EXPECT_EQ (first.activeSeconds, second.activeSeconds);
    EXPECT_FLOAT_EQ (first.confidence, second.confidence);
}

// The frames that finish the audio (centred up to its last sample, filled out with zeros) count
// their time only up to its end: audio that is tonal throughout is active for all of its duration
// and never longer, whatever its length in hops.
struct LengthCase
{
    // Used as the test-name suffix by the lambda in the instantiation below.
    const char* name;
    double rate;
    std::size_t samples;
    int hop;
};

class ActiveSeconds : public ::testing::TestWithParam<LengthCase>
{
};

TEST_P (ActiveSeconds, EndWithTheAudio)
{
    const auto c = GetParam();
    // Six repeats of the cadence give enough audio to cut down to each case's sample count, and
    // the ASSERT_GE below guards this.
    auto audio = test::renderProgression (test::majorCadence (2), c.rate, 1.0, 0.0, 6);
    ASSERT_GE (audio.size(), c.samples);
    audio.resize (c.samples);
    auto config = fileConfig();
    config.chroma.hop = c.hop;

    const auto r = lyr::AnalysisEngine::analyzeBuffer (audio, c.rate, config, {});
    ASSERT_TRUE (r.valid);
    EXPECT_LE (r.activeSeconds, r.duration);
    // The tolerance allows up to 0.1 s of the tonal audio to go uncounted, but never more time
    // than the audio lasts.
    EXPECT_GT (r.activeSeconds, r.duration - 0.1);
}

// The lengths are 882000 samples, 307200 samples (exactly 300 hops), 336333 samples (not a whole
// number of hops), and 396917 samples with a 2048 hop.
INSTANTIATE_TEST_SUITE_P (Lengths, ActiveSeconds,
                          ::testing::Values (LengthCase{"TwentySecondsAt44k", 44100.0, 20 * 44100, 1024},
                                             LengthCase{"WholeHopsAt22k", 22050.0, 300 * 1024, 1024},
                                             LengthCase{"OddLengthAt48k", 48000.0, 7 * 48000 + 333, 1024},
                                             LengthCase{"LiveHopAt44k", 44100.0, 9 * 44100 + 17, 2048}),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (AnalysisEngine, TooLittleMaterialGivesAnInvalidResult)
{
    lyr::AnalysisEngine fresh (fileConfig());
    // A fresh engine with no audio gives an invalid result and zero duration.
    const auto r0 = fresh.snapshot (false);
    EXPECT_FALSE (r0.valid);
    EXPECT_EQ (r0.duration, 0.0);

    // A 1.5-second tone gives too few frames: the duration is still reported, but the tonic is -1
    // and the key is marked unknown.
    const auto shortTone = test::harmonicTone (440.0, 44100.0, 1.5);
    const auto r1 = lyr::AnalysisEngine::analyzeBuffer (shortTone, 44100.0, fileConfig(), {});
    EXPECT_FALSE (r1.valid);
    EXPECT_NEAR (r1.duration, 1.5, 0.01);
    EXPECT_EQ (r1.tonic, -1);
    EXPECT_TRUE (r1.keyUnknown);

    // Enough frames but nothing voiced: tuning and mode are set, the key is not.
    const auto quiet = test::silence (44100.0, 5.0);
    const auto r2 = lyr::AnalysisEngine::analyzeBuffer (quiet, 44100.0, fileConfig(), {});
    EXPECT_FALSE (r2.valid);
    EXPECT_EQ (r2.mode, lyr::AnalysisMode::FullMix);
    EXPECT_EQ (r2.activeSeconds, 0.0);
    EXPECT_TRUE (r2.candidates.empty());

    // An empty buffer is invalid and reports no duration.
    const auto r3 = lyr::AnalysisEngine::analyzeBuffer ({}, 44100.0, fileConfig(), {});
    EXPECT_FALSE (r3.valid);
    EXPECT_EQ (r3.duration, 0.0);
}

TEST (AnalysisEngine, UnusableRatesNeitherHangNorAnalyse)
{
    const auto audio = test::harmonicTone (440.0, 44100.0, 4.0);
    // Zero, negative, tiny, very high, NaN and infinite rates are all rejected, so analyzeBuffer
    // is invalid and pushAudio adds no samples.
    for (double rate :
         {0.0, -44100.0, 0.5, 2.0e6, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        SCOPED_TRACE (rate);
        const auto r = lyr::AnalysisEngine::analyzeBuffer (audio, rate, fileConfig(), {});
        EXPECT_FALSE (r.valid);
        lyr::AnalysisEngine engine (fileConfig());
        engine.pushAudio (audio.data(), audio.size(), rate);
        EXPECT_EQ (engine.samples(), 0u);
    }
}

TEST (AnalysisEngine, NonFiniteSamplesAreHeardAsSilence)
{
    auto audio = test::renderProgression (test::majorCadence (7), 44100.0, 1.0, 0.0, 3);
    const auto clean = lyr::AnalysisEngine::analyzeBuffer (audio, 44100.0, fileConfig(), {});
    // Starting at sample 1000, every 9973rd sample is replaced, with odd indices set to NaN and
    // even ones to infinity.
    for (std::size_t i = 1000; i < audio.size(); i += 9973)
        audio[i] = (i % 2) ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    const auto dirty = lyr::AnalysisEngine::analyzeBuffer (audio, 44100.0, fileConfig(), {});
    ASSERT_TRUE (dirty.valid);
    EXPECT_EQ (dirty.tonic, clean.tonic);
    EXPECT_EQ (dirty.minor, clean.minor);
    EXPECT_TRUE (std::isfinite (dirty.confidence));
    EXPECT_TRUE (std::isfinite (dirty.tuningOffsetCents));

    const std::vector<float> allNan (44100 * 4, std::numeric_limits<float>::quiet_NaN());
    // 176400 NaN samples still count as 4 seconds of duration, but nothing in them is voiced, so
    // the result is invalid.
    const auto none = lyr::AnalysisEngine::analyzeBuffer (allNan, 44100.0, fileConfig(), {});
    EXPECT_FALSE (none.valid);
    EXPECT_NEAR (none.duration, 4.0, 0.01);
}

TEST (AnalysisEngine, ProgressRisesPerSecondAndCanCancel)
{
    const auto audio = test::harmonicTone (220.0, 44100.0, 10.0);
    std::vector<double> seen;
    lyr::AnalysisEngine::analyzeBuffer (audio, 44100.0, fileConfig(),
                                        [&] (double p)
                                        {
                                            seen.push_back (p);
                                            return true;
                                        });
    // Ten seconds of audio give one report per second, scaled to 0.09, 0.18 … 0.9, and then a
    // final 1.0, for 11 calls in all.
    ASSERT_EQ (seen.size(), 11u);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR (seen[static_cast<std::size_t> (i)], 0.09 * (i + 1), 1e-12);
    EXPECT_EQ (seen.back(), 1.0);

    int calls = 0;
    // The callback returns true on calls 1 and 2 and false on call 3, so analysis stops there and
    // returns an invalid result with zero duration.
    const auto cancelled =
        lyr::AnalysisEngine::analyzeBuffer (audio, 44100.0, fileConfig(), [&] (double) { return ++calls < 3; });
    EXPECT_EQ (calls, 3);
    EXPECT_FALSE (cancelled.valid);
    EXPECT_EQ (cancelled.duration, 0.0);
}

TEST (AnalysisEngine, EmptyPushChangesNothing)
{
    lyr::AnalysisEngine engine (fileConfig());
    // A null, zero-length push at any rate leaves the sample count at zero.
    engine.pushAudio (nullptr, 0, 12345.0);
    EXPECT_EQ (engine.samples(), 0u);
    const auto tone = test::sine (440.0, test::kInternalRate, 1.0);
    // At the internal rate, each pushed sample adds one to samples().
    engine.pushAudio (tone.data(), tone.size(), test::kInternalRate);
    EXPECT_EQ (engine.samples(), tone.size());
}
} // namespace

namespace
{
TEST (AnalysisEngine, KeyNetworkSettingsFillAndMixOnlyAsConfigured)
{
    const auto audio = test::renderProgression (test::majorCadence (4), 44100.0, 1.0, 0.0, 3);
    // Runs the same audio with keynet set to 0, 1 or 2, which the checks below treat as off,
    // probabilities only and mixed into the evidence.
    auto withKeynet = [&] (int keynet)
    {
        auto config = fileConfig();
        config.keynet = keynet;
        return lyr::AnalysisEngine::analyzeBuffer (audio, 44100.0, config, {});
    };
    // What the mixed settings are expected to do depends on whether a key-network model is
    // available.
    const bool model = lyr::KeyNet().hasModel();
    const auto off = withKeynet (0), probabilitiesOnly = withKeynet (1), mixed = withKeynet (2);

    EXPECT_FALSE (off.keynetReady);
    EXPECT_FALSE (off.features.keynetMixed);

    // Probabilities alone leave the evidence, and so the decision, as it was.
    EXPECT_EQ (probabilitiesOnly.keynetReady, model);
    EXPECT_FALSE (probabilitiesOnly.features.keynetMixed);
    EXPECT_EQ (probabilitiesOnly.tonic, off.tonic);
    EXPECT_EQ (probabilitiesOnly.confidence, off.confidence);

    EXPECT_EQ (mixed.features.keynetMixed, model);
    if (model)
    {
        float sum = 0.0f;
        for (float p : mixed.keynetProbs)
            sum += p;
        // When mixed, the network's key probabilities must sum to one.
        EXPECT_NEAR (sum, 1.0f, 1e-4f);
    }
    else
    {
        // Without a model, mixing has nothing to add, so confidence must equal the setting that is
        // off.
        EXPECT_EQ (mixed.confidence, off.confidence);
    }
}
} // namespace
