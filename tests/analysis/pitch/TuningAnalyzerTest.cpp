/*
 * Tests TuningAnalyzer, which turns peak frames into a tuning offset in cents from A440 (wrapped
 * into [-50, 50)), a reference frequency, a confidence and a stability figure. Frames come either
 * from PitchAnalyzer run on synthetic gliding tones, chords and noise, or from hand-built frames
 * holding only RMS, F0 candidates and peaks. `estimate` covers a range of frame indices and
 * `estimateWithStability` covers every frame. The tests pin down which frames and candidates vote:
 * candidates from 70 to 2300 Hz, peaks only in frames with no candidates, and frames above an RMS
 * gate. They also check that stability is only measured once three 64-frame windows have agreeing
 * votes.
 */
#include "analysis/pitch/TuningAnalyzer.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
// The rate PitchAnalyzer works at, so frame times and bin spacing match the analyser.
constexpr double kRate = test::kInternalRate;

// Runs the whole signal through a fresh analyser in one push.
std::vector<lyr::PeakFrame> analyse (const std::vector<float>& x)
{
    lyr::PitchAnalyzer a;
    a.push (x.data(), x.size());
    return a.peakFrames();
}

/** Expected offset of a tone at hz: its deviation from A440, wrapped into [-50, 50). */
double wrappedCents (double hz)
{
    const double c = 1200.0 * std::log2 (hz / 440.0);
    // Shifting by 50 before the floor picks the nearest semitone. 445 Hz: c = 19.56 and
    // floor(0.6956) = 0, giving 19.56. 455.5 Hz: c = 59.93 and floor(1.0993) = 1, giving -40.07.
    return c - 100.0 * std::floor ((c + 50.0) / 100.0);
}

/** A harmonic tone (1/k partials) whose detune in cents follows centsAt(seconds), phase-continuous. */
std::vector<float> glidingTone (double hz, double seconds, int partials, const std::function<double (double)>& centsAt)
{
    std::vector<float> x (static_cast<std::size_t> (seconds * kRate));
    // The phase is accumulated sample by sample rather than computed from t, so a changing detune
    // never makes the waveform jump.
    double phase = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        double v = 0.0;
        for (int k = 1; k <= partials; ++k)
            v += 0.3 / k * std::sin (k * phase);
        x[i] = static_cast<float> (v);
        // Advances the phase by the instantaneous frequency, hz scaled by 2^(cents/1200), for one
        // sample period.
        phase += 2.0 * M_PI * hz * std::exp2 (centsAt (static_cast<double> (i) / kRate) / 1200.0) / kRate;
    }
    return x;
}

/** Triads of 6-partial tones, 2 s each: C F G Am Dm E7 C, all detuned by `cents`. */
std::vector<float> chordProgression (double cents)
{
    // Chords as MIDI note numbers, four notes per chord.
    const std::vector<std::vector<int>> chords{{48, 52, 55, 60}, {53, 57, 60, 65}, {55, 59, 62, 67}, {57, 60, 64, 69},
                                               {50, 57, 62, 65}, {52, 56, 59, 62}, {48, 55, 60, 64}};
    std::vector<float> out;
    for (const auto& chord : chords)
    {
        std::vector<float> block;
        for (int midi : chord)
        {
            // MIDI 69 at 0 cents gives 440 Hz; each semitone multiplies by 2^(1/12) and the detune
            // is added on top.
            const double hz = 440.0 * std::exp2 ((midi - 69) / 12.0 + cents / 1200.0);
            // Every note lasts 2 s, so each block is 2 s and the blocks follow one another without
            // overlap.
            test::mixInto (block, test::harmonicTone (hz, kRate, 2.0, 6, 0.15));
        }
        out.insert (out.end(), block.begin(), block.end());
    }
    return out;
}

// Frames built here keep the default time; the tuning tests only look at RMS, candidates and
// peaks.
lyr::PeakFrame frameWith (float rms, std::vector<lyr::F0Candidate> f0s, std::vector<lyr::SpectralPeak> peaks = {})
{
    lyr::PeakFrame f;
    f.rms = rms;
    f.f0s = std::move (f0s);
    f.peaks = std::move (peaks);
    return f;
}

