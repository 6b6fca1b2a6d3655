#pragma once
// Test signals, generated in code so no audio files need committing.
#include "analysis/core/InternalRate.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace test
{
/** The analysers' rate, as the library defines it. */
inline constexpr double kInternalRate = lyr::kInternalRate;

/** A sine of the given amplitude, starting at phase 0. */
inline std::vector<float> sine (double hz, double rate, double seconds, double amplitude = 0.5)
{
    std::vector<float> x (static_cast<std::size_t> (seconds * rate));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float> (amplitude * std::sin (2.0 * M_PI * hz * static_cast<double> (i) / rate));
    return x;
}

/** A tone with `partials` harmonics whose amplitudes fall as 1/k. */
inline std::vector<float> harmonicTone (double hz, double rate, double seconds, int partials = 8,
                                        double amplitude = 0.3)
{
    std::vector<float> x (static_cast<std::size_t> (seconds * rate));
    for (int k = 1; k <= partials; ++k)
    {
        if (hz * k >= rate / 2)
            break;
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] +=
                static_cast<float> (amplitude / k * std::sin (2.0 * M_PI * hz * k * static_cast<double> (i) / rate));
    }
    return x;
}

/** Single-sample clicks at a tempo. */
inline std::vector<float> clicks (double bpm, double rate, double seconds, float amplitude = 0.9f)
{
    std::vector<float> x (static_cast<std::size_t> (seconds * rate));
    const double period = 60.0 / bpm * rate;
    for (double t = 0.0; t < static_cast<double> (x.size()); t += period)
        x[static_cast<std::size_t> (t)] = amplitude;
    return x;
}

inline std::vector<float> silence (double rate, double seconds)
{
    return std::vector<float> (static_cast<std::size_t> (seconds * rate), 0.0f);
}

/** Uniform noise in [-amplitude, amplitude] with a fixed seed. */
inline std::vector<float> noise (std::size_t count, float amplitude = 1.0f, std::uint32_t seed = 1)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> x (count);
    for (auto& v : x)
        v = dist (gen);
    return x;
}

/** Adds b into a (a grows to fit). */
inline void mixInto (std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() < b.size())
        a.resize (b.size(), 0.0f);
    for (std::size_t i = 0; i < b.size(); ++i)
        a[i] += b[i];
}
} // namespace test
