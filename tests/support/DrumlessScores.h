#pragma once
// Scores for the drumless pieces: notes placed in beats, the clock that turns beats into seconds
// (steady or rubato), a player's timing and dynamics, and the harmony: chords of a key, their
// voicings and melodies over them.
#include "support/SongSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace test::drumless
{
// ---------------------------------------------------------------------------------------------
// Scores: notes placed in beats, and the clock that turns beats into seconds.

/** A note of a score; velocity from 0 to 1. */
struct Note
{
    double beat = 0.0;
    double beats = 1.0;
    int midi = 60;
    double velocity = 0.7;
};

using Score = std::vector<Note>;

/** When each beat starts, in seconds; positions between two beats are placed linearly. */
struct BeatClock
{
    std::vector<double> starts; // beat i begins at starts[i]; at least two entries

    double secondsAt (double beat) const
    {
        const double last = static_cast<double> (starts.size() - 2);
        const auto i = static_cast<std::size_t> (std::clamp (beat, 0.0, last));
        return starts[i] + (beat - static_cast<double> (i)) * (starts[i + 1] - starts[i]);
    }

    /** Whole beats on the clock: enough to cover the music. */
    int beats() const { return static_cast<int> (starts.size()) - 1; }
};

inline BeatClock steadyClock (double bpm, double seconds)
{
    const double beat = 60.0 / bpm;
    BeatClock clock;
    for (int i = 0; i <= static_cast<int> (std::ceil (seconds / beat)) + 1; ++i)
        clock.starts.push_back (i * beat);
    return clock;
}

/** A clock whose beats stretch and shrink by up to ±depth: phrases start and end held back and
    press on in their middle, with a slow random walk on top. The mean beat stays 60 / bpm. */
inline BeatClock rubatoClock (double bpm, double seconds, double depth, double phraseBeats, std::mt19937& gen)
{
    const double beat = 60.0 / bpm;
    const auto count = static_cast<std::size_t> (std::ceil (seconds / beat)) + 2;
    std::normal_distribution<double> nudge (0.0, 0.35);
    std::vector<double> lengths (count);
    double walk = 0.0, total = 0.0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const double inPhrase = std::fmod (static_cast<double> (i) + 0.5, phraseBeats) / phraseBeats;
        walk = std::clamp (0.85 * walk + nudge (gen), -1.0, 1.0);
        const double shape = std::clamp (0.6 * std::cos (2.0 * M_PI * inPhrase) + 0.4 * walk, -1.0, 1.0);
        lengths[i] = 1.0 + depth * shape;
        total += lengths[i];
    }
    BeatClock clock;
    clock.starts.push_back (0.0);
    for (double length : lengths)
        clock.starts.push_back (clock.starts.back() + length * beat * static_cast<double> (count) / total);
    return clock;
}

/** A hairpin over each phrase: softest at its ends, loudest in its middle. */
inline double phraseLevel (double beat, double phraseBeats)
{
    return 0.6 + 0.4 * std::sin (M_PI * std::fmod (beat, phraseBeats) / phraseBeats);
}

/** A player's timing error: normal, cut at two standard deviations. */
inline double timingError (double spreadSec, std::mt19937& gen)
{
    if (spreadSec <= 0.0)
        return 0.0;
    std::normal_distribution<double> error (0.0, spreadSec);
    return std::clamp (error (gen), -2.0 * spreadSec, 2.0 * spreadSec);
}

/** A velocity varied by up to ±spread of itself. */
inline double vary (double velocity, double spread, std::mt19937& gen)
{
    std::uniform_real_distribution<double> factor (1.0 - spread, 1.0 + spread);
    return std::clamp (velocity * factor (gen), 0.05, 1.0);
}

/** Appends a note to one voice's part, tied to the previous note when that has the same pitch and
    ends where this one begins: a held common tone is not played again. */
inline void appendTied (Score& part, const Note& note)
{
    if (!part.empty() && part.back().midi == note.midi &&
        std::abs (part.back().beat + part.back().beats - note.beat) < 1e-9)
        part.back().beats += note.beats;
    else
        part.push_back (note);
}

// ---------------------------------------------------------------------------------------------
// Harmony: chords of a key, their voicings, and melodies over them.

