/*
 * Checks how KeyAnalyzer turns 24 key scores into a decision. decide reads KeyEvidence::combined
 * (index k < 12 is the major key on tonic k, k ≥ 12 the minor key on tonic k − 12) and fills an
 * AnalysisResult with the tonic, ranked candidates, confidences and flags. confidenceModel and
 * noteSetModel recompute the confidences from stored features alone. oneNoteTieBreak reads the
 * candidates that decide left in the result, so decide must run first; it then may lift the
 * runner-up when the two leading keys differ by one note and the frames favour that note.
 */
#include "analysis/harmony/KeyAnalyzer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>

namespace
{
// Evidence whose softmax (gain g) gives the best key C major probability pTop and the pair
// C major + A minor probability pPair; the other 22 keys share the rest equally.
lyr::KeyEvidence evidenceFor (double pTop, double pPair, float gain)
{
    // Builds scores with softmax(gain × score) in mind: C major's score is 0, so its weight is
    // exp(0) = 1 and pTop = 1 / Z. The partition sum Z is therefore 1 / pTop. For example, pTop
    // 0.9 gives z = 1.1111.
    const double z = 1.0 / pTop;
    // A minor (index 21) then needs weight pPair·z − 1. For pTop 0.9 and pPair 0.95 that is
    // 0.05556, so pPair must exceed pTop for the log below to be finite.
    const double relative = pPair * z - 1.0;
    // The 22 other keys split what is left of Z: (1.1111 − 1 − 0.05556) / 22 ≈ 0.002525 each. This
    // is positive only while pPair < 1.
    const double other = (z - 1.0 - relative) / 22.0;
    lyr::KeyEvidence ev;
    // Fills every key with the shared weight first. The next two lines then overwrite C major and
    // A minor.
    for (int k = 0; k < 24; ++k)
        ev.combined[static_cast<std::size_t> (k)] = static_cast<float> (std::log (other) / gain);
    ev.combined[0] = 0.0f;
    ev.combined[21] = static_cast<float> (std::log (relative) / gain);
    return ev;
}

// One row of expected values. It gives the target probabilities, the active duration, whether the
// network was mixed in, and the confidence and note-set confidence the models must produce.
struct WorkedCase
{
    double pTop;
    double pPair;
    double duration;
    bool mixed;
    float confidence;
    float noteSet;
};

class KeyDecisionWorked : public ::testing::TestWithParam<WorkedCase>
{
};
} // namespace

TEST_P (KeyDecisionWorked, ReproducesTheModelValues)
{
    const auto c = GetParam();
    for (int profile : {1, 5})
    {
        SCOPED_TRACE (profile);
        lyr::KeyWeights w;
        w.profile = profile;
        // Each profile is paired with the gain its softmax uses. That way, evidenceFor yields the
        // same pTop and pPair under profile 1 and profile 5, and the expected values hold for
        // both.
        const float gain = profile == 5 ? 9.4599f : 20.0f;
        lyr::AnalysisResult r;
        r.activeSeconds = c.duration;
        r.features.keynetMixed = c.mixed;
        lyr::KeyAnalyzer::decide (evidenceFor (c.pTop, c.pPair, gain), w, 1.0, r);
        EXPECT_NEAR (r.features.pTop, c.pTop, 1e-4);
        EXPECT_NEAR (r.features.pPair, c.pPair, 1e-4);
        EXPECT_NEAR (r.confidence, c.confidence, 2e-4f);
        EXPECT_NEAR (r.noteSetConfidence, c.noteSet, 2e-4f);
        EXPECT_EQ (r.tonic, 0);
        EXPECT_FALSE (r.minor);
        // C major and A minor are the two leaders by construction, and they are relatives.
        EXPECT_TRUE (r.features.topTwoRelative);
    }

    // The stand-alone models give the same on a stored record.
    lyr::AnalysisResult::ConfidenceFeatures f;
    f.pTop = static_cast<float> (c.pTop);
    f.pPair = static_cast<float> (c.pPair);
    f.duration = c.duration;
    f.keynetMixed = c.mixed;
    EXPECT_NEAR (lyr::KeyAnalyzer::confidenceModel (f), c.confidence, 1e-4f);
    // The note-set confidence is never below the key confidence, so the stored-record check takes
    // the larger of the two models.
    EXPECT_NEAR (std::max (lyr::KeyAnalyzer::noteSetModel (f), lyr::KeyAnalyzer::confidenceModel (f)), c.noteSet,
                 1e-4f);
}

