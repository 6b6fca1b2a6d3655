/*
 * Tests the parts of AlternativeSettings. These are the relation of one key to another, the song
 * alternatives taken from a result's ranked key candidates, and the scale fit of a twelve-bin
 * pitch-class weighting. They also include the vocal pitch classes gathered from per-frame
 * fundamental candidates, and the vocal alternatives that combine such a weighting with the song's
 * candidates. resultWith builds a C major result so that each test controls only the runner-ups,
 * and keys are compared by keyIndex, where major keys sit at their tonic and minor keys at 12 plus
 * the tonic (A minor is 21). The song list grades support by ratio to the leader when network
 * probabilities were mixed in and by score gap otherwise, while the vocal list always grades by
 * gap.
 */
#include "analysis/harmony/AlternativeSettings.h"

#include "analysis/core/KeyIndex.h"
#include "analysis/core/KeyNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using lyr::AlternativeSettings;
using lyr::KeyRelation;
using lyr::Support;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The expected output after a refused vocalPitchClasses call, which clears its output.
constexpr std::array<float, 12> kNoWeight{};

//======================================================================================================
// Relations

struct RelationCase
{
    int tonicA;
    bool minorA;
    int tonicB;
    bool minorB;
    KeyRelation relation;
    const char* text;
};

class Relation : public ::testing::TestWithParam<RelationCase>
{
};

// A is the reference key and B the key whose relation to it is classed.
TEST_P (Relation, FollowsTheTableAndHasItsText)
{
    const auto& c = GetParam();
    const auto r = AlternativeSettings::relation (c.tonicA, c.minorA, c.tonicB, c.minorB);
    EXPECT_EQ (r, c.relation) << lyr::keyName (c.tonicB, c.minorB) << " against " << lyr::keyName (c.tonicA, c.minorA);
    EXPECT_STREQ (lyr::relationText (r), c.text);
}

// Same mode a fifth up or down gives Dominant or Subdominant, and a fifth in the other mode is
// Other. The remaining keys built on the reference's scale (ii and iii of a major key, VI and VII
// of a minor key) are closely related. Tonics outside 0..11 are reduced modulo 12, so 14 is D and
// -3 is A.
INSTANTIATE_TEST_SUITE_P (
    Keys, Relation,
    ::testing::Values (
        RelationCase{0, false, 0, false, KeyRelation::Primary, "Primary"},
        RelationCase{9, true, 9, true, KeyRelation::Primary, "Primary"},
        RelationCase{0, false, 9, true, KeyRelation::RelativeMinor, "Relative minor"},
        RelationCase{9, true, 0, false, KeyRelation::RelativeMajor, "Relative major"},
        RelationCase{0, false, 0, true, KeyRelation::ParallelMinor, "Parallel minor"},
        RelationCase{9, true, 9, false, KeyRelation::ParallelMajor, "Parallel major"},
        RelationCase{0, false, 7, false, KeyRelation::Dominant, "Dominant key (a fifth up)"},
        RelationCase{9, true, 4, true, KeyRelation::Dominant, "Dominant key (a fifth up)"},
        RelationCase{0, false, 5, false, KeyRelation::Subdominant, "Subdominant key (a fifth down)"},
        RelationCase{9, true, 2, true, KeyRelation::Subdominant, "Subdominant key (a fifth down)"},
        RelationCase{0, false, 2, true, KeyRelation::CloselyRelated, "Closely related key"}, // D minor (ii)
        RelationCase{0, false, 4, true, KeyRelation::CloselyRelated, "Closely related key"}, // E minor (iii)
        RelationCase{9, true, 5, false, KeyRelation::CloselyRelated, "Closely related key"}, // F major (VI)
        RelationCase{9, true, 7, false, KeyRelation::CloselyRelated, "Closely related key"}, // G major (VII)
        RelationCase{0, false, 6, false, KeyRelation::Other, "Other key"},
        RelationCase{0, false, 7, true, KeyRelation::Other, "Other key"},  // G minor: a fifth, other mode
        RelationCase{9, true, 11, false, KeyRelation::Other, "Other key"}, // B major
        RelationCase{14, false, 9, false, KeyRelation::Dominant, "Dominant key (a fifth up)"}, // 14 is D
        RelationCase{-3, true, 0, false, KeyRelation::RelativeMajor, "Relative major"}));      // −3 is A

