/*
 * Tests how TempoAnalyzer turns pushed audio into onset envelopes. The envelopes hold one value
 * per 256-sample hop once 1024 samples have arrived, and the first value is 0. They must not
 * depend on how the input is split into blocks, and reset must restore a fresh analyser. The tests
 * also expect a steady tone to give a near-zero envelope, kick and hat to land in separate bands,
 * and NaN or infinite samples to leave the envelope finite.
 */
#include "analysis/tempo/TempoAnalyzer.h"

#include "TempoTestSupport.h"
#include "support/Drums.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace
{
using namespace tempo_test;

TEST (TempoEnvelopes, FirstFrameNeedsAFullFrameAndIsZero)
{
    lyr::TempoAnalyzer a;
    const auto x = test::noise (1024, 0.5f, 3);
    // 1023 samples are one short of a full frame, so no value exists yet; the 1024th sample
    // produces the first.
    a.push (x.data(), 1023);
    EXPECT_TRUE (a.onsetEnvelope().empty());
    a.push (x.data() + 1023, 1);
    ASSERT_EQ (a.onsetEnvelope().size(), 1u);
    EXPECT_EQ (a.onsetEnvelope()[0], 0.0f);
    EXPECT_EQ (a.onsetLowEnvelope()[0], 0.0f);
    EXPECT_EQ (a.onsetHighEnvelope()[0], 0.0f);
    // An empty push adds nothing.
    a.push (x.data(), 0);
    EXPECT_EQ (a.onsetEnvelope().size(), 1u);
}

TEST (TempoEnvelopes, SameEnvelopesForAnyBlockSplit)
{
    auto x = test::noise (static_cast<std::size_t> (kRate), 0.1f, 9);
    test::mixInto (x, test::clicks (137.0, kRate, 1.0));
    const auto whole = analyserOf (x);
    // The first frame needs 1024 samples and each later one 256 more, giving (size-1024)/256+1
    // values.
    EXPECT_EQ (whole.onsetEnvelope().size(), (x.size() - 1024) / 256 + 1);

    std::mt19937 gen (4);
    for (int maxBlock : {1, 7, 256, 1023, 5000})
    {
        SCOPED_TRACE (maxBlock);
        // Block lengths are random between 0 and maxBlock, zero-length pushes included, except
        // that maxBlock 1 never draws 0.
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
    // 2048 single-sample pushes give (2048-1024)/256+1 = 5 values.
    EXPECT_EQ (single.onsetEnvelope().size(), 5u);
}

TEST (TempoEnvelopes, ResetGivesTheSameSecondRun)
{
    const auto x = test::drumPattern (test::DrumStyle::Rock, 112.0, kRate, 12.0);
    lyr::TempoAnalyzer a;
    a.push (x.data(), x.size());
    const auto first = a.onsetEnvelope();
    const auto estimate = a.analyze();
    // reset must clear the envelopes and the state analyze relies on, so a second run reproduces
    // both the envelope and the tempo.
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
    // The frame index of the tone's start: the half second of silence in samples divided by the
    // 256-sample hop.
    const auto startFrame = static_cast<std::size_t> (0.5 * kRate / 256);
    float peak = 0.0f;
    // A 1024-sample frame contains the onset from about four hops before startFrame, so the peak
    // search begins there.
    for (std::size_t k = startFrame - 4; k <= startFrame + 1; ++k)
        peak = std::max (peak, e[k]);
    EXPECT_GT (peak, 0.1f);
    // From eight frames after the start the tone is steady, and every later value must stay under
    // 1 % of the peak.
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
    // Each hit must put at least five times more into its own band's peak than into the other
    // band's.
    EXPECT_GT (kickLow, 5.0f * kickHigh);
    EXPECT_GT (hatHigh, 5.0f * hatLow);
}

TEST (TempoEnvelopes, NonFiniteSamplesDoNotPoisonTheEnvelope)
{
    auto x = test::clicks (120.0, kRate, 20.0);
    // One NaN and one infinity are planted inside the clicks; the tempo must still come out within
    // 2 % of 120.
    x[x.size() / 3] = std::numeric_limits<float>::quiet_NaN();
    x[x.size() / 2] = std::numeric_limits<float>::infinity();
    const auto a = analyserOf (x);
    for (float v : a.onsetEnvelope())
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_NEAR (a.analyze().bpm, 120.0, 2.4);
}
} // namespace
