/*
 * Implements the level gate, the population standard deviation and normalisation by the maximum.
 * Each works only on its own input and keeps no state between calls.
 */
#include "analysis/core/Numeric.h"

#include <algorithm>
#include <cstddef>

namespace lyr
{
namespace
{
// The gate's reference: the level that 90 % of the frames stay at or below.
constexpr double kReferenceQuantile = 0.9;
} // namespace

LevelGate levelGate (std::vector<float> levels, float share)
{
    LevelGate out;
    if (levels.empty())
        return out;
    // Non-finite levels count as 0 so that no NaN reaches the selection.
    for (auto& level : levels)
        if (!std::isfinite (level))
            level = 0.0f;
    // For 11 levels the rank is floor(0.9 × 10) = 9, the tenth smallest. nth_element puts exactly
    // that value there without a full sort.
    const auto rank =
        static_cast<std::size_t> (std::floor (kReferenceQuantile * static_cast<double> (levels.size() - 1)));
    std::nth_element (levels.begin(), levels.begin() + static_cast<std::ptrdiff_t> (rank), levels.end());
    out.reference = levels[rank];
    // With reference 0.1 and share 0.05 the gate is 0.005; a silent input falls back to
    // kLowestLevelGate.
    out.gate = std::max (kLowestLevelGate, share * out.reference);
    return out;
}

double populationStandardDeviation (const std::vector<double>& values)
{
    const auto count = static_cast<double> (values.size());
    double mean = 0.0;
    for (double v : values)
        mean += v;
    mean /= count;
    double squares = 0.0;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    return std::sqrt (squares / count);
}

std::array<float, 12> normalisedByMax (const std::array<float, 12>& v) noexcept
{
    float largest = 0.0f;
    for (float x : v)
        largest = std::max (largest, x);
    // Also returns v unchanged when every value is zero or negative.
    if (!(largest > 0.0f))
        return v;
    std::array<float, 12> out;
    for (std::size_t k = 0; k < 12; ++k)
        out[k] = v[k] / largest;
    return out;
}
} // namespace lyr
