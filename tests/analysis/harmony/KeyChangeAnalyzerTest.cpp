#include "analysis/harmony/KeyChangeAnalyzer.h"

#include "analysis/core/KeyNames.h"
#include "analysis/harmony/KeyAnalyzer.h"
#include "support/ChromaSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr int kHop = 1024;
constexpr double kFrameSec = kHop / 22050.0;

/** A chord by its root in semitones above the key's tonic and its third (3 minor, 4 major). */
struct Degree
{
    int root;
    int third;
};

/** A stretch of music in one key, 2 s a chord: I-IV-V-I in major, i-iv-V-i (harmonic minor) in
    minor, or the given progression. */
struct Passage
{
    int tonic;
    bool minor;
    double seconds;
    std::vector<Degree> progression = {};
};

// i-iv-v-i: no raised leading tone, so the passage stays close to its relative major.
const std::vector<Degree> kNaturalMinor{{0, 3}, {5, 3}, {7, 3}, {0, 3}};
// i-i-v-III: a minor passage that its relative major scores almost as well (about 0.04 behind).
const std::vector<Degree> kHalfRelativeMinor{{0, 3}, {0, 3}, {7, 3}, {3, 4}};

std::vector<test::SynthChord> chordsOf (const std::vector<Passage>& passages)
{
    std::vector<test::SynthChord> chords;
    for (const auto& p : passages)
    {
        const int third = p.minor ? 3 : 4;
        const std::vector<Degree> cadence{{0, third}, {5, third}, {7, 4}, {0, third}};
        const auto& progression = p.progression.empty() ? cadence : p.progression;
        for (std::size_t i = 0; i < static_cast<std::size_t> (p.seconds / 2.0); ++i)
        {
            const Degree& d = progression[i % progression.size()];
            chords.push_back (test::triad (p.tonic + d.root, d.third, 7, 2.0));
        }
    }
    return chords;
}

lyr::ChromaSeries song (const std::vector<Passage>& passages, std::uint32_t seed = 3)
{
    return test::synthChroma (chordsOf (passages), kHop, 0.02f, seed);
}

double lengthOf (const lyr::ChromaSeries& s)
{
    return s.frames * s.frameSec;
}

std::string describe (const lyr::KeyTimelineResult& r)
{
    std::string text;
    for (const auto& s : r.segments)
        text += lyr::keyName (s.tonic, s.minor) + " " + std::to_string (s.start) + ".." + std::to_string (s.end) +
                " (" + std::to_string (s.confidence) + ")  ";
    return text;
}

/** The sections cover [0, duration] without gaps or overlaps, in time order. */
void expectCoverage (const lyr::KeyTimelineResult& r, double duration)
{
    ASSERT_FALSE (r.segments.empty());
    EXPECT_EQ (r.segments.front().start, 0.0);
    EXPECT_EQ (r.segments.back().end, duration);
    for (std::size_t i = 1; i < r.segments.size(); ++i)
        EXPECT_EQ (r.segments[i].start, r.segments[i - 1].end) << describe (r);
    for (const auto& s : r.segments)
    {
        EXPECT_LE (s.start, s.end);
        EXPECT_GE (s.confidence, 0.0f);
        EXPECT_LE (s.confidence, 1.0f);
    }
}

struct Section
{
    int tonic;
    bool minor;
};

struct TimelineCase
{
    const char* name;
    std::vector<Passage> passages;
    int globalTonic;
    bool globalMinor;
    std::vector<Section> sections;  // expected keys in order
    std::vector<double> boundaries; // expected section boundaries, seconds (within 3 s)
};

class KeyTimeline : public ::testing::TestWithParam<TimelineCase>
{
};