// An invalid estimate must still report the 440 Hz reference with every other figure at zero.
void expectDefault (const lyr::TuningEstimate& e)
{
    EXPECT_FALSE (e.valid);
    EXPECT_EQ (e.refHz, 440.0);
    EXPECT_EQ (e.cents, 0.0);
    EXPECT_EQ (e.confidence, 0.0);
    EXPECT_EQ (e.stability, 0.0);
}

struct ToneCase
{
    double hz;
    int partials;
    double expectedCents;
};

class TuningOnTones : public ::testing::TestWithParam<ToneCase>
{
};

TEST_P (TuningOnTones, OffsetWithinOneCent)
{
    const auto c = GetParam();
    // A 4 s tone yields the 21 frames mentioned below, too few for stability.
    const auto frames = analyse (test::harmonicTone (c.hz, kRate, 4.0, c.partials));
    const auto e = lyr::TuningAnalyzer::estimateWithStability (frames);
    ASSERT_TRUE (e.valid);
    EXPECT_NEAR (e.cents, c.expectedCents, 1.0);
    EXPECT_NEAR (e.cents, wrappedCents (c.hz), 1.0);
    EXPECT_GE (e.cents, -50.0);
    EXPECT_LT (e.cents, 50.0);
    // refHz is derived from cents: 440 * 2^(cents/1200).
    EXPECT_NEAR (e.refHz, 440.0 * std::exp2 (e.cents / 1200.0), 1e-9);
    EXPECT_GT (e.confidence, 0.9);
    EXPECT_EQ (e.stability, 0.0); // 21 frames: too few to measure
}

// The case 220 * 435 / 440 lies an octave below 435 Hz, so it reads the same -19.79 cents. A tone
// 50.5 cents sharp wraps to -49.5.
INSTANTIATE_TEST_SUITE_P (Table, TuningOnTones,
                          ::testing::Values (ToneCase{440.0, 1, 0.0}, ToneCase{440.0, 8, 0.0},
                                             ToneCase{445.0, 1, 19.56}, ToneCase{445.0, 6, 19.56},
                                             ToneCase{435.0, 1, -19.79}, ToneCase{220.0 * 435.0 / 440.0, 8, -19.79},
                                             ToneCase{455.5, 1, -40.07}, ToneCase{455.5, 4, -40.07},
                                             // Just below and just above the wrap at +50 cents.
                                             ToneCase{440.0 * std::exp2 (49.5 / 1200.0), 1, 49.5},
                                             ToneCase{440.0 * std::exp2 (50.5 / 1200.0), 1, -49.5},
                                             ToneCase{110.0 * std::exp2 (-12.3 / 1200.0), 8, -12.3},
                                             ToneCase{1318.5 * std::exp2 (7.0 / 1200.0), 1, 7.0}));

TEST (TuningAnalyzer, NoFramesOrSilenceIsInvalid)
{
    // 40 s of silence gives frames without peaks or candidates, so nothing votes. The last call
    // asks for indices 0 to 10 of an empty list and must not fail.
    expectDefault (lyr::TuningAnalyzer::estimateWithStability ({}));
    expectDefault (lyr::TuningAnalyzer::estimateWithStability (analyse (test::silence (kRate, 40.0))));
    expectDefault (lyr::TuningAnalyzer::estimate ({}, 0, 10));
}

TEST (TuningAnalyzer, SteadyToneIsStableAndDriftingToneIsNot)
{
    // 40 s: 214 frames, so four windows of 64 frames are compared.
    const auto steady = lyr::TuningAnalyzer::estimateWithStability (
        analyse (glidingTone (293.66, 40.0, 5, [] (double) { return 10.0; })));
    ASSERT_TRUE (steady.valid);
    EXPECT_NEAR (steady.cents, 10.0, 1.0);
    EXPECT_LT (steady.stability, 0.3);

    // From -15 to +15 cents over the piece: windows 12 s apart differ by about 9 cents.
    const auto drifting = lyr::TuningAnalyzer::estimateWithStability (
        analyse (glidingTone (293.66, 40.0, 5, [] (double t) { return -15.0 + 30.0 * t / 40.0; })));
    ASSERT_TRUE (drifting.valid);
    EXPECT_NEAR (drifting.cents, 0.0, 3.0);
    EXPECT_GT (drifting.stability, 5.0);
}

