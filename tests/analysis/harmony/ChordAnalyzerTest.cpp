/*
 * Checks the chord analyzer's entry points and the chord naming helpers with GoogleTest. Synthetic
 * chroma from the support synth drives analyze, and its events are compared by root, quality,
 * name, score and block-aligned boundaries. Hand-built event lists from the chord helper feed
 * keyEvidence and tonicChordShare, so those tests depend only on event times and chord labels, not
 * on audio. The cadence table isolates the resolution bonus by comparing a chord pair against its
 * reverse order. The edge table isolates the first and last chord bonus by subtracting a run with
 * zero edge weight.
 */
#include "analysis/harmony/ChordAnalyzer.h"

#include "analysis/core/InternalRate.h"
#include "support/ChromaSynth.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace
{
// Sets only root, quality and the time span; every other field keeps its default, and none of the
// key evidence tests vary it.
lyr::ChordEvent chord (int root, int quality, double start, double end)
{
    lyr::ChordEvent e;
    e.root = root;
    e.quality = quality;
    e.start = start;
    e.end = end;
    return e;
}

// Every frame gets the same chroma, an all-zero bass vector and the same weight, so any difference
// in results comes only from frame count or weight. The frame period is a 1024-sample hop at the
// internal rate, the same hop the block arithmetic in the first test assumes.
lyr::ChromaSeries steadySeries (int frames, const std::array<float, 12>& chroma, float weight)
{
    lyr::ChromaSeries s;
    s.frames = frames;
    s.frameSec = 1024.0 / lyr::kInternalRate;
    for (int i = 0; i < frames; ++i)
    {
        s.chroma.insert (s.chroma.end(), chroma.begin(), chroma.end());
        s.bass.insert (s.bass.end(), 12, 0.0f);
        s.weight.push_back (weight);
    }
    return s;
}

// Equal energy on pitch classes 0, 4 and 7, summing to one.
constexpr std::array<float, 12> kCTriad = {1 / 3.f, 0, 0, 0, 1 / 3.f, 0, 0, 1 / 3.f, 0, 0, 0, 0};
} // namespace

TEST (ChordAnalyzer, RecognisesCAmFGWithRootsQualitiesAndNames)
{
    const auto series = test::synthChroma ({test::triad (0, 4, 7, 2.0), test::triad (9, 3, 7, 2.0),
                                            test::triad (5, 4, 7, 2.0), test::triad (7, 4, 7, 2.0)});
    const auto chords = lyr::ChordAnalyzer::analyze (series, 0.5, -1.0);
    ASSERT_EQ (chords.size(), 4u);

    struct Expected
    {
        int root;
        int quality;
        const char* name;
        double start;
        double end;
    };
    // Quality codes follow the naming test below: 0 has no suffix, and 1 adds "m".
    const Expected expected[] = {
        {0, 0, "C", 0.0, 2.0}, {9, 1, "Am", 2.0, 4.0}, {5, 0, "F", 4.0, 6.0}, {7, 0, "G", 6.0, 8.0}};
    const double block = 11 * series.frameSec; // 0.5 s at hop 1024
    for (std::size_t i = 0; i < chords.size(); ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (chords[i].root, expected[i].root);
        EXPECT_EQ (chords[i].quality, expected[i].quality);
        EXPECT_EQ (chords[i].name(), expected[i].name);
        EXPECT_EQ (chords[i].bass, -1);
        EXPECT_GT (chords[i].score, 0.8f);
        EXPECT_LE (chords[i].score, 1.0f);
        // Boundaries fall on whole blocks, within one block of the true change.
        EXPECT_NEAR (chords[i].start, expected[i].start, block);
        // Adding half a block before fmod checks that start is a whole multiple of block, and it
        // still passes when rounding lands just below an integer. For example, 3.9999999 + 0.5
        // leaves a fraction of 0.4999999 instead of one near 1.
        EXPECT_NEAR (std::fmod (chords[i].start / block + 0.5, 1.0), 0.5, 1e-9);
        // The last event is checked separately below, because it stops at the last whole block
        // rather than at 8 s.
        if (i + 1 < chords.size())
        {
            EXPECT_NEAR (chords[i].end, expected[i].end, block);
        }
    }
    // The last 15 frames (less than a block) never appear in an event.
    EXPECT_NEAR (chords.back().end, (series.frames / 11) * block, 1e-9);
}

