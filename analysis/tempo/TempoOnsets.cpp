#include "analysis/tempo/TempoOnsets.h"

#include "analysis/tempo/TempoAcf.h"

#include <cmath>

namespace lyr::tempo
{
namespace
{
// About the level of 16-bit dither in a band of a dozen bins: quieter sound counts as silence, so
// that dither and rounding do not rise, while a beat 60 dB and more down still rises out of it.
constexpr float kLevelFloor = 1e-3f;
// A rise of 8.7 dB from one 0.15 s to the next: a note's attack, however soft, raises the bands of
// its partials by more; a chord's beating partials, a sung line's vibrato and noise, averaged over
// 0.15 s, move a band by less.
constexpr float kMinRise = 1.0f;
// Beating, vibrato and noise rarely carry two bands over that rise at once; a note's partials,
// a chord change or a hit carry several.
constexpr int kMinRisingBands = 2;
// Two onsets give one interval; a tempo needs more. Steady noise makes a stray onset every minute
// or two, music one every few seconds.
constexpr int kMinOnsets = 3;
constexpr double kMaxSecondsPerOnset = 20.0;
} // namespace

void BandRises::reset()
{
    const float silence = std::log (kLevelFloor);
    levels.fill (silence);
    riseSum.fill (0.0);
    newest = 0;
}

std::uint8_t BandRises::push (const float* magnitudes)
{
    // Per band a ring of kSpan levels: the level kRiseFrames back moves from the recent sum to the
    // earlier one, the level kSpan back leaves both. Kept in double, the difference does not drift.
    const int previous = newest;
    newest = (newest + 1) % kSpan;
    const int middle = (newest + kRiseFrames) % kSpan; // kRiseFrames back: kSpan is twice kRiseFrames
    std::uint8_t rising = 0;
    for (int b = 0; b < kBands; ++b)
    {
        const auto ub = static_cast<std::size_t> (b);
        float* ring = levels.data() + b * kSpan;
        const float leaving = ring[newest]; // kSpan frames back
        const float level = std::log (magnitudes[b] + kLevelFloor);
        ring[newest] = std::isfinite (level) ? level : ring[previous];
        riseSum[ub] += static_cast<double> (ring[newest]) - 2.0 * ring[middle] + leaving;
        if (riseSum[ub] > kMinRise * kRiseFrames)
            ++rising;
    }
    return rising;
}

int countOnsets (const std::vector<std::uint8_t>& risingBands) noexcept
{
    int onsets = 0;
    std::ptrdiff_t lastStart = -(kRiseFrames + 1);
    bool wasRising = false;
    for (std::size_t i = 0; i < risingBands.size(); ++i)
    {
        const bool rising = risingBands[i] >= kMinRisingBands;
        if (rising && !wasRising)
        {
            const auto start = static_cast<std::ptrdiff_t> (i);
            if (start - lastStart > kRiseFrames)
                ++onsets;
            lastStart = start;
        }
        wasRising = rising;
    }
    return onsets;
}

bool enoughOnsetsToTime (int onsets, int frames) noexcept
{
    const double seconds = frames / kFrameRate;
    return onsets >= kMinOnsets && onsets >= seconds / kMaxSecondsPerOnset;
}
} // namespace lyr::tempo
