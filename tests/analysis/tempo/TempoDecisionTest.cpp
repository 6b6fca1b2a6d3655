/*
 * Tests the tempo decision end to end and in its parts. Clicks and drum patterns are rendered at
 * known tempi and checked against a table of expected readings. A catalogue of synthetic signals,
 * some with a beat and some without, checks whether a tempo is reported at all. Further tests
 * cover reset, a tempo change and a silent gap. Last come the tracking rule on hand-made window
 * autocorrelations and the segment builder on hand-made lists of window tempi. render maps a
 * Source to audio, and the other helpers synthesise pitched material whose onsets either carry a
 * pulse or do not.
 */
#include "analysis/tempo/TempoAnalyzer.h"

#include "TempoTestSupport.h"
#include "analysis/tempo/TempoAcf.h"
#include "support/Drumless.h"
#include "support/Drums.h"
#include "support/Music.h"
#include "support/Production.h"
#include "support/Signals.h"
#include "support/SongSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace tempo_test;

enum class Source
{
    Clicks,
    Rock,
    FourOnFloor,
    Funk,
};

struct TempoCase
{
    Source source;
    double bpm;
    double expected; // the reading of the model: the tempo itself, or its octave where noted
};

// Renders the given number of seconds of clicks or of one drum style at bpm.
std::vector<float> render (Source source, double bpm, double seconds)
{
    switch (source)
    {
        case Source::Clicks:
            return test::clicks (bpm, kRate, seconds);
        case Source::Rock:
            return test::drumPattern (test::DrumStyle::Rock, bpm, kRate, seconds);
        case Source::FourOnFloor:
            return test::drumPattern (test::DrumStyle::FourOnFloor, bpm, kRate, seconds);
        case Source::Funk:
            return test::drumPattern (test::DrumStyle::Funk, bpm, kRate, seconds);
    }
    // Reached only for a Source value outside the four enumerators, in which case the signal is
    // empty.
    return {};
}

class TempoOnPatterns : public ::testing::TestWithParam<TempoCase>
{
};

TEST_P (TempoOnPatterns, TempoWithinTwoPercentAndExactHalfAndDouble)
{
    const auto c = GetParam();
    const auto e = analyserOf (render (c.source, c.bpm, 20.0)).analyze();
    // Within 2 % of the expected reading, which for some slow or fast patterns is the octave
    // rather than the rendered tempo.
    EXPECT_NEAR (e.bpm, c.expected, 0.02 * c.expected);
    // Half and double time must be exact multiples of the reading, so they are compared for
    // equality.
    EXPECT_EQ (e.halfTime, e.bpm * 0.5);
    EXPECT_EQ (e.doubleTime, e.bpm * 2.0);
    // Confidence must lie between 0.4 and 1.
    EXPECT_GE (e.confidence, 0.4);
    EXPECT_LE (e.confidence, 1.0);
    // A steady pattern must show drift below 0.5 and a single segment that agrees with the overall
    // tempo.
    EXPECT_LT (e.drift, 0.5);
    ASSERT_EQ (e.segments.size(), 1u);
    EXPECT_NEAR (e.segments[0].bpm, c.expected, 0.02 * c.expected);
}

// The model favours tempi near 141 BPM: bare pulses at 60 BPM read as 120, and at 160 BPM and
// above as half time, unless faster subdivisions (sixteenth hats) carry the fast reading.
INSTANTIATE_TEST_SUITE_P (Table, TempoOnPatterns,
                          ::testing::Values (TempoCase{Source::Clicks, 60, 120}, TempoCase{Source::Clicks, 72, 72},
                                             TempoCase{Source::Clicks, 85, 85}, TempoCase{Source::Clicks, 100, 100},
                                             TempoCase{Source::Clicks, 120, 120}, TempoCase{Source::Clicks, 140, 140},
                                             TempoCase{Source::Clicks, 150, 150}, TempoCase{Source::Clicks, 160, 80},
                                             TempoCase{Source::Clicks, 180, 90}, TempoCase{Source::Rock, 60, 120},
                                             TempoCase{Source::Rock, 72, 72}, TempoCase{Source::Rock, 90, 90},
                                             TempoCase{Source::Rock, 110, 110}, TempoCase{Source::Rock, 128, 128},
                                             TempoCase{Source::Rock, 160, 160}, TempoCase{Source::Rock, 174, 87},
                                             TempoCase{Source::Rock, 180, 90}, TempoCase{Source::FourOnFloor, 85, 85},
                                             TempoCase{Source::FourOnFloor, 124, 124},
                                             TempoCase{Source::FourOnFloor, 150, 150}, TempoCase{Source::Funk, 90, 90},
                                             TempoCase{Source::Funk, 100, 100}, TempoCase{Source::Funk, 174, 174}));