// The first two rows differ only in the mixed flag, which lowers both confidences (0.9703 to
// 0.9216). The third row shows a shorter, less certain race.
INSTANTIATE_TEST_SUITE_P (Table, KeyDecisionWorked,
                          ::testing::Values (WorkedCase{0.9, 0.95, 60.0, false, 0.9703f, 0.9859f},
                                             WorkedCase{0.9, 0.95, 60.0, true, 0.9216f, 0.9592f},
                                             WorkedCase{0.5, 0.7, 20.0, false, 0.6238f, 0.793f}));

// pTop and pPair of exactly 1 are clamped to the level of 0.9999, and 0.5 s counts as 1 s. So both
// calls agree, and the first one stays finite.
TEST (KeyDecision, ModelsClampProbabilitiesAndIgnoreDurationsBelowOneSecond)
{
    lyr::AnalysisResult::ConfidenceFeatures f;
    f.pTop = 1.0f;
    f.pPair = 1.0f;
    f.duration = 0.5;
    const float atOne = lyr::KeyAnalyzer::confidenceModel (f);
    f.pTop = 0.9999f;
    f.pPair = 0.9999f;
    f.duration = 1.0;
    EXPECT_FLOAT_EQ (atOne, lyr::KeyAnalyzer::confidenceModel (f));
    EXPECT_TRUE (std::isfinite (atOne));
}

// With 24 equal scores the ranking keeps key order: C major first, then C# major. The margin is
// therefore 0, pTop is 1/24, and the alternative offered is tonic 1.
TEST (KeyDecision, EqualScoresAreAmbiguousAndKeepKeyOrder)
{
    lyr::KeyEvidence ev;
    ev.combined.fill (0.3f);
    lyr::AnalysisResult r;
    r.activeSeconds = 30.0;
    lyr::KeyAnalyzer::decide (ev, lyr::KeyWeights{}, 1.0, r);
    ASSERT_EQ (r.candidates.size(), 24u);
    for (int k = 0; k < 24; ++k)
    {
        EXPECT_EQ (r.candidates[static_cast<std::size_t> (k)].tonic, k % 12);
        EXPECT_EQ (r.candidates[static_cast<std::size_t> (k)].minor, k >= 12);
    }
    EXPECT_EQ (r.features.margin, 0.0f);
    EXPECT_TRUE (r.ambiguous);
    EXPECT_NEAR (r.features.pTop, 1.0f / 24.0f, 1e-6f);
    EXPECT_EQ (r.altTonic, 1);
    EXPECT_LT (r.confidence, 0.6f);
    EXPECT_EQ (r.level, 0);
}

TEST (KeyDecision, NonFiniteScoresRankLastAndLeaveTheDecisionFinite)
{
    lyr::KeyEvidence ev;
    for (int k = 0; k < 24; ++k)
        ev.combined[static_cast<std::size_t> (k)] = 0.01f * static_cast<float> (k % 7);
    ev.combined[6] = 0.5f;
    ev.combined[0] = std::numeric_limits<float>::quiet_NaN();
    ev.combined[13] = std::numeric_limits<float>::quiet_NaN();
    ev.combined[2] = -std::numeric_limits<float>::infinity();
    lyr::AnalysisResult r;
    r.activeSeconds = 30.0;
    // The NaN third argument must not leak into the confidences. The recorded scale feature then
    // comes out as 0.
    lyr::KeyAnalyzer::decide (ev, lyr::KeyWeights{}, std::numeric_limits<double>::quiet_NaN(), r);
    ASSERT_EQ (r.candidates.size(), 24u);
    std::set<int> keys;
    for (const auto& c : r.candidates)
        keys.insert (c.tonic + (c.minor ? 12 : 0));
    EXPECT_EQ (keys.size(), 24u);
    EXPECT_EQ (r.tonic, 6);
    // The two NaNs and the −∞ take the last three ranks. Every key still appears exactly once.
    for (std::size_t i = 21; i < 24; ++i)
    {
        const int k = r.candidates[i].tonic + (r.candidates[i].minor ? 12 : 0);
        EXPECT_TRUE (k == 0 || k == 13 || k == 2) << k;
    }
    EXPECT_TRUE (std::isfinite (r.confidence));
    EXPECT_TRUE (std::isfinite (r.noteSetConfidence));
    EXPECT_TRUE (std::isfinite (r.features.pTop));
    EXPECT_EQ (r.features.scale, 0.0f);
}