TEST (TuningAnalyzer, StabilityNeedsThreeWindows)
{
    struct Case
    {
        std::size_t frames;
        bool measured;
    };
    // 160 frames cover two windows only; 161 frames open a third.
    for (const Case c : {Case{27, false}, Case{160, false}, Case{161, true}})
    {
        SCOPED_TRACE (c.frames);
        // PitchAnalyzer emits its first frame after 8192 samples and one more every 4096. The
        // extra 100 samples never complete another frame, so the signal yields exactly c.frames
        // frames. For example, 27 frames need 8192 + 26 * 4096 + 100 samples.
        const double seconds = static_cast<double> (8192 + (c.frames - 1) * 4096 + 100) / kRate;
        // A ±20 cent sinusoidal detune makes windows differ, so a measured stability is above
        // zero.
        const auto frames = analyse (glidingTone (220.0, seconds, 4, [] (double t) { return 20.0 * std::sin (t); }));
        ASSERT_EQ (frames.size(), c.frames);
        const auto e = lyr::TuningAnalyzer::estimateWithStability (frames);
        ASSERT_TRUE (e.valid);
        EXPECT_EQ (e.stability > 0.0, c.measured);
    }
}

// Two groups of votes half a semitone apart pull against each other: their balance sets each
// window's confidence. Each 64-frame window sits 2 cents sharper than the one before.
TEST (TuningAnalyzer, StabilityCountsOnlyWindowsWhoseVotesAgree)
{
    struct Case
    {
        int agreeing; // of the 64 votes of each window, at +10 cents; the rest at -40
        double windowConfidence;
        bool measured;
    };
    // 37 agreeing votes give each window a confidence of 0.281 and 36 give 0.225. Whether windows
    // count for stability is therefore decided somewhere between these two confidences.
    for (const Case c : {Case{37, 0.281, true}, Case{36, 0.225, false}})
    {
        SCOPED_TRACE (c.agreeing);
        std::vector<lyr::PeakFrame> frames;
        for (int window = 0; window < 4; ++window)
            for (int i = 0; i < 64; ++i)
            {
                // Each window's votes are offset 2 cents more than the previous window's, so
                // counted windows yield a non-zero stability.
                const double cents = (i < c.agreeing ? 10.0 : -40.0) + 2.0 * window;
                frames.push_back (
                    frameWith (0.1f, {{static_cast<float> (440.0 * std::exp2 (cents / 1200.0)), 1.0f, 1}}));
            }
        // Checks each 64-frame window on its own, using the same ranges the stability measure
        // compares.
        for (std::size_t start = 0; start < frames.size(); start += 64)
            ASSERT_NEAR (lyr::TuningAnalyzer::estimate (frames, start, start + 64).confidence, c.windowConfidence,
                         1e-3);
        const auto e = lyr::TuningAnalyzer::estimateWithStability (frames);
        ASSERT_TRUE (e.valid);
        EXPECT_EQ (e.stability > 0.0, c.measured);
    }
}

TEST (TuningAnalyzer, ChordProgressionPlayedSharpReadsItsOffset)
{
    for (double cents : {30.0, -30.0, 0.0, 12.5})
    {
        SCOPED_TRACE (cents);
        const auto e = lyr::TuningAnalyzer::estimateWithStability (analyse (chordProgression (cents)));
        ASSERT_TRUE (e.valid);
        EXPECT_NEAR (e.cents, cents, 1.0);
        // Chords give a lower confidence than single tones, where the tests expect above 0.9.
        EXPECT_GE (e.confidence, 0.2);
    }
}

