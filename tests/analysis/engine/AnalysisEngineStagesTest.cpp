// The engine's stages beyond the key path, end to end on synthesized songs: tempo, chords, key
// changes with the second decision, the one-note tie-break, alternatives and diagnostics.
#include "analysis/engine/AnalysisEngine.h"

#include "analysis/engine/AnalysisEngineStages.h"

#include "analysis/core/KeyIndex.h"
#include "analysis/core/KeyNames.h"
#include "analysis/harmony/AlternativeSettings.h"
#include "support/Music.h"
#include "support/SongSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <ostream>
#include <string>

namespace
{
using lyr::AnalysisEngine;
using lyr::AnalysisResult;
using lyr::EngineConfig;
using test::Degree;
using test::DrumStyle;
using test::Quality;
using test::SongSpec;

constexpr double kRate = 44100.0;

const std::vector<Degree> kPop{{0, Quality::Major}, {7, Quality::Major}, {9, Quality::Minor}, {5, Quality::Major}};
const std::vector<Degree> kMinorCadence{
    {0, Quality::Minor}, {5, Quality::Minor}, {7, Quality::Major}, {0, Quality::Minor}};
// C - Bb - F - C: a mixolydian vamp whose two likeliest keys, C and F major, differ in one note.
const std::vector<Degree> kMixolydian{
    {0, Quality::Major}, {10, Quality::Major}, {5, Quality::Major}, {0, Quality::Major}};

EngineConfig fileConfig()
{
    EngineConfig c;
    c.chroma.hop = 1024;
    return c;
}

SongSpec song (int tonic, bool minor, const std::vector<Degree>& progression, double bpm, DrumStyle style,
               double seconds)
{
    SongSpec s;
    s.tonic = tonic;
    s.minor = minor;
    s.progression = progression;
    s.bpm = bpm;
    s.style = style;
    s.seconds = seconds;
    return s;
}

AnalysisResult analyse (const SongSpec& s, const EngineConfig& config = fileConfig())
{
    return AnalysisEngine::analyzeBuffer (test::renderSong (s, kRate), kRate, config, {});
}

/** The chord sounding at time t, or nullptr. */
const lyr::ChordEvent* chordAt (const AnalysisResult& r, double t)
{
    for (const auto& c : r.chords)
        if (c.start <= t && t < c.end)
            return &c;
    return nullptr;
}

//==============================================================================
struct GrooveCase
{
    const char* name;
    int tonic;
    bool minor;
    double bpm;
    DrumStyle style;
    test::Comping comping;
};

void PrintTo (const GrooveCase& c, std::ostream* os)
{
    *os << c.name;
}

class EngineOnGrooves : public ::testing::TestWithParam<GrooveCase>
{
};

TEST_P (EngineOnGrooves, OneResultCarriesKeyTempoChordsTimelineAndAlternatives)
{
    const auto& c = GetParam();
    const auto& progression = c.minor ? kMinorCadence : kPop;
    auto s = song (c.tonic, c.minor, progression, c.bpm, c.style, 24.0);
    s.comping = c.comping;
    const auto r = analyse (s);
    ASSERT_TRUE (r.valid);

    EXPECT_EQ (lyr::keyName (r.tonic, r.minor), lyr::keyName (c.tonic, c.minor));

    ASSERT_TRUE (r.hasTempo);
    EXPECT_NEAR (r.bpm, c.bpm, 0.04 * c.bpm);
    EXPECT_EQ (r.halfTime, 0.5 * r.bpm);
    EXPECT_EQ (r.doubleTime, 2.0 * r.bpm);
    ASSERT_FALSE (r.tempoSegments.empty());
    EXPECT_EQ (r.tempoSegments.front().start, 0.0);
    EXPECT_NEAR (r.tempoSegments.back().end, r.duration, 0.05);

    // The chord in the middle of every whole bar has the bar's root.
    const double bar = 4.0 * 60.0 / c.bpm;
    int bars = 0, right = 0;
    for (double start = 0.0; start + bar <= r.duration; start += bar, ++bars)
    {
        const auto& degree = progression[static_cast<std::size_t> (bars) % progression.size()];
        const auto* chord = chordAt (r, start + 0.5 * bar);
        right += chord != nullptr && chord->root == lyr::pitchClass (c.tonic + degree.root);
    }
    EXPECT_GE (right, bars - 1) << right << " of " << bars << " bars";
    for (const auto& chord : r.chords)
        EXPECT_EQ (chord.bass, -1);

    ASSERT_EQ (r.timeline.size(), 1u);
    EXPECT_EQ (r.timeline[0].tonic, r.tonic);
    EXPECT_EQ (r.timeline[0].minor, r.minor);
    EXPECT_FALSE (r.keyChanged);

    // Song alternatives come from the final decision.
    const auto alternatives = lyr::AlternativeSettings::buildSongAlternatives (r);
    ASSERT_EQ (r.alternatives.size(), alternatives.size());
    for (std::size_t i = 0; i < alternatives.size(); ++i)
        EXPECT_EQ (lyr::keyName (r.alternatives[i].tonic, r.alternatives[i].minor),
                   lyr::keyName (alternatives[i].tonic, alternatives[i].minor));
    EXPECT_FALSE (r.hasVocal);
    EXPECT_TRUE (r.diagnostics.frameChroma.empty());
}

INSTANTIATE_TEST_SUITE_P (
    Songs, EngineOnGrooves,
    ::testing::Values (GrooveCase{"DMajorRock96", 2, false, 96.0, DrumStyle::Rock, test::Comping::Pads},
                       GrooveCase{"AMinorFourOnFloor128", 9, true, 128.0, DrumStyle::FourOnFloor, test::Comping::Stabs},
                       GrooveCase{"BbMajorFunk112", 10, false, 112.0, DrumStyle::Funk, test::Comping::Arpeggio},
                       GrooveCase{"FSharpMinorRock140", 6, true, 140.0, DrumStyle::Rock, test::Comping::Pads}),
    [] (const ::testing::TestParamInfo<GrooveCase>& info) { return std::string (info.param.name); });

//==============================================================================
TEST (EngineStages, AModulatingSongHasTwoSectionsInItsTwoKeys)
{
    auto s = song (0, false, kPop, 120.0, DrumStyle::Rock, 80.0);
    s.modulation = 2;
    s.modulateAt = 40.0;
    auto config = fileConfig();
    config.diag = true;
    const auto r = analyse (s, config);
    ASSERT_TRUE (r.valid);
    ASSERT_EQ (r.timeline.size(), 2u);
    EXPECT_TRUE (r.keyChanged);
    EXPECT_EQ (lyr::keyName (r.timeline[0].tonic, r.timeline[0].minor), "C Major");
    EXPECT_EQ (lyr::keyName (r.timeline[1].tonic, r.timeline[1].minor), "D Major");
    EXPECT_EQ (r.timeline[0].start, 0.0);
    EXPECT_NEAR (r.timeline[0].end, 40.0, 4.0);
    EXPECT_EQ (r.timeline[0].end, r.timeline[1].start);
    EXPECT_EQ (r.timeline[1].end, r.duration);

    // The last decision takes the final pass's agreement with the key: half the song is in D major.
    lyr::ChromaSeries series;
    series.frameSec = r.diagnostics.frameSeconds;
    series.chroma = r.diagnostics.frameChroma;
    series.bass = r.diagnostics.frameBass;
    series.weight = r.diagnostics.frameWeight;
    series.frames = static_cast<int> (series.weight.size());
    auto settings = config.keyChange;
    settings.profile = config.weights.profile;
    const auto finalPass = lyr::KeyChangeAnalyzer::analyze (series, r.tonic, r.minor, r.duration, settings);
    EXPECT_LT (finalPass.agreement, 0.8);
    EXPECT_EQ (r.features.scale, static_cast<float> (finalPass.agreement));
}

TEST (EngineStages, SecondDecisionOnTheDominantKeyKeepsTheWholeSongsChords)
{
    // 44 s in C major, then 36 s in D major: together they look like G major, which a decision on
    // the whole song picks; the key-change pass finds C major the longest key and decides again on
    // its sections alone. The network is off so the second decision may run.
    auto s = song (0, false, kPop, 120.0, DrumStyle::Rock, 80.0);
    s.modulation = 2;
    s.modulateAt = 44.0;
    auto config = fileConfig();
    config.keynet = 0;
    const auto on = analyse (s, config);
    config.keychanges = false;
    const auto off = analyse (s, config);
    ASSERT_TRUE (on.valid && off.valid);

    EXPECT_EQ (lyr::keyName (off.tonic, off.minor), "G Major");
    EXPECT_EQ (lyr::keyName (on.tonic, on.minor), "C Major");
    ASSERT_EQ (on.timeline.size(), 2u);

    // The decision filtered its own copy: the result lists the D major passage's chords too.
    ASSERT_EQ (on.chords.size(), off.chords.size());
    for (std::size_t i = 0; i < on.chords.size(); ++i)
    {
        EXPECT_EQ (on.chords[i].start, off.chords[i].start);
        EXPECT_EQ (on.chords[i].root, off.chords[i].root);
    }
    const auto* late = chordAt (on, 69.0); // the vi of D major, B minor: no chord of C major
    ASSERT_NE (late, nullptr);
    EXPECT_EQ (late->root, 11);
    EXPECT_NEAR (on.chords.back().end, on.duration, 1.0);
}

//==============================================================================
// The second decision: which key of the key-change pass with no key imposed earns it.

lyr::KeySegment section (double start, double end, int key)
{
    return {start, end, lyr::keyTonic (key), lyr::keyIsMinor (key), 1.0f};
}

struct RedecideCase
{
    const char* name;
    std::vector<lyr::KeySegment> sections; // over 100 s
    int decided;                           // key index
    int expected;                          // key index, −1 for no second decision
};

void PrintTo (const RedecideCase& c, std::ostream* os)
{
    *os << c.name;
}

class SecondDecision : public ::testing::TestWithParam<RedecideCase>
{
};

TEST_P (SecondDecision, GoesToTheLongestKeyOfTheSong)
{
    const auto& c = GetParam();
    EXPECT_EQ (lyr::keyToRedecide (c.sections, c.decided, 100.0), c.expected);
}

constexpr int kC = 0, kD = 2, kE = 4, kG = 7, kAMinor = 21;

INSTANTIATE_TEST_SUITE_P (
    GlobalPasses, SecondDecision,
    ::testing::Values (
        RedecideCase{"LongestKey", {section (0, 45, kC), section (45, 80, kD), section (80, 100, kC)}, kG, kC},
        RedecideCase{"LongestKeyIsTheDecidedKey", {section (0, 60, kG), section (60, 100, kD)}, kG, -1},
        RedecideCase{"OneSection", {section (0, 100, kC)}, kG, -1},
        RedecideCase{"RelativeOfTheDecidedKey", {section (0, 70, kAMinor), section (70, 100, kD)}, kC, -1},
        RedecideCase{"Holds41Percent", {section (0, 41, kC), section (41, 70, kD), section (70, 100, kE)}, kG, kC},
        RedecideCase{"Holds39Percent", {section (0, 39, kC), section (39, 70, kD), section (70, 100, kE)}, kG, -1},
        // Equal lengths: the lower key index is the longest key.
        RedecideCase{
            "TieGoesToTheLowerKey", {section (0, 45, kE), section (45, 90, kC), section (90, 100, kG)}, kG, kC},
        // The longest key must be strictly longer than the decided key.
        RedecideCase{
            "AsLongAsTheDecidedKey", {section (0, 45, kC), section (45, 90, kG), section (90, 100, kD)}, kG, -1}),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (SecondDecision, KeepsTheChordsWhoseMidpointIsInTheKey)
{
    // The D major section runs from 11 s to 20 s (a chord that ends exactly there is outside it).
    const std::vector<lyr::KeySegment> sections{section (0, 11, kC), section (11, 20, kD), section (20, 30, kC)};
    const std::vector<lyr::ChordEvent> chords{
        {10.0, 12.0, 2, 0}, {9.0, 11.4, 7, 0}, {15.0, 17.0, 9, 0}, {19.0, 21.5, 4, 1}, {20.0, 22.0, 0, 0}};
    std::vector<int> roots;
    for (const auto& c : lyr::chordsInKey (chords, sections, kD))
        roots.push_back (c.root);
    EXPECT_EQ (roots, (std::vector<int>{2, 9}));
}

//==============================================================================
struct TieBreakCase
{
    const char* name;
    int keynet;
    bool keychanges;
    bool tiebreak;
    float contrast; // 0 when the tie-break does not run
    const char* key;
};

void PrintTo (const TieBreakCase& c, std::ostream* os)
{
    *os << c.name;
}

class TieBreakGate : public ::testing::TestWithParam<TieBreakCase>
{
};

TEST_P (TieBreakGate, RunsWithoutNetworkProbabilitiesOrWithoutKeyChanges)
{
    const auto& c = GetParam();
    const auto s = song (0, false, kMixolydian, 120.0, DrumStyle::Rock, 24.0);
    auto config = fileConfig();
    config.keynet = c.keynet;
    config.keychanges = c.keychanges;
    const auto without = analyse (s, config);
    config.weights.tiebreak = c.tiebreak;
    const auto r = analyse (s, config);
    ASSERT_TRUE (r.valid);
    EXPECT_EQ (r.features.keynetMixed, c.keynet == 2);
    EXPECT_EQ (lyr::keyName (without.tonic, without.minor), "C Major");
    EXPECT_EQ (r.features.tieBreakContrast, c.contrast);
    EXPECT_EQ (lyr::keyName (r.tonic, r.minor), c.key);
    if (r.tonic == without.tonic && r.minor == without.minor)
    {
        EXPECT_EQ (r.confidence, without.confidence); // nothing changed, nothing decided again
    }
}

// Bb is heard, B never: the vamp's note set is F major's, and a close race in combined scores goes
// to F major (the contrast is then F major's, +1). The network's probabilities put C major far ahead:
// the tie-break, run with key changes off, leaves it there with the contrast against it, −1; with
// key changes on it does not run.
INSTANTIATE_TEST_SUITE_P (Switches, TieBreakGate,
                          ::testing::Values (TieBreakCase{"Off", 0, false, false, 0.0f, "C Major"},
                                             TieBreakCase{"OneSection", 0, false, true, 1.0f, "F Major"},
                                             TieBreakCase{"KeyChanges", 0, true, true, 1.0f, "F Major"},
                                             TieBreakCase{"ProbabilitiesOnly", 1, true, true, 1.0f, "F Major"},
                                             TieBreakCase{"MixedKeyChanges", 2, true, true, 0.0f, "C Major"},
                                             TieBreakCase{"MixedOneSection", 2, false, true, -1.0f, "C Major"}),
                          [] (const ::testing::TestParamInfo<TieBreakCase>& info)
                          { return std::string (info.param.name); });

//==============================================================================
/** One switch of the configuration and what it must do to the result of a plain groove. */
struct SwitchCase
{
    const char* name;
    std::function<void (EngineConfig&)> set;
    std::function<void (const AnalysisResult&)> check;
};

void PrintTo (const SwitchCase& c, std::ostream* os)
{
    *os << c.name;
}

class StageSwitches : public ::testing::TestWithParam<SwitchCase>
{
protected:
    static constexpr int kGMajor = 7;
    static constexpr int kEMinor = 16;

    static const std::vector<float>& audio()
    {
        // A melody over the chords gives the vocal stage a line to follow.
        static const auto x = []
        {
            auto s = song (7, false, kPop, 116.0, DrumStyle::Rock, 24.0);
            s.melody = true;
            return test::renderSong (s, kRate);
        }();
        return x;
    }
};

TEST_P (StageSwitches, BehaveAsConfigured)
{
    auto config = fileConfig();
    GetParam().set (config);
    const auto r = AnalysisEngine::analyzeBuffer (audio(), kRate, config, {});
    ASSERT_TRUE (r.valid);
    EXPECT_TRUE (lyr::keyIndex (r.tonic, r.minor) == kGMajor || lyr::keyIndex (r.tonic, r.minor) == kEMinor)
        << lyr::keyName (r.tonic, r.minor) << ": not G major's note set";
    GetParam().check (r);
}

INSTANTIATE_TEST_SUITE_P (
    Configurations, StageSwitches,
    ::testing::Values (SwitchCase{"Defaults", [] (EngineConfig&) {},
                                  [] (const AnalysisResult& r)
                                  {
                                      EXPECT_EQ (lyr::keyName (r.tonic, r.minor), "G Major");
                                      EXPECT_FALSE (r.chords.empty());
                                      EXPECT_TRUE (r.hasTempo);
                                      EXPECT_FALSE (r.hasVocal);
                                      EXPECT_TRUE (r.vocalAlternatives.empty());
                                  }},
                       // Without chords no chord evidence separates the key from its relative.
                       SwitchCase{"ChordsOff", [] (EngineConfig& c) { c.chords = false; },
                                  [] (const AnalysisResult& r)
                                  {
                                      EXPECT_TRUE (r.chords.empty());
                                      EXPECT_EQ (r.features.relativeContrast, 0.0f);
                                  }},
                       SwitchCase{"KeyChangesOff", [] (EngineConfig& c) { c.keychanges = false; },
                                  [] (const AnalysisResult& r)
                                  {
                                      ASSERT_EQ (r.timeline.size(), 1u);
                                      EXPECT_EQ (r.timeline[0].start, 0.0);
                                      EXPECT_EQ (r.timeline[0].end, r.duration);
                                      EXPECT_EQ (r.timeline[0].confidence, r.confidence);
                                      EXPECT_EQ (r.features.scale, 1.0f);
                                      EXPECT_FALSE (r.keyChanged);
                                  }},
                       SwitchCase{"TempoOff", [] (EngineConfig& c) { c.tempo = false; },
                                  [] (const AnalysisResult& r)
                                  {
                                      EXPECT_FALSE (r.hasTempo);
                                      EXPECT_EQ (r.bpm, 0.0);
                                      EXPECT_TRUE (r.tempoSegments.empty());
                                  }},
                       SwitchCase{"Vocal", [] (EngineConfig& c) { c.mode = lyr::AnalysisMode::Vocal; },
                                  [] (const AnalysisResult& r)
                                  {
                                      ASSERT_TRUE (r.hasVocal);
                                      EXPECT_EQ (
                                          *std::max_element (r.vocalPitchClasses.begin(), r.vocalPitchClasses.end()),
                                          1.0f);
                                      ASSERT_FALSE (r.vocalAlternatives.empty());
                                      EXPECT_LE (r.vocalAlternatives.size(), 4u);
                                      EXPECT_TRUE (r.vocalAlternatives[0].hasVocalFit);
                                  }},
                       // The same line in another mode is never taken for a vocal.
                       SwitchCase{"FullMixHasNoVocal", [] (EngineConfig& c) { c.mode = lyr::AnalysisMode::FullMix; },
                                  [] (const AnalysisResult& r)
                                  {
                                      EXPECT_FALSE (r.hasVocal);
                                      EXPECT_TRUE (r.vocalAlternatives.empty());
                                  }},
                       SwitchCase{"BassHasNoVocal", [] (EngineConfig& c) { c.mode = lyr::AnalysisMode::Bass; },
                                  [] (const AnalysisResult& r)
                                  {
                                      EXPECT_FALSE (r.hasVocal);
                                      EXPECT_TRUE (r.vocalAlternatives.empty());
                                  }}),
    [] (const ::testing::TestParamInfo<SwitchCase>& info) { return std::string (info.param.name); });

//==============================================================================
TEST (EngineStages, DiagnosticsOnlyWhenAsked)
{
    // 10.2 s: the per-second pitch table has ceil(10.2) + 1 = 12 rows.
    const auto audio = test::renderSong (song (4, true, kMinorCadence, 120.0, DrumStyle::Rock, 10.2), kRate);
    auto config = fileConfig();
    const auto plain = AnalysisEngine::analyzeBuffer (audio, kRate, config, {});
    config.diag = true;
    const auto r = AnalysisEngine::analyzeBuffer (audio, kRate, config, {});
    ASSERT_TRUE (plain.valid && r.valid);

    const auto& none = plain.diagnostics;
    EXPECT_TRUE (none.chromaRows.empty() && none.frameChroma.empty() && none.onset.empty() &&
                 none.pitchClassSeconds.empty() && none.windowTimes.empty());
    EXPECT_EQ (none.rowSeconds, 0.0);
    EXPECT_FALSE (none.consonanceValid || none.chordsUsed);

    // Asking for them changes no decision.
    EXPECT_EQ (r.tonic, plain.tonic);
    EXPECT_EQ (r.confidence, plain.confidence);

    const auto& d = r.diagnostics;
    const std::size_t frames = d.frameWeight.size();
    ASSERT_GT (frames, 0u);
    EXPECT_EQ (d.frameSeconds, 1024.0 / 22050.0);
    EXPECT_EQ (d.frameChroma.size(), 12 * frames);
    EXPECT_EQ (d.frameBass.size(), 12 * frames);
    EXPECT_EQ (d.rowSeconds, 10.0 * d.frameSeconds);
    EXPECT_EQ (d.weightRows.size(), (frames + 9) / 10);
    EXPECT_EQ (d.chromaRows.size(), 12 * d.weightRows.size());
    EXPECT_EQ (d.weightRows[1], d.frameWeight[10]);

    EXPECT_EQ (d.onsetRate, 86.1328125);
    EXPECT_EQ (d.onset.size(), d.onsetLow.size());
    EXPECT_EQ (d.onset.size(), d.onsetHigh.size());
    EXPECT_NEAR (static_cast<double> (d.onset.size()) / d.onsetRate, r.duration, 0.05);

    EXPECT_TRUE (d.consonanceValid);
    EXPECT_NEAR (std::accumulate (d.roughnessMean.begin(), d.roughnessMean.end(), 0.0) / 12.0, 1.0, 0.05);

    EXPECT_TRUE (d.chordsUsed);
    const auto best = std::max_element (d.combined.begin(), d.combined.end()) - d.combined.begin();
    EXPECT_EQ (best, lyr::keyIndex (r.tonic, r.minor));

    ASSERT_FALSE (d.windowTimes.empty());
    EXPECT_EQ (d.windowScores.size(), 24 * d.windowTimes.size());

    ASSERT_EQ (d.pitchClassSeconds.size(), 13u * 12u);
    for (int second = 0; second < 10; ++second)
        EXPECT_GT (d.pitchClassSeconds[static_cast<std::size_t> (13 * second)], 0.0f) << second;
}

TEST (EngineStages, WithoutKeyChangesTheDiagnosticsHaveNoWindows)
{
    auto config = fileConfig();
    config.diag = true;
    config.keychanges = false;
    const auto r = analyse (song (0, false, kPop, 120.0, DrumStyle::Rock, 12.0), config);
    ASSERT_TRUE (r.valid);
    EXPECT_TRUE (r.diagnostics.windowTimes.empty());
    EXPECT_TRUE (r.diagnostics.windowScores.empty());
    EXPECT_FALSE (r.diagnostics.frameChroma.empty());
}

//==============================================================================
TEST (EngineStages, AResultTooShortForAKeyStillCarriesItsTempo)
{
    // 2.8 s: enough onset frames for a tempo (2.5 s), too few chroma frames for a key (3 s).
    const auto audio = test::renderSong (song (2, false, kPop, 110.0, DrumStyle::Rock, 2.8), kRate);
    const auto r = AnalysisEngine::analyzeBuffer (audio, kRate, fileConfig(), {});
    EXPECT_FALSE (r.valid);
    EXPECT_EQ (r.tonic, -1);
    EXPECT_TRUE (r.candidates.empty());
    EXPECT_TRUE (r.chords.empty());
    ASSERT_TRUE (r.hasTempo);
    EXPECT_NEAR (r.bpm, 110.0, 0.04 * 110.0);
    EXPECT_EQ (r.doubleTime, 2.0 * r.bpm);

    // The same in a live snapshot, which has no end padding.
    lyr::AnalysisEngine engine (fileConfig());
    engine.pushAudio (audio.data(), audio.size(), kRate);
    const auto live = engine.snapshot (false);
    EXPECT_FALSE (live.valid);
    EXPECT_EQ (live.bpm, r.bpm);

    auto noTempo = fileConfig();
    noTempo.tempo = false;
    EXPECT_FALSE (AnalysisEngine::analyzeBuffer (audio, kRate, noTempo, {}).hasTempo);
}

TEST (EngineStages, AHeldChordHasNoTempoInTheFileOrAnyLiveSnapshot)
{
    // Struck after half a second of silence, so the chord starts with an attack.
    const auto audio = test::heldChord ({60, 64, 67}, kRate, 20.0, 0.5);
    const auto expectNoTempo = [] (const AnalysisResult& r)
    {
        EXPECT_FALSE (r.hasTempo);
        EXPECT_EQ (r.bpm, 0.0);
        EXPECT_EQ (r.bpmConfidence, 0.0);
        EXPECT_EQ (r.halfTime, 0.0);
        EXPECT_EQ (r.doubleTime, 0.0);
        EXPECT_EQ (r.tempoDrift, 0.0);
        EXPECT_TRUE (r.tempoSegments.empty());
    };
    const auto file = AnalysisEngine::analyzeBuffer (audio, kRate, fileConfig(), {});
    EXPECT_TRUE (file.valid) << "the chord still has a key";
    expectNoTempo (file);

    // A snapshot every 1.5 s, as while listening: the chord's one attack never reads as a beat.
    lyr::AnalysisEngine engine (fileConfig());
    const auto step = static_cast<std::size_t> (1.5 * kRate);
    for (std::size_t at = 0; at + step <= audio.size(); at += step)
    {
        engine.pushAudio (audio.data() + at, step, kRate);
        SCOPED_TRACE (static_cast<double> (at + step) / kRate);
        expectNoTempo (engine.snapshot (false));
    }
}

TEST (EngineStages, StreamedSnapshotsAgreeWithTheWholeBuffer)
{
    const auto audio = test::renderSong (song (9, true, kMinorCadence, 104.0, DrumStyle::Funk, 20.0), kRate);
    const auto whole = AnalysisEngine::analyzeBuffer (audio, kRate, fileConfig(), {});

    lyr::AnalysisEngine engine (fileConfig());
    for (std::size_t i = 0; i < audio.size(); i += 4410)
    {
        engine.pushAudio (audio.data() + i, std::min<std::size_t> (4410, audio.size() - i), kRate);
        if (i % (4410 * 30) == 0)
            engine.snapshot (false); // the key network gets its frames in several batches
    }
    const auto streamed = engine.snapshot (true);

    ASSERT_TRUE (whole.valid && streamed.valid);
    EXPECT_EQ (lyr::keyName (streamed.tonic, streamed.minor), lyr::keyName (whole.tonic, whole.minor));
    EXPECT_NEAR (streamed.confidence, whole.confidence, 1e-4);
    for (std::size_t k = 0; k < 24; ++k)
        EXPECT_NEAR (streamed.keynetProbs[k], whole.keynetProbs[k], 1e-5);
    EXPECT_NEAR (streamed.bpm, whole.bpm, 0.05);
    ASSERT_EQ (streamed.chords.size(), whole.chords.size());
    for (std::size_t i = 0; i < whole.chords.size(); ++i)
    {
        EXPECT_EQ (streamed.chords[i].root, whole.chords[i].root);
        EXPECT_EQ (streamed.chords[i].quality, whole.chords[i].quality);
    }
    ASSERT_EQ (streamed.timeline.size(), whole.timeline.size());
    EXPECT_EQ (streamed.alternatives.size(), whole.alternatives.size());
}

TEST (EngineStages, NetworkWithoutEnoughFramesMixesNothing)
{
    // At a hop of 5000 samples every separated frame is a network frame, and the frame gate lets
    // 13 through: 3.2 s give 15, one short of the network's 16.
    auto config = fileConfig();
    config.chroma.hop = 5000;
    const auto audio = test::renderSong (song (0, false, kPop, 120.0, DrumStyle::Rock, 3.2), kRate);
    const auto r = AnalysisEngine::analyzeBuffer (audio, kRate, config, {});
    ASSERT_TRUE (r.valid);
    EXPECT_FALSE (r.keynetReady);
    EXPECT_FALSE (r.features.keynetMixed);
}
} // namespace