TEST (TempoDecision, NoTempoBelowTwoAndAHalfSeconds)
{
    const auto x = test::clicks (120.0, kRate, 12.0);
    // With 215 envelope frames analyze reports 0 BPM and 0 confidence.
    const auto before = analyserOf ({x.begin(), x.begin() + samplesForFrames (215)}).analyze();
    EXPECT_EQ (before.bpm, 0.0);
    EXPECT_EQ (before.confidence, 0.0);

    const auto after = analyserOf ({x.begin(), x.begin() + samplesForFrames (216)}).analyze();
    // With 216 frames a tempo appears, but there is no segment and no drift yet, and confidence is
    // capped at 0.8.
    EXPECT_GT (after.bpm, 0.0);
    EXPECT_EQ (after.drift, 0.0);
    EXPECT_TRUE (after.segments.empty());
    EXPECT_LE (after.confidence, 0.8 + 1e-12);

    // One full window: one segment over the whole audio with drift 0.
    const auto a = analyserOf ({x.begin(), x.begin() + samplesForFrames (861)});
    const auto one = a.analyze();
    ASSERT_EQ (one.segments.size(), 1u);
    EXPECT_EQ (one.segments[0].start, 0.0);
    // The segment ends at 861 frames, converted to seconds by the frame rate.
    EXPECT_DOUBLE_EQ (one.segments[0].end, 861 / lyr::tempo::kFrameRate);
    EXPECT_EQ (one.drift, 0.0);
}

//==============================================================================
// Whether there are onsets to time at all

constexpr double kBeatSeconds = 30.0;
const test::Chord kCMajor{60, 64, 67};

/** The chord held throughout, its level swelling and sinking by half at hz. */
std::vector<float> tremoloChord (double hz)
{
    auto x = test::heldChord (kCMajor, kRate, kBeatSeconds);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] *= static_cast<float> (0.75 + 0.25 * std::cos (2.0 * M_PI * hz * static_cast<double> (i) / kRate));
    return x;
}

/** Plucked notes (3 ms attack, 0.3 s decay) rising through C major, one every half beat. */
std::vector<float> pluckedArpeggio (double bpm)
{
    auto x = test::silence (kRate, kBeatSeconds);
    const int notes[] = {60, 64, 67, 72};
    int k = 0;
    // A note every 30/bpm seconds, two per beat (every 0.3 s at 100 BPM), cycling through four
    // notes.
    for (double t = 0.0; t < kBeatSeconds; t += 30.0 / bpm, ++k)
        test::addHarmonicNote (x, kRate, t * kRate, 0.6, test::midiToHz (notes[k % 4]), 0.2, 6, 0.003, 0.3);
    return x;
}

/** Sustained pads without bass or drums: one chord a 4/4 bar, fading in over 50 ms. */
std::vector<float> sustainedPads (double bpm)
{
    auto x = test::silence (kRate, kBeatSeconds);
    // Four beats per bar: 2 s at 120 BPM, about 2.67 s at 90.
    const double bar = 4.0 * 60.0 / bpm;
    const int roots[] = {0, 7, 9, 5};
    int k = 0;
    // The root steps through the cycle of four roots, and (root+third+5)%12 keeps every note
    // within 55..66, so the voicing stays in one register.
    for (double t = 0.0; t < kBeatSeconds; t += bar, ++k)
        for (int third : {0, 4, 7})
            test::addHarmonicNote (x, kRate, t * kRate, bar + 0.05,
                                   test::midiToHz (55 + (roots[k % 4] + third + 5) % 12), 0.08, 6, 0.05, 4.0);
    return x;
}

/** A solo piano: a bass note on beats 1 and 3, the chord on 2 and 4, a melody in quarters and
    eighths above; struck notes that decay, no drums. */
