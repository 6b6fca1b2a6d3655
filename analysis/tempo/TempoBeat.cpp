// Whether an onset envelope holds a beat at all: steady tones, held chords, slow swells, noise
// and lone attacks leave envelopes on which the candidates still name a tempo.
#include "analysis/tempo/TempoAcf.h"

#include <algorithm>
#include <array>
#include <vector>

namespace lyr::tempo
{
namespace
{
// Folded at the tempo the candidates name, held chords reach at most 2.0 times the envelope's
// mean (the beating of their partials), with a slow tremolo 2.2, steady tones and noise less;
// drums, plucked and struck notes reach 4 and more, pads changing chord on the bar 3.
constexpr double kMinPulseContrast = 2.5;
// A bed of sustained sound (held distorted guitars, long reverb, noise) lifts the mean and hides
// drums from that contrast, down to 1.3. The high band's pulse over its bed, against its pulses at
// unrelated tempi, still finds most of them: 2.7 to 6 there, where held chords, struck or not,
// reach 2.4 and lone attacks and noise about 1.
constexpr double kMinHighPulseOverBed = 2.7;
constexpr double kBedQuantile = 0.1;
constexpr std::array<double, 12> kUnrelatedPeriods{0.57, 0.62, 0.71, 0.78, 0.83, 0.89,
                                                   1.13, 1.21, 1.27, 1.39, 1.61, 1.83}; // × the beat's
constexpr double kPhaseStep = 0.5; // frames, as the global alignment
// The frames' sliding over a steady tone leaves a periodic ripple: a full-scale sine's beat rises
// by 1e-4 to 2e-3 (4e-3 below 40 Hz, where the contrast stays low), drums 60 dB down by 6e-3.
constexpr double kMinPulseRise = 3e-3;
// Noise and a lone attack leave no autocorrelation peak more than 0.15 above the median level;
// beats stand at least 0.7 above it.
constexpr double kMinPeriodicity = 0.3;
constexpr int kFirstLag = 20; // 258 BPM: faster periods are subdivisions, not beats

/** The best phase of the smoothed high-band envelope folded at the beat's period, over its bed
    (a low quantile), relative to the mean best phase at unrelated periods over the same bed. */
double highPulseOverBed (const std::vector<float>& highEnvelope, double period)
{
    const auto smoothed = smooth3 (highEnvelope);
    const int n = static_cast<int> (smoothed.size());
    if (n < 2)
        return 0.0;
    auto sorted = smoothed;
    const auto bedAt = sorted.begin() + static_cast<std::ptrdiff_t> (kBedQuantile * n);
    std::nth_element (sorted.begin(), bedAt, sorted.end());
    const double bed = *bedAt;

    const auto wide = widen (smoothed);
    double unrelated = 0.0;
    for (double ratio : kUnrelatedPeriods)
        unrelated += bestFold (wide, ratio * period, 0.0, kPhaseStep, n - 1);
    unrelated /= static_cast<double> (kUnrelatedPeriods.size());
    if (!(unrelated > bed))
        return 0.0;
    return (bestFold (wide, period, 0.0, kPhaseStep, n - 1) - bed) / (unrelated - bed);
}
} // namespace

bool holdsABeat (const Acf& acf, int frames, double beatMean, double envelopeMean,
                 const std::vector<float>& highEnvelope, double bpm)
{
    if (!(envelopeMean > 0.0) || beatMean - envelopeMean < kMinPulseRise)
        return false;
    if (beatMean < kMinPulseContrast * envelopeMean &&
        highPulseOverBed (highEnvelope, kLagToBpm / bpm) < kMinHighPulseOverBed)
        return false;

    // Lags beyond half the envelope rest on too few frames to count.
    const int last = std::min (static_cast<int> (acf.values.size()) - 2, frames / 2);
    if (last < kFirstLag)
        return false;
    std::vector<float> lags (acf.values.begin() + kFirstLag, acf.values.begin() + last + 1);
    const float peak = *std::max_element (lags.begin(), lags.end());
    const auto middle = lags.begin() + static_cast<std::ptrdiff_t> (lags.size() / 2);
    std::nth_element (lags.begin(), middle, lags.end());
    return peak - *middle >= kMinPeriodicity;
}
} // namespace lyr::tempo