TEST (KeyDecision, CandidateScoresAreProbabilitiesOnlyWhenTheNetworkWasMixed)
{
    lyr::KeyEvidence ev;
    for (int k = 0; k < 24; ++k)
        ev.combined[static_cast<std::size_t> (k)] = 0.08f * static_cast<float> ((k * 5) % 24) - 0.6f;
    lyr::AnalysisResult r;
    r.features.keynetMixed = true;
    lyr::KeyAnalyzer::decide (ev, lyr::KeyWeights{}, 1.0, r);
    double sum = 0.0;
    for (std::size_t i = 0; i < r.candidates.size(); ++i)
    {
        sum += r.candidates[i].score;
        if (i > 0)
        {
            EXPECT_LE (r.candidates[i].score, r.candidates[i - 1].score);
        }
    }
    EXPECT_NEAR (sum, 1.0, 1e-5);

    // Without the network mix, a candidate's score is its raw combined score clamped to [0, 1],
    // not a probability.
    r.features.keynetMixed = false;
    lyr::KeyAnalyzer::decide (ev, lyr::KeyWeights{}, 1.0, r);
    for (const auto& c : r.candidates)
    {
        const float raw = ev.combined[static_cast<std::size_t> (c.tonic + (c.minor ? 12 : 0))];
        EXPECT_EQ (c.score, std::clamp (raw, 0.0f, 1.0f));
    }
}

TEST (KeyDecision, FullNetworkMixGivesTheNetworkProbabilities)
{
    std::array<float, 24> p{};
    p[4] = 0.6f;
    p[16] = 0.3f;
    p[7] = 0.1f;
    p[9] = std::numeric_limits<float>::quiet_NaN(); // counts as the floor
    lyr::KeyEvidence ev;
    ev.combined.fill (0.7f);
    // With a mix of 1.0 the network probabilities replace the scores. Keys at zero or NaN get a
    // floor of 1e-6 each: 21 such keys (20 zeros plus the NaN at index 9). That makes the total 1
    // + 21e-6, which the expected shares below are divided by.
    lyr::KeyAnalyzer::useProbabilities (ev, p, 1.0f);
    lyr::AnalysisResult r;
    r.features.keynetMixed = true;
    lyr::KeyAnalyzer::decide (ev, lyr::KeyWeights{}, 1.0, r);
    const double total = 1.0 + 21 * 1e-6;
    EXPECT_EQ (r.tonic, 4);
    EXPECT_FALSE (r.minor);
    EXPECT_NEAR (r.candidates[0].score, 0.6 / total, 1e-4);
    EXPECT_NEAR (r.candidates[1].score, 0.3 / total, 1e-4);
    EXPECT_NEAR (r.candidates[2].score, 0.1 / total, 1e-4);
}