std::vector<float> soloPiano (double bpm)
{
    auto x = test::silence (kRate, kBeatSeconds);
    const double beat = 60.0 / bpm;
    const test::Chord chords[] = {{48, 52, 55}, {45, 48, 52}, {41, 45, 48}, {43, 47, 50}};
    // A fixed seed gives the same melody on every run.
    std::mt19937 gen (7);
    std::uniform_int_distribution<int> step (-2, 2);
    int melody = 72, bar = 0;
    const auto strike = [&] (double at, int note, double gain, double decay)
    { test::addHarmonicNote (x, kRate, at * kRate, 1.5, test::midiToHz (note), gain, 8, 0.002, decay); };
    for (double t = 0.0; t < kBeatSeconds; t += 4.0 * beat, ++bar)
        for (int b = 0; b < 4; ++b)
        {
            const auto& chord = chords[bar % 4];
            // Even beats strike the chord's lowest note an octave down; odd beats strike the whole
            // chord.
            if (b % 2 == 0)
                strike (t + b * beat, chord[0] - 12, 0.18, 0.8);
            else
                for (int note : chord)
                    strike (t + b * beat, note, 0.08, 0.6);
            // About one beat in three carries two melody notes, splitting the beat into eighths.
            const int notes = gen() % 3 == 0 ? 2 : 1;
            for (int n = 0; n < notes; ++n)
            {
                // The melody moves by -2 to +2 per note and stays between 67 and 84.
                melody = std::clamp (melody + step (gen), 67, 84);
                strike (t + b * beat + n * beat / notes, melody, 0.12, 0.7);
            }
        }
    return x;
}

/** Drums under distorted power chords (E and A, one a bar, held) guitarDb louder than them. */
std::vector<float> underGuitars (Source drums, double bpm, double seconds, double guitarDb)
{
    auto x = render (drums, bpm, seconds);
    auto guitars = production::powerChords ({test::midiToHz (40), test::midiToHz (45)}, 4 * 60.0 / bpm, 4, 60.0 / bpm,
                                            false, kRate, x.size());
    // The guitars are scaled so their RMS sits guitarDb above the drums': guitarDb 6 multiplies
    // the drums' RMS by 10^(6/20), about 2.
    production::scale (guitars, production::rms (x) * std::pow (10.0, guitarDb / 20.0) / production::rms (guitars));
    test::mixInto (x, guitars);
    return x;
}

/** C major struck after a second, then D minor struck as it ends: two onsets, nothing to time. */
std::vector<float> twoChords()
{
    return concat (test::heldChord (kCMajor, kRate, 12.0, 1.0), test::heldChord ({62, 65, 69}, kRate, 17.0));
}

constexpr double kAnyTempo = -1.0;

struct BeatCase
{
    const char* name;
    std::vector<float> (*render)();
    double expected; // the tempo read, 0 for none, kAnyTempo for a tempo of any value
};

// Lets gtest print a failing case by its name.
void PrintTo (const BeatCase& c, std::ostream* os)
{
    *os << c.name;
}

class TempoBeatPresence : public ::testing::TestWithParam<BeatCase>
{
};

TEST_P (TempoBeatPresence, NoTempoWithoutABeatAndTheTempoWithOne)
{
    const auto& c = GetParam();
    SCOPED_TRACE (c.name);
    const auto e = analyserOf (c.render()).analyze();
    // No tempo means every field of the estimate is zero and the segment list is empty.
    if (c.expected == 0.0)
    {
        EXPECT_EQ (e.bpm, 0.0);
        EXPECT_EQ (e.confidence, 0.0);
        EXPECT_EQ (e.halfTime, 0.0);
        EXPECT_EQ (e.doubleTime, 0.0);
        EXPECT_EQ (e.drift, 0.0);
        EXPECT_TRUE (e.segments.empty());
        return;
    }
    // kAnyTempo asks only for a positive reading; any other value must be read within 2 %.
    if (c.expected == kAnyTempo)
        EXPECT_GT (e.bpm, 0.0);
    else
        EXPECT_NEAR (e.bpm, c.expected, 0.02 * c.expected);
    // Whenever a tempo is read, at least one segment must cover it.
    EXPECT_FALSE (e.segments.empty());
}

