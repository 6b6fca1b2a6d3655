#pragma once
// Music without drums or percussion for the tempo tests: piano, strings, choir and a soft
// orchestra, played with the soft attacks, legato, vibrato, rubato, pedal and room sound of real
// recordings, so the pulse has to be found in the notes themselves. Everything is rendered from a
// seed (which also picks the key); no audio is stored.
#include "support/DrumlessInstruments.h"
#include "support/DrumlessScores.h"
#include "support/Signals.h"

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace test
{
// ---------------------------------------------------------------------------------------------
// The pieces. Each takes the tempo (beats per minute), the rate, the length and a seed, and
// returns mono audio peaking at 0.5 unless said otherwise.

/** A prelude in running sixteenths (Bach's C major prelude is the model): one chord a bar, spread
    up from the bass and broken in a repeating eight-note figure, pedalled bar by bar. */
inline std::vector<float> runningPiano (double bpm, double rate, double seconds, std::uint32_t seed)
{
    using namespace drumless;
    std::mt19937 gen (seed);
    const int tonic = tonicFor (gen);
    const std::vector<Degree> progression = {{0, Quality::Major}, {2, Quality::Minor7},   {7, Quality::Dominant7},
                                             {0, Quality::Major}, {9, Quality::Minor},    {2, Quality::Dominant7},
                                             {7, Quality::Major}, {7, Quality::Dominant7}};
    const std::array<std::size_t, 8> figure = {0, 1, 2, 3, 4, 2, 3, 4};
    const BeatClock clock = steadyClock (bpm, seconds);
    const auto chords = barChords (tonic, progression, barsOn (clock, 4));
    Score score;
    for (std::size_t bar = 0; bar < chords.size(); ++bar)
    {
        const auto notes = spreadFromBass (chords[bar], 43, 5);
        for (std::size_t i = 0; i < 16; ++i)
        {
            const double beat = 4.0 * static_cast<double> (bar) + 0.25 * static_cast<double> (i);
            const double accent = i % 4 == 0 ? 1.0 : 0.8;
            score.push_back (
                {beat, 0.25, notes[figure[i % 8]], vary (0.75 * accent * phraseLevel (beat, 16.0), 0.3, gen)});
        }
    }
    auto x = silence (rate, seconds);
    playPiano (x, score, clock, rate, 4.0, 0.008, gen);
    recordInRoom (x, rate, 1.2, 0.25, 0.5, seed);
    return x;
}

/** A classical sonata texture (Mozart is the model): an Alberti bass in sixteenths (low, high,
    middle, high) under a slower melody, pedalled every half bar. */
inline std::vector<float> albertiPiano (double bpm, double rate, double seconds, std::uint32_t seed)
{
    using namespace drumless;
    std::mt19937 gen (seed);
    const int tonic = tonicFor (gen);
    const std::vector<Degree> progression = {{0, Quality::Major},     {5, Quality::Major}, {7, Quality::Dominant7},
                                             {0, Quality::Major},     {9, Quality::Minor}, {2, Quality::Minor},
                                             {7, Quality::Dominant7}, {0, Quality::Major}};
    const std::array<std::size_t, 4> alberti = {0, 2, 1, 2};
    const BeatClock clock = steadyClock (bpm, seconds);
    const auto chords = barChords (tonic, progression, barsOn (clock, 4));
    Score leftHand;
    std::vector<int> voicing;
    for (std::size_t bar = 0; bar < chords.size(); ++bar)
    {
        voicing = voiceLead (threeVoices (chords[bar]), 48, voicing);
        for (std::size_t i = 0; i < 16; ++i)
        {
            const double beat = 4.0 * static_cast<double> (bar) + 0.25 * static_cast<double> (i);
            leftHand.push_back ({beat, 0.25, voicing[alberti[i % 4]], vary (0.4 * phraseLevel (beat, 16.0), 0.3, gen)});
        }
    }
    const Score rightHand = melodyOver (chords, scalePitchClasses (tonic, false), 4, 72, 88, 0.8, gen);
    auto x = silence (rate, seconds);
    playPiano (x, leftHand, clock, rate, 2.0, 0.006, gen);
    playPiano (x, rightHand, clock, rate, 2.0, 0.012, gen);
    recordInRoom (x, rate, 1.2, 0.25, 0.5, seed);
    return x;
}

/** A string section changing chord on every beat (a Pachelbel-like ground), legato: common tones
    are held, the other voices move by step and swell in over 60 to 150 ms. */
inline std::vector<float> chordPadOnEachBeat (double bpm, double rate, double seconds, std::uint32_t seed)
{
    using namespace drumless;
    std::mt19937 gen (seed);
    const int tonic = tonicFor (gen);
    const std::vector<Degree> progression = {{0, Quality::Major}, {7, Quality::Major}, {9, Quality::Minor},
                                             {4, Quality::Minor}, {5, Quality::Major}, {0, Quality::Major},
                                             {5, Quality::Major}, {7, Quality::Major}};
    const BeatClock clock = steadyClock (bpm, seconds);
    // One chord a beat, the progression's "bars" being beats here.
    const auto chords = barChords (tonic, progression, clock.beats());
    std::array<Score, 4> parts; // bass, then three upper voices
    std::vector<int> upper;
    int bass = -1;
    for (std::size_t beat = 0; beat < chords.size(); ++beat)
    {
        const double b = static_cast<double> (beat);
        const double level = phraseLevel (b, 8.0);
        upper = voiceLead (threeVoices (chords[beat]), 55, upper);
        bass = bassNote (chords[beat][0], bass, 36, 50);
        appendTied (parts[0], {b, 1.0, bass, level});
        for (std::size_t v = 0; v < upper.size(); ++v)
            appendTied (parts[v + 1], {b, 1.0, upper[v], 0.8 * level});
    }
    Timbre strings ([rate] (double hz) { return bowedHarmonics (hz, rate); });
    const Section section{3, 7.0, 15.0, 0.02};
    const Legato legato{0.06, 0.15, 0.18, 0.04, 0.012};
    auto x = silence (rate, seconds);
    for (const Score& part : parts)
        playSection (x, part, clock, rate, strings, section, legato, 0.2, gen);
    recordInRoom (x, rate, 2.0, 0.35, 0.5, seed);
    return x;
}

/** A choir in a minor key: sopranos singing "ah" on a new note every beat (attacks of 40 to 120
    ms, each four-bar phrase ending on a long note) over a soft "oo" chord that changes each bar. */
inline std::vector<float> choirLine (double bpm, double rate, double seconds, std::uint32_t seed)
{
    using namespace drumless;
    std::mt19937 gen (seed);
    const int tonic = tonicFor (gen);
    const std::vector<Degree> progression = {{0, Quality::Minor},     {5, Quality::Minor}, {7, Quality::Major},
                                             {0, Quality::Minor},     {8, Quality::Major}, {5, Quality::Minor},
                                             {7, Quality::Dominant7}, {0, Quality::Minor}};
    const BeatClock clock = steadyClock (bpm, seconds);
    const auto chords = barChords (tonic, progression, barsOn (clock, 4));
    const auto scale = scalePitchClasses (tonic, true);

    std::array<Score, 4> bed; // bass, then three upper voices
    Score melody;
    std::vector<int> upper;
    int bass = -1;
    int note = noteAtOrAbove (chords[0][0], 67);
    for (std::size_t bar = 0; bar < chords.size(); ++bar)
    {
        const double barBeat = 4.0 * static_cast<double> (bar);
        upper = voiceLead (threeVoices (chords[bar]), 53, upper);
        bass = bassNote (chords[bar][0], bass, 40, 52);
        appendTied (bed[0], {barBeat, 4.0, bass, 0.8});
        for (std::size_t v = 0; v < upper.size(); ++v)
            appendTied (bed[v + 1], {barBeat, 4.0, upper[v], 0.6});
        for (int beat = 0; beat < 4; ++beat)
        {
            if (bar % 4 == 3 && beat == 3)
            {
                melody.back().beats += 1.0; // the phrase ends on a held note
                continue;
            }
            note = nextMelodyNote (note, beat == 0 ? chords[bar] : scale, 65, 79, 0.0, gen);
            const double b = barBeat + beat;
            melody.push_back ({b, 1.0, note, vary (phraseLevel (b, 16.0), 0.1, gen)});
        }
    }
    Timbre ah ([rate] (double hz) { return sungHarmonics (hz, rate, kAh); });
    Timbre oo ([rate] (double hz) { return sungHarmonics (hz, rate, kOo); });
    const Section sopranos{4, 8.0, 15.0, 0.03}, chorus{3, 6.0, 12.0, 0.04};
    // Sung legato: each note is let go only once the next one has sounded.
    const Legato syllables{0.04, 0.12, 0.12, 0.06, 0.015}, humming{0.25, 0.4, 0.4, 0.15, 0.02};
    auto x = silence (rate, seconds);
    playSection (x, melody, clock, rate, ah, sopranos, syllables, 0.3, gen);
    for (const Score& part : bed)
        playSection (x, part, clock, rate, oo, chorus, humming, 0.12, gen);
    recordInRoom (x, rate, 2.2, 0.35, 0.5, seed);
    return x;
}

/** A quiet slow movement: strings swelling through one chord a bar over pizzicato low strings on
    every beat (root, fifth, root, fifth), in a large hall. Peaks at 0.15. */
inline std::vector<float> softOrchestra (double bpm, double rate, double seconds, std::uint32_t seed)
{
    using namespace drumless;
    std::mt19937 gen (seed);
    const int tonic = tonicFor (gen);
    const std::vector<Degree> progression = {{0, Quality::Major}, {9, Quality::Minor},    {5, Quality::Major},
                                             {7, Quality::Major}, {0, Quality::Major},    {4, Quality::Minor},
                                             {5, Quality::Major}, {7, Quality::Dominant7}};
    const BeatClock clock = steadyClock (bpm, seconds);
    const auto chords = barChords (tonic, progression, barsOn (clock, 4));
    std::array<Score, 4> strings; // three voices and the top one doubled an octave up
    std::vector<int> upper;
    int bass = -1;
    auto x = silence (rate, seconds);
    for (std::size_t bar = 0; bar < chords.size(); ++bar)
    {
        const double barBeat = 4.0 * static_cast<double> (bar);
        upper = voiceLead (threeVoices (chords[bar]), 55, upper);
        for (std::size_t v = 0; v < upper.size(); ++v)
            appendTied (strings[v], {barBeat, 4.0, upper[v], phraseLevel (barBeat + 2.0, 16.0)});
        appendTied (strings[3], {barBeat, 4.0, upper.back() + 12, 0.7 * phraseLevel (barBeat + 2.0, 16.0)});

        bass = bassNote (chords[bar][0], bass, 36, 48);
        const int fifth = noteAtOrAbove (chords[bar][2], bass + 1);
        for (int beat = 0; beat < 4; ++beat)
        {
            const double start = clock.secondsAt (barBeat + beat) + timingError (0.012, gen);
            const double velocity = vary (beat == 0 ? 1.0 : 0.75, 0.15, gen);
            const double ringsOut = 10.0; // no damping: a pizzicato dies away by itself
            addStruckNote (x, rate, start, ringsOut, midiToHz (beat % 2 == 0 ? bass : fifth), 0.35 * velocity,
                           pizzicatoString (gen));
        }
    }
    const double barSec = 4.0 * 60.0 / bpm;
    Timbre bowed ([rate] (double hz) { return bowedHarmonics (hz, rate); });
    const Legato swells{0.3 * barSec, 0.5 * barSec, 0.8, 0.3, 0.02};
    for (const Score& part : strings)
        playSection (x, part, clock, rate, bowed, Section{4, 8.0, 15.0, 0.04}, swells, 0.12, gen);
    recordInRoom (x, rate, 2.5, 0.4, 0.15, seed);
    return x;
}

/** A waltz on the piano, 3/4: the bass on the first beat, a short chord on the second and third
    ("oom-pah-pah") and a melody above; `bpm` counts quarter-note beats. */
inline std::vector<float> waltz (double bpm, double rate, double seconds, std::uint32_t seed)
{
    using namespace drumless;
    std::mt19937 gen (seed);
    const int tonic = tonicFor (gen);
    const std::vector<Degree> progression = {{0, Quality::Major},     {5, Quality::Major}, {7, Quality::Dominant7},
                                             {0, Quality::Major},     {2, Quality::Minor}, {7, Quality::Dominant7},
                                             {7, Quality::Dominant7}, {0, Quality::Major}};
    const BeatClock clock = steadyClock (bpm, seconds);
    const auto chords = barChords (tonic, progression, barsOn (clock, 3));
    Score accompaniment;
    std::vector<int> voicing;
    int bass = -1;
    for (std::size_t bar = 0; bar < chords.size(); ++bar)
    {
        const double barBeat = 3.0 * static_cast<double> (bar);
        voicing = voiceLead (threeVoices (chords[bar]), 55, voicing);
        bass = bassNote (chords[bar][0], bass, 36, 48);
        accompaniment.push_back ({barBeat, 1.0, bass, vary (0.65, 0.2, gen)});
        for (int beat = 1; beat < 3; ++beat)
            for (int n : voicing)
                accompaniment.push_back ({barBeat + beat, 0.6, n, vary (beat == 1 ? 0.45 : 0.38, 0.2, gen)});
    }
    const Score melody = melodyOver (chords, scalePitchClasses (tonic, false), 3, 72, 86, 0.75, gen);
    auto x = silence (rate, seconds);
    playPiano (x, accompaniment, clock, rate, 0.0, 0.008, gen);
    playPiano (x, melody, clock, rate, 0.0, 0.012, gen);
    recordInRoom (x, rate, 1.3, 0.22, 0.5, seed);
    return x;
}

/** A nocturne-like piano passage played rubato: a broken-chord left hand in eighths and a
    singing melody, the beat stretching and pressing on by up to ±13 % around the mean tempo bpm,
    softly, pedalled bar by bar. */
inline std::vector<float> rubatoPassage (double bpm, double rate, double seconds, std::uint32_t seed)
{
    using namespace drumless;
    std::mt19937 gen (seed);
    const int tonic = tonicFor (gen);
    const std::vector<Degree> progression = {{0, Quality::Major},     {9, Quality::Minor},    {2, Quality::Minor7},
                                             {7, Quality::Dominant7}, {0, Quality::Major},    {5, Quality::Major},
                                             {2, Quality::Minor},     {7, Quality::Dominant7}};
    const std::array<std::size_t, 8> figure = {0, 1, 2, 3, 2, 1, 2, 3};
    const BeatClock clock = rubatoClock (bpm, seconds, 0.13, 16.0, gen);
    const auto chords = barChords (tonic, progression, barsOn (clock, 4));
    Score leftHand;
    int bass = -1;
    for (std::size_t bar = 0; bar < chords.size(); ++bar)
    {
        bass = bassNote (chords[bar][0], bass, 36, 47);
        const auto notes = openVoicing (chords[bar], bass);
        for (std::size_t i = 0; i < 8; ++i)
        {
            const double beat = 4.0 * static_cast<double> (bar) + 0.5 * static_cast<double> (i);
            leftHand.push_back ({beat, 0.5, notes[figure[i]], vary (0.35 * phraseLevel (beat, 16.0), 0.25, gen)});
        }
    }
    const Score rightHand = melodyOver (chords, scalePitchClasses (tonic, false), 4, 70, 86, 0.6, gen);
    auto x = silence (rate, seconds);
    playPiano (x, leftHand, clock, rate, 4.0, 0.008, gen);
    playPiano (x, rightHand, clock, rate, 4.0, 0.02, gen);
    recordInRoom (x, rate, 1.6, 0.28, 0.45, seed);
    return x;
}
} // namespace test
