#include "analysis/pitch/ConsonanceAnalyzer.h"

#include "analysis/core/Numeric.h"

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

// Level gate: 5 % of the material's reference level (see levelGate); frame loudness is the frame's
// level against the loudest frame, compressed by a 0.3 power (roughly perceived loudness). Fixed
// constants of the method.
constexpr float kGateFraction = 0.05f;
constexpr float kLoudnessPower = 0.3f;
// A profile needs 4 usable frames, and its upper summary is the loudness-weighted 80th percentile.
// Fixed constants of the method.
constexpr std::size_t kMinRows = 4;
constexpr double kQuantile = 0.8;
// Below this sum a frame's roughness says nothing (no partial near any peak).
constexpr double kMinRoughnessSum = 1e-9;

constexpr int kPartials = 6;
constexpr int kOctaves = 2;
using Fundamentals = std::array<std::array<double, kOctaves>, 12>;

struct Row
{
    std::array<float, 12> roughness{};
    float loudness = 0.0f;
};

float finiteRms (const PeakFrame& f)
{
    return std::isfinite (f.rms) ? f.rms : 0.0f;
}

/** The model tones' fundamentals per pitch class, in octaves 3 and 4, moved by the tuning. */
Fundamentals modelFundamentals (double tuningCents)
{
    const double shift = std::exp2 (tuningCents / 1200.0);
    Fundamentals fundamentals{};
    for (std::size_t p = 0; p < 12; ++p)
    {
        fundamentals[p][0] = kLowFundamentals[p] * shift;
        fundamentals[p][1] = 2.0 * kLowFundamentals[p] * shift;
    }
    return fundamentals;
}

/** Adds to sum Sethares' dissonance of a model partial (Hz, amplitude cap) against every peak of a
    frame, peak by peak. */
void addPartialRoughness (double partial, double cap, const std::vector<SpectralPeak>& peaks, float largestMag,
                          double& sum)
{
    for (const auto& peak : peaks)
    {
        const double other = peak.freqHz;
        const double scale = kCurveScale / (kCurveSlope * std::min (partial, other) + kCurveOffset);
        const double x = scale * std::fabs (partial - other);
        if (!(x <= kCurveReach))
            continue;
        const double amp = std::min (static_cast<double> (peak.mag / largestMag), cap);
        sum += amp * (std::exp (-kCurveDecay1 * x) - std::exp (-kCurveDecay2 * x));
    }
}

/** The roughness of each pitch class's model tone against a frame with at least 2 peaks, normalised
    to average 1. False when the frame has no usable peak or no roughness at all. */
bool frameRoughness (const PeakFrame& frame, const Fundamentals& fundamentals, std::array<float, 12>& out)
{
    float largestMag = 0.0f;
    for (const auto& peak : frame.peaks)
        largestMag = std::max (largestMag, peak.mag);
    if (!(largestMag > 0.0f) || !std::isfinite (largestMag))
        return false;

    double sums[12] = {};
    for (std::size_t p = 0; p < 12; ++p)
        for (double fundamental : fundamentals[p])
            for (int h = 1; h <= kPartials; ++h)
                addPartialRoughness (h * fundamental, kPartialAmps[h - 1], frame.peaks, largestMag, sums[p]);

    double total = 0.0;
    for (double v : sums)
        total += v;
    if (!(total > kMinRoughnessSum) || !std::isfinite (total))
        return false;
    for (std::size_t p = 0; p < 12; ++p)
        out[p] = static_cast<float> (sums[p] / (total / 12.0));
    return true;
}

/** Loudness-weighted mean and 80th percentile of each pitch class's roughness over the rows. */
void summarise (const std::vector<Row>& rows, ConsonanceResult& result)
{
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
}
} // namespace

ConsonanceResult ConsonanceAnalyzer::analyze (const std::vector<PeakFrame>& frames, double tuningCents, double t0,
                                              double t1)
{
    ConsonanceResult result;
    if (frames.empty())
        return result;

    // The gate and the loudness reference come from all frames, also those outside [t0, t1).
    const float gate = levelGate (frameLevels (frames), kGateFraction).gate;
    float loudest = finiteRms (frames.front());
    for (const auto& frame : frames)
        loudest = std::max (loudest, finiteRms (frame));

    const Fundamentals fundamentals = modelFundamentals (tuningCents);
    std::vector<Row> rows;
    for (const auto& frame : frames)
    {
        const float rms = finiteRms (frame);
        if (!(frame.time >= t0 && frame.time < t1) || !(rms > gate) || frame.peaks.size() < 2)
            continue;
        Row row;
        if (!frameRoughness (frame, fundamentals, row.roughness))
            continue;
        row.loudness = std::pow (std::min (rms / std::max (1e-9f, loudest), 1.0f), kLoudnessPower);
        rows.push_back (row);
    }
    if (rows.size() < kMinRows)
        return result;

    summarise (rows, result);
    result.valid = true;
    return result;
}
} // namespace lyr
