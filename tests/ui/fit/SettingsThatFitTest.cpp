/*
 * Tests the key-fit helpers against results built from short lists of candidate keys. The helpers
 * choose which candidates become fit rows, find the first runner-up whose notes differ from the
 * best key's, split two keys into the notes only one of them holds, and write the deciding-note
 * line. resultWith turns each case's Key list into an AnalysisResult with the candidates best
 * first. Each table-driven test checks one helper per case under SCOPED_TRACE, so a failure names
 * its case. Tonics are pitch-class numbers, and some cases use values outside 0..11.
 */
#include "ui/fit/SettingsThatFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct Key
{
    int tonic;
    bool minor;
    // The default score lets cases that only test tonic and mode leave it out; 0.5 is well above
    // the 0.02 row threshold.
    float score = 0.5f;
};

constexpr bool kMajor = false, kMinor = true;

// Keeps the candidates in the given order, so the first Key is the best one, and always sets the
// fourth candidate field to 0. Only the invalid-result test passes valid as false.
lyr::AnalysisResult resultWith (const std::vector<Key>& keys, bool valid = true)
{
    lyr::AnalysisResult r;
    r.valid = valid;
    for (const auto& k : keys)
        r.candidates.push_back ({k.tonic, k.minor, k.score, 0.0f});
    return r;
}

//==============================================================================
struct FitCase
{
    const char* what;
    std::vector<Key> candidates;
    std::vector<int> rowTonics; // the candidates' tonics, in row order
};

// rowTonics always starts with the first candidate. Runners-up follow only when they score at
// least 0.02 and are a number, and there are three rows at most. For example, 0.0199 is dropped
// while 0.02 is kept.
const FitCase kFitCases[] = {
    {"no candidates", {}, {}},
    {"runner-up just below 0.02 is skipped, the next one kept",
     {{0, kMajor, 0.6f}, {7, kMajor, 0.0199f}, {9, kMinor, 0.5f}},
     {0, 9}},
    {"0.02 itself is kept", {{0, kMajor, 0.6f}, {7, kMajor, 0.02f}}, {0, 7}},
    {"the best key is shown whatever its score", {{2, kMajor, 0.001f}, {7, kMajor, 0.3f}}, {2, 7}},
    {"at most three rows",
     {{0, kMajor, 0.3f}, {7, kMajor, 0.3f}, {2, kMajor, 0.3f}, {9, kMajor, 0.3f}, {4, kMajor, 0.3f}},
     {0, 7, 2}},
    {"a score that is not a number is skipped", {{0, kMajor, 0.6f}, {7, kMajor, NAN}, {5, kMajor, 0.1f}}, {0, 5}},
};

