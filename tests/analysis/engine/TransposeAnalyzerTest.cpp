/*
 * Checks TransposeAnalyzer::analyze, which fills the pitch-offset and auto-tune fields of an
 * AnalysisResult from its detected key, its tuning and an optional expected key. Keys are compared
 * through their relative majors, so a minor key counts as the major a minor third above it, and
 * the distance is folded into -6..5 semitones. The global offset is the tuning plus 100 cents per
 * semitone, the recommended transpose is minus the distance, and the fine tune is minus the
 * tuning. Further tests cover a missing expected key, an invalid tuning, an unknown tonic and a
 * NaN tuning.
 */
#include "analysis/engine/TransposeAnalyzer.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Marks the tuning valid so that analyze takes its full path.
lyr::AnalysisResult detected (int tonic, bool minor, double tuningCents)
{
    lyr::AnalysisResult r;
    r.tonic = tonic;
    r.minor = minor;
    r.tuningValid = true;
    r.tuningOffsetCents = tuningCents;
    return r;
}

lyr::ExpectedKey expectedKey (int tonic, bool minor)
{
    return {true, tonic, minor};
}

// Bb minor relates to Db major and A minor to C major, which puts the detected key one semitone
// up: 12 + 100 = 112 cents, transpose -1 and fine tune -12.
TEST (TransposeAnalyzer, WorkedExampleAMinorHeardAsBbMinor)
{
    auto r = detected (10, true, 12.0);
    lyr::TransposeAnalyzer::analyze (r, expectedKey (9, true));
    EXPECT_DOUBLE_EQ (r.globalPitchOffsetCents, 112.0);
    EXPECT_TRUE (r.pitchOffsetFromExpectedKey);
    EXPECT_EQ (r.transposeSemitones, -1);
    EXPECT_NEAR (r.fineTuneCents, -12.0, 1e-9);
    EXPECT_TRUE (r.autoTune.valid);
    EXPECT_EQ (r.autoTune.tonic, 10);
    EXPECT_TRUE (r.autoTune.minor);
    EXPECT_EQ (r.autoTune.transpose, 0);
    EXPECT_DOUBLE_EQ (r.autoTune.detuneCents, 12.0); // the tuning alone, not the semitone
    // 440 × 2^(12/1200) ≈ 443.06 Hz, shown to one decimal.
    EXPECT_EQ (r.autoTune.text(), "Key: Bb\nScale: Minor\nTranspose: 0 semitones\nDetune: 443.1 Hz");
}

struct DistanceCase
{
    const char* what;
    int expectedTonic;
    bool expectedMinor;
    int tonic;
    bool minor;
    int distance; // semitones the detected key lies above the reference, -6..5
};

// A tritone (6) folds to -6. Expected tonic 21 wraps to 9, A minor, whose relative is C, so Bb
// minor (relative Db) lies 1 up. INT_MIN is congruent to 4 modulo 12, that is E, so E major lies 0
// away.
const DistanceCase kTransposeDistanceCases[] = {
    DistanceCase{"same key", 0, false, 0, false, 0},
    DistanceCase{"C major heard as its relative A minor", 0, false, 9, true, 0},
    DistanceCase{"A minor heard as its relative C major", 9, true, 0, false, 0},
    DistanceCase{"C major heard as F# major: tritone counts down", 0, false, 6, false, -6},
    DistanceCase{"C major heard as F major", 0, false, 5, false, 5},
    DistanceCase{"C major heard as B major", 0, false, 11, false, -1},
    DistanceCase{"A minor heard as D major (relative of B minor)", 9, true, 2, false, 2},
    DistanceCase{"C major heard as Bb minor (relative of Db major)", 0, false, 10, true, 1},
    DistanceCase{"expected tonic given out of range wraps", 21, true, 10, true, 1},
    DistanceCase{"expected tonic far negative wraps", -2147483647 - 1, false, 4, false, 0}};