// Codes outside the enumeration, above or below, both give an empty text.
TEST (RelationText, IsEmptyOutsideTheCodes)
{
    EXPECT_STREQ (lyr::relationText (static_cast<KeyRelation> (9)), "");
    EXPECT_STREQ (lyr::relationText (static_cast<KeyRelation> (-1)), "");
}

//======================================================================================================
// Song alternatives

/** A result in C major whose candidates are C major (leader), then `runnerUps`, then every other key
    at score 0. */
lyr::AnalysisResult resultWith (float leaderScore, const std::vector<lyr::KeyCandidate>& runnerUps, bool mixed)
{
    lyr::AnalysisResult r;
    r.valid = true;
    r.tonic = 0;
    r.minor = false;
    r.features.keynetMixed = mixed;
    r.candidates.push_back ({0, false, leaderScore, 0.0f});
    // Marks the keys already placed so the loop below adds each remaining key once. Runner-ups
    // with a tonic outside 0..11 stay in the list but mark nothing.
    std::vector<bool> listed (24, false);
    listed[0] = true;
    for (const auto& c : runnerUps)
    {
        r.candidates.push_back (c);
        if (c.tonic >= 0 && c.tonic < 12)
            listed[static_cast<std::size_t> (lyr::keyIndex (c.tonic, c.minor))] = true;
    }
    // Appends the unplaced keys at score 0 in key-index order, after the runner-ups, so the
    // runner-ups keep their positions.
    for (int key = 0; key < 24; ++key)
        if (!listed[static_cast<std::size_t> (key)])
            r.candidates.push_back ({lyr::keyTonic (key), lyr::keyIsMinor (key), 0.0f, 0.0f});
    return r;
}

struct SongCase
{
    const char* name;
    bool mixed;
    float leaderScore;
    lyr::KeyCandidate runnerUp;
    bool kept;
    // Checked only for rows that are kept.
    Support support;
};

class SongAlternative : public ::testing::TestWithParam<SongCase>
{
};

// Each kept alternative copies the candidate's key and score and takes its relation to C major,
// with no vocal fit (-1) and no transpose.
TEST_P (SongAlternative, IsKeptAndClassedByItsScore)
{
    const auto& c = GetParam();
    const auto list = AlternativeSettings::buildSongAlternatives (resultWith (c.leaderScore, {c.runnerUp}, c.mixed));
    ASSERT_EQ (list.size(), c.kept ? 1u : 0u);
    if (!c.kept)
        return;
    const auto& a = list[0];
    EXPECT_EQ (a.tonic, c.runnerUp.tonic);
    EXPECT_EQ (a.minor, c.runnerUp.minor);
    EXPECT_EQ (a.score, c.runnerUp.score);
    EXPECT_EQ (a.support, c.support);
    EXPECT_EQ (a.relation, AlternativeSettings::relation (0, false, c.runnerUp.tonic, c.runnerUp.minor));
    EXPECT_EQ (a.vocalFit, -1.0f);
    EXPECT_FALSE (a.hasVocalFit);
    EXPECT_EQ (a.transpose, 0);
}

