#pragma once
// Songs for whole-pipeline tests and measurement sets: a chord progression (one chord a bar) with a
// bass line, an optional melody and drums, in a meter and at a tempo, optionally modulating once.
// Everything is rendered from the description and its seed; no audio is stored.
#include "support/Drums.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace test
{
/** Chord qualities, numbered as the chord recogniser numbers them. */
enum class Quality
{
    Major,
    Minor,
    Dominant7,
    Major7,
    Minor7,
    Diminished
};

/** A chord by its root in semitones above the key's tonic. */
struct Degree
{
    int root = 0;
    Quality quality = Quality::Major;
};

/** Semitones above the root of a quality's chord tones. */
inline std::vector<int> chordTones (Quality q)
{
    switch (q)
    {
        case Quality::Major:
            return {0, 4, 7};
        case Quality::Minor:
            return {0, 3, 7};
        case Quality::Dominant7:
            return {0, 4, 7, 10};
        case Quality::Major7:
            return {0, 4, 7, 11};
        case Quality::Minor7:
            return {0, 3, 7, 10};
        case Quality::Diminished:
            return {0, 3, 6};
    }
    return {0};
}

/** How the chords are played within a bar. */
enum class Comping
{
    Pads,    // one sustained chord per bar
    Stabs,   // short chords on every beat
    Arpeggio // one chord tone per half beat, rising
};

/** Everything that decides a song. The beat is a quarter note, a dotted quarter in 6/8 (the
    drum style's bar says how many beats a bar holds). */
struct SongSpec
{
    int tonic = 0; // pitch class of the key at the start
    bool minor = false;
    std::vector<Degree> progression; // one chord a bar, repeated; roots above the current tonic
    double bpm = 120.0;
    DrumStyle style = DrumStyle::Rock; // also sets the meter
    bool drums = true;
    float drumGain = 0.5f;
    Comping comping = Comping::Pads;
    bool melody = false;      // a line on the scale's notes, one per beat, above the chords
    int partials = 6;         // harmonics of every pitched note
    double tuningCents = 0.0; // every pitched note is this far from A = 440 Hz
    double seconds = 30.0;
    int modulation = 0;       // semitones the key moves up at modulateAt
    double modulateAt = -1.0; // seconds, taken at the next bar line; negative: no modulation
    std::uint32_t seed = 1;
};

/** Adds a harmonic note (amplitude gain / k for harmonic k) with a linear attack and an
    exponential decay into x, from sample `at` for `seconds`. */
inline void addHarmonicNote (std::vector<float>& x, double rate, double at, double seconds, double hz, double gain,
                             int partials, double attackSec, double decaySec)
{
    const auto start = static_cast<std::size_t> (std::max (0.0, at));
    const auto length = std::min (static_cast<std::size_t> (seconds * rate), x.size() - std::min (x.size(), start));
    const auto attack = std::max<std::size_t> (1, static_cast<std::size_t> (attackSec * rate));
    const double decay = std::exp (-1.0 / (decaySec * rate));
    for (int k = 1; k <= partials && hz * k < 0.45 * rate; ++k)
    {
        // A rotating phasor and a running decay: one complex multiply per sample.
        const std::complex<double> step = std::polar (1.0, 2.0 * M_PI * hz * k / rate);
        std::complex<double> phasor (1.0, 0.0);
        double env = gain / k;
        for (std::size_t i = 0; i < length; ++i)
        {
            const double rise = i < attack ? static_cast<double> (i) / static_cast<double> (attack) : 1.0;
            x[start + i] += static_cast<float> (rise * env * phasor.imag());
            phasor *= step;
            env *= decay;
        }
    }
}

/** The scale of a key as semitones above its tonic: major, or minor with its raised seventh. */
inline std::vector<int> scaleOf (bool minor)
{
    return minor ? std::vector<int>{0, 2, 3, 5, 7, 8, 11} : std::vector<int>{0, 2, 4, 5, 7, 9, 11};
}

/** Seconds at which the bar holding `seconds` (or the next one) starts: where a modulation lands. */
inline double barLineAtOrAfter (const SongSpec& s, double seconds)
{
    const double bar = barPattern (s.style).beats * 60.0 / s.bpm;
    return std::ceil (seconds / bar - 1e-9) * bar;
}

/** Renders the song, mono, at rate. */
inline std::vector<float> renderSong (const SongSpec& s, double rate)
{
    std::vector<float> x = s.drums ? drumPattern (s.style, s.bpm, rate, s.seconds, 4.0, s.seed)
                                   : std::vector<float> (static_cast<std::size_t> (s.seconds * rate), 0.0f);
    for (auto& v : x)
        v *= s.drumGain;
    if (s.progression.empty())
        return x;

    std::mt19937 gen (s.seed);
    const auto hz = [&] (int midi) { return 440.0 * std::pow (2.0, (midi - 69 + s.tuningCents / 100.0) / 12.0); };
    const BarPattern bar = barPattern (s.style);
    const double beat = 60.0 / s.bpm;
    const double barSec = bar.beats * beat;
    const double modulateAt = s.modulateAt < 0.0 ? 1e300 : barLineAtOrAfter (s, s.modulateAt);
    int melodyNote = 0; // scale step of the melody, kept between beats so it moves by steps
    std::size_t barIndex = 0;
    for (double t = 0.0; t < s.seconds; t += barSec, ++barIndex)
    {
        const int tonic = s.tonic + (t >= modulateAt - 1e-9 ? s.modulation : 0);
        const Degree& d = s.progression[barIndex % s.progression.size()];
        const int root = (((tonic + d.root) % 12) + 12) % 12;
        const auto tones = chordTones (d.quality);
        const double at = t * rate;

        // Bass on the kicks, two octaves below the chords.
        for (double b : bar.kick)
            addHarmonicNote (x, rate, at + b * beat * rate, 0.9 * beat, hz (36 + root), 0.22, s.partials, 0.005, 0.4);

        // Chords around middle C.
        for (std::size_t i = 0; i < tones.size(); ++i)
        {
            const int note = 55 + (root + tones[i] + 5) % 12; // G3 to F#4
            switch (s.comping)
            {
                case Comping::Pads:
                    addHarmonicNote (x, rate, at, barSec, hz (note), 0.07, s.partials, 0.05, 3.0);
                    break;
                case Comping::Stabs:
                    for (int b = 0; b < bar.beats; ++b)
                        addHarmonicNote (x, rate, at + b * beat * rate, 0.6 * beat, hz (note), 0.08, s.partials, 0.004,
                                         0.25);
                    break;
                case Comping::Arpeggio:
                    for (int e = static_cast<int> (i); e < 2 * bar.beats; e += static_cast<int> (tones.size()))
                        addHarmonicNote (x, rate, at + e * 0.5 * beat * rate, 0.5 * beat, hz (note + 12), 0.08,
                                         s.partials, 0.003, 0.3);
                    break;
            }
        }

        // A melody that steps through the scale, leaning to chord tones on the bar's first beat.
        if (s.melody)
        {
            const auto scale = scaleOf (s.minor);
            std::uniform_int_distribution<int> move (-2, 2);
            for (int b = 0; b < bar.beats; ++b)
            {
                melodyNote = std::clamp (melodyNote + move (gen), 0, 9);
                int pc = scale[static_cast<std::size_t> (melodyNote % 7)] + 12 * (melodyNote / 7);
                if (b == 0)
                    pc = d.root + tones[static_cast<std::size_t> (melodyNote) % tones.size()];
                addHarmonicNote (x, rate, at + b * beat * rate, 0.9 * beat, hz (72 + tonic % 12 + pc % 24 - 12), 0.09,
                                 s.partials, 0.01, 0.6);
            }
        }
    }
    return x;
}
} // namespace test
