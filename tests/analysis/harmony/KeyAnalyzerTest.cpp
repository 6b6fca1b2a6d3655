/*
 * Exercises the key analyzer from synthetic chroma through to a final decision, along with its
 * building blocks: profile and bass correlations, weighted mean chroma, and the rules that combine
 * the chroma, bass, chord and ending scores. The analyse helper chains ChordAnalyzer::analyze,
 * KeyAnalyzer::gatherEvidence and KeyAnalyzer::decide in that order. Before calling decide, it
 * copies voicedSeconds into the result. Most other tests call gatherEvidence alone, often without
 * chords, and compare two weight settings to isolate one term such as the chord weight, the ending
 * weight or the relative-pair nudge. Key indices 0 to 11 are major tonics and 12 to 23 are minor.
 */
#include "analysis/harmony/KeyAnalyzer.h"

#include "analysis/core/KeyNames.h"
#include "analysis/harmony/ChordAnalyzer.h"
#include "analysis/harmony/KeyProfiles.h"
#include "support/ChromaSynth.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace
{
// I-IV-V-I in a major key, or i-iv-V-i in harmonic minor (the V with the raised leading tone),
// played `repeats` times at 2 s per chord.
lyr::ChromaSeries cadence (int tonic, bool minor, int repeats)
{
    std::vector<test::SynthChord> chords;
    const int third = minor ? 3 : 4;
    for (int r = 0; r < repeats; ++r)
    {
        chords.push_back (test::triad (tonic, third, 7, 2.0));
        chords.push_back (test::triad (tonic + 5, third, 7, 2.0));
        // The dominant keeps a major third even in minor keys.
        chords.push_back (test::triad (tonic + 7, 4, 7, 2.0));
        chords.push_back (test::triad (tonic, third, 7, 2.0));
    }
    // The final argument is distinct for each of the 24 tonic and mode pairs, running from 1 to
    // 24.
    return test::synthChroma (chords, 1024, 0.02f, static_cast<std::uint32_t> (1 + tonic + (minor ? 12 : 0)));
}

// Holds the gathered evidence next to the decision, so a test can check both chordsUsed and the
// confidence.
struct Decision
{
    lyr::KeyEvidence evidence;
    lyr::AnalysisResult result;
};

// A C major triad and an A minor triad, one after the other in the given order, on 0.5 s frames
// without noise: the relative pair leads, and the ending is the second chord.
lyr::ChromaSeries relativePairSong (double cMajorSeconds, double aMinorSeconds, bool endsOnAMinor)
{
    const auto cMajor = test::triad (0, 4, 7, cMajorSeconds);
    const auto aMinor = test::triad (9, 3, 7, aMinorSeconds);
    // Frames last 0.5 s, so the 40 s and 40.5 s songs below have whole frame counts.
    constexpr int kHalfSecondHop = 11025;
    return test::synthChroma (endsOnAMinor ? std::vector{cMajor, aMinor} : std::vector{aMinor, cMajor}, kHalfSecondHop,
                              0.0f);
}

// Default weights with the relative-pair nudge switched off, used as the baseline in the nudge
// comparisons.
lyr::KeyWeights withoutNudge()
{
    lyr::KeyWeights w;
    w.relAdj = 0.0f;
    return w;
}

Decision analyse (const lyr::ChromaSeries& series, const lyr::KeyWeights& weights)
{
    Decision d;
    const auto chords = lyr::ChordAnalyzer::analyze (series, 0.5, -1.0);
    d.evidence = lyr::KeyAnalyzer::gatherEvidence (series, chords, weights);
    // decide reads activeSeconds, so it must be set before the call.
    d.result.activeSeconds = series.voicedSeconds;
    lyr::KeyAnalyzer::decide (d.evidence, weights, 1.0, d.result);
    return d;
}
} // namespace

//======================================================================================================
// Whole key path on synthesised cadences

struct CadenceKey
{
    int tonic;
    bool minor;
};

class KeyOnCadence : public ::testing::TestWithParam<CadenceKey>
{
};

TEST_P (KeyOnCadence, IsDecidedWithHighConfidence)
{
    const auto k = GetParam();
    // Four repeats give 16 chords, which is 32 s of audio.
    const auto d = analyse (cadence (k.tonic, k.minor, 4), lyr::KeyWeights{});
    EXPECT_EQ (d.result.tonic, k.tonic) << lyr::keyName (d.result.tonic, d.result.minor);
    EXPECT_EQ (d.result.minor, k.minor) << lyr::keyName (d.result.tonic, d.result.minor);
    EXPECT_TRUE (d.evidence.chordsUsed);
    EXPECT_GE (d.result.confidence, 0.8f); // about 0.86 to 0.92 on these cadences
    EXPECT_GE (d.result.level, 1);
    EXPECT_FALSE (d.result.keyUnknown);
}

