#pragma once
// Small numeric helpers that several analysers share: the level gate, the Pearson correlation,
// normalising by the maximum, and the cents arithmetic of the A440 grid.
#include <array>
#include <cmath>
#include <vector>

namespace lyr
{
//==================================================================================================
// Level gate

/** The lowest level gate, as a linear RMS (about −90 dBFS): quieter frames are never taken for music,
    whatever the material's own level. A fixed constant of the method. */
inline constexpr float kLowestLevelGate = 3e-5f;

/** A level gate relative to the material, and the reference level it was taken from. */
struct LevelGate
{
    float reference = 0.0f;        // the 90th percentile of the frame levels (linear RMS)
    float gate = kLowestLevelGate; // share × reference, never below kLowestLevelGate
};

/** The level gate of a list of frame levels (linear RMS): the 90th percentile is the value of rank
    floor(0.9 × (n − 1)) in ascending order, so loud passages set the scale and a few loud spikes do
    not. share is the part of it a frame must exceed (a few per cent). Non-finite levels count as 0;
    no levels give reference 0 and the lowest gate. Takes the levels by value (it reorders its copy);
    cost O(n). [any thread] */
LevelGate levelGate (std::vector<float> levels, float share);

//==================================================================================================
// Vectors

/** Pearson correlation of a[0..count) with b[0..count), with the means, deviations and sums in Real
    (float or double: callers keep the precision their scores were fitted with). Returns 0 when either
    sum of squared deviations is not above minSpread: a vector without spread correlates with nothing.
    count > 0. Cost: about 4 × count multiply-adds. [any thread] */
template <typename Real>
Real pearsonCorrelation (const float* a, const float* b, int count, Real minSpread = Real (0)) noexcept
{
    Real meanA = 0, meanB = 0;
    for (int k = 0; k < count; ++k)
    {
        meanA += a[k];
        meanB += b[k];
    }
    meanA /= static_cast<Real> (count);
    meanB /= static_cast<Real> (count);
    Real spreadA = 0, spreadB = 0, covariance = 0;
    for (int k = 0; k < count; ++k)
    {
        const Real x = a[k] - meanA;
        const Real y = b[k] - meanB;
        spreadA += x * x;
        spreadB += y * y;
        covariance += x * y;
    }
    if (!(spreadA > minSpread) || !(spreadB > minSpread))
        return Real (0);
    return covariance / std::sqrt (spreadA * spreadB);
}

/** Population standard deviation of values (the root mean square deviation from their mean,
    dividing by the count, not the count − 1). values not empty. [any thread] */
double populationStandardDeviation (const std::vector<double>& values);

/** v divided by its largest value, so that the largest becomes 1; v unchanged when no value is above
    0 (silence stays zeros). [any thread] */
std::array<float, 12> normalisedByMax (const std::array<float, 12>& v) noexcept;

//==================================================================================================
// Pitch

/** The reference pitch of every pitch grid here: A4 = 440 Hz. */
inline constexpr double kConcertA = 440.0;

/** Pitch class of A (C = 0). */
inline constexpr int kPitchClassA = 9;

/** Distance of hz from A4 = 440 Hz in equal-tempered semitones (negative below). hz > 0. */
inline double semitonesFromA440 (double hz) noexcept
{
    return 12.0 * std::log2 (hz / kConcertA);
}

/** Deviation of hz from the nearest pitch of the A440 equal-tempered grid, in cents [−50, 50]. hz > 0. */
inline double centsFromGrid (double hz) noexcept
{
    const double semitones = semitonesFromA440 (hz);
    return (semitones - std::round (semitones)) * 100.0;
}

/** The interval from reference to hz in cents: 1200 × log2(hz / reference). Both > 0. */
inline double centsBetween (double hz, double reference) noexcept
{
    return 1200.0 * std::log2 (hz / reference);
}

/** The frequency of A4 in a tuning that lies `cents` from A440: 440 × 2^(cents / 1200) Hz. */
inline double tunedConcertA (double cents) noexcept
{
    return kConcertA * std::exp2 (cents / 1200.0);
}
} // namespace lyr