// Onsets counted: none in silence or a constant level; one where a tone, a held chord (beating,
// with tremolo, distorted) or noise starts, two for two chords struck once each. The beats have 12
// (pads a bar at 90 BPM) to 100 in 30 s, the quiet groove as many as the loud one; drums under loud
// guitars, reverb and noise 16 in 12 s; the drumless pieces 26 (choir, strings) to 53 (orchestra).
INSTANTIATE_TEST_SUITE_P (
    Table, TempoBeatPresence,
    ::testing::Values (
        BeatCase{"digital silence", [] { return test::silence (kRate, kBeatSeconds); }, 0.0},
        BeatCase{"a constant level",
                 [] { return std::vector<float> (static_cast<std::size_t> (kBeatSeconds * kRate), 0.25f); }, 0.0},
        BeatCase{"a 440 Hz sine", [] { return test::sine (440.0, kRate, kBeatSeconds); }, 0.0},
        BeatCase{"a full-scale 45 Hz sine", [] { return test::sine (45.0, kRate, kBeatSeconds, 0.99); }, 0.0},
        BeatCase{"a held chord", [] { return test::heldChord (kCMajor, kRate, kBeatSeconds); }, 0.0},
        BeatCase{"a held chord after silence", [] { return test::heldChord (kCMajor, kRate, 8.0, 0.5); }, 0.0},
        BeatCase{"a held chord with a slow tremolo", [] { return tremoloChord (1.0); }, 0.0},
        BeatCase{"white noise", [] { return test::noise (static_cast<std::size_t> (kBeatSeconds * kRate), 0.3f, 5); },
                 0.0},
        BeatCase{"a click track", [] { return test::clicks (120.0, kRate, kBeatSeconds); }, 120.0},
        BeatCase{"a drum groove", [] { return render (Source::Rock, 100.0, kBeatSeconds); }, 100.0},
        BeatCase{"a drum groove 60 dB down",
                 []
                 {
                     auto x = render (Source::Rock, 100.0, kBeatSeconds);
                     // A gain of 1e-3 puts the groove 60 dB down; it must still read 100 BPM,
                     // since level alone must not hide a beat.
                     production::scale (x, 1e-3);
                     return x;
                 },
                 100.0},
        BeatCase{"a plucked arpeggio", [] { return pluckedArpeggio (100.0); }, 100.0},
        BeatCase{"sustained pads, a chord a bar", [] { return sustainedPads (120.0); }, 120.0},
        BeatCase{"a solo piano", [] { return soloPiano (100.0); }, 100.0},
        BeatCase{"funk under loud held guitars and a noise bed",
                 []
                 {
                     auto x = underGuitars (Source::Funk, 174.0, 12.0, 6.0);
                     production::addNoiseBed (x, 20.0, false, 3);
                     return x;
                 },
                 174.0},
        BeatCase{"a fast rock groove under guitars, reverb, compression, noise and a low-pass",
                 []
                 {
                     // The effects are applied in order: guitars, then reverb, compression, a
                     // noise bed and band limiting.
                     auto x = underGuitars (Source::Rock, 174.0, 12.0, 3.0);
                     production::reverb (x, kRate, 2.0, 0.5);
                     production::compress (x, kRate, 18.0, 8.0);
                     production::addNoiseBed (x, 14.0, true, 3);
                     production::bandLimit (x, kRate, 2000.0, false);
                     return x;
                 },
                 174.0},
        BeatCase{"a held minor chord beating in the high band",
                 [] {
                     return test::heldChord ({62, 65, 69}, kRate, 20.0);
                 },
                 0.0},
        BeatCase{"a low chord struck once and held",
                 [] {
                     return test::heldChord ({38, 42, 45}, kRate, 19.5, 0.5);
                 },
                 0.0},
        BeatCase{"a full-scale 38 Hz sine", [] { return test::sine (38.0, kRate, kBeatSeconds, 0.99); }, 0.0},
        BeatCase{"two chords, each struck once", twoChords, 0.0},
        BeatCase{"a piano prelude in running sixteenths",
                 [] { return test::runningPiano (140.0, kRate, kBeatSeconds, 2); }, 140.0},
        BeatCase{"strings changing chord on every beat",
                 [] { return test::chordPadOnEachBeat (100.0, kRate, kBeatSeconds, 1); }, 100.0},
        BeatCase{"a choir singing a new note on every beat",
                 [] { return test::choirLine (100.0, kRate, kBeatSeconds, 1); }, 100.0},
        BeatCase{"a soft orchestra: swelling strings over pizzicato on the beat",
                 [] { return test::softOrchestra (140.0, kRate, kBeatSeconds, 1); }, 140.0},
        BeatCase{"sustained pads, a chord a bar at 90 BPM", [] { return sustainedPads (90.0); }, kAnyTempo},
        BeatCase{"a held distorted power chord",
                 []
                 {
                     auto x = production::powerChords ({test::midiToHz (40)}, 20.0, 4, 5.0, false, kRate,
                                                       static_cast<std::size_t> (20.0 * kRate));
                     production::compress (x, kRate, 12.0, 6.0);
                     return x;
                 },
                 0.0}),
    [] (const ::testing::TestParamInfo<BeatCase>& info)
    {
        // Only letters and digits of the case name are kept, because gtest parameter names may not
        // contain spaces or punctuation.
        std::string name;
        for (const char* p = info.param.name; *p != '\0'; ++p)
            if (std::isalnum (static_cast<unsigned char> (*p)))
                name += *p;
        return name;
    });