TEST (TuningAnalyzer, EstimateCoversOnlyItsRange)
{
    auto x = test::harmonicTone (440.0, kRate, 5.0, 4);
    const auto sharp = test::harmonicTone (445.0, kRate, 5.0, 4);
    x.insert (x.end(), sharp.begin(), sharp.end());
    const auto frames = analyse (x);
    // Frames near the join overlap both tones, so the ranges below leave out two frames on either
    // side of the midpoint.
    const std::size_t half = frames.size() / 2;
    EXPECT_NEAR (lyr::TuningAnalyzer::estimate (frames, 0, half - 2).cents, 0.0, 1.0);
    // An end index past frames.size() is accepted and reads up to the last frame.
    EXPECT_NEAR (lyr::TuningAnalyzer::estimate (frames, half + 2, frames.size() + 100).cents, 19.56, 1.0);
    // An empty range [half, half) gives the default estimate.
    expectDefault (lyr::TuningAnalyzer::estimate (frames, half, half));
}

TEST (TuningAnalyzer, CandidatesOutOfRangeDoNotVoteAndHidePeaks)
{
    // The fields are frequency, magnitude and relative magnitude.
    const lyr::SpectralPeak sharpPeak{445.0f, 0.5f, 1.0f};
    // A frame with candidates never lets its peaks vote, even when no candidate is in range.
    std::vector<lyr::PeakFrame> frames;
    // One candidate just below and one above the voting range. Both frames carry the sharp peak,
    // yet neither frame votes.
    for (float f0 : {69.0f, 2400.0f})
        frames.push_back (frameWith (0.1f, {{f0, 1.0f, 1}}, {sharpPeak}));
    expectDefault (lyr::TuningAnalyzer::estimate (frames, 0, frames.size()));

    // In range, the candidate decides; the 445 Hz peak is ignored.
    frames.push_back (frameWith (0.1f, {{440.0f, 1.0f, 1}}, {sharpPeak}));
    // Only the 440 Hz candidate votes, so the offset is 0 cents rather than the peak's 19.56.
    EXPECT_NEAR (lyr::TuningAnalyzer::estimate (frames, 0, frames.size()).cents, 0.0, 1e-6);

    // Without candidates the peaks vote.
    const std::vector<lyr::PeakFrame> peaksOnly{frameWith (0.1f, {}, {sharpPeak})};
    EXPECT_NEAR (lyr::TuningAnalyzer::estimate (peaksOnly, 0, 1).cents, wrappedCents (445.0), 0.01);
}

// Candidates below 70 Hz are too often mis-grouped bass to vote; a bass guitar's low E (82.4 Hz) votes.
TEST (TuningAnalyzer, CandidatesVoteFrom70To2300Hz)
{
    struct Case
    {
        float f0;
        bool votes;
    };
    // Both bounds are inclusive: 70 and 2300 Hz vote, while 69.9 and 2300.5 Hz do not.
    for (const Case c :
         {Case{69.9f, false}, Case{70.0f, true}, Case{82.41f, true}, Case{2300.0f, true}, Case{2300.5f, false}})
    {
        SCOPED_TRACE (c.f0);
        const std::vector<lyr::PeakFrame> frames{frameWith (0.1f, {{c.f0, 1.0f, 1}})};
        const auto e = lyr::TuningAnalyzer::estimate (frames, 0, 1);
        ASSERT_EQ (e.valid, c.votes);
        if (c.votes)
        {
            EXPECT_NEAR (e.cents, wrappedCents (c.f0), 0.01);
        }
    }
}

TEST (TuningAnalyzer, FramesBelowTheGateDoNotVote)
{
    // The gate is 3 % of the 90th-percentile RMS: the quiet sharp frames are skipped.
    std::vector<lyr::PeakFrame> frames;
    // Twenty frames at RMS 0.1 are a third of the 60, so the 90th-percentile RMS is 0.1 and the
    // gate is 0.003. That is above the quiet frames' 0.002.
    for (int i = 0; i < 20; ++i)
        frames.push_back (frameWith (0.1f, {{440.0f, 1.0f, 1}}));
    for (int i = 0; i < 40; ++i)
        frames.push_back (frameWith (0.002f, {{452.0f, 1.0f, 1}}));
    const auto e = lyr::TuningAnalyzer::estimate (frames, 0, frames.size());
    ASSERT_TRUE (e.valid);
    EXPECT_NEAR (e.cents, 0.0, 1e-6);
    // Only the agreeing 440 Hz votes remain, which gives a confidence of exactly 1.
    EXPECT_NEAR (e.confidence, 1.0, 1e-9);
}