// Mixed rows divide by the leader's 0.60 (0.04 / 0.60 ≈ 0.067, 0.40 / 0.60 ≈ 0.67), and combined
// rows subtract from 0.80. The relation sets the cutoffs: a relative key is still kept at gap
// 0.25, an Other key is dropped at 0.085, and a related key at score 0.39 is dropped although its
// gap is only 0.11. Paired rows such as gaps 0.155 and 0.165 pin a class boundary between them.
INSTANTIATE_TEST_SUITE_P (
    Scores, SongAlternative,
    ::testing::Values (
        // Network probabilities: ratios to the leader.
        SongCase{"RelativeAtRatio0067IsPossible", true, 0.60f, {9, true, 0.04f, 0.0f}, true, Support::Possible},
        SongCase{"RelativeAtRatio0033IsDropped", true, 0.60f, {9, true, 0.02f, 0.0f}, false, Support::Possible},
        SongCase{"DominantAtRatio033IsPlausible", true, 0.60f, {7, false, 0.20f, 0.0f}, true, Support::Plausible},
        SongCase{"OtherAtRatio048IsDropped", true, 0.60f, {6, false, 0.29f, 0.0f}, false, Support::Possible},
        SongCase{"OtherAtRatio067IsStrong", true, 0.60f, {6, false, 0.40f, 0.0f}, true, Support::Strong},
        // Combined scores: gaps to the leader.
        SongCase{"DominantAtGap005IsStrong", false, 0.80f, {7, false, 0.75f, 0.0f}, true, Support::Strong},
        SongCase{"RelativeAtGap010IsPlausible", false, 0.80f, {9, true, 0.70f, 0.0f}, true, Support::Plausible},
        SongCase{"RelativeAtGap025IsPossible", false, 0.80f, {9, true, 0.55f, 0.0f}, true, Support::Possible},
        SongCase{"RelativeAtGap0155IsPlausible", false, 0.80f, {9, true, 0.645f, 0.0f}, true, Support::Plausible},
        SongCase{"RelativeAtGap0165IsPossible", false, 0.80f, {9, true, 0.635f, 0.0f}, true, Support::Possible},
        SongCase{"OtherAtGap005IsStrong", false, 0.80f, {6, false, 0.75f, 0.0f}, true, Support::Strong},
        SongCase{"OtherAtGap0075IsPlausible", false, 0.80f, {6, false, 0.725f, 0.0f}, true, Support::Plausible},
        SongCase{"OtherAtGap0085IsDropped", false, 0.80f, {6, false, 0.715f, 0.0f}, false, Support::Possible},
        SongCase{"RelatedAtGap035IsDropped", false, 0.80f, {7, false, 0.45f, 0.0f}, false, Support::Possible},
        SongCase{"RelatedBelowTheFloorIsDropped", false, 0.50f, {7, false, 0.39f, 0.0f}, false, Support::Possible}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (SongAlternatives, AreAtMostFourInCandidateOrderWithoutTheKeyItself)
{
    // Every key close behind the leader, and the leader listed twice: four are kept, in order.
    std::vector<lyr::KeyCandidate> runnerUps{{0, false, 0.79f, 0.0f}, {9, true, 0.79f, 0.0f}, {7, false, 0.78f, 0.0f},
                                             {5, false, 0.78f, 0.0f}, {2, true, 0.77f, 0.0f}, {4, true, 0.77f, 0.0f}};
    const auto list = AlternativeSettings::buildSongAlternatives (resultWith (0.80f, runnerUps, false));
    ASSERT_EQ (list.size(), 4u);
    // A minor, G, F and D minor are kept. The repeated C major is skipped, and E minor (16) falls
    // past the limit of four.
    const int expected[] = {21, 7, 5, 14};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ (lyr::keyIndex (list[i].tonic, list[i].minor), expected[i]) << i;
}

TEST (SongAlternatives, CarryTheTuningOffsetOnlyWhenItIsValid)
{
    auto r = resultWith (0.80f, {{7, false, 0.75f, 0.0f}}, false);
    r.tuningOffsetCents = -12.5;
    // resultWith leaves tuningValid unset, so the offset is not carried yet.
    EXPECT_EQ (AlternativeSettings::buildSongAlternatives (r)[0].detuneCents, 0.0);
    r.tuningValid = true;
    EXPECT_EQ (AlternativeSettings::buildSongAlternatives (r)[0].detuneCents, -12.5);
}

// Each copy breaks one precondition: no tonic, only the leader, no candidates at all, or a NaN
// leader score from which no ratio or gap can be taken.
TEST (SongAlternatives, NeedAKeyAndARunnerUp)
{
    auto r = resultWith (0.80f, {{7, false, 0.75f, 0.0f}}, false);
    auto noKey = r;
    noKey.tonic = -1;
    EXPECT_TRUE (AlternativeSettings::buildSongAlternatives (noKey).empty());
    auto oneCandidate = r;
    oneCandidate.candidates.resize (1);
    EXPECT_TRUE (AlternativeSettings::buildSongAlternatives (oneCandidate).empty());
    auto noCandidates = r;
    noCandidates.candidates.clear();
    EXPECT_TRUE (AlternativeSettings::buildSongAlternatives (noCandidates).empty());
    auto brokenLeader = r;
    brokenLeader.candidates[0].score = kNaN;
    EXPECT_TRUE (AlternativeSettings::buildSongAlternatives (brokenLeader).empty());
}

TEST (SongAlternatives, PassOverCandidatesThatAreNoKey)
{
    const auto r = resultWith (
        0.80f, {{14, false, 0.79f, 0.0f}, {-1, true, 0.79f, 0.0f}, {7, false, kNaN, 0.0f}, {9, true, 0.75f, 0.0f}},
        false);
    // Tonic 14, tonic -1 and the NaN score are passed over even though they sit close behind the
    // leader, which leaves only A minor.
    const auto list = AlternativeSettings::buildSongAlternatives (r);
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].tonic, 9);
}