inline int pitchClassOf (int midi)
{
    return ((midi % 12) + 12) % 12;
}

/** The lowest note at or above `lowest` with pitch class pc. */
inline int noteAtOrAbove (int pc, int lowest)
{
    return lowest + pitchClassOf (pc - lowest);
}

inline bool contains (const std::vector<int>& values, int value)
{
    return std::find (values.begin(), values.end(), value) != values.end();
}

/** Pitch classes of a chord of the key, root first. */
inline std::vector<int> chordPitchClasses (int tonic, const Degree& degree)
{
    std::vector<int> pcs;
    for (int tone : chordTones (degree.quality))
        pcs.push_back (pitchClassOf (tonic + degree.root + tone));
    return pcs;
}

/** Every bar's chord (pitch classes) for `bars` bars of a progression, one chord a bar. */
inline std::vector<std::vector<int>> barChords (int tonic, const std::vector<Degree>& progression, int bars)
{
    std::vector<std::vector<int>> chords;
    for (int bar = 0; bar < bars; ++bar)
        chords.push_back (chordPitchClasses (tonic, progression[static_cast<std::size_t> (bar) % progression.size()]));
    return chords;
}

inline std::vector<int> scalePitchClasses (int tonic, bool minor)
{
    std::vector<int> pcs;
    for (int step : scaleOf (minor))
        pcs.push_back (pitchClassOf (tonic + step));
    return pcs;
}

/** Three voices of a chord: a seventh chord drops its fifth. */
inline std::vector<int> threeVoices (const std::vector<int>& pcs)
{
    return pcs.size() > 3 ? std::vector<int>{pcs[0], pcs[1], pcs[3]} : pcs;
}

/** The chord in close position from `bottom` upward, each pitch class once. */
inline std::vector<int> closePosition (const std::vector<int>& pcs, int bottom)
{
    std::vector<int> notes{bottom};
    std::vector<int> used{pitchClassOf (bottom)};
    for (int n = bottom + 1; notes.size() < pcs.size(); ++n)
        if (contains (pcs, pitchClassOf (n)) && !contains (used, pitchClassOf (n)))
        {
            notes.push_back (n);
            used.push_back (pitchClassOf (n));
        }
    return notes;
}

/** The close-position voicing with its lowest note in [low, low + 11] that moves least from the
    previous one (root position when there is none): common tones stay, the rest move by step. */
inline std::vector<int> voiceLead (const std::vector<int>& pcs, int low, const std::vector<int>& previous)
{
    std::vector<int> best = closePosition (pcs, noteAtOrAbove (pcs[0], low));
    if (previous.empty())
        return best;
    const auto movement = [&previous] (const std::vector<int>& voicing)
    {
        int sum = 0;
        for (int n : voicing)
        {
            int nearest = 128;
            for (int p : previous)
                nearest = std::min (nearest, std::abs (n - p));
            sum += nearest;
        }
        return sum;
    };
    for (int pc : pcs)
    {
        const auto candidate = closePosition (pcs, noteAtOrAbove (pc, low));
        if (movement (candidate) < movement (best))
            best = candidate;
    }
    return best;
}

/** A chord spread upward from its root in the bass: the root at or above bassLow, then the chord's
    other tones in turn, `count` notes in all. */
inline std::vector<int> spreadFromBass (const std::vector<int>& pcs, int bassLow, std::size_t count)
{
    std::vector<int> notes{noteAtOrAbove (pcs[0], bassLow)};
    for (std::size_t i = 1; notes.size() < count; ++i)
        notes.push_back (noteAtOrAbove (pcs[i % pcs.size()], notes.back() + 1));
    return notes;
}

/** A left hand for broken chords: the root low, the fifth above it, then the third and the top
    tone (the seventh if there is one, else the root) in the octave above. */
inline std::vector<int> openVoicing (const std::vector<int>& pcs, int bass)
{
    const int fifth = noteAtOrAbove (pcs[2], bass + 1);
    const int tenth = noteAtOrAbove (pcs[1], fifth + 1);
    const int top = noteAtOrAbove (pcs.size() > 3 ? pcs[3] : pcs[0], tenth + 1);
    return {bass, fifth, tenth, top};
}