TEST (KeyDecision, AlternativeOnlyForACloseOrUncertainRace)
{
    lyr::KeyEvidence ev;
    ev.combined.fill (-0.5f);
    ev.combined[0] = 0.4f;
    // The other 22 keys sit at −0.5, far behind both leaders.
    ev.combined[7] = 0.2f; // margin 0.2, clear winner
    ev.chroma[0] = 2.0f;
    ev.chroma[7] = 1.0f;
    lyr::AnalysisResult r;
    r.activeSeconds = 60.0;
    r.altMinor = true;
    lyr::KeyAnalyzer::decide (ev, lyr::KeyWeights{}, 1.0, r);
    EXPECT_GE (r.confidence, 0.85f);
    EXPECT_FALSE (r.ambiguous);
    EXPECT_EQ (r.altTonic, -1);
    EXPECT_TRUE (r.altMinor); // untouched when no alternative is offered
    // The reported chroma is scaled by its peak, so 2 becomes 1 and 1 becomes 0.5.
    EXPECT_FLOAT_EQ (r.chroma[0], 1.0f);
    EXPECT_FLOAT_EQ (r.chroma[7], 0.5f);
    EXPECT_EQ (r.features.relativeContrast, 0.0f); // no chords used

    // A 0.09 margin is close enough for an alternative to be offered, so G major (tonic 7, major)
    // appears.
    ev.combined[7] = 0.31f; // margin 0.09
    lyr::KeyAnalyzer::decide (ev, lyr::KeyWeights{}, 1.0, r);
    EXPECT_EQ (r.altTonic, 7);
    EXPECT_FALSE (r.altMinor);

    // Keys that are not relatives are ambiguous only within 0.04 of each other.
    for (const auto& [runnerUp, ambiguous] : {std::pair{0.355f, false}, std::pair{0.365f, true}})
    {
        SCOPED_TRACE (runnerUp);
        ev.combined[7] = runnerUp;
        lyr::KeyAnalyzer::decide (ev, lyr::KeyWeights{}, 1.0, r);
        EXPECT_EQ (r.ambiguous, ambiguous);
        EXPECT_EQ (r.altTonic, 7);
    }
}