//======================================================================================================
// Scale fit

std::array<float, 12> weightsOn (std::initializer_list<int> pitchClasses, float weight = 1.0f)
{
    std::array<float, 12> p{};
    for (int pc : pitchClasses)
        p[static_cast<std::size_t> (pc)] = weight;
    return p;
}

struct FitCase
{
    const char* name;
    std::array<float, 12> p;
    int tonic;
    bool minor;
    float fit;
};

class ScaleFit : public ::testing::TestWithParam<FitCase>
{
};

// The fit is the share of total weight on the pitch classes of the key's scale, and in a minor key
// the raised sixth and seventh count at half.
TEST_P (ScaleFit, IsTheShareTheScaleHolds)
{
    const auto& c = GetParam();
    EXPECT_NEAR (AlternativeSettings::scaleFit (c.p, c.tonic, c.minor), c.fit, 1e-6f);
}

const auto kCMajorScale = weightsOn ({0, 2, 4, 5, 7, 9, 11});
const auto kCMajorTriad = weightsOn ({0, 4, 7});

// Of the C major scale, F# major holds only F (as E#) and B, so the fit is 2/7. C minor lacks E,
// so the triad keeps 2 of 3. No weight at all gives 0 rather than a division by zero.
INSTANTIATE_TEST_SUITE_P (
    Weights, ScaleFit,
    ::testing::Values (FitCase{"MajorScaleInItsKey", kCMajorScale, 0, false, 1.0f},
                       FitCase{"MajorScaleInItsRelative", kCMajorScale, 9, true, 1.0f},
                       FitCase{"MajorScaleATritoneAway", kCMajorScale, 6, false, 2.0f / 7.0f}, // only B and F
                       FitCase{"TriadInItsKey", kCMajorTriad, 0, false, 1.0f},
                       FitCase{"TriadInTheRelativeMinor", kCMajorTriad, 9, true, 1.0f},
                       FitCase{"TriadInTheParallelMinor", kCMajorTriad, 0, true, 2.0f / 3.0f}, // E not held
                       FitCase{"RaisedSeventhCountsHalf", weightsOn ({8}), 9, true, 0.5f},     // G# in A minor
                       FitCase{"RaisedSixthCountsHalf", weightsOn ({6}), 9, true, 0.5f},       // F# in A minor
                       FitCase{"TonicTakenModulo12", kCMajorScale, 12, false, 1.0f},
                       FitCase{"NoWeight", std::array<float, 12>{}, 0, false, 0.0f}),
    [] (const auto& info) { return std::string (info.param.name); });

//======================================================================================================
// Vocal pitch classes

lyr::PeakFrame pitchFrame (float rms, std::vector<lyr::F0Candidate> f0s)
{
    lyr::PeakFrame f;
    f.rms = rms;
    f.f0s = std::move (f0s);
    return f;
}

lyr::F0Candidate candidate (float hz, float harmonicSum = 1.0f)
{
    return {hz, harmonicSum, 3};
}