// Covers all 24 keys, majors first. GoogleTest parameter names may hold only letters, digits and
// underscores, so the generator replaces each # in the pitch-class name with s.
INSTANTIATE_TEST_SUITE_P (AllKeys, KeyOnCadence,
                          ::testing::ValuesIn (
                              []
                              {
                                  std::vector<CadenceKey> keys;
                                  for (int minor = 0; minor < 2; ++minor)
                                      for (int t = 0; t < 12; ++t)
                                          keys.push_back ({t, minor == 1});
                                  return keys;
                              }()),
                          [] (const auto& info)
                          {
                              std::string name;
                              for (const char* c = lyr::pitchClassName (info.param.tonic); *c != 0; ++c)
                                  name += *c == '#' ? 's' : *c;
                              return name + (info.param.minor ? "Minor" : "Major");
                          });

TEST (KeyAnalyzer, EveryProfileFamilyFindsTheMajorCadence)
{
    // Each profile code from 0 to 5 is tried on a D major cadence, tonic 2.
    for (int profile = 0; profile <= 5; ++profile)
    {
        SCOPED_TRACE (profile);
        lyr::KeyWeights w;
        w.profile = profile;
        const auto d = analyse (cadence (2, false, 4), w);
        EXPECT_EQ (d.result.tonic, 2);
        EXPECT_FALSE (d.result.minor);
    }
}

//======================================================================================================
// Profiles and correlations

TEST (KeyAnalyzer, ChromaProportionalToARotatedKrumhanslProfileScoresOne)
{
    // Each key's chroma is 0.37 times the Krumhansl profile rotated to its tonic, with minor keys
    // reading the profile's second half. The matching key must score 1 despite the 0.37 scale, and
    // every other key must stay below 0.999.
    for (int key = 0; key < 24; ++key)
    {
        SCOPED_TRACE (key);
        const int t = key % 12;
        const int offset = key < 12 ? 0 : 12;
        float chroma[12];
        for (int k = 0; k < 12; ++k)
            chroma[k] = 0.37f * lyr::kKrumhansl[static_cast<std::size_t> (offset + lyr::pitchClass (k - t))];
        float out[24];
        lyr::KeyAnalyzer::profileCorrelations (chroma, out, lyr::ProfileMode::Krumhansl);
        EXPECT_NEAR (out[key], 1.0f, 1e-6f);
        for (int other = 0; other < 24; ++other)
        {
            if (other != key)
            {
                EXPECT_LT (out[other], 0.999f);
            }
        }
    }
}

TEST (KeyAnalyzer, FlatOrEmptyInputScoresZeroInEveryMode)
{
    lyr::ChromaSeries unweighted = test::synthChroma ({test::triad (0, 4, 7, 3.0)});
    std::fill (unweighted.weight.begin(), unweighted.weight.end(), 0.0f);
    // Both an empty series and one whose frames all have zero weight leave no usable chroma. Every
    // score must be exactly zero, which also rules out NaN.
    const lyr::ChromaSeries series[] = {lyr::ChromaSeries{}, unweighted};
    for (const auto& s : series)
        for (int profile = 0; profile <= 5; ++profile)
        {
            SCOPED_TRACE (profile);
            lyr::KeyWeights w;
            w.profile = profile;
            const auto ev = lyr::KeyAnalyzer::gatherEvidence (s, {}, w);
            for (int k = 0; k < 24; ++k)
            {
                EXPECT_EQ (ev.chromaScores[static_cast<std::size_t> (k)], 0.0f);
                EXPECT_EQ (ev.bassScores[static_cast<std::size_t> (k)], 0.0f);
                EXPECT_EQ (ev.combined[static_cast<std::size_t> (k)], 0.0f);
            }
            EXPECT_FALSE (ev.chordsUsed);
        }
}

TEST (KeyAnalyzer, WindowScoresBlendProfileAndBass)
{
    const auto s = cadence (0, false, 1);
    const auto chroma = lyr::KeyAnalyzer::meanChroma (s, 0, s.frames, false);
    const auto bass = lyr::KeyAnalyzer::meanChroma (s, 0, s.frames, true);
    for (auto mode : {lyr::ProfileMode::Krumhansl, lyr::ProfileMode::Learned})
    {
        float p[24], b[24], w[24];
        lyr::KeyAnalyzer::profileCorrelations (chroma.data(), p, mode);
        lyr::KeyAnalyzer::bassCorrelations (bass.data(), b, mode);
        lyr::KeyAnalyzer::windowScores (chroma.data(), bass.data(), w, mode);
        for (int k = 0; k < 24; ++k)
            EXPECT_NEAR (w[k], mode == lyr::ProfileMode::Learned ? p[k] + b[k] : 0.85f * p[k] + 0.15f * b[k], 1e-6f);
    }
}