TEST_P (KeyTimeline, FindsTheSectionsAndTheirKeys)
{
    const auto& c = GetParam();
    const auto series = song (c.passages);
    const double duration = lengthOf (series);
    const auto r = lyr::KeyChangeAnalyzer::analyze (series, c.globalTonic, c.globalMinor, duration, {});

    expectCoverage (r, duration);
    ASSERT_EQ (r.segments.size(), c.sections.size()) << describe (r);
    for (std::size_t i = 0; i < c.sections.size(); ++i)
    {
        EXPECT_EQ (r.segments[i].tonic, c.sections[i].tonic) << describe (r);
        EXPECT_EQ (r.segments[i].minor, c.sections[i].minor) << describe (r);
        EXPECT_GT (r.segments[i].confidence, 0.5f) << describe (r); // each key clearly leads in its section
    }
    for (std::size_t i = 0; i < c.boundaries.size(); ++i)
        EXPECT_NEAR (r.segments[i].end, c.boundaries[i], 3.0) << describe (r);
}

INSTANTIATE_TEST_SUITE_P (
    Songs, KeyTimeline,
    ::testing::Values (
        TimelineCase{
            "CMajorThenEMajor", {{0, false, 30.0}, {4, false, 30.0}}, 0, false, {{0, false}, {4, false}}, {30.0}},
        TimelineCase{"CMajorThenEMajorWithoutAKey",
                     {{0, false, 30.0}, {4, false, 30.0}},
                     -1,
                     false,
                     {{0, false}, {4, false}},
                     {30.0}},
        TimelineCase{"ReturnToTheFirstKey",
                     {{0, false, 40.0}, {3, false, 40.0}, {0, false, 40.0}},
                     0,
                     false,
                     {{0, false}, {3, false}, {0, false}},
                     {40.0, 80.0}},
        TimelineCase{"MinorKeyUpAFourth", {{9, true, 40.0}, {2, true, 40.0}}, 9, true, {{9, true}, {2, true}}, {40.0}},
        TimelineCase{"RelativeMinorPassageStaysInTheKey",
                     {{0, false, 40.0}, {9, true, 20.0, kNaturalMinor}, {0, false, 40.0}},
                     0,
                     false,
                     {{0, false}},
                     {}},
        TimelineCase{"OneKeyThroughout", {{7, false, 90.0}}, 7, false, {{7, false}}, {}}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (KeyChangeAnalyzer, RelativePassageIsPulledBackUnlessItsKeyClearlyLeads)
{
    // Without change costs the path follows every window's best key, so the passage in A minor
    // becomes a section of its own; the given key C major takes it back only when A minor leads by
    // less than 0.08 inside it.
    lyr::KeyChangeConfig followEveryWindow;
    followEveryWindow.penalty = 0.0;
    followEveryWindow.relativePenalty = 0.0;
    followEveryWindow.globalBonus = 0.0;
    const auto close = song ({{0, false, 40.0}, {9, true, 24.0, kHalfRelativeMinor}, {0, false, 40.0}});
    const auto clear = song ({{0, false, 40.0}, {9, true, 24.0, kNaturalMinor}, {0, false, 40.0}});
    const double duration = lengthOf (close);

    const auto closeWithoutKey = lyr::KeyChangeAnalyzer::analyze (close, -1, false, duration, followEveryWindow);
    ASSERT_EQ (closeWithoutKey.segments.size(), 3u) << describe (closeWithoutKey);
    EXPECT_EQ (closeWithoutKey.segments[1].tonic, 9);
    EXPECT_TRUE (closeWithoutKey.segments[1].minor);

    const auto closeInC = lyr::KeyChangeAnalyzer::analyze (close, 0, false, duration, followEveryWindow);
    ASSERT_EQ (closeInC.segments.size(), 1u) << describe (closeInC);
    EXPECT_EQ (closeInC.segments[0].tonic, 0);
    EXPECT_FALSE (closeInC.segments[0].minor);

    const auto clearInC = lyr::KeyChangeAnalyzer::analyze (clear, 0, false, duration, followEveryWindow);
    ASSERT_EQ (clearInC.segments.size(), 3u) << describe (clearInC);
    EXPECT_EQ (clearInC.segments[1].tonic, 9);
}

TEST (KeyChangeAnalyzer, ShortChangeIsMergedIntoTheKeyAround)
{
    // With no change penalty the path follows an 8 s passage in E major; the minimum section length
    // then merges it away, and without that minimum it stays.
    const auto series = song ({{0, false, 40.0}, {4, false, 8.0}, {0, false, 40.0}});
    lyr::KeyChangeConfig config;
    config.penalty = 0.0;
    config.relativePenalty = 0.0;
    config.keepMargin = 0.0;
    const auto merged = lyr::KeyChangeAnalyzer::analyze (series, 0, false, lengthOf (series), config);
    config.minSegSec = 0.0;
    const auto kept = lyr::KeyChangeAnalyzer::analyze (series, 0, false, lengthOf (series), config);

    ASSERT_EQ (merged.segments.size(), 1u) << describe (merged);
    EXPECT_EQ (merged.segments[0].tonic, 0);
    ASSERT_GE (kept.segments.size(), 3u) << describe (kept);
    EXPECT_EQ (kept.segments[1].tonic, 4) << describe (kept);
}

TEST (KeyChangeAnalyzer, AgreementIsHighInOneKeyAndLowerAcrossTwo)
{
    const auto oneKey = song ({{0, false, 60.0}});
    const auto twoKeys = song ({{0, false, 30.0}, {6, false, 30.0}});
    const auto one = lyr::KeyChangeAnalyzer::analyze (oneKey, 0, false, lengthOf (oneKey), {});
    const auto two = lyr::KeyChangeAnalyzer::analyze (twoKeys, 0, false, lengthOf (twoKeys), {});
    EXPECT_GE (one.agreement, 0.95);
    // About half the windows lie in F# major, where C major is far from the best.
    EXPECT_LT (two.agreement, 0.7);
    EXPECT_GT (two.agreement, 0.3);
}

TEST (KeyChangeAnalyzer, WindowsAreListedWithTheirCentresAndScores)
{
    const auto series = song ({{0, false, 60.0}});
    const auto r = lyr::KeyChangeAnalyzer::analyze (series, 0, false, lengthOf (series), {});
    // 14 s windows (301 frames) every 3 s (64 frames) over 1291 frames: starts 0, 64, ..., 1024,
    // the last one cut at the series' end.
    const int windowFrames = static_cast<int> (14.0 / kFrameSec);
    const int stepFrames = static_cast<int> (3.0 / kFrameSec);
    ASSERT_EQ (r.windowScores.size(), 24 * r.windowTimes.size());
    ASSERT_GE (r.windowTimes.size(), 3u);
    EXPECT_NEAR (r.windowTimes[0], 0.5 * windowFrames * kFrameSec, 1e-9);
    EXPECT_NEAR (r.windowTimes[1] - r.windowTimes[0], stepFrames * kFrameSec, 1e-9);
    const double lastEnd = 2.0 * r.windowTimes.back() - (r.windowTimes.size() - 1) * stepFrames * kFrameSec;
    EXPECT_NEAR (lastEnd, series.frames * kFrameSec, 1e-9);
    // C major leads every window.
    for (std::size_t w = 0; w < r.windowTimes.size(); ++w)
    {
        const float* scores = &r.windowScores[24 * w];
        EXPECT_EQ (std::max_element (scores, scores + 24) - scores, 0) << "window " << w;
    }
}

//======================================================================================================
// Too little material

struct ShortCase
{
    const char* name;
    int frames;
    double duration;
    std::size_t windows;
};

class KeyTimelineTooShort : public ::testing::TestWithParam<ShortCase>
{
};

TEST_P (KeyTimelineTooShort, IsOneSectionInTheGivenKey)
{
    const auto& c = GetParam();
    auto series = song ({{4, false, 60.0}});
    series.frames = c.frames;
    const auto r = lyr::KeyChangeAnalyzer::analyze (series, 7, true, c.duration, {});
    ASSERT_EQ (r.segments.size(), 1u);
    EXPECT_EQ (r.segments[0].start, 0.0);
    EXPECT_EQ (r.segments[0].end, c.duration);
    EXPECT_EQ (r.segments[0].tonic, 7);
    EXPECT_TRUE (r.segments[0].minor);
    EXPECT_EQ (r.segments[0].confidence, 1.0f);
    EXPECT_EQ (r.agreement, 1.0);
    EXPECT_EQ (r.windowTimes.size(), c.windows);
    EXPECT_EQ (r.windowScores.size(), 24 * c.windows);
}

TEST_P (KeyTimelineTooShort, IsEmptyWithoutAGivenKey)
{
    // With no key given there is nothing to name the one section by: no "C major" out of nowhere.
    const auto& c = GetParam();
    auto series = song ({{4, false, 60.0}});
    series.frames = c.frames;
    const auto r = lyr::KeyChangeAnalyzer::analyze (series, -1, false, c.duration, {});
    EXPECT_TRUE (r.segments.empty());
    EXPECT_EQ (r.agreement, 1.0);
    EXPECT_EQ (r.windowTimes.size(), c.windows);
}

INSTANTIATE_TEST_SUITE_P (Inputs, KeyTimelineTooShort,
                          ::testing::Values (ShortCase{"Under8Seconds", 1000, 7.9, 0},
                                             ShortCase{"NineFrames", 9, 30.0, 0},
                                             // 330 frames: windows at 0 and 64 frames, the second cut at the end
                                             ShortCase{"TwoWindows", 330, 330 * kFrameSec, 2},
                                             ShortCase{"NoFrames", 0, 30.0, 0}),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (KeyChangeAnalyzer, SilentWindowsScoreNothingAndDoNotCountForAgreement)
{
    // C major, 30 s of silence, F# major: the silent windows are invalid with all-zero scores and
    // the agreement is taken over the sounding windows only.
    auto series = song ({{0, false, 30.0}, {0, false, 30.0}, {6, false, 30.0}});
    const int silentFrom = static_cast<int> (30.0 / kFrameSec), silentTo = static_cast<int> (60.0 / kFrameSec);
    for (int f = silentFrom; f < silentTo; ++f)
        series.weight[static_cast<std::size_t> (f)] = 0.0f;
    const auto r = lyr::KeyChangeAnalyzer::analyze (series, 0, false, lengthOf (series), {});

    int silent = 0, agreeing = 0, sounding = 0;
    for (std::size_t w = 0; w < r.windowTimes.size(); ++w)
    {
        const float* s = &r.windowScores[24 * w];
        if (std::all_of (s, s + 24, [] (float v) { return v == 0.0f; }))
        {
            ++silent;
            EXPECT_GT (r.windowTimes[w], 30.0);
            EXPECT_LT (r.windowTimes[w], 60.0);
            continue;
        }
        ++sounding;
        agreeing += *std::max_element (s, s + 24) - s[0] <= 0.03f;
    }
    EXPECT_GE (silent, 2);
    EXPECT_NEAR (r.agreement, static_cast<double> (agreeing) / sounding, 1e-12);
    expectCoverage (r, lengthOf (series));
    EXPECT_EQ (r.segments.back().tonic, 6) << describe (r);
}

TEST (KeyChangeAnalyzer, AllSilentIsTheGivenKeyOrNothing)
{
    auto series = song ({{4, false, 60.0}});
    std::fill (series.weight.begin(), series.weight.end(), 0.0f);
    const auto withKey = lyr::KeyChangeAnalyzer::analyze (series, 7, false, lengthOf (series), {});
    ASSERT_EQ (withKey.segments.size(), 1u) << describe (withKey);
    EXPECT_EQ (withKey.segments[0].tonic, 7);
    EXPECT_FALSE (withKey.segments[0].minor);
    EXPECT_FALSE (withKey.windowTimes.empty());
    const auto without = lyr::KeyChangeAnalyzer::analyze (series, -1, false, lengthOf (series), {});
    EXPECT_TRUE (without.segments.empty()) << describe (without);
}

TEST (KeyChangeAnalyzer, LastSectionEndsAtTheDurationBeyondTheFrames)
{
    const auto series = song ({{0, false, 30.0}, {4, false, 30.0}});
    const double duration = lengthOf (series) + 5.0;
    const auto r = lyr::KeyChangeAnalyzer::analyze (series, 0, false, duration, {});
    expectCoverage (r, duration);
}

TEST (KeyChangeAnalyzer, EqualScoresGoToTheLowestKey)
{
    // A flat chroma scores every key alike: the path keeps key 0 and the section has no lead.
    auto series = song ({{0, false, 60.0}});
    std::fill (series.chroma.begin(), series.chroma.end(), 1.0f / 12.0f);
    std::fill (series.bass.begin(), series.bass.end(), 1.0f / 12.0f);
    const auto r = lyr::KeyChangeAnalyzer::analyze (series, -1, false, lengthOf (series), {});
    ASSERT_EQ (r.segments.size(), 1u);
    EXPECT_EQ (r.segments[0].tonic, 0);
    EXPECT_FALSE (r.segments[0].minor);
    EXPECT_EQ (r.segments[0].confidence, 0.0f);
}

//======================================================================================================
// Input that must not break it

TEST (KeyChangeAnalyzer, GlobalTonicOutsideThePitchClassesCountsAsNoKey)
{
    const auto series = song ({{0, false, 30.0}, {4, false, 30.0}});
    const auto none = lyr::KeyChangeAnalyzer::analyze (series, -1, false, lengthOf (series), {});
    for (int tonic : {12, 23, 99, -2, INT_MIN, INT_MAX})
    {
        const auto r = lyr::KeyChangeAnalyzer::analyze (series, tonic, true, lengthOf (series), {});
        EXPECT_EQ (r.agreement, 1.0) << tonic;
        EXPECT_EQ (describe (r), describe (none)) << tonic;
        auto shortSeries = series;
        shortSeries.frames = 5;
        EXPECT_TRUE (lyr::KeyChangeAnalyzer::analyze (shortSeries, tonic, false, 30.0, {}).segments.empty());
    }
}

struct SettingsCase
{
    const char* name;
    double windowSec, stepSec, minSegSec;
};

class KeyTimelineSettings : public ::testing::TestWithParam<SettingsCase>
{
};

TEST_P (KeyTimelineSettings, StillCoverTheSongWithBoundedWindows)
{
    const auto& c = GetParam();
    const auto series = song ({{0, false, 30.0}, {4, false, 30.0}});
    lyr::KeyChangeConfig config;
    config.windowSec = c.windowSec;
    config.stepSec = c.stepSec;
    config.minSegSec = c.minSegSec;
    const auto r = lyr::KeyChangeAnalyzer::analyze (series, 0, false, lengthOf (series), config);
    expectCoverage (r, lengthOf (series));
    EXPECT_LE (r.windowTimes.size(), static_cast<std::size_t> (series.frames));
    EXPECT_EQ (r.windowScores.size(), 24 * r.windowTimes.size());
    EXPECT_GE (r.agreement, 0.0);
    EXPECT_LE (r.agreement, 1.0);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P (
    Values, KeyTimelineSettings,
    ::testing::Values (SettingsCase{"WindowNaN", kNaN, 3.0, 10.0}, SettingsCase{"WindowZero", 0.0, 3.0, 10.0},
                       SettingsCase{"WindowNegative", -14.0, 3.0, 10.0}, SettingsCase{"WindowHuge", 1e300, 3.0, 10.0},
                       SettingsCase{"WindowInfinite", kInf, 3.0, 10.0},
                       SettingsCase{"WindowOfIntRange", 1e8, 3.0, 10.0}, SettingsCase{"StepNaN", 14.0, kNaN, 10.0},
                       SettingsCase{"StepZero", 14.0, 0.0, 10.0}, SettingsCase{"StepNegative", 14.0, -3.0, 10.0},
                       SettingsCase{"StepHuge", 14.0, 1e300, 10.0}, SettingsCase{"MinSegNaN", 14.0, 3.0, kNaN},
                       SettingsCase{"MinSegNegative", 14.0, 3.0, -10.0}, SettingsCase{"MinSegHuge", 14.0, 3.0, 1e300}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (KeyChangeAnalyzer, NonFiniteSettingsActAsTheDefaults)
{
    const auto series = song ({{0, false, 30.0}, {4, false, 30.0}});
    lyr::KeyChangeConfig broken;
    broken.windowSec = broken.stepSec = broken.scoreScale = broken.penalty = kNaN;
    broken.relativePenalty = broken.globalBonus = broken.minSegSec = broken.keepMargin = kInf;
    const auto r = lyr::KeyChangeAnalyzer::analyze (series, 0, false, lengthOf (series), broken);
    const auto reference = lyr::KeyChangeAnalyzer::analyze (series, 0, false, lengthOf (series), {});
    EXPECT_EQ (describe (r), describe (reference));
    EXPECT_EQ (r.windowScores, reference.windowScores);
}

TEST (KeyChangeAnalyzer, HugeWindowGivesOneSection)
{
    const auto series = song ({{0, false, 30.0}, {4, false, 30.0}});
    lyr::KeyChangeConfig config;
    config.windowSec = 1e300;
    const auto r = lyr::KeyChangeAnalyzer::analyze (series, 0, false, lengthOf (series), config);
    ASSERT_EQ (r.segments.size(), 1u);
    EXPECT_TRUE (r.windowTimes.empty());
}

TEST (KeyChangeAnalyzer, ReadsNoFramesBeyondTheSeriesVectors)
{
    // frames claims more than the vectors hold: only what they hold is read (the sanitizers watch).
    auto series = song ({{0, false, 30.0}, {4, false, 30.0}});
    const int held = series.frames;
    series.frames = held + 5000;
    series.bass.resize (series.bass.size() / 2);
    const auto r = lyr::KeyChangeAnalyzer::analyze (series, 0, false, 60.0, {});
    expectCoverage (r, 60.0);
    EXPECT_LE (r.windowTimes.back(), 0.5 * held * kFrameSec);
}

TEST (KeyChangeAnalyzer, NonFiniteFrameCountsAsSilent)
{
    auto poisoned = song ({{0, false, 30.0}, {4, false, 30.0}});
    auto silenced = poisoned;
    const std::size_t frame = 400;
    poisoned.chroma[frame * 12 + 3] = std::numeric_limits<float>::quiet_NaN();
    poisoned.bass[(frame + 1) * 12] = std::numeric_limits<float>::infinity();
    poisoned.weight[frame + 2] = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t f = frame; f < frame + 3; ++f)
        silenced.weight[f] = 0.0f;
    const auto r = lyr::KeyChangeAnalyzer::analyze (poisoned, 0, false, lengthOf (poisoned), {});
    const auto reference = lyr::KeyChangeAnalyzer::analyze (silenced, 0, false, lengthOf (silenced), {});
    EXPECT_EQ (r.windowScores, reference.windowScores);
    EXPECT_EQ (describe (r), describe (reference));
}

TEST (KeyChangeAnalyzer, UnusableDurationOrFramePeriodGivesOneSection)
{
    const auto series = song ({{0, false, 30.0}, {4, false, 30.0}});
    for (double duration : {kNaN, kInf, -5.0})
    {
        const auto r = lyr::KeyChangeAnalyzer::analyze (series, 2, false, duration, {});
        ASSERT_EQ (r.segments.size(), 1u) << duration;
        EXPECT_EQ (r.segments[0].end, 0.0);
    }
    for (double frameSec : {0.0, -1.0, kNaN})
    {
        auto broken = series;
        broken.frameSec = frameSec;
        const auto r = lyr::KeyChangeAnalyzer::analyze (broken, 2, false, 60.0, {});
        ASSERT_EQ (r.segments.size(), 1u) << frameSec;
        EXPECT_EQ (r.segments[0].tonic, 2);
    }
}

//======================================================================================================
// Hand-built series: stretches of one fixed chroma each, whose window scores the tests can read off

/** Frames of one chroma, bass and weight. */
struct Stretch
{
    std::array<float, 12> chroma;
    std::array<float, 12> bass;
    double seconds;
    float weight = 1.0f;
};

/** The major scale's tones (tonic and fifth strongest) over a floor, and a bass on the tonic and
    fifth: the key leads every other by about 0.22, and its fifths above and below come next. */
Stretch inKey (int tonic, double seconds)
{
    constexpr int kDegrees[7] = {0, 2, 4, 5, 7, 9, 11};
    constexpr float kWeights[7] = {1.0f, 0.5f, 0.8f, 0.6f, 0.9f, 0.5f, 0.4f};
    Stretch s{{}, {}, seconds};
    s.chroma.fill (0.02f);
    s.bass.fill (0.02f);
    for (std::size_t i = 0; i < 7; ++i)
        s.chroma[static_cast<std::size_t> (lyr::pitchClass (tonic + kDegrees[i]))] += kWeights[i];
    s.bass[static_cast<std::size_t> (lyr::pitchClass (tonic))] += 1.0f;
    s.bass[static_cast<std::size_t> (lyr::pitchClass (tonic + 7))] += 0.5f;
    return s;
}

/** share of C major's stretch and 1 − share of G major's. */
Stretch cAndG (float share, double seconds)
{
    const auto c = inKey (0, seconds), g = inKey (7, seconds);
    Stretch s = c;
    for (std::size_t k = 0; k < 12; ++k)
    {
        s.chroma[k] = share * c.chroma[k] + (1.0f - share) * g.chroma[k];
        s.bass[k] = share * c.bass[k] + (1.0f - share) * g.bass[k];
    }
    return s;
}

lyr::ChromaSeries stretches (const std::vector<Stretch>& parts)
{
    lyr::ChromaSeries s;
    s.frameSec = kFrameSec;
    for (const auto& part : parts)
        for (int f = 0; f < static_cast<int> (part.seconds / kFrameSec); ++f)
        {
            s.chroma.insert (s.chroma.end(), part.chroma.begin(), part.chroma.end());
            s.bass.insert (s.bass.end(), part.bass.begin(), part.bass.end());
            s.weight.push_back (part.weight);
        }
    s.frames = static_cast<int> (s.weight.size());
    s.voicedSeconds = s.frames * s.frameSec;
    return s;
}

std::array<float, 24> scoresOf (const Stretch& s)
{
    std::array<float, 24> scores{};
    lyr::KeyAnalyzer::windowScores (s.chroma.data(), s.bass.data(), scores.data(), lyr::ProfileMode::Learned);
    return scores;
}

/** 2 s windows every second: sections follow the stretches to within a second. */
lyr::KeyChangeConfig shortWindows()
{
    lyr::KeyChangeConfig c;
    c.windowSec = 2.0;
    c.stepSec = 1.0;
    return c;
}

struct MergeCase
{
    const char* name;
    std::vector<Stretch> parts;
    double keepMargin;
    std::vector<int> keys;          // key indices of the sections, in order
    std::vector<double> boundaries; // section ends but the last, seconds (within 1 s)
};

void PrintTo (const MergeCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeyTimelineMerging : public ::testing::TestWithParam<MergeCase>
{
};

TEST_P (KeyTimelineMerging, JoinsSectionsIntoTheRightNeighbour)
{
    const auto& c = GetParam();
    const auto series = stretches (c.parts);
    auto config = shortWindows();
    config.keepMargin = c.keepMargin;
    const auto r = lyr::KeyChangeAnalyzer::analyze (series, -1, false, lengthOf (series), config);
    ASSERT_EQ (r.segments.size(), c.keys.size()) << describe (r);
    for (std::size_t i = 0; i < c.keys.size(); ++i)
        EXPECT_EQ (lyr::keyIndex (r.segments[i].tonic, r.segments[i].minor), c.keys[i]) << describe (r);
    for (std::size_t i = 0; i < c.boundaries.size(); ++i)
        EXPECT_NEAR (r.segments[i].end, c.boundaries[i], 1.0) << describe (r);
}

// Inside F major, C major scores 0.43 and D major 0.05; inside A major, C major −0.09 and D major
// 0.45. Inside C major, G major scores 0.24 below it and F# major far below; the same inside G.
INSTANTIATE_TEST_SUITE_P (
    Stretches, KeyTimelineMerging,
    ::testing::Values (
        MergeCase{"ShortMiddleJoinsTheEarlierKeyThatFitsIt",
                  {inKey (0, 20.0), inKey (5, 6.0), inKey (2, 20.0)},
                  0.0,
                  {0, 2},
                  {26.0}},
        MergeCase{"ShortMiddleJoinsTheLaterKeyThatFitsIt",
                  {inKey (0, 20.0), inKey (9, 6.0), inKey (2, 20.0)},
                  0.0,
                  {0, 2},
                  {20.0}},
        MergeCase{
            "EveryKeyHoldsItsOwn", {inKey (0, 20.0), inKey (7, 20.0), inKey (6, 20.0)}, 0.0, {0, 7, 6}, {20.0, 40.0}},
        // C major leads G major by less than the margin inside its own section: the first section is
        // measured against the second and joins it, before the second is measured against the first.
        MergeCase{"FirstSectionWeakAgainstTheSecondJoinsIt",
                  {inKey (0, 20.0), inKey (7, 20.0), inKey (6, 20.0)},
                  0.3,
                  {7, 6},
                  {40.0}},
        // A later section is measured against the one before it: C major stands clear of F# major,
        // so it stays even though G major comes within the margin of it; G then joins C.
        MergeCase{"MiddleSectionIsMeasuredAgainstTheOneBefore",
                  {inKey (6, 20.0), inKey (0, 20.0), inKey (7, 20.0)},
                  0.3,
                  {6, 0},
                  {20.0}}),
    [] (const auto& info) { return std::string (info.param.name); });

struct BlendCase
{
    const char* name;
    float cShare;
    float lead; // C major over G major, the runner-up
    double agreement;
};

void PrintTo (const BlendCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeyTimelineBlend : public ::testing::TestWithParam<BlendCase>
{
};

TEST_P (KeyTimelineBlend, RatesTheLeadAndTheAgreementOfTheRunnerUp)
{
    // A minute of one blend of C and G major: C major leads every window by the same small margin.
    const auto& c = GetParam();
    const auto blend = cAndG (c.cShare, 60.0);
    const auto scores = scoresOf (blend);
    auto ranked = scores;
    std::sort (ranked.begin(), ranked.end(), std::greater<float>());
    ASSERT_EQ (ranked[0], scores[0]);
    ASSERT_EQ (ranked[1], scores[7]);
    ASSERT_NEAR (scores[0] - scores[7], c.lead, 0.001f);

    // Without the bonus for the given key the path stays in C major when G major is given.
    const auto series = stretches ({blend});
    lyr::KeyChangeConfig config;
    config.globalBonus = 0.0;
    const auto r = lyr::KeyChangeAnalyzer::analyze (series, 7, false, lengthOf (series), config);
    ASSERT_EQ (r.segments.size(), 1u) << describe (r);
    EXPECT_EQ (r.segments[0].tonic, 0);
    EXPECT_NEAR (r.segments[0].confidence, c.lead / 0.1f, 0.01f);
    EXPECT_EQ (r.agreement, c.agreement);
}

// The given key agrees with a window within 0.03 of its best key; a lead of 0.1 is full confidence.
INSTANTIATE_TEST_SUITE_P (Blends, KeyTimelineBlend,
                          ::testing::Values (BlendCase{"RunnerUpJustWithinAgrees", 0.5915f, 0.025f, 1.0},
                                             BlendCase{"RunnerUpJustOutsideDoesNot", 0.6165f, 0.035f, 0.0}),
                          [] (const auto& info) { return std::string (info.param.name); });

struct WeightCase
{
    const char* name;
    float weight;
    bool scored;
};

class KeyTimelineFrameWeight : public ::testing::TestWithParam<WeightCase>
{
};

TEST_P (KeyTimelineFrameWeight, ScoresAWindowOnlyAboveTheValidMeanWeight)
{
    auto part = inKey (4, 60.0);
    part.weight = GetParam().weight;
    const auto r = lyr::KeyChangeAnalyzer::analyze (stretches ({part}), -1, false, 60.0, {});
    ASSERT_FALSE (r.windowTimes.empty());
    const bool scored = std::any_of (r.windowScores.begin(), r.windowScores.end(), [] (float v) { return v != 0.0f; });
    EXPECT_EQ (scored, GetParam().scored);
    // With a window scored, the song is in E major; with none there is no key to name.
    EXPECT_EQ (r.segments.size(), GetParam().scored ? 1u : 0u) << describe (r);
}

// A window is valid when its mean frame weight is above 0.075.
INSTANTIATE_TEST_SUITE_P (Weights, KeyTimelineFrameWeight,
                          ::testing::Values (WeightCase{"JustAbove", 0.076f, true},
                                             WeightCase{"JustBelow", 0.074f, false}),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