double midiHz (int note)
{
    // Equal-tempered frequency of a MIDI note, with note 69 at 440 Hz.
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

// Seven frames are too few. The eighth turns the result true, and A, the only pitch class present,
// is scaled to 1.
TEST (VocalPitchClasses, NeedEightVoicedFrames)
{
    std::vector<lyr::PeakFrame> frames (7, pitchFrame (0.1f, {candidate (440.0f)}));
    std::array<float, 12> out{};
    EXPECT_FALSE (AlternativeSettings::vocalPitchClasses (frames, 0.0, out));
    EXPECT_EQ (out, kNoWeight);

    frames.push_back (pitchFrame (0.1f, {candidate (440.0f)}));
    ASSERT_TRUE (AlternativeSettings::vocalPitchClasses (frames, 0.0, out));
    EXPECT_EQ (out, weightsOn ({9})); // A
}

TEST (VocalPitchClasses, QuietFramesAndFramesWithoutFundamentalsDoNotCount)
{
    // Seven loud frames (90th percentile 0.1, gate 0.005), then an eighth that does not count.
    const std::vector<lyr::PeakFrame> loud (7, pitchFrame (0.1f, {candidate (440.0f)}));
    std::array<float, 12> out{};
    // Each eighth frame fails on one count: an rms of 0.0049 under the 0.005 gate, which is 5 % of
    // the 90th-percentile rms, no fundamentals, or a NaN rms.
    for (const auto& eighth :
         {pitchFrame (0.0049f, {candidate (440.0f)}), pitchFrame (0.1f, {}), pitchFrame (kNaN, {candidate (440.0f)})})
    {
        auto frames = loud;
        frames.push_back (eighth);
        EXPECT_FALSE (AlternativeSettings::vocalPitchClasses (frames, 0.0, out));
    }
    auto frames = loud;
    // 0.0051 is just above the gate, so all eight frames count.
    frames.push_back (pitchFrame (0.0051f, {candidate (440.0f)}));
    EXPECT_TRUE (AlternativeSettings::vocalPitchClasses (frames, 0.0, out));
}

TEST (VocalPitchClasses, KeepOnlyFundamentalsOfASungRange)
{
    std::array<float, 12> out{};
    // Everything below 80 Hz or above 1500 Hz: nothing to weigh.
    const std::vector<lyr::PeakFrame> outside (10, pitchFrame (0.1f, {candidate (79.0f), candidate (1501.0f)}));
    EXPECT_FALSE (AlternativeSettings::vocalPitchClasses (outside, 0.0, out));

    // The edges themselves count: 80 Hz is nearest to D#2, 1500 Hz to F#6.
    const std::vector<lyr::PeakFrame> edges (10, pitchFrame (0.1f, {candidate (80.0f), candidate (1500.0f)}));
    ASSERT_TRUE (AlternativeSettings::vocalPitchClasses (edges, 0.0, out));
    EXPECT_EQ (out, weightsOn ({3, 6}));
}

TEST (VocalPitchClasses, IgnoreWeakCandidatesAndBrokenValues)
{
    // The NaN frequency and the NaN harmonic sum are skipped. The rest are kept only when they
    // reach 40 % of the frame's strongest sum (0.8 of 2.0), and the output is scaled so that the
    // largest bin is 1.
    std::vector<lyr::PeakFrame> frames (
        10, pitchFrame (0.1f, {candidate (440.0f, 2.0f), candidate (261.63f, 0.79f), candidate (kNaN, 2.0f),
                               candidate (329.63f, kNaN), candidate (392.0f, 0.8f)}));
    std::array<float, 12> out{};
    ASSERT_TRUE (AlternativeSettings::vocalPitchClasses (frames, 0.0, out));
    // A at 2.0 and G at 0.8 (40 % of 2.0, just kept); C at 0.79 is too weak.
    EXPECT_FLOAT_EQ (out[9], 1.0f);
    EXPECT_FLOAT_EQ (out[7], 0.4f);
    EXPECT_EQ (out[0], 0.0f);
    EXPECT_EQ (out[4], 0.0f);
}

TEST (VocalPitchClasses, FollowTheTuning)
{
    // With concert A a semitone sharp, 440 Hz is heard as G#; a non-finite tuning counts as 440 Hz.
    const std::vector<lyr::PeakFrame> frames (10, pitchFrame (0.1f, {candidate (440.0f)}));
    std::array<float, 12> out{};
    // 100 cents sharp moves the reference to about 466.2 Hz, so 440 Hz rounds to the semitone
    // below A.
    ASSERT_TRUE (AlternativeSettings::vocalPitchClasses (frames, 100.0, out));
    EXPECT_EQ (out, weightsOn ({8}));
    ASSERT_TRUE (AlternativeSettings::vocalPitchClasses (frames, std::numeric_limits<double>::quiet_NaN(), out));
    EXPECT_EQ (out, weightsOn ({9}));
    EXPECT_FALSE (AlternativeSettings::vocalPitchClasses (frames, 1e300, out)); // no reference left to round to
}

TEST (VocalPitchClasses, OfAMelodyInOneKeyLieInItsScale)
{
    // A melody in D major, D4 up to D5 and back, one note a frame, the tonic sung most.
    const int melody[] = {62, 64, 66, 67, 69, 71, 73, 74, 62, 69, 62, 66, 74, 62};
    std::vector<lyr::PeakFrame> frames;
    for (int note : melody)
        frames.push_back (pitchFrame (0.1f, {candidate (static_cast<float> (midiHz (note)))}));
    std::array<float, 12> out{};
    ASSERT_TRUE (AlternativeSettings::vocalPitchClasses (frames, 0.0, out));
    // D is sung six times (four D4, two D5), more than any other pitch class, so its bin is the
    // one scaled to 1.
    EXPECT_EQ (out[2], 1.0f);
    const auto dMajor = weightsOn ({2, 4, 6, 7, 9, 11, 1});
    for (std::size_t pc = 0; pc < 12; ++pc)
        EXPECT_EQ (out[pc] > 0.0f, dMajor[pc] > 0.0f) << lyr::pitchClassName (static_cast<int> (pc));
}

TEST (VocalPitchClasses, OfNoFramesAreNothing)
{
    // Filled with 0.5 so the check proves that a refused call clears the output.
    std::array<float, 12> out;
    out.fill (0.5f);
    EXPECT_FALSE (AlternativeSettings::vocalPitchClasses ({}, 0.0, out));
    EXPECT_EQ (out, kNoWeight);
}

//======================================================================================================
// Vocal alternatives

std::vector<int> keysOf (const std::vector<lyr::AlternativeSetting>& list)
{
    std::vector<int> keys;
    for (const auto& a : list)
        keys.push_back (lyr::keyIndex (a.tonic, a.minor));
    return keys;
}

// The total weight is 7 + 4/3 = 25/3, of which 7 lies in the scale: 7 ÷ 25/3 = 0.84, under the
// 0.85 minimum, so nothing is built.
TEST (VocalAlternatives, NeedABestFitOfAtLeast085)
{
    // The C major scale plus Eb at 4/3: C major and A minor hold 0.84, no scale more.
    auto p = kCMajorScale;
    p[3] = 4.0f / 3.0f;
    EXPECT_NEAR (AlternativeSettings::scaleFit (p, 0, false), 0.84f, 1e-6f);
    EXPECT_TRUE (AlternativeSettings::buildVocalAlternatives (p, resultWith (0.8f, {}, false)).empty());
}

TEST (VocalAlternatives, KeepScalesWithin004OfTheBest)
{
    // C D E F G A with B and C# chosen so that D minor holds 0.86 against C major's 0.89 or 0.91.
    const auto withBAndCSharp = [] (float b, float cSharp)
    {
        auto p = weightsOn ({0, 2, 4, 5, 7, 9});
        p[11] = b;
        p[1] = cSharp;
        return p;
    };
    const auto close = withBAndCSharp (1.41667f, 0.91667f);
    const auto far = withBAndCSharp (1.58333f, 0.75f);
    // Close: the best fit is 0.89 and D minor is 0.03 behind, so it is kept. Far: the best is 0.91
    // and D minor is 0.05 behind, so it is dropped.
    ASSERT_NEAR (AlternativeSettings::scaleFit (close, 0, false), 0.89f, 1e-4f);
    ASSERT_NEAR (AlternativeSettings::scaleFit (close, 2, true), 0.86f, 1e-4f);
    ASSERT_NEAR (AlternativeSettings::scaleFit (far, 0, false), 0.91f, 1e-4f);
    ASSERT_NEAR (AlternativeSettings::scaleFit (far, 2, true), 0.86f, 1e-4f);

    const auto song = resultWith (0.8f, {}, false);
    const auto keptClose = keysOf (AlternativeSettings::buildVocalAlternatives (close, song));
    const auto keptFar = keysOf (AlternativeSettings::buildVocalAlternatives (far, song));
    EXPECT_NE (std::find (keptClose.begin(), keptClose.end(), 14), keptClose.end()); // D minor
    EXPECT_EQ (std::find (keptFar.begin(), keptFar.end(), 14), keptFar.end());
    // C major and A minor share one scale and so have the same fit.
    EXPECT_EQ (keptFar, (std::vector<int>{0, 21})); // C major, A minor
}

TEST (VocalAlternatives, EqualRanksKeepTheLowerKeyFirst)
{
    // The C major scale evenly: C major and A minor fit fully, with equal tonic weight and equal
    // song scores; the song's score then decides.
    const auto tied =
        AlternativeSettings::buildVocalAlternatives (kCMajorScale, resultWith (0.5f, {{9, true, 0.5f, 0.0f}}, false));
    // Equal ranks put the lower key index, C major (0), first.
    EXPECT_EQ (keysOf (tied), (std::vector<int>{0, 21}));
    const auto minorAhead =
        AlternativeSettings::buildVocalAlternatives (kCMajorScale, resultWith (0.5f, {{9, true, 0.6f, 0.0f}}, false));
    // A minor's song score of 0.6 against 0.5 lifts its rank by 0.25 × 0.1, enough to lead.
    EXPECT_EQ (keysOf (minorAhead), (std::vector<int>{21, 0}));
}

// Each entry takes the song candidate's score, a support class from its gap to the song key (0.8 -
// 0.7 = 0.1), the song's valid tuning as its detune, and the scale fit as its vocal fit.
TEST (VocalAlternatives, DescribeTheScaleAgainstTheSongKey)
{
    auto song = resultWith (0.8f, {{9, true, 0.7f, 0.0f}}, false);
    song.tuningValid = true;
    song.tuningOffsetCents = 7.0;
    const auto list = AlternativeSettings::buildVocalAlternatives (kCMajorScale, song);
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[0].relation, KeyRelation::Primary);
    EXPECT_EQ (list[1].relation, KeyRelation::RelativeMinor);
    EXPECT_EQ (list[1].score, 0.7f);
    EXPECT_EQ (list[1].support, Support::Plausible); // gap 0.1
    for (const auto& a : list)
    {
        EXPECT_TRUE (a.hasVocalFit);
        EXPECT_EQ (a.vocalFit, 1.0f);
        EXPECT_EQ (a.detuneCents, 7.0);
        EXPECT_EQ (a.transpose, 0);
    }
}