TEST (TempoDecision, ResetForgetsTheOnsetsHeardBeforeAndStartsFromSilence)
{
    lyr::TempoAnalyzer a;
    const auto drums = render (Source::Rock, 100.0, 10.0);
    a.push (drums.data(), drums.size());
    ASSERT_GT (a.analyze().bpm, 0.0);
    a.reset();
    const auto held = test::heldChord (kCMajor, kRate, 10.0);
    a.push (held.data(), held.size());
    // The held chord has no onsets of its own after its start, so once reset has dropped the drum
    // onsets, no tempo may be read.
    EXPECT_EQ (a.analyze().bpm, 0.0) << "the drums' onsets are gone";

    // Three chords, the first as the stream starts: its onset counts only when the stream starts
    // from silence, not from the C major heard before the reset.
    a.reset();
    const auto three =
        concat (concat (test::heldChord (kCMajor, kRate, 1.5), test::heldChord ({62, 65, 69}, kRate, 1.5)),
                test::heldChord ({64, 67, 71}, kRate, 1.5));
    a.push (three.data(), three.size());
    EXPECT_GT (a.analyze().bpm, 0.0);
}

TEST (TempoDecision, TempoChangeGivesTwoSegments)
{
    for (Source source : {Source::Clicks, Source::Rock})
    {
        SCOPED_TRACE (static_cast<int> (source));
        // 40 s at 100 BPM followed by 40 s at 130 BPM.
        const auto e = analyserOf (concat (render (source, 100.0, 40.0), render (source, 130.0, 40.0))).analyze();
        ASSERT_EQ (e.segments.size(), 2u);
        EXPECT_EQ (e.segments[0].start, 0.0);
        // The boundary may land up to 5 s from the true change at 40 s, but the segments must
        // tile, with the second starting where the first ends.
        EXPECT_NEAR (e.segments[0].end, 40.0, 5.0);
        EXPECT_EQ (e.segments[1].start, e.segments[0].end);
        EXPECT_NEAR (e.segments[1].end, 80.0, 0.1);
        EXPECT_NEAR (e.segments[0].bpm, 100.0, 2.0);
        EXPECT_NEAR (e.segments[1].bpm, 130.0, 2.6);
        // A 30 BPM change must push drift above 10.
        EXPECT_GT (e.drift, 10.0);
    }
}

TEST (TempoDecision, SilentStretchKeepsTheTrackedTempo)
{
    const auto part = render (Source::Rock, 100.0, 30.0);
    // A 25 s silence between two identical 30 s grooves must neither split the segment nor drop
    // confidence below 0.9.
    const auto e = analyserOf (concat (concat (part, test::silence (kRate, 25.0)), part)).analyze();
    EXPECT_NEAR (e.bpm, 100.0, 2.0);
    EXPECT_LT (e.drift, 0.5);
    ASSERT_EQ (e.segments.size(), 1u);
    EXPECT_NEAR (e.segments[0].bpm, 100.0, 1.0);
    EXPECT_GE (e.confidence, 0.9);
}

