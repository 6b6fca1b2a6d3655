/*
 * Tests ConsonanceAnalyzer::analyze, which takes peak frames, a tuning offset in cents and a time
 * range [begin, end). It returns a roughness mean and an 80th-percentile value for each of the 12
 * pitch classes, plus a valid flag. Input frames come either from PitchAnalyzer run on synthetic
 * tones or from model frames whose peaks sit on a chosen pitch class's partials. The tests check
 * that consonant intervals and a model tone's own pitch class read smoothest, and that the tuning
 * offset shifts the model tones. They also check that each row averages one, that frames are
 * weighted by RMS to the power 0.3, and that the result is invalid with too few usable frames. The
 * RMS gate is taken over all frames, not just those in range.
 */
#include "analysis/pitch/ConsonanceAnalyzer.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double kRate = test::kInternalRate;
// An end time far past any test signal, so [0, kAll) covers every frame.
constexpr double kAll = 1e12;

// Feeds the whole signal to a fresh PitchAnalyzer in one push and returns its frames.
std::vector<lyr::PeakFrame> analyse (const std::vector<float>& x)
{
    lyr::PitchAnalyzer a;
    a.push (x.data(), x.size());
    return a.peakFrames();
}

/** A frame with peaks on the six partials of both model tones of pitch class pc, shifted by cents. */
lyr::PeakFrame modelFrame (int pc, double cents, double time, float rms = 0.1f)
{
    lyr::PeakFrame f;
    f.time = time;
    f.rms = rms;
    // With pc 0 and 0 cents, low is the base frequency itself. Each semitone multiplies it by
    // 2^(1/12), and cents add a further 2^(cents/1200).
    const double low = 130.8127826502993 * std::exp2 (pc / 12.0 + cents / 1200.0);
    // Two bases an octave apart, each with six partials, give 12 peaks per frame.
    for (double base : {low, 2.0 * low})
        for (int h = 1; h <= 6; ++h)
        {
            // Partial h has magnitude 0.5 * 0.88^(h-1): 0.5 for h = 1, falling to about 0.264 for
            // h = 6. Dividing by 0.5 gives relMag 1 for each base's first partial.
            const float mag = static_cast<float> (0.5 * std::pow (0.88, h - 1));
            f.peaks.push_back ({static_cast<float> (base * h), mag, mag / 0.5f});
        }
    return f;
}

std::vector<lyr::PeakFrame> modelFrames (int pc, double cents, int count)
{
    std::vector<lyr::PeakFrame> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back (modelFrame (pc, cents, 0.2 * (i + 1)));
    return frames;
}

int lowestPitchClass (const lyr::ConsonanceResult& r)
{
    // std::min_element returns the first minimum, so a tie goes to the lower pitch class.
    return static_cast<int> (std::min_element (r.roughnessMean.begin(), r.roughnessMean.end()) -
                             r.roughnessMean.begin());
}

TEST (ConsonanceAnalyzer, FifthIsSmootherThanMinorSecond)
{
    struct Case
    {
        double rootHz;
        int rootPc;
    };
    // Each rootPc must be the pitch class of its rootHz, since the intervals below are indexed
    // from it.
    for (const Case c : {Case{130.8127826502993, 0}, Case{220.0, 9}, Case{164.81377845643496, 4}})
    {
        SCOPED_TRACE (c.rootPc);
        const auto r =
            lyr::ConsonanceAnalyzer::analyze (analyse (test::harmonicTone (c.rootHz, kRate, 3.0, 6)), 0.0, 0.0, kAll);
        ASSERT_TRUE (r.valid);
        // Wraps modulo 12. For example, root 9 plus a fifth (7) gives index 4.
        const auto at = [&] (int interval)
        { return r.roughnessMean[static_cast<std::size_t> ((c.rootPc + interval) % 12)]; };
        EXPECT_LT (at (7), at (1));  // fifth vs minor second
        EXPECT_LT (at (7), at (6));  // fifth vs tritone
        EXPECT_LT (at (0), at (11)); // unison vs major seventh
        EXPECT_LT (r.roughnessQuantile[static_cast<std::size_t> ((c.rootPc + 7) % 12)],
                   r.roughnessQuantile[static_cast<std::size_t> ((c.rootPc + 1) % 12)]);
    }
}