TEST (ChordAnalyzer, TooShortOrSilentSeriesGivesNoChords)
{
    // Neither 3 nor 15 frames yields an event, although 40 frames do below. A zero weight silences
    // even a 400-frame series, and a default series has no frames at all.
    EXPECT_TRUE (lyr::ChordAnalyzer::analyze (steadySeries (3, kCTriad, 1.0f), 0.5, -1.0).empty());
    EXPECT_TRUE (lyr::ChordAnalyzer::analyze (steadySeries (15, kCTriad, 1.0f), 0.5, -1.0).empty());
    EXPECT_TRUE (lyr::ChordAnalyzer::analyze (steadySeries (400, kCTriad, 0.0f), 0.5, -1.0).empty());
    EXPECT_TRUE (lyr::ChordAnalyzer::analyze (lyr::ChromaSeries{}, 0.5, -1.0).empty());

    // A series whose vectors are shorter than its frame count is read only as far as it goes.
    auto broken = steadySeries (40, kCTriad, 1.0f);
    // frames now claims far more than the 40 frames actually stored. The analyzer must stop at the
    // data and still report exactly one chord.
    broken.frames = 4000;
    EXPECT_EQ (lyr::ChordAnalyzer::analyze (broken, 0.5, -1.0).size(), 1u);
}

TEST (ChordAnalyzer, SteadyCTriadIsOneCMajorChordOverTheUsedLength)
{
    const auto series = steadySeries (100, kCTriad, 1.0f);
    const auto chords = lyr::ChordAnalyzer::analyze (series, 0.5, -1.0);
    ASSERT_EQ (chords.size(), 1u);
    EXPECT_EQ (chords[0].root, 0);
    EXPECT_EQ (chords[0].quality, 0);
    EXPECT_EQ (chords[0].bass, -1);
    EXPECT_NEAR (chords[0].score, 0.995f, 0.002f);
    EXPECT_DOUBLE_EQ (chords[0].start, 0.0);
    // 100 frames hold 9 whole 11-frame blocks, which is 99 frames, so the leftover frame is
    // dropped and the end is 99 frame periods.
    EXPECT_DOUBLE_EQ (chords[0].end, (100 / 11) * 11 * series.frameSec);
}

TEST (ChordAnalyzer, KeyEvidenceNeedsSixSecondsAndLeavesOutputUntouchedOtherwise)
{
    std::array<float, 24> out;
    // A sentinel, so any write made by a refused call shows up in the loop below.
    out.fill (-7.0f);
    EXPECT_FALSE (lyr::ChordAnalyzer::keyEvidence ({}, out.data(), 0.0f, 0.0));
    // These chords span 0 to 5.9 s, just short of six seconds, so the call returns false.
    EXPECT_FALSE (
        lyr::ChordAnalyzer::keyEvidence ({chord (0, 0, 0.0, 3.0), chord (7, 0, 3.0, 5.9)}, out.data(), 0.0f, 0.0));
    for (float v : out)
        EXPECT_EQ (v, -7.0f);
    // Ending at exactly 6.0 s is enough, and then all 24 key scores are written.
    EXPECT_TRUE (
        lyr::ChordAnalyzer::keyEvidence ({chord (0, 0, 0.0, 3.0), chord (7, 0, 3.0, 6.0)}, out.data(), 0.0f, 0.0));
    for (float v : out)
        EXPECT_NE (v, -7.0f);
}

// The same two chords in both orders have the same histogram, so the score difference of the key
// is exactly the cadence bonus 0.25 × weight (one pair).
struct CadenceCase
{
    int fromRoot;
    int fromQuality;
    int toRoot;
    int toQuality;
    int key; // key index
    // Expected cadence weight for this pair in this key; the test checks a score difference of
    // 0.25 times this value.
    float weight;
};

class ChordCadence : public ::testing::TestWithParam<CadenceCase>
{
};

TEST_P (ChordCadence, ResolutionToTheTonicAddsItsWeight)
{
    const auto c = GetParam();
    std::array<float, 24> resolved{}, reversed{};
    // The edge weight is zero, so only the histogram and cadence terms differ. Swapping the order
    // keeps the histogram but removes the resolution.
    ASSERT_TRUE (lyr::ChordAnalyzer::keyEvidence (
        {chord (c.fromRoot, c.fromQuality, 0, 3), chord (c.toRoot, c.toQuality, 3, 6)}, resolved.data(), 0.0f, 6.0));
    ASSERT_TRUE (lyr::ChordAnalyzer::keyEvidence (
        {chord (c.toRoot, c.toQuality, 0, 3), chord (c.fromRoot, c.fromQuality, 3, 6)}, reversed.data(), 0.0f, 6.0));
    EXPECT_NEAR (resolved[static_cast<std::size_t> (c.key)] - reversed[static_cast<std::size_t> (c.key)],
                 0.25f * c.weight, 1e-6f);
}