//==============================================================================
// Tracking rules on hand-made window autocorrelations

enum class Pick
{
    Near,      // the window's best tempo near the tracked one
    Own,       // the window's own best tempo
    OwnHalf,   // ... halved
    OwnDouble, // ... doubled
};

struct TrackCase
{
    const char* name;
    double cur;        // tracked tempo before the window
    double ownBpm;     // the window's strongest periodicity (height 1)
    double nearBpm;    // a second periodicity near the tracked tempo
    double nearHeight; // 0 for none
    Pick expected;
};

class TempoTracking : public ::testing::TestWithParam<TrackCase>
{
};

TEST_P (TempoTracking, ChoosesTheWindowTempo)
{
    const auto c = GetParam();
    // Peaks on whole lags, so that the sampled autocorrelation peaks exactly there.
    const double k = lyr::tempo::kLagToBpm;
    // The lags are rounded to whole values so the peaks fall exactly on samples. The expected
    // tempi are then recomputed from the rounded lags, because k/round(k/bpm) differs slightly
    // from bpm.
    const double ownLag = std::round (k / c.ownBpm), nearLag = std::round (k / c.nearBpm);
    const auto acf = acfWithPeaks ({{ownLag, 1.0}, {nearLag, c.nearHeight}});
    const double own = k / ownLag, near = k / nearLag;
    const double expected = c.expected == Pick::Near      ? near
                            : c.expected == Pick::Own     ? own
                            : c.expected == Pick::OwnHalf ? own * 0.5
                                                          : own * 2.0;
    // The allowed error is 0.3 % of the expected tempo.
    EXPECT_NEAR (lyr::tempo::chooseTrackedTempo (acf, c.cur), expected, 0.003 * expected) << c.name;
}

// The cases probe how tall the near peak must be to hold the tracked tempo. For an unrelated ratio
// 0.8 holds and 0.7 jumps, while 3:2, 4:3 and 2:3 relations hold at 0.45 to 0.5. With no near
// peak, the window's octave is taken when it matches the tracked tempo and lies at 225 BPM or
// below; an octave at 235 BPM or more is not.
INSTANTIATE_TEST_SUITE_P (
    Rules, TempoTracking,
    ::testing::Values (TrackCase{"window agrees with the tracked tempo", 100.0, 101.0, 101.0, 0.0, Pick::Own},
                       TrackCase{"near peak scores three quarters: stays", 100.0, 140.0, 102.0, 0.8, Pick::Near},
                       TrackCase{"near peak scores 70 %, unrelated: jumps", 100.0, 140.0, 102.0, 0.7, Pick::Own},
                       TrackCase{"3:2 above with a 50 % near peak: stays", 100.0, 150.0, 98.0, 0.5, Pick::Near},
                       TrackCase{"3:2 above with a 30 % near peak: octave of the window", 100.0, 150.0, 98.0, 0.3,
                                 Pick::OwnHalf},
                       TrackCase{"4:3 above with a 45 % near peak: stays", 90.0, 120.0, 91.0, 0.45, Pick::Near},
                       TrackCase{"2:3 below with a 50 % near peak: stays", 120.0, 80.0, 121.0, 0.5, Pick::Near},
                       TrackCase{"unrelated 1.4 with a 50 % near peak: jumps", 100.0, 140.0, 99.0, 0.5, Pick::Own},
                       TrackCase{"double time alone: its half", 97.0, 200.0, 97.0, 0.0, Pick::OwnHalf},
                       TrackCase{"half time alone: its double", 170.0, 88.0, 170.0, 0.0, Pick::OwnDouble},
                       TrackCase{"octave beyond 230 BPM does not compete", 190.0, 130.0, 190.0, 0.0, Pick::Own},
                       TrackCase{"octave at 225 BPM competes", 225.0, 112.4, 225.0, 0.0, Pick::OwnDouble},
                       TrackCase{"octave at 235 BPM does not", 225.0, 117.5, 225.0, 0.0, Pick::Own}));

TEST (TempoTracking, SilentWindowKeepsTheTrackedTempo)
{
    const lyr::tempo::Acf zeros{std::vector<float> (583, 0.0f)};
    // An all-zero window has no peak, so the tracked tempo comes back unchanged.
    EXPECT_EQ (lyr::tempo::chooseTrackedTempo (zeros, 123.4), 123.4);
}