TEST (TransposeDistance, OffsetIsTuningPlusWholeSemitones)
{
    for (const auto& c : kTransposeDistanceCases)
    {
        SCOPED_TRACE (c.what);
        // The tuning is -7 in every row, so the fine tune is +7 and the offset is -7 + 100 ×
        // distance.
        auto r = detected (c.tonic, c.minor, -7.0);
        lyr::TransposeAnalyzer::analyze (r, expectedKey (c.expectedTonic, c.expectedMinor));
        EXPECT_DOUBLE_EQ (r.globalPitchOffsetCents, -7.0 + 100.0 * c.distance);
        EXPECT_TRUE (r.pitchOffsetFromExpectedKey);
        EXPECT_EQ (r.transposeSemitones, -c.distance);
        EXPECT_NEAR (r.fineTuneCents, 7.0, 1e-9);
        EXPECT_EQ (r.autoTune.tonic, c.tonic);
        EXPECT_EQ (r.autoTune.minor, c.minor);
    }
}

TEST (TransposeAnalyzer, NoExpectedKeyGivesTheTuningOffset)
{
    auto r = detected (4, false, 23.0);
    lyr::TransposeAnalyzer::analyze (r, lyr::ExpectedKey{});
    EXPECT_DOUBLE_EQ (r.globalPitchOffsetCents, 23.0);
    EXPECT_FALSE (r.pitchOffsetFromExpectedKey);
    EXPECT_EQ (r.transposeSemitones, 0);
    EXPECT_DOUBLE_EQ (r.fineTuneCents, -23.0);
    EXPECT_TRUE (r.autoTune.valid);
    EXPECT_EQ (r.autoTune.tonic, 4);
}

// With the tuning invalid, the offset fields preset here must survive the call; only the autoTune
// block is cleared to zeros and marked invalid.
TEST (TransposeAnalyzer, InvalidTuningOnlyResetsTheAutoTuneBlock)
{
    lyr::AnalysisResult r;
    r.tonic = 3;
    r.tuningValid = false;
    r.tuningOffsetCents = 40.0;
    r.globalPitchOffsetCents = 123.0;
    r.pitchOffsetFromExpectedKey = true;
    r.transposeSemitones = 4;
    r.fineTuneCents = -5.0;
    r.autoTune = {7, true, true, 2, 9.0};
    lyr::TransposeAnalyzer::analyze (r, expectedKey (0, false));

    EXPECT_DOUBLE_EQ (r.globalPitchOffsetCents, 123.0);
    EXPECT_TRUE (r.pitchOffsetFromExpectedKey);
    EXPECT_EQ (r.transposeSemitones, 4);
    EXPECT_DOUBLE_EQ (r.fineTuneCents, -5.0);
    EXPECT_EQ (r.autoTune.tonic, 0);
    EXPECT_FALSE (r.autoTune.minor);
    EXPECT_FALSE (r.autoTune.valid);
    EXPECT_EQ (r.autoTune.transpose, 0);
    EXPECT_EQ (r.autoTune.detuneCents, 0.0);
}

// Tonic -1 means no key. The offset falls back to the tuning alone and the stale flags are
// cleared, even though an expected key is given.
TEST (TransposeAnalyzer, UnknownTonicUsesTheTuningAloneAndLeavesAutoTuneInvalid)
{
    auto r = detected (-1, false, -30.0);
    r.autoTune.valid = true; // stale from an earlier decision
    r.pitchOffsetFromExpectedKey = true;
    lyr::TransposeAnalyzer::analyze (r, expectedKey (5, false));
    EXPECT_DOUBLE_EQ (r.globalPitchOffsetCents, -30.0);
    EXPECT_FALSE (r.pitchOffsetFromExpectedKey);
    EXPECT_EQ (r.transposeSemitones, 0);
    EXPECT_DOUBLE_EQ (r.fineTuneCents, 30.0);
    EXPECT_FALSE (r.autoTune.valid);
}

// A NaN tuning yields zero, not NaN, for both the transpose and the fine tune.
TEST (TransposeAnalyzer, NonFiniteTuningDoesNotBreakTheRecommendation)
{
    auto r = detected (0, false, std::numeric_limits<double>::quiet_NaN());
    lyr::TransposeAnalyzer::analyze (r, expectedKey (0, false));
    EXPECT_EQ (r.transposeSemitones, 0);
    EXPECT_EQ (r.fineTuneCents, 0.0);
}
} // namespace