// Confidences just either side of the thresholds of the level, the offered alternative and the
// unknown key (network mixed in; the runner-up is the relative, far enough behind not to be ambiguous).
TEST (KeyDecision, FlagsTurnAtTheirThresholds)
{
    // The runner-up is A minor (index 21), so any alternative offered has tonic 9. Level 2 needs
    // confidence 0.85 and level 1 needs 0.6. The key counts as unknown below a note-set confidence
    // of 0.45.
    const struct
    {
        const char* name;
        double pTop, pPair;
        float confidence, noteSet;
        int level;
        int altTonic;
        bool unknown;
    } cases[] = {
        {"confidence 0.839: medium, alternative offered", 0.78, 0.83, 0.839f, 0.8865f, 1, 9, false},
        {"confidence 0.860: high, no alternative", 0.81, 0.86, 0.8596f, 0.9039f, 2, -1, false},
        {"note set 0.430: key unknown", 0.15, 0.215, 0.2748f, 0.4299f, 0, 9, true},
        {"note set 0.464: key known", 0.15, 0.245, 0.2748f, 0.4639f, 0, 9, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        lyr::AnalysisResult r;
        r.activeSeconds = 60.0;
        r.features.keynetMixed = true;
        lyr::KeyAnalyzer::decide (evidenceFor (c.pTop, c.pPair, 9.4599f), lyr::KeyWeights{}, 1.0, r);
        ASSERT_NEAR (r.confidence, c.confidence, 5e-4f);
        ASSERT_NEAR (r.noteSetConfidence, c.noteSet, 5e-4f);
        EXPECT_EQ (r.level, c.level);
        EXPECT_EQ (r.altTonic, c.altTonic);
        EXPECT_EQ (r.keyUnknown, c.unknown);
    }
}

TEST (KeyDecision, ReadinessThresholdsDependOnTheNetwork)
{
    // pPair about 0.97 and 0.85: note-set confidence above and below the readiness thresholds.
    struct Case
    {
        double pTop;
        double pPair;
        bool mixed;
    };
    // The rows mix both network settings with note-set confidences on either side of 0.8 and 0.85.
    // The last row is low enough to mark the key unknown.
    const Case cases[] = {
        {0.8, 0.97, false}, {0.6, 0.85, false}, {0.8, 0.97, true}, {0.3, 0.6, true}, {0.1, 0.2, false}};
    for (const auto& c : cases)
    {
        lyr::AnalysisResult r;
        r.activeSeconds = 60.0;
        r.features.keynetMixed = c.mixed;
        lyr::KeyAnalyzer::decide (evidenceFor (c.pTop, c.pPair, 9.4599f), lyr::KeyWeights{}, 1.0, r);
        EXPECT_EQ (r.keyReady, r.noteSetConfidence >= (c.mixed ? 0.8f : 0.85f));
        EXPECT_EQ (r.keyUnknown, r.noteSetConfidence < 0.45f);
        EXPECT_EQ (r.level, r.confidence >= 0.85f ? 2 : (r.confidence >= 0.6f ? 1 : 0));
    }
}

//======================================================================================================
// One-note tie-break, with frames shaped like the pitch analyser's

namespace
{
// One pitch candidate in a frame: its frequency in Hz, its harmonic sum as strength, and how many
// harmonics support it.
struct TestF0
{
    float f0 = 0.0f;
    float harmonicSum = 0.0f;
    int harmonics = 1;
};

struct TestFrame
{
    double time = 0.0;
    float rms = 0.0f;
    std::vector<TestF0> f0s;
};

// Equal-tempered frequency with MIDI 69 at 440 Hz; MIDI 66 (F#) gives about 369.99 Hz.
float hz (int midi)
{
    return static_cast<float> (440.0 * std::pow (2.0, (midi - 69) / 12.0));
}

// Frames at 0.19 s spacing over `seconds`, each with the given notes at their harmonic sums.
std::vector<TestFrame> frames (double seconds, const std::vector<std::pair<int, float>>& notes)
{
    std::vector<TestFrame> out;
    // The first frame sits at 0.19 s, not 0. Twenty seconds give about 105 frames, each carrying
    // every listed note.
    for (double t = 0.19; t < seconds; t += 0.19)
    {
        TestFrame f;
        f.time = t;
        for (const auto& n : notes)
            f.f0s.push_back ({hz (n.first), n.second, 4});
        out.push_back (f);
    }
    return out;
}

struct TieCase
{
    const char* name;
    int first;  // key index of the leader
    int second; // key index of the runner-up
    std::vector<std::pair<int, float>> notes;
    float contrast;
    bool changed;
};

class KeyTieBreak : public ::testing::TestWithParam<TieCase>
{
};
} // namespace

TEST_P (KeyTieBreak, SettlesOnlyOneNoteRacesByTheHeardNote)
{
    const auto& c = GetParam();
    lyr::KeyEvidence ev;
    // The two leaders tie at 0.5 against a floor of 0.1. In every row `first` has the lower index,
    // so key order puts it on top.
    ev.combined.fill (0.1f);
    ev.combined[static_cast<std::size_t> (c.first)] = 0.5f;
    ev.combined[static_cast<std::size_t> (c.second)] = 0.5f;
    lyr::AnalysisResult r;
    r.activeSeconds = 30.0;
    lyr::KeyAnalyzer::decide (ev, lyr::KeyWeights{}, 1.0, r);
    ASSERT_EQ (r.candidates[0].tonic + (r.candidates[0].minor ? 12 : 0), c.first);

    bool changed = true;
    // When the heard note favours the runner-up, its score is raised by 0.001 so it leads. The
    // leader's score is left as it was, as the last two checks require.
    const float contrast = lyr::KeyAnalyzer::oneNoteTieBreak (ev, r, frames (20.0, c.notes), 0.0, changed);
    EXPECT_NEAR (contrast, c.contrast, 1e-6f);
    EXPECT_EQ (changed, c.changed);
    EXPECT_FLOAT_EQ (ev.combined[static_cast<std::size_t> (c.second)], c.changed ? 0.5f + 0.001f : 0.5f);
    EXPECT_EQ (ev.combined[static_cast<std::size_t> (c.first)], 0.5f);
}

// C major differs from G major only by F against F#, and from F major only by B against Bb. In the
// Bb row the contrast is (0.9 − 0.1) / (0.9 + 0.1) = 0.8.
INSTANTIATE_TEST_SUITE_P (Table, KeyTieBreak,
                          ::testing::Values (
                              // F# heard, F never: G major takes over and the contrast is reported as +1.
                              TieCase{"CvsG_FsharpHeard", 0, 7, {{66, 1.0f}, {60, 0.8f}}, 1.0f, true},
                              // F heard: C major keeps the lead.
                              TieCase{"CvsG_FHeard", 0, 7, {{65, 1.0f}, {60, 0.8f}}, 1.0f, false},
                              // C against F major: B against Bb; Bb heard three times as much as B.
                              TieCase{"CvsF_BbHeard", 0, 5, {{70, 0.9f}, {71, 0.1f}, {60, 1.0f}}, 0.8f, true},
                              // C against E minor (relative of G): the same one-note race as against G.
                              TieCase{"CvsEm_FsharpHeard", 0, 16, {{54, 1.0f}}, 1.0f, true},
                              // Both notes heard about equally: too weak to overturn the lead.
                              TieCase{"CvsG_Both", 0, 7, {{66, 0.5f}, {65, 0.45f}}, (0.45f - 0.5f) / 0.95f, false},
                              // Neither note reaches 30 % of the row's peak: nothing counts.
                              TieCase{"CvsG_Faint", 0, 7, {{60, 1.0f}, {66, 0.2f}}, 0.0f, false},
                              // Same note set, or two notes apart: not a one-note race.
                              TieCase{"CvsAm", 0, 21, {{68, 1.0f}}, 0.0f, false},
                              TieCase{"CvsD", 0, 2, {{66, 1.0f}}, 0.0f, false}),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (KeyTieBreak, NothingToSettleWithoutFramesOrCandidates)
{
    lyr::KeyEvidence ev;
    lyr::AnalysisResult r;
    bool changed = true;
    // Without a prior decide the result has no candidates. The call returns 0 and resets `changed`
    // even though F# is heard.
    EXPECT_EQ (lyr::KeyAnalyzer::oneNoteTieBreak (ev, r, frames (5.0, {{66, 1.0f}}), 0.0, changed), 0.0f);
    EXPECT_FALSE (changed);

    lyr::KeyAnalyzer::decide (ev, lyr::KeyWeights{}, 1.0, r);
    changed = true;
    // After decide, an empty frame list likewise gives 0 and clears `changed`.
    EXPECT_EQ (lyr::KeyAnalyzer::oneNoteTieBreak (ev, r, std::vector<TestFrame>{}, 0.0, changed), 0.0f);
    EXPECT_FALSE (changed);
}

TEST (KeyTieBreak, TuningCorrectionAndBrokenFramesAreHandled)
{
    // An F# 45 cents sharp: F# without correction and with a 40 cent correction; 55 cents sharp is G.
    EXPECT_EQ (lyr::KeyAnalyzer::tieBreakPitchClass (hz (66) * std::pow (2.0, 0.45 / 12.0), 40.0), 6);
    EXPECT_EQ (lyr::KeyAnalyzer::tieBreakPitchClass (hz (66) * std::pow (2.0, 0.45 / 12.0), 0.0), 6);
    // Pitch classes round to the nearest semitone, so 55 cents above F# lands on G. A0 at 27.5 Hz
    // maps to pitch class 9, and zero, negative or NaN frequencies give −1.
    EXPECT_EQ (lyr::KeyAnalyzer::tieBreakPitchClass (hz (66) * std::pow (2.0, 0.55 / 12.0), 0.0), 7);
    EXPECT_EQ (lyr::KeyAnalyzer::tieBreakPitchClass (27.5, 0.0), 9);
    EXPECT_EQ (lyr::KeyAnalyzer::tieBreakPitchClass (0.0, 0.0), -1);
    EXPECT_EQ (lyr::KeyAnalyzer::tieBreakPitchClass (-5.0, 0.0), -1);
    EXPECT_EQ (lyr::KeyAnalyzer::tieBreakPitchClass (std::nan (""), 0.0), -1);

    lyr::KeyEvidence ev;
    ev.combined[0] = 0.5f;
    ev.combined[7] = 0.5f;
    lyr::AnalysisResult r;
    lyr::KeyAnalyzer::decide (ev, lyr::KeyWeights{}, 1.0, r);
    auto f = frames (3.0, {{66, 1.0f}});
    f.front().time = -4.0;                                   // clamped into row 0
    f[1].f0s.push_back ({0.0f, 5.0f, 1});                    // no pitch: ignored
    // An infinite last frame time leaves no usable length, so no notes are counted even though F#
    // is present.
    f.back().time = std::numeric_limits<double>::infinity(); // no sensible length: nothing to count
    bool changed = true;
    EXPECT_EQ (lyr::KeyAnalyzer::oneNoteTieBreak (ev, r, f, 0.0, changed), 0.0f);
    EXPECT_FALSE (changed);
    // With a finite end, the same frames count F# alone: contrast +1, and G major is lifted over C
    // major.
    f.back().time = 3.0;
    EXPECT_EQ (lyr::KeyAnalyzer::oneNoteTieBreak (ev, r, f, 0.0, changed), 1.0f);
    EXPECT_TRUE (changed);
}