//==============================================================================
// Segments

std::vector<double> windowTimes (std::size_t k)
{
    std::vector<double> t;
    for (std::size_t i = 0; i < k; ++i)
        t.push_back ((430.0 * static_cast<double> (i) + 430.0) / lyr::tempo::kFrameRate);
    return t;
}

std::vector<double> repeated (std::initializer_list<std::pair<double, int>> runs)
{
    std::vector<double> x;
    for (const auto& [bpm, count] : runs)
        x.insert (x.end(), static_cast<std::size_t> (count), bpm);
    return x;
}

TEST (TempoSegments, GrowMergeAndTile)
{
    const auto check = [] (const std::vector<double>& tempi, std::vector<lyr::TempoSegment> want)
    {
        const auto t = windowTimes (tempi.size());
        // The audio runs 5 s past the last window time.
        const double duration = t.back() + 5.0;
        const auto got = lyr::tempo::buildTempoSegments (tempi, t, duration);
        ASSERT_EQ (got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_NEAR (got[i].start, want[i].start, 1e-9);
            // A negative expected end stands for the full duration.
            EXPECT_NEAR (got[i].end, want[i].end < 0 ? duration : want[i].end, 1e-9);
            EXPECT_NEAR (got[i].bpm, want[i].bpm, 1e-9);
        }
    };
    // The midpoint between windows i-1 and i, where a change first seen at window i should split;
    // windowTimes(i+1) is built just long enough to reach index i.
    const auto mid = [] (std::size_t i) { return 0.5 * (windowTimes (i + 1)[i - 1] + windowTimes (i + 1)[i]); };

    {
        SCOPED_TRACE ("steady");
        check (repeated ({{120.0, 10}}), {{0.0, -1.0, 120.0}});
    }
    {
        SCOPED_TRACE ("a single outlier is filtered away");
        check ({100, 100, 100, 140, 100, 100, 100, 100}, {{0.0, -1.0, 100.0}});
    }
    {
        SCOPED_TRACE ("outliers next to either end are filtered away");
        check ({100, 102.5, 100, 100, 100, 100, 102.5, 100}, {{0.0, -1.0, 100.0}});
    }
    {
        SCOPED_TRACE ("a window 2.9 % from the mean joins, one 3.1 % away starts a segment");
        // 102.9 stays within 3 % of the running mean, so all twelve windows form one segment at
        // their mean, (6·100 + 6·102.9)/12.
        check (repeated ({{100.0, 6}, {102.9, 6}}), {{0.0, -1.0, (600.0 + 617.4) / 12.0}});
        check (repeated ({{100.0, 6}, {103.1, 6}}), {{0.0, mid (6), 100.0}, {mid (6), -1.0, 103.1}});
    }
    {
        SCOPED_TRACE ("two stretches split between the windows of the change");
        check (repeated ({{100.0, 8}, {130.0, 8}}), {{0.0, mid (8), 100.0}, {mid (8), -1.0, 130.0}});
    }
    {
        SCOPED_TRACE ("a short stretch in the middle merges into the one before");
        // The two 130 windows join the segment before without changing its tempo of 100, which
        // moves the split to mid(8). The two resulting segments of equal tempo stay separate.
        check (repeated ({{100.0, 6}, {130.0, 2}, {100.0, 6}}), {{0.0, mid (8), 100.0}, {mid (8), -1.0, 100.0}});
    }
    {
        SCOPED_TRACE ("two short stretches become one with the second tempo");
        // Neither run is long enough alone, so one segment covers everything at the second run's
        // tempo, not at the mean.
        check (repeated ({{100.0, 2}, {130.0, 2}}), {{0.0, -1.0, 130.0}});
    }
    {
        SCOPED_TRACE ("growing compares with the running mean");
        // 104 lies within 3 % of the mean 101.25 of the 100s and 102.5s; 107 not of 102.17.
        check (repeated ({{100.0, 4}, {102.5, 4}, {104.0, 4}, {107.0, 4}}),
               {{0.0, mid (12), (400.0 + 410.0 + 416.0) / 12.0}, {mid (12), -1.0, 107.0}});
    }
}
} // namespace