struct VocalSupportCase
{
    const char* name;
    bool mixed;
    float relativeScore; // A minor's candidate score against C major's 0.6
    Support support;
};

// Lets gtest print a case by its name in messages instead of as raw bytes.
void PrintTo (const VocalSupportCase& c, std::ostream* os)
{
    *os << c.name;
}

class VocalSupport : public ::testing::TestWithParam<VocalSupportCase>
{
};

TEST_P (VocalSupport, IsClassedByTheScoreGapWithOrWithoutNetworkProbabilities)
{
    const auto& c = GetParam();
    // C major scores 0.6 against A minor's score, and both fit fully, so only the support class of
    // A minor varies.
    const auto list = AlternativeSettings::buildVocalAlternatives (
        kCMajorScale, resultWith (0.6f, {{9, true, c.relativeScore, 0.0f}}, c.mixed));
    ASSERT_EQ (keysOf (list), (std::vector<int>{0, 21}));
    EXPECT_EQ (list[0].support, Support::Strong); // the song key itself
    EXPECT_EQ (list[1].support, c.support);
}

INSTANTIATE_TEST_SUITE_P (Gaps, VocalSupport,
                          ::testing::Values (VocalSupportCase{"Gap005IsStrong", false, 0.55f, Support::Strong},
                                             VocalSupportCase{"MixedGap005IsStrong", true, 0.55f, Support::Strong},
                                             // A ratio of 0.75 to the leader, which the song list would call strong.
                                             VocalSupportCase{"MixedGap015IsPlausible", true, 0.45f,
                                                              Support::Plausible},
                                             // Half the leader's probability: plausible in the song list.
                                             VocalSupportCase{"MixedGap030IsPossible", true, 0.30f, Support::Possible}),
                          [] (const auto& info) { return std::string (info.param.name); });