TEST (KeyAnalyzer, MeanChromaSkipsUnweightedFramesAndClampsTheRange)
{
    lyr::ChromaSeries s;
    s.frames = 3;
    s.frameSec = 0.1;
    s.chroma = {1, 0, 0, 0, 0, 0, 0,      0, 0, 0, 0, 0, /**/ 0, 1, 0, 0, 0, 0,
                0, 0, 0, 0, 0, 0, /**/ 0, 0, 1, 0, 0, 0, 0,      0, 0, 0, 0, 0};
    s.bass = s.chroma;
    // Each frame has energy on one pitch class: 0, then 1, then 2. With weights 1, 0 and 3 the
    // mean is 1/4 on class 0 and 3/4 on class 2, and the middle frame is dropped. The range -5 to
    // 99 is clamped to the three frames.
    s.weight = {1.0f, 0.0f, 3.0f};
    const auto m = lyr::KeyAnalyzer::meanChroma (s, -5, 99, false);
    EXPECT_FLOAT_EQ (m[0], 0.25f);
    EXPECT_FLOAT_EQ (m[1], 0.0f);
    EXPECT_FLOAT_EQ (m[2], 0.75f);
    // This range covers only the zero-weight frame, so the result is all zeros.
    const auto none = lyr::KeyAnalyzer::meanChroma (s, 1, 2, true);
    for (float v : none)
        EXPECT_EQ (v, 0.0f);
}

//======================================================================================================
// Combination rules

TEST (KeyAnalyzer, LearnedProfileUsesTheFixedChordWeight)
{
    const auto s = cadence (0, false, 2);
    const auto chords = lyr::ChordAnalyzer::analyze (s, 0.5, -1.0);
    lyr::KeyWeights w;
    w.relAdj = 0.0f;
    // A chord weight of zero leaves the chord scores out entirely.
    w.wChord = 0.0f;
    EXPECT_FALSE (lyr::KeyAnalyzer::gatherEvidence (s, chords, w).chordsUsed);

    // Any nonzero chord weight switches them on. Under the default profile, however, the
    // combination uses the fixed factor 0.11032 rather than 0.01, and the chroma and bass scores
    // are added unweighted.
    w.wChord = 0.01f;
    const auto ev = lyr::KeyAnalyzer::gatherEvidence (s, chords, w);
    ASSERT_TRUE (ev.chordsUsed);
    for (std::size_t k = 0; k < 24; ++k)
        EXPECT_NEAR (ev.combined[k], ev.chromaScores[k] + ev.bassScores[k] + 0.11032f * ev.chordScores[k], 1e-6f);
}

TEST (KeyAnalyzer, WeightedProfilesCombineByTheirWeightsAndIgnoreTheEndingWithoutItsWeight)
{
    // 6 s of C then 16 s of G: the last 10 s are all G.
    const auto s = test::synthChroma ({test::triad (0, 4, 7, 6.0), test::triad (7, 4, 7, 16.0)});
    const auto chords = lyr::ChordAnalyzer::analyze (s, 0.5, -1.0);
    lyr::KeyWeights w;
    w.profile = 1;
    w.relAdj = 0.0f;
    w.wEnd = 0.0f;
    const auto ev = lyr::KeyAnalyzer::gatherEvidence (s, chords, w);
    ASSERT_TRUE (ev.chordsUsed);
    // With wEnd at zero, the combined score is the three terms weighted and divided by the weight
    // sum.
    const float sum = w.wChroma + w.wBass + w.wChord;
    for (std::size_t k = 0; k < 24; ++k)
        EXPECT_NEAR (ev.combined[k],
                     (w.wChroma * ev.chromaScores[k] + w.wBass * ev.bassScores[k] + w.wChord * ev.chordScores[k]) / sum,
                     1e-6f);
    // The ending window is the last ceil(10 s / frameSec) frames.
    const int n = static_cast<int> (std::ceil (10.0 / s.frameSec));
    const auto end = lyr::KeyAnalyzer::meanChroma (s, s.frames - n, s.frames, false);
    for (std::size_t k = 0; k < 12; ++k)
        EXPECT_EQ (ev.endChroma[k], end[k]);

    w.wEnd = 0.5f;
    const auto withEnd = lyr::KeyAnalyzer::gatherEvidence (s, chords, w);
    // With an ending weight, the last 10 s of G raise G major (7) relative to C major (0).
    EXPECT_GT (withEnd.combined[7] - withEnd.combined[0], ev.combined[7] - ev.combined[0]);

    // A series shorter than 10 s ends where it starts.
    const auto shortSeries = cadence (0, false, 1);
    const auto shortEv = lyr::KeyAnalyzer::gatherEvidence (shortSeries, {}, w);
    for (std::size_t k = 0; k < 12; ++k)
        EXPECT_EQ (shortEv.endChroma[k], shortEv.chroma[k]);
}

