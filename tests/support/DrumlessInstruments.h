#pragma once
// Instruments for the drumless pieces: struck and plucked strings (piano, pizzicato), sections of
// bowed strings and voices (several detuned players with vibrato, joined legato), and the room
// the music is recorded in.
#include "support/DrumlessScores.h"
#include "support/Music.h"
#include "support/Production.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace test::drumless
{
// ---------------------------------------------------------------------------------------------
// Struck and plucked strings: piano and pizzicato.

/** How a struck or plucked string sounds. */
struct StruckString
{
    double attackSec = 0.002;
    double decaySec = 1.0; // of the fundamental
    int partials = 8;
    double tilt = 1.4;         // partial k starts at 1 / k^tilt
    double stiffness = 0.0004; // partial k sits at k·f·sqrt(1 + stiffness·k²), a little sharp
    double upperDecay = 0.4;   // partial k dies 1 + upperDecay·(k − 1) times faster
    double damperSec = 0.08;   // decay once the damper falls
};

/** A piano string: bass strings ring longer; a harder blow is brighter and speaks sooner. */
inline StruckString pianoString (int midi, double velocity)
{
    StruckString s;
    s.decaySec = std::clamp (1.5 - (midi - 36) / 48.0, 0.5, 1.5);
    s.attackSec = 0.003 - 0.002 * velocity;
    s.tilt = 1.9 - 0.9 * velocity;
    return s;
}

/** A plucked low string of the orchestra: a softer, duller pluck than a hammer, gone in ~0.3 s. */
inline StruckString pizzicatoString (std::mt19937& gen)
{
    std::uniform_real_distribution<double> attack (0.005, 0.015);
    StruckString s;
    s.attackSec = attack (gen);
    s.decaySec = 0.3;
    s.partials = 6;
    s.tilt = 1.6;
    s.stiffness = 0.0001;
    s.upperDecay = 0.8;
    return s;
}

/** Adds a struck string from startSec, its damper falling holdSec later. */
inline void addStruckNote (std::vector<float>& x, double rate, double startSec, double holdSec, double hz, double gain,
                           const StruckString& s)
{
    const auto start = static_cast<std::size_t> (std::max (0.0, startSec) * rate);
    if (start >= x.size())
        return;
    const double ringSec = std::min (holdSec + 8.0 * s.damperSec, 7.0 * s.decaySec); // then it is inaudible
    const auto length = std::min (static_cast<std::size_t> (std::max (0.0, ringSec) * rate), x.size() - start);
    const auto held = static_cast<std::size_t> (std::max (0.0, holdSec) * rate);
    const double attack = std::max (1.0, s.attackSec * rate);
    const double damper = std::exp (-1.0 / (s.damperSec * rate));
    for (int k = 1; k <= s.partials; ++k)
    {
        const double partialHz = k * hz * std::sqrt (1.0 + s.stiffness * k * k);
        if (partialHz >= 0.45 * rate)
            break;
        // A rotating phasor and a running decay: one complex multiply per sample.
        const double decay = std::exp (-(1.0 + s.upperDecay * (k - 1)) / (s.decaySec * rate));
        const std::complex<double> step = std::polar (1.0, 2.0 * M_PI * partialHz / rate);
        std::complex<double> phasor (1.0, 0.0);
        double env = gain / std::pow (k, s.tilt);
        for (std::size_t i = 0; i < length; ++i)
        {
            const double rise = static_cast<double> (i) < attack ? static_cast<double> (i) / attack : 1.0;
            x[start + i] += static_cast<float> (rise * env * phasor.imag());
            phasor *= step;
            env *= i < held ? decay : decay * damper;
        }
    }
}

/** Plays a score on the piano. With pedalBeats > 0 the sustain pedal is changed every pedalBeats
    beats, so each note rings on until the next change; otherwise it is damped as written. */
inline void playPiano (std::vector<float>& x, const Score& score, const BeatClock& clock, double rate,
                       double pedalBeats, double timingSpreadSec, std::mt19937& gen)
{
    for (const Note& n : score)
    {
        const double start = clock.secondsAt (n.beat) + timingError (timingSpreadSec, gen);
        const double end = n.beat + n.beats;
        const double release = pedalBeats > 0.0 ? std::ceil (end / pedalBeats - 1e-9) * pedalBeats : end;
        const double hold = clock.secondsAt (release) + 0.02 - start;
        addStruckNote (x, rate, start, hold, midiToHz (n.midi), 0.25 * n.velocity, pianoString (n.midi, n.velocity));
    }
}

// ---------------------------------------------------------------------------------------------
// Sustained sections: bowed strings and voices, each note played by several detuned players.

/** One period of a tone of the given harmonic amplitudes at rms 1/√2, for table look-up, with one
    guard sample at the end. */
inline std::vector<float> wavetable (const std::vector<double>& harmonics)
{
    constexpr std::size_t size = 2048;
    std::vector<double> period (size, 0.0);
    double power = 0.0;
    for (std::size_t k = 0; k < harmonics.size(); ++k)
    {
        const std::complex<double> step = std::polar (1.0, 2.0 * M_PI * static_cast<double> (k + 1) / size);
        std::complex<double> phasor (1.0, 0.0);
        for (auto& v : period)
        {
            v += harmonics[k] * phasor.imag();
            phasor *= step;
        }
        power += harmonics[k] * harmonics[k];
    }
    const double norm = 1.0 / std::sqrt (std::max (1e-12, power));
    std::vector<float> table (size + 1);
    for (std::size_t i = 0; i < size; ++i)
        table[i] = static_cast<float> (norm * period[i]);
    table[size] = table[0];
    return table;
}

/** Bowed strings: a bright, sawtooth-like spectrum softened above 3 kHz, as an instrument body does. */
inline std::vector<double> bowedHarmonics (double hz, double rate)
{
    std::vector<double> h;
    for (int k = 1; k <= 40 && k * hz < std::min (0.45 * rate, 8000.0); ++k)
        h.push_back (1.0 / k / (1.0 + std::pow (k * hz / 3000.0, 2.0)));
    return h;
}

/** A sung vowel as its first three formants, in hertz. */
struct Vowel
{
    double f1, f2, f3;
};

inline constexpr Vowel kAh{800.0, 1150.0, 2900.0};
inline constexpr Vowel kOo{350.0, 800.0, 2700.0};

/** A voice: a glottal source falling as 1/k, shaped by the vowel's formants. */
inline std::vector<double> sungHarmonics (double hz, double rate, const Vowel& vowel)
{
    std::vector<double> h;
    for (int k = 1; k <= 40 && k * hz < std::min (0.45 * rate, 5000.0); ++k)
    {
        const double f = k * hz;
        const auto formant = [f] (double centre, double width)
        {
            const double d = (f - centre) / width;
            return 1.0 / (1.0 + d * d);
        };
        h.push_back (
            (0.15 + formant (vowel.f1, 90.0) + 0.7 * formant (vowel.f2, 110.0) + 0.35 * formant (vowel.f3, 160.0)) / k);
    }
    return h;
}

/** A timbre given by its spectrum at each pitch; the tables are built once per pitch. */
class Timbre
{
public:
    explicit Timbre (std::function<std::vector<double> (double hz)> spectrumAt) : spectrum (std::move (spectrumAt)) {}

    const std::vector<float>& tableFor (int midi)
    {
        auto it = tables.find (midi);
        if (it == tables.end())
            it = tables.emplace (midi, wavetable (spectrum (midiToHz (midi)))).first;
        return it->second;
    }

private:
    std::function<std::vector<double> (double hz)> spectrum;
    std::map<int, std::vector<float>> tables;
};

/** Several players (or singers) on one part. */
struct Section
{
    int players = 3;
    double detuneCents = 7.0;     // their tunings spread over ±this
    double vibratoCents = 15.0;   // mean depth; each player's within ±5 of it, at 5 to 6 Hz
    double entrySpreadSec = 0.02; // they never start quite together
};

/** How a section joins its notes. */
struct Legato
{
    double attackMinSec = 0.06; // each note swells in over a time drawn between these
    double attackMaxSec = 0.15;
    double releaseSec = 0.15;
    double overlapSec = 0.04; // a note is held this long into the next before it fades
    double timingSpreadSec = 0.012;
};

/** The envelope of a sustained note: swell in, hold, fade out. */
struct Swell
{
    double attackSec, holdSec, releaseSec;
};

/** One player's own tuning, vibrato, entry and starting phase. */
struct Player
{
    double startSec = 0.0;
    double cents = 0.0;
    double vibratoHz = 5.5;
    double vibratoCents = 15.0;
    double vibratoPhase = 0.0; // radians
    double phase = 0.0;        // of the tone, in periods
};

inline double smoothstep (double u)
{
    u = std::clamp (u, 0.0, 1.0);
    return u * u * (3.0 - 2.0 * u);
}

/** Adds one player's note by table look-up; the pitch (and so the vibrato) is updated every 32
    samples, which keeps the cost per sample to a few operations. */
inline void addPlayer (std::vector<float>& x, double rate, double hz, double gain, const Swell& swell, const Player& p,
                       const std::vector<float>& table)
{
    constexpr std::size_t kControlBlock = 32;
    const auto start = static_cast<std::size_t> (std::max (0.0, p.startSec) * rate);
    if (start >= x.size())
        return;
    const auto length =
        std::min (static_cast<std::size_t> (std::max (0.0, swell.holdSec + swell.releaseSec) * rate), x.size() - start);
    const double tableSize = static_cast<double> (table.size() - 1);
    const double attack = std::max (1e-3, swell.attackSec), release = std::max (1e-3, swell.releaseSec);
    const double vibratoStep = 2.0 * M_PI * p.vibratoHz * kControlBlock / rate;
    const double vibratoDelay = attack + 0.3; // players bring the vibrato in once the note speaks
    double phase = p.phase, lfo = p.vibratoPhase, increment = 0.0;
    for (std::size_t i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        if (i % kControlBlock == 0)
        {
            const double cents = p.cents + p.vibratoCents * smoothstep (t / vibratoDelay) * std::sin (lfo);
            increment = hz * std::pow (2.0, cents / 1200.0) / rate;
            lfo += vibratoStep;
        }
        const double env = smoothstep (t / attack) * (1.0 - smoothstep ((t - swell.holdSec) / release));
        phase += increment;
        phase -= std::floor (phase);
        const double at = phase * tableSize;
        const auto j = static_cast<std::size_t> (at);
        const double sample = table[j] + (at - static_cast<double> (j)) * (table[j + 1] - table[j]);
        x[start + i] += static_cast<float> (gain * env * sample);
    }
}

/** Adds a note played by a whole section, the players spread evenly over the detuning. */
inline void addSectionNote (std::vector<float>& x, double rate, double startSec, double hz, double gain,
                            const Swell& swell, const Section& section, const std::vector<float>& table,
                            std::mt19937& gen)
{
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const double each = gain / std::sqrt (static_cast<double> (section.players));
    for (int k = 0; k < section.players; ++k)
    {
        const double place = section.players > 1 ? 2.0 * k / (section.players - 1) - 1.0 : 0.0;
        Player p;
        p.startSec = startSec + section.entrySpreadSec * unit (gen);
        p.cents = section.detuneCents * place + 2.0 * (unit (gen) - 0.5);
        p.vibratoHz = 5.0 + unit (gen);
        p.vibratoCents = section.vibratoCents + 10.0 * (unit (gen) - 0.5);
        p.vibratoPhase = 2.0 * M_PI * unit (gen);
        p.phase = unit (gen);
        const Swell own{swell.attackSec, swell.holdSec - (p.startSec - startSec), swell.releaseSec};
        addPlayer (x, rate, hz, each, own, p, table);
    }
}

/** Plays a score on a section: each note swells in, is held into the next one and fades. */
inline void playSection (std::vector<float>& x, const Score& score, const BeatClock& clock, double rate, Timbre& timbre,
                         const Section& section, const Legato& legato, double gain, std::mt19937& gen)
{
    std::uniform_real_distribution<double> attack (legato.attackMinSec, legato.attackMaxSec);
    for (const Note& n : score)
    {
        const double start = clock.secondsAt (n.beat) + timingError (legato.timingSpreadSec, gen);
        const double hold = clock.secondsAt (n.beat + n.beats) + legato.overlapSec - start;
        const Swell swell{attack (gen), hold, legato.releaseSec};
        addSectionNote (x, rate, start, midiToHz (n.midi), gain * n.velocity, swell, section, timbre.tableFor (n.midi),
                        gen);
    }
}

/** The room and the recording: reverb, a faint hiss of room and microphones 50 dB under the
    music, and the level set by the peak. */
inline void recordInRoom (std::vector<float>& x, double rate, double rt60, double wet, double peak, std::uint32_t seed)
{
    production::reverb (x, rate, rt60, wet);
    production::addNoiseBed (x, 50.0, true, seed);
    production::scale (x, peak / std::max (1e-12, production::peak (x)));
}
} // namespace test::drumless