// 0.3 / 0.6 = 0.5 is Plausible as a ratio in the song list, but the vocal list takes the 0.3 gap
// and calls it Possible.
TEST (VocalAlternatives, SongListKeepsTheRatioClassesWithNetworkProbabilities)
{
    const auto song = resultWith (0.6f, {{9, true, 0.3f, 0.0f}}, true);
    const auto songList = AlternativeSettings::buildSongAlternatives (song);
    ASSERT_EQ (songList.size(), 1u);
    EXPECT_EQ (songList[0].support, Support::Plausible);
    EXPECT_EQ (AlternativeSettings::buildVocalAlternatives (kCMajorScale, song)[1].support, Support::Possible);
}

struct VocalRankCase
{
    const char* name;
    float g, a;             // weights of G and A in the C major scale, the others 1
    float relativeScore;    // A minor's song score against C major's 0.5
    std::vector<int> order; // key indices, best first
};

// Lets gtest print a case by its name in messages instead of as raw bytes.
void PrintTo (const VocalRankCase& c, std::ostream* os)
{
    *os << c.name;
}

class VocalRanking : public ::testing::TestWithParam<VocalRankCase>
{
};

TEST_P (VocalRanking, WeighsTheTonicAndHalfTheFifthAgainstTheSongScore)
{
    // C major and A minor both hold the whole line; their tonic weights are C + G / 2 and A + E / 2.
    const auto& c = GetParam();
    auto p = kCMajorScale;
    p[7] = c.g;
    p[9] = c.a;
    // G and A both lie in C major's scale, so changing their weights keeps both fits at 1, and
    // only the tonic term and the song score decide the order.
    ASSERT_EQ (AlternativeSettings::scaleFit (p, 0, false), 1.0f);
    ASSERT_EQ (AlternativeSettings::scaleFit (p, 9, true), 1.0f);
    const auto list =
        AlternativeSettings::buildVocalAlternatives (p, resultWith (0.5f, {{9, true, c.relativeScore, 0.0f}}, false));
    EXPECT_EQ (keysOf (list), c.order);
}