// Key indices 0 to 11 are major tonics and 12 to 23 are minor ones, so 21 is A minor and 3 is Eb
// major. Chord qualities 0, 1, 2 and 5 are major, minor, seventh and diminished.
INSTANTIATE_TEST_SUITE_P (Table, ChordCadence,
                          ::testing::Values (CadenceCase{7, 0, 0, 0, 0, 1.0f},  // G → C in C major
                                             CadenceCase{7, 2, 0, 0, 0, 1.0f},  // G7 → C
                                             CadenceCase{7, 1, 0, 0, 0, 0.2f},  // Gm → C
                                             CadenceCase{7, 5, 0, 0, 0, 0.2f},  // Gdim → C
                                             CadenceCase{5, 0, 0, 0, 0, 0.5f},  // F → C
                                             CadenceCase{9, 1, 0, 0, 0, 0.2f},  // Am → C
                                             CadenceCase{4, 0, 9, 1, 21, 1.0f}, // E → Am in A minor
                                             CadenceCase{7, 0, 9, 1, 21, 0.5f}, // G → Am
                                             CadenceCase{2, 1, 9, 1, 21, 0.2f}, // Dm → Am
                                             CadenceCase{4, 0, 9, 0, 21,
                                                         0.0f}, // E → A major: not A minor's tonic chord
                                             CadenceCase{10, 0, 3, 0, 3, 1.0f})); // Bb → Eb in Eb major

TEST (ChordAnalyzer, EdgeChordsOnTheTonicAddTheEdgeWeight)
{
    // C G C; the first C starts at firstStart, the last ends at 9 s.
    struct Case
    {
        float edge;
        double firstStart;
        double endTime;
        float bonus;
    };
    // A bonus of 0.6 means both edge C chords count, and 0.3 means only one does. A first chord
    // starting at 1.9 s counts while one at 2.0 s does not, and likewise for the gap between the
    // last end and endTime. An endTime of 0 yields a single bonus.
    const Case cases[] = {{0.0f, 0.5, 9.5, 0.0f}, {0.3f, 0.5, 9.5, 0.6f},  {0.3f, 0.5, 12.0, 0.3f},
                          {0.3f, 0.5, 0.0, 0.3f}, {0.3f, 1.9, 10.9, 0.6f}, {0.3f, 2.0, 11.0, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.firstStart << " " << c.endTime);
        const std::vector<lyr::ChordEvent> chords = {chord (0, 0, c.firstStart, 3), chord (7, 0, 3, 6),
                                                     chord (0, 0, 6, 9)};
        std::array<float, 24> base{}, out{};
        ASSERT_TRUE (lyr::ChordAnalyzer::keyEvidence (chords, base.data(), 0.0f, 0.0));
        ASSERT_TRUE (lyr::ChordAnalyzer::keyEvidence (chords, out.data(), c.edge, c.endTime));
        // Index 0 is C major, the tonic of both edge chords.
        EXPECT_NEAR (out[0] - base[0], c.bonus, 1e-6f);
        EXPECT_NEAR (out[7], base[7], 1e-6f); // G major is neither first nor last
    }
}

TEST (ChordAnalyzer, TonicChordShareCountsTheTonicTriadsClass)
{
    EXPECT_EQ (lyr::ChordAnalyzer::tonicChordShare ({}, 0, false), 0.0);
    // The durations are 3, 2, 1 and 0 s, six in all. C maj7 counts with C major, giving 3 + 1 = 4
    // of 6, and the zero-length C minor adds nothing to any key.
    const std::vector<lyr::ChordEvent> chords = {chord (0, 0, 0, 3), chord (9, 1, 3, 5), chord (0, 3, 5, 6),
                                                 chord (0, 1, 6, 6)};
    EXPECT_NEAR (lyr::ChordAnalyzer::tonicChordShare (chords, 0, false), 4.0 / 6.0, 1e-12);
    EXPECT_NEAR (lyr::ChordAnalyzer::tonicChordShare (chords, 9, true), 2.0 / 6.0, 1e-12);
    // An A minor chord does not count toward A major.
    EXPECT_EQ (lyr::ChordAnalyzer::tonicChordShare (chords, 9, false), 0.0);
}

TEST (ChordAnalyzer, NamesJoinRootAndQualitySuffixAndStayInsideTheTable)
{
    struct Case
    {
        int root;
        int quality;
        const char* name;
    };
    // Roots wrap into 0..11, so 14 gives D and -1 gives B. Qualities outside 0..5 get a "?"
    // suffix.
    const Case cases[] = {{0, 0, "C"},     {9, 1, "Am"}, {7, 2, "G7"},   {5, 3, "Fmaj7"}, {14, 4, "Dm7"},
                          {11, 5, "Bdim"}, {-1, 0, "B"}, {6, 4, "F#m7"}, {0, 6, "C?"},    {3, -1, "Eb?"}};
    for (const auto& c : cases)
    {
        lyr::ChordEvent e;
        e.root = c.root;
        e.quality = c.quality;
        EXPECT_EQ (e.name(), c.name);
    }
    EXPECT_STREQ (lyr::chordQualityName (1000), "?");
    EXPECT_STREQ (lyr::chordQualityName (-1000), "?");
}