/** The bass note of pitch class pc in [low, low + 11], or an octave higher if that stays within
    high and lies nearer the previous bass note (none when negative). */
inline int bassNote (int pc, int previous, int low, int high)
{
    const int lower = noteAtOrAbove (pc, low);
    const int upper = lower + 12;
    if (previous < 0 || upper > high)
        return lower;
    return std::abs (upper - previous) < std::abs (lower - previous) ? upper : lower;
}

/** The next note of a singable line: a step or small leap from previous onto one of the pitch
    classes, within [low, high]. Steps are likelier than leaps, moves towards the middle of the
    range likelier than away, and repeats are weighted by repeatWeight. */
inline int nextMelodyNote (int previous, const std::vector<int>& pcs, int low, int high, double repeatWeight,
                           std::mt19937& gen)
{
    const int middle = (low + high) / 2;
    std::vector<int> options;
    std::vector<double> weights;
    for (int n = previous - 5; n <= previous + 5; ++n)
    {
        if (n < low || n > high || !contains (pcs, pitchClassOf (n)))
            continue;
        const int leap = std::abs (n - previous);
        const bool homeward = std::abs (n - middle) < std::abs (previous - middle);
        options.push_back (n);
        weights.push_back ((leap == 0 ? repeatWeight : 1.0 / leap) * (homeward ? 1.5 : 1.0));
    }
    double total = 0.0;
    for (double w : weights)
        total += w;
    if (total <= 0.0)
        return noteAtOrAbove (pcs[0], middle - 6);
    std::discrete_distribution<std::size_t> pick (weights.begin(), weights.end());
    return options[pick (gen)];
}

/** Note lengths in beats filling one bar of a melody (4/4 or 3/4); a phrase's last bar holds
    longer notes. */
inline std::vector<double> melodyRhythm (int beatsPerBar, bool phraseEnd, std::mt19937& gen)
{
    using Bars = std::vector<std::vector<double>>;
    const Bars threeFour = {{2, 1}, {1, 1, 1}, {1.5, 0.5, 1}, {1, 2}, {1, 0.5, 0.5, 1}};
    const Bars threeFourEndings = {{3}, {2, 1}};
    const Bars fourFour = {{1, 1, 1, 1}, {2, 1, 1}, {1, 0.5, 0.5, 2}, {1.5, 0.5, 1, 1}, {1, 1, 0.5, 0.5, 1}};
    const Bars fourFourEndings = {{2, 2}, {1, 1, 2}, {4}};
    const Bars& patterns =
        beatsPerBar == 3 ? (phraseEnd ? threeFourEndings : threeFour) : (phraseEnd ? fourFourEndings : fourFour);
    std::uniform_int_distribution<std::size_t> pick (0, patterns.size() - 1);
    return patterns[pick (gen)];
}

/** A melody over one chord a bar, in four-bar phrases: each bar opens on a chord tone, the other
    notes walk the scale. */
inline Score melodyOver (const std::vector<std::vector<int>>& chordOfBar, const std::vector<int>& scale,
                         int beatsPerBar, int low, int high, double velocity, std::mt19937& gen)
{
    Score line;
    int note = noteAtOrAbove (chordOfBar[0][0], (low + high) / 2 - 6);
    for (std::size_t bar = 0; bar < chordOfBar.size(); ++bar)
    {
        double beat = static_cast<double> (bar) * beatsPerBar;
        bool first = true;
        for (double length : melodyRhythm (beatsPerBar, bar % 4 == 3, gen))
        {
            note = nextMelodyNote (note, first ? chordOfBar[bar] : scale, low, high, 0.25, gen);
            line.push_back ({beat, length, note, vary (velocity * phraseLevel (beat, 4.0 * beatsPerBar), 0.15, gen)});
            beat += length;
            first = false;
        }
    }
    return line;
}

inline int barsOn (const BeatClock& clock, int beatsPerBar)
{
    return (clock.beats() + beatsPerBar - 1) / beatsPerBar;
}

/** A key for the seed's piece. */
inline int tonicFor (std::mt19937& gen)
{
    return static_cast<int> (gen() % 12);
}
} // namespace test::drumless
