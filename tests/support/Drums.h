#pragma once
// Synthesized drum, bass and chord patterns at a known tempo, for the tempo tests and the
// tempo accuracy benchmark. Everything is generated from a seed; no audio is stored.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace test
{
/** A drum hit rendered once and mixed in at every onset. */
struct DrumKit
{
    std::vector<float> kick, snare, hat, openHat;

    explicit DrumKit (double rate, std::uint32_t seed = 5)
    {
        std::mt19937 gen (seed);
        std::uniform_real_distribution<float> u (-1.0f, 1.0f);

        // Kick: a sine sweeping from 110 Hz down to 45 Hz under a 0.12 s decay.
        kick.resize (static_cast<std::size_t> (0.35 * rate));
        double phase = 0.0;
        for (std::size_t i = 0; i < kick.size(); ++i)
        {
            const double t = static_cast<double> (i) / rate;
            const double hz = 45.0 + 65.0 * std::exp (-t / 0.03);
            phase += 2.0 * M_PI * hz / rate;
            kick[i] = static_cast<float> (0.9 * std::exp (-t / 0.12) * std::sin (phase));
        }

        // Snare: a 190 Hz body and a noise rattle.
        snare.resize (static_cast<std::size_t> (0.25 * rate));
        for (std::size_t i = 0; i < snare.size(); ++i)
        {
            const double t = static_cast<double> (i) / rate;
            snare[i] = static_cast<float> (0.3 * std::exp (-t / 0.05) * std::sin (2.0 * M_PI * 190.0 * t) +
                                           0.4 * std::exp (-t / 0.07) * u (gen));
        }

        // Hi-hats: differenced (high-passed) noise, closed and open.
        const auto hatOf = [&] (double seconds, double decay, double level)
        {
            std::vector<float> h (static_cast<std::size_t> (seconds * rate));
            float prev = 0.0f;
            for (std::size_t i = 0; i < h.size(); ++i)
            {
                const float w = u (gen);
                h[i] = static_cast<float> (level * std::exp (-static_cast<double> (i) / rate / decay)) * (w - prev);
                prev = w;
            }
            return h;
        };
        hat = hatOf (0.08, 0.02, 0.12);
        openHat = hatOf (0.3, 0.12, 0.1);
    }
};

/** Mixes a hit into x at sample position at, scaled by gain, cut at the end of x. */
inline void addHit (std::vector<float>& x, const std::vector<float>& hit, double at, float gain = 1.0f)
{
    const auto start = static_cast<std::size_t> (std::max (0.0, at));
    for (std::size_t i = 0; i < hit.size() && start + i < x.size(); ++i)
        x[start + i] += gain * hit[i];
}

/** Drum styles: which instruments sound at each sixteenth of a 4/4 bar (3/4 for Waltz; 6/8, two
    dotted-quarter beats, for SixEight). */
enum class DrumStyle
{
    Rock,        // kick 1 and 3, snare 2 and 4, eighth hats
    FourOnFloor, // kick every beat, snare 2 and 4, off-beat open hats
    HalfTime,    // kick 1, snare 3, eighth hats
    Funk,        // syncopated kicks, snare 2 and 4, sixteenth hats
    Shuffle,     // hats on the first and third triplet of each beat
    Waltz,       // 3/4: kick 1, snare 2 and 3, hats on beats
    SixEight,    // 6/8: kick on the first dotted quarter, snare on the second, hats on every eighth
};

/** Sixteenth-note positions in beats, per instrument, for one bar of a style. */
struct BarPattern
{
    int beats = 4;
    std::vector<double> kick, snare, hat, openHat;
};

inline BarPattern barPattern (DrumStyle style)
{
    switch (style)
    {
        case DrumStyle::Rock:
            return {4, {0, 2}, {1, 3}, {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5}, {}};
        case DrumStyle::FourOnFloor:
            return {4, {0, 1, 2, 3}, {1, 3}, {0, 1, 2, 3}, {0.5, 1.5, 2.5, 3.5}};
        case DrumStyle::HalfTime:
            return {4, {0}, {2}, {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5}, {}};
        case DrumStyle::Funk:
            return {4,
                    {0, 0.75, 2.5},
                    {1, 3},
                    {0, .25, .5, .75, 1, 1.25, 1.5, 1.75, 2, 2.25, 2.5, 2.75, 3, 3.25, 3.5, 3.75},
                    {}};
        case DrumStyle::Shuffle:
            return {4, {0, 2, 2 + 2.0 / 3.0}, {1, 3}, {0, 2.0 / 3.0, 1, 5.0 / 3.0, 2, 8.0 / 3.0, 3, 11.0 / 3.0}, {}};
        case DrumStyle::Waltz:
            return {3, {0}, {1, 2}, {0, 1, 2}, {}};
        case DrumStyle::SixEight:
            return {2, {0}, {1}, {0, 1.0 / 3.0, 2.0 / 3.0, 1, 4.0 / 3.0, 5.0 / 3.0}, {}};
    }
    return {};
}

/** Drums of one style at a tempo; onsets jittered by up to jitterMs with a fixed seed. */
inline std::vector<float> drumPattern (DrumStyle style, double bpm, double rate, double seconds, double jitterMs = 0.0,
                                       std::uint32_t seed = 11)
{
    const DrumKit kit (rate);
    std::mt19937 gen (seed);
    std::uniform_real_distribution<double> jitter (-jitterMs * 1e-3 * rate, jitterMs * 1e-3 * rate);
    std::vector<float> x (static_cast<std::size_t> (seconds * rate), 0.0f);
    const BarPattern bar = barPattern (style);
    const double beat = 60.0 / bpm * rate;
    const auto place =
        [&] (const std::vector<double>& where, const std::vector<float>& hit, double barStart, float gain)
    {
        for (double b : where)
            addHit (x, hit, barStart + b * beat + (jitterMs > 0.0 ? jitter (gen) : 0.0), gain);
    };
    for (double barStart = 0.0; barStart < static_cast<double> (x.size()); barStart += bar.beats * beat)
    {
        place (bar.kick, kit.kick, barStart, 1.0f);
        place (bar.snare, kit.snare, barStart, 1.0f);
        place (bar.hat, kit.hat, barStart, 1.0f);
        place (bar.openHat, kit.openHat, barStart, 1.0f);
    }
    return x;
}
} // namespace test