TEST (TuningAnalyzer, VotesAtBothEndsOfTheSemitoneMeetAtMinus50)
{
    // Votes at +49 and -49 cents are 2 cents apart across the wrap: the offset is -50, never +50.
    std::vector<lyr::PeakFrame> frames;
    // The ±49 and ±49.5 cent votes cluster at the wrap point from both sides.
    for (double c : {49.0, -49.0, 49.5, -49.5})
        frames.push_back (frameWith (0.1f, {{static_cast<float> (440.0 * std::exp2 (c / 1200.0)), 1.0f, 1}}));
    const auto e = lyr::TuningAnalyzer::estimate (frames, 0, frames.size());
    ASSERT_TRUE (e.valid);
    EXPECT_GE (e.cents, -50.0);
    // The combined offset must land on the -50 side of the wrap, within 0.1 cent of it.
    EXPECT_LT (e.cents, -49.9);
    EXPECT_GT (e.confidence, 0.9);
}

TEST (TuningAnalyzer, NoiseGivesLowConfidence)
{
    // Ten seconds of noise still produce votes, so the estimate is valid, but they scatter and the
    // confidence stays low.
    const auto e = lyr::TuningAnalyzer::estimateWithStability (
        analyse (test::noise (static_cast<std::size_t> (kRate * 10), 0.3f)));
    ASSERT_TRUE (e.valid);
    EXPECT_LT (e.confidence, 0.2);
    EXPECT_GE (e.cents, -50.0);
    EXPECT_LT (e.cents, 50.0);
}

TEST (TuningAnalyzer, NonFiniteValuesDoNotPoisonTheEstimate)
{
    // The four damaged frames would vote for 300 Hz, far from 445 Hz. The result matching the ten
    // clean frames shows none of them voted. It also shows the infinite RMS did not gate out the
    // clean frames.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<lyr::PeakFrame> frames;
    for (int i = 0; i < 10; ++i)
        frames.push_back (frameWith (0.1f, {{445.0f, 1.0f, 1}}));
    frames.push_back (frameWith (nan, {{300.0f, 1.0f, 1}}));
    frames.push_back (frameWith (0.1f, {{nan, 1.0f, 1}}));
    // A frame without candidates, so its single peak, with a NaN frequency, is what would vote.
    frames.push_back (frameWith (0.1f, {}, {{nan, 0.5f, 1.0f}}));
    frames.push_back (frameWith (std::numeric_limits<float>::infinity(), {{300.0f, 1.0f, 1}}));
    const auto e = lyr::TuningAnalyzer::estimate (frames, 0, frames.size());
    ASSERT_TRUE (e.valid);
    EXPECT_NEAR (e.cents, wrappedCents (445.0), 0.01);
}

TEST (TuningAnalyzer, CentsFromGridIsTheDeviationFromTheNearestPitch)
{
    // centsFromGrid measures the deviation from the nearest pitch of the A440 semitone grid, with
    // the same wrap as wrappedCents.
    EXPECT_NEAR (lyr::TuningAnalyzer::centsFromGrid (440.0), 0.0, 1e-12);
    EXPECT_NEAR (lyr::TuningAnalyzer::centsFromGrid (445.0), 19.56, 0.01);
    EXPECT_NEAR (lyr::TuningAnalyzer::centsFromGrid (455.5), -40.07, 0.01);
    EXPECT_NEAR (lyr::TuningAnalyzer::centsFromGrid (261.6255653005986 * std::exp2 (-3.0 / 1200.0)), -3.0, 1e-9);
}
} // namespace
