#include "analysis/pitch/ConsonanceAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lyr
{
namespace
{
// Model fundamentals C3..B3 (equal temperament, A4 = 440 Hz); the second set is an octave higher.
constexpr double kLowFundamentals[12] = {
    130.8127826502993,  138.59131548843604, 146.8323839587038,  155.56349186104046, 164.81377845643496,
    174.61411571650194, 184.9972113558172,  195.99771799087463, 207.65234878997256, 220.0,
    233.08188075904496, 246.94165062806206};
// Partial amplitudes 0.88^(h-1), h = 1..6: a soft, string-like model tone.
constexpr double kPartialAmps[6] = {1.0, 0.88, 0.7744, 0.681472, 0.59969536, 0.5277319168};

// Sethares' fit of the Plomp-Levelt curve: the critical-band scale s and the two exponents.
constexpr double kCurveScale = 0.24;
constexpr double kCurveSlope = 0.0207;
constexpr double kCurveOffset = 18.96;
constexpr double kCurveDecay1 = 3.51;
constexpr double kCurveDecay2 = 5.75;
// Past this the curve is below 1e-9 of its peak: skip the exponentials.
constexpr double kCurveReach = 6.0;

// Level gate: 5 % of the 90th-percentile frame RMS, at least 3e-5.
constexpr double kGateQuantile = 0.9;
constexpr float kGateFraction = 0.05f;
constexpr float kMinGate = 3e-5f;
constexpr float kLoudnessPower = 0.3f;
constexpr std::size_t kMinRows = 4;
constexpr double kQuantile = 0.8;

struct Row
{
    std::array<float, 12> roughness{};
    float loudness = 0.0f;
};

float finiteRms (const PeakFrame& f)
{
    return std::isfinite (f.rms) ? f.rms : 0.0f;
}
} // namespace

ConsonanceResult ConsonanceAnalyzer::analyze (const std::vector<PeakFrame>& frames, double tuningCents, double t0,
                                              double t1)
{
    ConsonanceResult result;
    if (frames.empty())
        return result;

    // Non-finite levels count as 0 so that no NaN reaches the selection or the loudness.
    std::vector<float> levels;
    levels.reserve (frames.size());
    for (const auto& f : frames)
        levels.push_back (finiteRms (f));
    const float loudest = *std::max_element (levels.begin(), levels.end());
    const auto rank = static_cast<std::size_t> (std::floor (kGateQuantile * static_cast<double> (levels.size() - 1)));
    std::nth_element (levels.begin(), levels.begin() + static_cast<std::ptrdiff_t> (rank), levels.end());
    const float gate = std::max (kMinGate, kGateFraction * levels[rank]);

    const double shift = std::exp2 (tuningCents / 1200.0);
    double fundamentals[12][2];
    for (int p = 0; p < 12; ++p)
    {
        fundamentals[p][0] = kLowFundamentals[p] * shift;
        fundamentals[p][1] = 2.0 * kLowFundamentals[p] * shift;
    }

    std::vector<Row> rows;
    for (const auto& frame : frames)
    {
        const float rms = finiteRms (frame);
        if (!(frame.time >= t0 && frame.time < t1) || !(rms > gate) || frame.peaks.size() < 2)
            continue;
        float maxMag = 0.0f;
        for (const auto& pk : frame.peaks)
            maxMag = std::max (maxMag, pk.mag);
        if (!(maxMag > 0.0f) || !std::isfinite (maxMag))
            continue;

        double sums[12] = {};
        for (int p = 0; p < 12; ++p)
            for (double f : fundamentals[p])
                for (int h = 1; h <= 6; ++h)
                {
                    const double partial = h * f;
                    const double cap = kPartialAmps[h - 1];
                    for (const auto& pk : frame.peaks)
                    {
                        const double g = pk.freqHz;
                        const double s = kCurveScale / (kCurveSlope * std::min (partial, g) + kCurveOffset);
                        const double x = s * std::fabs (partial - g);
                        if (!(x <= kCurveReach))
                            continue;
                        const double amp = std::min (static_cast<double> (pk.mag / maxMag), cap);
                        sums[p] += amp * (std::exp (-kCurveDecay1 * x) - std::exp (-kCurveDecay2 * x));
                    }
                }

        double total = 0.0;
        for (double v : sums)
            total += v;
        if (!(total > 1e-9) || !std::isfinite (total))
            continue;
        Row row;
        for (int p = 0; p < 12; ++p)
            row.roughness[static_cast<std::size_t> (p)] = static_cast<float> (sums[p] / (total / 12.0));
        row.loudness = std::pow (std::min (rms / std::max (1e-9f, loudest), 1.0f), kLoudnessPower);
        rows.push_back (row);
    }
    if (rows.size() < kMinRows)
        return result;

    double weightSum = 0.0;
    for (const auto& r : rows)
        weightSum += r.loudness;

    std::vector<std::pair<float, float>> pairs (rows.size());
    for (std::size_t p = 0; p < 12; ++p)
    {
        double mean = 0.0;
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            mean += static_cast<double> (rows[i].loudness) * rows[i].roughness[p];
            pairs[i] = {rows[i].roughness[p], rows[i].loudness};
        }
        result.roughnessMean[p] = static_cast<float> (mean / weightSum);

        // Ordered by value, then weight: equal pairs are interchangeable, so any sort gives one answer.
        std::sort (pairs.begin(), pairs.end());
        float quantile = pairs.back().first;
        double acc = 0.0;
        for (const auto& [value, weight] : pairs)
        {
            acc += weight;
            if (acc >= kQuantile * weightSum)
            {
                quantile = value;
                break;
            }
        }
        result.roughnessQuantile[p] = quantile;
    }
    result.valid = true;
    return result;
}
} // namespace lyr
