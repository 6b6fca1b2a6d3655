/*
 * Tests the candidate tempo list built from the onset envelope. The list exists only once there
 * are 216 envelope frames. Its tempi stay within 3 % of a 58 to 200 BPM range, it is sorted by
 * score, and its candidates are at least 2.5 % apart. Each score equals a fixed weighted sum of
 * the candidate's 16 features, and on silence only three candidates remain, with nonzero features
 * only at 10 and 11.
 */
#include "analysis/tempo/TempoAnalyzer.h"

#include "TempoTestSupport.h"
#include "analysis/tempo/TempoAcf.h"
#include "support/Drums.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
using namespace tempo_test;

TEST (TempoCandidates, NeedTwoAndAHalfSeconds)
{
    const auto x = test::clicks (120.0, kRate, 5.0);
    // The threshold lies exactly between 215 and 216 envelope frames.
    EXPECT_TRUE (analyserOf ({x.begin(), x.begin() + samplesForFrames (215)}).candidates().empty());
    EXPECT_FALSE (analyserOf ({x.begin(), x.begin() + samplesForFrames (216)}).candidates().empty());
}

TEST (TempoCandidates, ListKeepsItsInvariantsAndTheModelScores)
{
    // One weight per feature. Each score is rebuilt as the dot product of these weights with the
    // features and must agree to within 1e-9.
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
            // The 1e-9 slack absorbs rounding at the ends of the range.
            EXPECT_GE (c.bpm, 0.97 * 58.0 - 1e-9);
            EXPECT_LE (c.bpm, 1.03 * 200.0 + 1e-9);
            if (i > 0)
            {
                // The list is ordered by score, highest first.
                EXPECT_GE (list[i - 1].score, c.score);
            }
            double score = 0.0;
            for (std::size_t f = 0; f < 16; ++f)
                score += weights[f] * c.features[f];
            EXPECT_NEAR (c.score, score, 1e-9);
            const double lag = lyr::tempo::kLagToBpm / c.bpm;
            // Feature 10 is the octave distance from 120 BPM: 0 at 120, 1 at 240, -1 at 60.
            EXPECT_FLOAT_EQ (c.features[10], static_cast<float> (std::log2 (c.bpm / 120.0)));
            // When four periods no longer fit in the envelope, or in 7751 frames if that is
            // shorter, feature 12 must be 0.
            if (4.0 * lag > std::min (n, 7751.0))
            {
                EXPECT_EQ (c.features[12], 0.0f);
            }
            for (int f = 12; f < 16; ++f)
                EXPECT_GE (c.features[static_cast<std::size_t> (f)], 0.0f);
            tempi.push_back (c.bpm);
        }
        std::sort (tempi.begin(), tempi.end());
        // After sorting by tempo, each neighbour lies at least 2.5 % above the one below it.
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
    // On silence every feature except 10 and 11 is zero.
    for (const auto& c : list)
        for (std::size_t f = 0; f < 16; ++f)
            if (f != 10 && f != 11)
            {
                EXPECT_EQ (c.features[f], 0.0f) << "feature " << f;
            }
}
} // namespace