TEST (FitRows, BestKeyThenRunnersUpFromTwoPercent)
{
    for (const auto& c : kFitCases)
    {
        SCOPED_TRACE (c.what);
        const auto r = resultWith (c.candidates);
        // fitRows takes a pointer, and a null pointer stands for no result at all, which gives no
        // rows.
        const auto rows = fitRows (&r);
        ASSERT_EQ (rows.size(), c.rowTonics.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ (rows[i].tonic, c.rowTonics[i]) << "row " << i;
    }
}

TEST (FitRows, RowsCarryModeAndScore)
{
    const auto r = resultWith ({{9, kMinor, 0.7f}, {0, kMajor, 0.25f}});
    const auto rows = fitRows (&r);
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_TRUE (rows[0].minor);
    EXPECT_FLOAT_EQ (rows[0].score, 0.7f);
    EXPECT_FALSE (rows[1].minor);
    EXPECT_FLOAT_EQ (rows[1].score, 0.25f);
}

TEST (FitRows, NoRowsWithoutAValidResult)
{
    EXPECT_TRUE (fitRows (nullptr).empty());
    const auto invalid = resultWith ({{0, kMajor}}, false);
    EXPECT_TRUE (fitRows (&invalid).empty());
}

//==============================================================================
struct OtherCase
{
    const char* what;
    std::vector<Key> candidates;
    int expected;
};

// expected is the index in candidates of the first runner-up whose note set differs from the best
// key's, or -1 when there is none. C major, then A minor (same notes), then G major gives 2.
const OtherCase kOtherCases[] = {
    {"one candidate", {{0, kMajor}}, -1},
    {"only the relative follows", {{0, kMajor}, {9, kMinor}}, -1},
    {"the relative is passed over", {{0, kMajor}, {9, kMinor}, {7, kMajor}}, 2},
    {"a fifth up", {{0, kMajor}, {7, kMajor}}, 1},
    {"minor best key, its relative then a fifth down", {{9, kMinor}, {0, kMajor}, {5, kMajor}}, 2},
    {"the parallel minor", {{0, kMajor}, {0, kMinor}}, 1},
    {"tonics outside 0..11 are pitch classes", {{-12, kMajor}, {-3, kMinor}, {21, kMinor}, {19, kMajor}}, 3},
};

TEST (OtherNoteSet, FirstRunnerUpWithAnotherScale)
{
    for (const auto& c : kOtherCases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (otherNoteSet (resultWith (c.candidates)), c.expected);
    }
}

//==============================================================================
struct SplitCase
{
    const char* what;
    Key a, b;
    std::vector<int> onlyA, onlyB;
};

// onlyA and onlyB are ascending pitch classes held by one key but not the other. C against G gives
// F (5) only in C and F# (6) only in G.
const SplitCase kSplitCases[] = {
    {"C against G", {0, kMajor}, {7, kMajor}, {5}, {6}},
    {"G against C", {7, kMajor}, {0, kMajor}, {6}, {5}},
    {"relatives share their notes", {0, kMajor}, {9, kMinor}, {}, {}},
    {"A minor against E minor", {9, kMinor}, {4, kMinor}, {5}, {6}},
    {"two fifths apart", {0, kMajor}, {2, kMajor}, {0, 5}, {1, 6}},
    {"C against F", {0, kMajor}, {5, kMajor}, {11}, {10}},
    // A negative tonic is its pitch class, not a shift the other way.
    {"negative tonics", {-12, kMajor}, {-5, kMajor}, {5}, {6}},
    {"negative minor tonic", {-3, kMinor}, {7, kMajor}, {5}, {6}},
    {"tonics above 11", {19, kMajor}, {12, kMajor}, {6}, {5}},
};

TEST (SplitNotes, NotesOnlyInEitherKeyAscending)
{
    for (const auto& c : kSplitCases)
    {
        SCOPED_TRACE (c.what);
        std::vector<int> onlyA, onlyB;
        splitNotes (c.a.tonic, c.a.minor, c.b.tonic, c.b.minor, onlyA, onlyB);
        EXPECT_EQ (onlyA, c.onlyA);
        EXPECT_EQ (onlyB, c.onlyB);
    }
}

// splitNotes appends and never clears, so a caller reusing the vectors must empty them first.
TEST (SplitNotes, AppendsToWhatTheVectorsHold)
{
    std::vector<int> onlyA{99}, onlyB;
    splitNotes (0, kMajor, 7, kMajor, onlyA, onlyB);
    EXPECT_EQ (onlyA, (std::vector<int>{99, 5}));
    EXPECT_EQ (onlyB, (std::vector<int>{6}));
}

//==============================================================================
constexpr const char* kBarely = " The track barely plays either, so Quendrix waits.";
constexpr const char* kSettles = " Quendrix waits until the track settles it.";

struct DecideCase
{
    const char* what;
    std::vector<Key> candidates;
    float chromaF, chromaFSharp; // profile entries of pitch classes 5 and 6
    std::string expected;        // empty: no line
};

// A line appears only when the best key and the runner-up chosen by otherNoteSet differ by exactly
// one note each way. The best key's note is named first. Both chroma entries below 0.35 give the
// "barely" ending, and either one at 0.35 or above gives "settles".
const DecideCase kDecideCases[] = {
    {"both notes quiet", {{0, kMajor}, {7, kMajor}}, 0.1f, 0.1f, std::string ("Deciding note: F or F#.") + kBarely},
    {"both just below 0.35",
     {{0, kMajor}, {7, kMajor}},
     0.349f,
     0.349f,
     std::string ("Deciding note: F or F#.") + kBarely},
    {"the best key's note at 0.35",
     {{0, kMajor}, {7, kMajor}},
     0.35f,
     0.0f,
     std::string ("Deciding note: F or F#.") + kSettles},
    {"the other key's note at 0.35",
     {{0, kMajor}, {7, kMajor}},
     0.0f,
     0.35f,
     std::string ("Deciding note: F or F#.") + kSettles},
    {"both loud", {{0, kMajor}, {7, kMajor}}, 0.9f, 0.8f, std::string ("Deciding note: F or F#.") + kSettles},
    {"the best key's note comes first",
     {{7, kMajor}, {0, kMajor}},
     0.1f,
     0.1f,
     std::string ("Deciding note: F# or F.") + kBarely},
    {"past the relative",
     {{0, kMajor}, {9, kMinor}, {7, kMajor}},
     0.1f,
     0.1f,
     std::string ("Deciding note: F or F#.") + kBarely},
    {"two notes each way", {{0, kMajor}, {2, kMajor}}, 0.1f, 0.1f, ""},
    {"the parallel minor differs by three", {{0, kMajor}, {0, kMinor}}, 0.1f, 0.1f, ""},
    {"only the relative follows", {{0, kMajor}, {9, kMinor}}, 0.1f, 0.1f, ""},
    {"one candidate", {{0, kMajor}}, 0.1f, 0.1f, ""},
    {"no candidates", {}, 0.1f, 0.1f, ""},
};

TEST (DecideLine, NamesTheOneNoteEachWayAndWhyItWaits)
{
    for (const auto& c : kDecideCases)
    {
        SCOPED_TRACE (c.what);
        auto r = resultWith (c.candidates);
        // Every other pitch class is set loud, so only the two deciding notes vary between cases.
        r.chroma.fill (1.0f);
        r.chroma[5] = c.chromaF;
        r.chroma[6] = c.chromaFSharp;
        EXPECT_EQ (decideLine (r), c.expected);
    }
}
} // namespace
