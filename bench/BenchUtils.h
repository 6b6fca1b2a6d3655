#pragma once
// Shared helpers of the benchmarks: inputs built once, outside the timed loops, with fixed seeds.
#include "support/Signals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace bench
{
/** Music-like test audio: a chord change every 2 s (three harmonic tones over a bass tone),
    a click on every beat at 120 BPM and quiet noise. Deterministic. */
inline std::vector<float> musicLike (double rate, double seconds)
{
    const std::size_t total = static_cast<std::size_t> (seconds * rate);
    std::vector<float> x (total, 0.0f);
    // Root notes in Hz, I-vi-IV-V in C; each chord is root, third (major) and fifth.
    const double roots[] = {261.63, 220.0, 174.61, 196.0};
    const std::size_t chordLength = static_cast<std::size_t> (2.0 * rate);
    for (std::size_t start = 0, c = 0; start < total; start += chordLength, ++c)
    {
        const double root = roots[c % 4];
        const bool minor = (c % 4) == 1;
        const double freqs[] = {root, root * std::pow (2.0, (minor ? 3 : 4) / 12.0), root * std::pow (2.0, 7 / 12.0),
                                root / 4};
        const std::size_t n = std::min (chordLength, total - start);
        for (double f : freqs)
        {
            for (int k = 1; k <= 6 && f * k < rate / 2; ++k)
            {
                // A recursive oscillator keeps the generation cheap for long inputs.
                const double w = 2.0 * M_PI * f * k / rate;
                const double a = 0.08 / k;
                double s0 = 0.0, s1 = std::sin (-w);
                const double coef = 2.0 * std::cos (w);
                for (std::size_t i = 0; i < n; ++i)
                {
                    const double s = coef * s0 - s1;
                    s1 = s0;
                    s0 = s;
                    x[start + i] += static_cast<float> (a * s1);
                }
            }
        }
    }
    const auto clicks = test::clicks (120.0, rate, seconds, 0.5f);
    const auto hiss = test::noise (total, 0.01f, 11);
    for (std::size_t i = 0; i < total; ++i)
        x[i] += clicks[i] + hiss[i];
    return x;
}

/** Reports audio seconds processed per wall-clock second ("x real time"). */
inline void setRealTimeCounter (benchmark::State& state, double audioSeconds)
{
    state.counters["xRealTime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["audioSec"] = audioSeconds;
}
} // namespace bench