// rank = fit + 0.6 × tonic weight + 0.25 × song score, the tonic weight being (tonic + fifth / 2) / total.
INSTANTIATE_TEST_SUITE_P (Lines, VocalRanking,
                          ::testing::Values (
                              // C + G / 2 = 2 against A + E / 2 = 1.95 or 2.05: the fifth counts between 0.45 and 0.55.
                              VocalRankCase{"StrongFifthLiftsTheMajorKey", 2.0f, 1.45f, 0.5f, {0, 21}},
                              VocalRankCase{"StrongerSixthLiftsTheMinorKey", 2.0f, 1.55f, 0.5f, {21, 0}},
                              // Tonic weights 2 / 8 and 1.5 / 8: 0.6 × 0.0625 against 0.25 × the song scores'
                              // difference, which breaks even at 0.15.
                              VocalRankCase{"TonicOutweighsASmallerSongLead", 2.0f, 1.0f, 0.6375f, {0, 21}},
                              VocalRankCase{"LargerSongLeadOutweighsTheTonic", 2.0f, 1.0f, 0.6625f, {21, 0}}),
                          [] (const auto& info) { return std::string (info.param.name); });

// An unknown tonic, an empty candidate list or a single NaN weight each give an empty list.
TEST (VocalAlternatives, NeedAKeyCandidatesAndFiniteWeights)
{
    const auto song = resultWith (0.8f, {}, false);
    auto noKey = song;
    noKey.tonic = -1;
    EXPECT_TRUE (AlternativeSettings::buildVocalAlternatives (kCMajorScale, noKey).empty());
    auto noCandidates = song;
    noCandidates.candidates.clear();
    EXPECT_TRUE (AlternativeSettings::buildVocalAlternatives (kCMajorScale, noCandidates).empty());
    auto broken = kCMajorScale;
    broken[4] = kNaN;
    EXPECT_TRUE (AlternativeSettings::buildVocalAlternatives (broken, song).empty());
}

TEST (VocalAlternatives, IgnoreCandidatesThatAreNoKey)
{
    // Candidates on tonics 12, −1 and 100 would index outside the 24 keys.
    auto song = resultWith (0.8f, {}, false);
    song.candidates = {
        {0, false, 0.8f, 0.0f}, {12, true, 0.9f, 0.0f}, {-1, false, 0.9f, 0.0f}, {100, false, 0.9f, 0.0f}};
    const auto list = AlternativeSettings::buildVocalAlternatives (kCMajorScale, song);
    ASSERT_EQ (keysOf (list), (std::vector<int>{0, 21}));
    // A minor is not among the candidates, so it carries score 0, yet it is still listed because
    // its scale fits.
    EXPECT_EQ (list[1].score, 0.0f);
}
} // namespace
