#pragma once
// Synthesized music for whole-pipeline tests: chord progressions of harmonic tones with a bass.
#include "support/Signals.h"

#include <cmath>
#include <vector>

namespace test
{
/** A chord: MIDI note numbers of its tones, the lowest doubled an octave down as the bass. */
using Chord = std::vector<int>;

inline double midiToHz (double note, double tuningCents = 0.0)
{
    return 440.0 * std::pow (2.0, (note - 69.0 + tuningCents / 100.0) / 12.0);
}

/** The chord's tones (no bass), 8 harmonics each, struck after leadSeconds of silence and held
    for seconds. */
inline std::vector<float> heldChord (const Chord& chord, double rate, double seconds, double leadSeconds = 0.0)
{
    std::vector<float> tones (static_cast<std::size_t> (seconds * rate), 0.0f);
    for (int note : chord)
        mixInto (tones, harmonicTone (midiToHz (note), rate, seconds, 8, 0.15));
    auto x = silence (rate, leadSeconds);
    x.insert (x.end(), tones.begin(), tones.end());
    return x;
}

/** Renders the chords one after another, each lasting chordSeconds, with a short fade at both
    ends of every chord and a little seeded noise. */
inline std::vector<float> renderProgression (const std::vector<Chord>& chords, double rate, double chordSeconds,
                                             double tuningCents = 0.0, int repeats = 1)
{
    const auto perChord = static_cast<std::size_t> (chordSeconds * rate);
    std::vector<float> out;
    out.reserve (perChord * chords.size() * static_cast<std::size_t> (repeats));
    for (int r = 0; r < repeats; ++r)
        for (const auto& chord : chords)
        {
            std::vector<float> block (perChord, 0.0f);
            for (std::size_t i = 0; i < chord.size(); ++i)
                mixInto (block, harmonicTone (midiToHz (chord[i], tuningCents), rate, chordSeconds, 6, 0.12));
            mixInto (block, harmonicTone (midiToHz (chord[0] - 12, tuningCents), rate, chordSeconds, 6, 0.15));
            const auto fade = static_cast<std::size_t> (0.01 * rate);
            for (std::size_t i = 0; i < fade && i < perChord; ++i)
            {
                const float g = static_cast<float> (i) / static_cast<float> (fade);
                block[i] *= g;
                block[perChord - 1 - i] *= g;
            }
            out.insert (out.end(), block.begin(), block.end());
        }
    const auto hiss = noise (out.size(), 0.003f, 11);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] += hiss[i];
    return out;
}

/** I-IV-V-I in a major key (tonic as pitch class 0..11), root-position triads around middle C. */
inline std::vector<Chord> majorCadence (int tonic)
{
    const int t = 60 + tonic;
    return {{t, t + 4, t + 7}, {t + 5, t + 9, t + 12}, {t + 7, t + 11, t + 14}, {t, t + 4, t + 7}};
}

/** I-vi-ii-V7 in a major key: the turnaround, which shares every chord with its relative minor
    but the dominant seventh. Voiced around middle C. */
inline std::vector<Chord> majorTurnaround (int tonic)
{
    const int t = 60 + tonic;
    return {{t, t + 4, t + 7}, {t - 3, t, t + 4}, {t + 2, t + 5, t + 9}, {t - 5, t - 1, t + 2, t + 5}};
}

/** i-iv-V-i in harmonic minor (the dominant has the raised leading tone). */
inline std::vector<Chord> minorCadence (int tonic)
{
    const int t = 57 + (tonic + 3) % 12; // A3 .. G#4
    return {{t, t + 3, t + 7}, {t + 5, t + 8, t + 12}, {t + 7, t + 11, t + 14}, {t, t + 3, t + 7}};
}
} // namespace test