TEST (ConsonanceAnalyzer, PeaksOnAModelToneMakeItsPitchClassSmoothest)
{
    for (int pc : {0, 5, 9, 11})
    {
        SCOPED_TRACE (pc);
        const auto r = lyr::ConsonanceAnalyzer::analyze (modelFrames (pc, 0.0, 6), 0.0, 0.0, kAll);
        ASSERT_TRUE (r.valid);
        EXPECT_EQ (lowestPitchClass (r), pc);
        // The neighbours are a semitone above and, through the +11 wrap, a semitone below.
        EXPECT_LT (r.roughnessMean[static_cast<std::size_t> (pc)],
                   r.roughnessMean[static_cast<std::size_t> ((pc + 1) % 12)]);
        EXPECT_LT (r.roughnessMean[static_cast<std::size_t> (pc)],
                   r.roughnessMean[static_cast<std::size_t> ((pc + 11) % 12)]);
    }
}

TEST (ConsonanceAnalyzer, TuningOffsetMovesTheModelTones)
{
    // Peaks a quarter tone above A: only with the +50 cent offset do they sit on A's model tone.
    const auto frames = modelFrames (9, 50.0, 6);
    const auto tuned = lyr::ConsonanceAnalyzer::analyze (frames, 50.0, 0.0, kAll);
    ASSERT_TRUE (tuned.valid);
    EXPECT_EQ (lowestPitchClass (tuned), 9);
    // With the matching offset, A is less than half as rough as either neighbour.
    EXPECT_LT (tuned.roughnessMean[9] * 2.0f, std::min (tuned.roughnessMean[8], tuned.roughnessMean[10]));

    const auto untuned = lyr::ConsonanceAnalyzer::analyze (frames, 0.0, 0.0, kAll);
    // Without the offset, the same frames fall between the model tones, so A is at least twice as
    // rough.
    EXPECT_GT (untuned.roughnessMean[9], tuned.roughnessMean[9] * 2.0f);
}

TEST (ConsonanceAnalyzer, EveryRowAveragesOne)
{
    auto x = test::harmonicTone (196.0, kRate, 4.0, 5);
    test::mixInto (x, test::harmonicTone (311.13, kRate, 4.0, 4));
    const auto r = lyr::ConsonanceAnalyzer::analyze (analyse (x), 0.0, 0.0, kAll);
    ASSERT_TRUE (r.valid);
    double mean = 0.0;
    for (float v : r.roughnessMean)
        mean += v;
    // Two mixed tones at unrelated pitches still give a row whose 12 means average 1 within 1e-5.
    EXPECT_NEAR (mean / 12.0, 1.0, 1e-5);
}

TEST (ConsonanceAnalyzer, QuantileIsTheLoudnessWeighted80thPercentile)
{
    // Four frames of pitch class 0 and one loud frame of pitch class 6 at the end: the tritone frame
    // alone holds more than 20 % of the weight, so C's 80th percentile is that frame's (high) value.
    auto frames = modelFrames (0, 0.0, 4);
    for (auto& f : frames)
        f.rms = 0.01f;
    frames.push_back (modelFrame (6, 0.0, 1.0, 1.0f));
    const auto r = lyr::ConsonanceAnalyzer::analyze (frames, 0.0, 0.0, kAll);
    ASSERT_TRUE (r.valid);
    // A run of only tritone frames gives the value a pitch class 6 frame gives pitch class 0. C's
    // quantile must equal it.
    const auto single = lyr::ConsonanceAnalyzer::analyze (modelFrames (6, 0.0, 4), 0.0, 0.0, kAll);
    EXPECT_FLOAT_EQ (r.roughnessQuantile[0], single.roughnessMean[0]);
    // The quiet frames count at (0.01)^0.3 ≈ 0.25 each against 1 for the loud one.
    const auto quiet = lyr::ConsonanceAnalyzer::analyze (modelFrames (0, 0.0, 4), 0.0, 0.0, kAll);
    const double w = std::pow (0.01, 0.3);
    // The weights are 0.01^0.3 ≈ 0.251 per quiet frame and 1 for the loud one. The loud frame is
    // thus about half of the total weight of 2.0, well over the top 20 %.
    EXPECT_NEAR (r.roughnessMean[0], (4.0 * w * quiet.roughnessMean[0] + single.roughnessMean[0]) / (4.0 * w + 1.0),
                 1e-5);
}