TEST (KeyAnalyzer, WeightsThatCancelGiveZeroScoresNotNaN)
{
    lyr::KeyWeights w;
    w.profile = 1;
    w.wChroma = 1.0f;
    // Chroma and bass weights of 1 and -1 sum to zero with the other weights off, giving a zero
    // divisor; every combined score must still be exactly 0.
    w.wBass = -1.0f;
    w.wChord = 0.0f;
    w.wEnd = 0.0f;
    const auto ev = lyr::KeyAnalyzer::gatherEvidence (cadence (0, false, 1), {}, w);
    for (float v : ev.combined)
        EXPECT_EQ (v, 0.0f);
}

TEST (KeyAnalyzer, RelativePairNudgeMovesOnlyTheCloseRelativePair)
{
    const auto s = cadence (9, true, 4);
    const auto chords = lyr::ChordAnalyzer::analyze (s, 0.5, -1.0);
    lyr::KeyWeights off;
    off.relAdj = 0.0f;
    const auto before = lyr::KeyAnalyzer::gatherEvidence (s, chords, off);
    lyr::KeyWeights on;
    const auto after = lyr::KeyAnalyzer::gatherEvidence (s, chords, on);
    // 21 is A minor, and 0 is its relative C major.
    const float aMinor = after.combined[21] - before.combined[21];
    const float cMajor = after.combined[0] - before.combined[0];
    for (std::size_t k = 0; k < 24; ++k)
    {
        if (k != 0 && k != 21)
        {
            EXPECT_EQ (after.combined[k], before.combined[k]);
        }
    }
    // The nudge moves the pair by equal and opposite amounts, never more than relAdj, and leaves
    // all other keys unchanged.
    EXPECT_FLOAT_EQ (aMinor, -cMajor);
    EXPECT_LE (std::fabs (aMinor), on.relAdj + 1e-6f);
    // The sign is checked only when the pair was within 0.08 before the nudge, because the next
    // test shows that a lead of about 0.082 receives no nudge.
    if (std::fabs (before.combined[21] - before.combined[0]) < 0.08f)
    {
        EXPECT_GT (aMinor, 0.0f); // raised leading tone and A bass favour the minor key
    }
}

TEST (KeyAnalyzer, RelativePairIsNudgedOnlyWhenItsLeadIsBelowTheMargin)
{
    const struct
    {
        double cMajorSeconds;
        float lead; // of A minor over C major before the nudge
        bool nudged;
    } cases[] = {{12.0, 0.0745f, true}, {11.5, 0.0820f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lead);
        const auto s = relativePairSong (c.cMajorSeconds, 40.0 - c.cMajorSeconds, true);
        const auto before = lyr::KeyAnalyzer::gatherEvidence (s, {}, withoutNudge());
        const auto after = lyr::KeyAnalyzer::gatherEvidence (s, {}, lyr::KeyWeights{});
        ASSERT_NEAR (before.combined[21] - before.combined[0], c.lead, 5e-4f);
        EXPECT_EQ (after.combined[21] > before.combined[21] + 1e-3f, c.nudged);
        EXPECT_EQ (after.combined[0] < before.combined[0] - 1e-3f, c.nudged);
    }
}

// The same chords in either order have the same means; only the ending differs.
TEST (KeyAnalyzer, EndingLeansTheRelativePairOnlyInSongsLongerThanFortySeconds)
{
    // Both songs contain the same durations of C major and A minor, in either order. At 40 s the
    // two orders give the same A minor score. At 40.5 s the song ending on A minor scores it
    // higher, and C major moves by the opposite amount.
    for (const auto& [seconds, endingCounts] : {std::pair{40.0, false}, std::pair{40.5, true}})
    {
        SCOPED_TRACE (seconds);
        const auto endsOnAMinor = relativePairSong (13.0, seconds - 13.0, true);
        const auto endsOnCMajor = relativePairSong (13.0, seconds - 13.0, false);
        // The 0.5 s frames make the song length exact.
        ASSERT_DOUBLE_EQ (endsOnAMinor.frames * endsOnAMinor.frameSec, seconds);
        const auto before = lyr::KeyAnalyzer::gatherEvidence (endsOnAMinor, {}, withoutNudge());
        ASSERT_LT (before.combined[21] - before.combined[0], 0.08f) << "a close race, so the pair is nudged";
        const auto a = lyr::KeyAnalyzer::gatherEvidence (endsOnAMinor, {}, lyr::KeyWeights{});
        const auto c = lyr::KeyAnalyzer::gatherEvidence (endsOnCMajor, {}, lyr::KeyWeights{});
        EXPECT_EQ (a.combined[21] - c.combined[21] > 1e-3f, endingCounts);
        EXPECT_NEAR (a.combined[0] - c.combined[0], -(a.combined[21] - c.combined[21]), 1e-6f);
    }
}
