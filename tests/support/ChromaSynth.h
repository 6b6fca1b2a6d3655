#pragma once
// Chroma series synthesised from harmonic tones, laid out as the chroma analyser lays them out:
// frame i is centred at i × hop / kInternalRate s, 12 values per frame summing to 1, bass from notes below C4.
#include "analysis/core/InternalRate.h"
#include "analysis/core/KeyIndex.h"
#include "analysis/signal/ChromaSeries.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace test
{
/** Notes (MIDI numbers, 60 = C4) sounding together for a number of seconds. */
struct SynthChord
{
    std::vector<int> notes;
    double seconds = 0.0;
};

/** Adds the pitch classes of a harmonic tone's partials (amplitude 1/k) to chroma and, for the
    partials below C4, to bass. */
inline void addHarmonicTone (int midi, int partials, float* chroma, float* bass)
{
    for (int k = 1; k <= partials; ++k)
    {
        const double semis = midi + 12.0 * std::log2 (static_cast<double> (k));
        const int n = static_cast<int> (std::lround (semis));
        const int pc = lyr::pitchClass (n);
        const float a = 1.0f / static_cast<float> (k);
        chroma[pc] += a;
        if (semis < 60.0)
            bass[pc] += a;
    }
}

/** A chroma series of the chords in sequence with a little uniform noise in every bin. */
inline lyr::ChromaSeries synthChroma (const std::vector<SynthChord>& chords, int hop = 1024, float noise = 0.02f,
                                      std::uint32_t seed = 1, int partials = 6)
{
    lyr::ChromaSeries s;
    s.frameSec = hop / lyr::kInternalRate;
    double total = 0.0;
    for (const auto& c : chords)
        total += c.seconds;
    s.frames = static_cast<int> (total / s.frameSec);
    s.chroma.assign (static_cast<std::size_t> (s.frames) * 12, 0.0f);
    s.bass.assign (static_cast<std::size_t> (s.frames) * 12, 0.0f);
    s.weight.assign (static_cast<std::size_t> (s.frames), 1.0f);
    s.voicedSeconds = s.frames * s.frameSec;

    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> dist (0.0f, noise);
    std::size_t chord = 0;
    double chordEnd = chords.empty() ? 0.0 : chords[0].seconds;
    for (int i = 0; i < s.frames; ++i)
    {
        const double t = i * s.frameSec;
        while (t >= chordEnd && chord + 1 < chords.size())
            chordEnd += chords[++chord].seconds;
        float* c = &s.chroma[static_cast<std::size_t> (i) * 12];
        float* b = &s.bass[static_cast<std::size_t> (i) * 12];
        for (int note : chords[chord].notes)
            addHarmonicTone (note, partials, c, b);
        float cs = 0.0f, bs = 0.0f;
        for (int k = 0; k < 12; ++k)
        {
            c[k] += dist (gen);
            b[k] += dist (gen);
            cs += c[k];
            bs += b[k];
        }
        for (int k = 0; k < 12; ++k)
        {
            c[k] /= cs;
            b[k] /= bs;
        }
    }
    return s;
}

/** A triad over a bass note: root in octave 2, the chord's pitch classes in octave 4. */
inline SynthChord triad (int root, int third, int fifth, double seconds)
{
    using lyr::pitchClass;
    return {{36 + pitchClass (root), 60 + pitchClass (root), 60 + pitchClass (root + third),
             60 + pitchClass (root + fifth)},
            seconds};
}
} // namespace test