TEST (ConsonanceAnalyzer, TooFewUsableFramesIsInvalid)
{
    // An invalid result has every mean and quantile at zero.
    const auto expectInvalid = [] (const lyr::ConsonanceResult& r)
    {
        EXPECT_FALSE (r.valid);
        for (std::size_t p = 0; p < 12; ++p)
        {
            EXPECT_EQ (r.roughnessMean[p], 0.0f);
            EXPECT_EQ (r.roughnessQuantile[p], 0.0f);
        }
    };
    expectInvalid (lyr::ConsonanceAnalyzer::analyze ({}, 0.0, 0.0, kAll));
    expectInvalid (lyr::ConsonanceAnalyzer::analyze (modelFrames (2, 0.0, 3), 0.0, 0.0, kAll));
    // Silence yields frames without peaks, so none is usable.
    expectInvalid (lyr::ConsonanceAnalyzer::analyze (analyse (test::silence (kRate, 3.0)), 0.0, 0.0, kAll));

    // Single-peak frames are not used.
    auto frames = modelFrames (2, 0.0, 6);
    for (auto& f : frames)
        f.peaks.resize (1);
    expectInvalid (lyr::ConsonanceAnalyzer::analyze (frames, 0.0, 0.0, kAll));
    EXPECT_TRUE (lyr::ConsonanceAnalyzer::analyze (modelFrames (2, 0.0, 4), 0.0, 0.0, kAll).valid);
}

TEST (ConsonanceAnalyzer, FramesOutsideTheRangeStillSetTheGate)
{
    // Frames at 0.2 .. 2.0 s; the range [0.5, 1.5) holds frames at 0.6 .. 1.4 s (5 frames).
    auto frames = modelFrames (4, 0.0, 10);
    // The range [0.5, 1.5) holds five frames and is valid; [0.5, 1.0) holds only two.
    EXPECT_TRUE (lyr::ConsonanceAnalyzer::analyze (frames, 0.0, 0.5, 1.5).valid);
    EXPECT_FALSE (lyr::ConsonanceAnalyzer::analyze (frames, 0.0, 0.5, 1.0).valid); // 0.6 and 0.8 only

    // Loud frames outside the range raise the gate (5 % of their RMS) above the frames inside.
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (frames[i].time < 0.5 || frames[i].time >= 1.5)
            frames[i].rms = 10.0f;
        else
            frames[i].rms = 0.4f;
    // With RMS 10 outside the range, the gate is above the 0.4 of every frame inside it, so no
    // frame in range is used.
    EXPECT_FALSE (lyr::ConsonanceAnalyzer::analyze (frames, 0.0, 0.5, 1.5).valid);
}

TEST (ConsonanceAnalyzer, NonFiniteValuesDoNotPoisonTheResult)
{
    auto frames = modelFrames (7, 0.0, 6); // frames 0 and 2 are dropped, 4 remain
    frames[0].rms = std::numeric_limits<float>::quiet_NaN();
    // This frame still counts, so a NaN peak is skipped on its own rather than dropping the frame.
    frames[1].peaks[3].freqHz = std::numeric_limits<float>::quiet_NaN();
    frames[2].peaks[0].mag = std::numeric_limits<float>::infinity();
    const auto r = lyr::ConsonanceAnalyzer::analyze (frames, 0.0, 0.0, kAll);
    ASSERT_TRUE (r.valid);
    for (std::size_t p = 0; p < 12; ++p)
    {
        EXPECT_TRUE (std::isfinite (r.roughnessMean[p]));
        EXPECT_TRUE (std::isfinite (r.roughnessQuantile[p]));
    }
    EXPECT_EQ (lowestPitchClass (r), 7);
}
} // namespace
