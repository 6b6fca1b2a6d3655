// Whether an onset envelope holds a beat at all: steady tones, held chords, slow swells, noise
// and lone attacks leave envelopes on which the candidates still name a tempo.
#include "analysis/tempo/TempoAcf.h"

#include <algorithm>
#include <vector>

namespace lyr::tempo
{
namespace
{
// Folded at the tempo the candidates name, held chords reach at most 2.0 times the envelope's
// mean (the beating of their partials), steady tones and noise less; drums, plucked and struck
// notes reach 4 and more, pads changing chord on the bar 3.
constexpr double kMinPulseContrast = 2.5;
// The frames' sliding over a steady tone leaves a periodic ripple: a full-scale sine's beat rises
// by 1e-4 to 2e-3 (4e-3 below 40 Hz, where the contrast stays low), drums 60 dB down by 6e-3.
constexpr double kMinPulseRise = 3e-3;
// Noise and a lone attack leave no autocorrelation peak more than 0.15 above the median level;
// beats stand at least 0.7 above it.
constexpr double kMinPeriodicity = 0.3;
constexpr int kFirstLag = 20; // 258 BPM: faster periods are subdivisions, not beats
} // namespace

bool holdsABeat (const Acf& acf, int frames, double beatMean, double envelopeMean)
{
    if (!(envelopeMean > 0.0) || beatMean < kMinPulseContrast * envelopeMean || beatMean - envelopeMean < kMinPulseRise)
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
