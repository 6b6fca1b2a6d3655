#include "analysis/tempo/TempoAnalyzer.h"

#include "analysis/core/InternalRate.h"
#include "analysis/tempo/TempoAcf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

namespace lyr
{
namespace
{
// The framing, the bands and the magnitude scaling are fixed constants of the method; each comment
// says what the value does.
constexpr int kFrameSize = 1024;                // 46 ms at the internal rate: short enough to separate sixteenth notes
constexpr int kHop = tempo::kOnsetHop;          // 86.1328125 onset frames per second
constexpr int kBands = 24;                      // log-spaced spectral-flux bands
constexpr double kLowestHz = 40.0;              // below the lowest kick fundamentals
constexpr double kBandRatio = 250.0;            // 40 Hz × 250 = 10 kHz, the top of the last band
constexpr float kMagnitudeNorm = 1.0f / 256.0f; // a quarter of the frame: a full-scale sine peaks near 1
constexpr float kMagnitudeGain = 60.0f;         // brings quiet material into log1p's curved range
constexpr int kLowBands = 6;                    // bands 0 to 5: 40 to 159 Hz, kick and bass
constexpr int kHighFirst = 16;                  // bands 16 to 21: 1587 to 6312 Hz, snare and hi-hat
constexpr int kHighBands = 6;
static_assert (kBands == tempo::BandRises::kBands, "onsets are counted in the flux bands");
} // namespace

TempoAnalyzer::TempoAnalyzer() : fft (kFrameSize)
{
    window.resize (kFrameSize);
    for (int i = 0; i < kFrameSize; ++i)
        window[static_cast<std::size_t> (i)] =
            0.5f * (1.0f - static_cast<float> (std::cos (2.0 * M_PI * i / kFrameSize)));

    bandLo.resize (kBands);
    bandHi.resize (kBands);
    for (int b = 0; b < kBands; ++b)
    {
        const double fLo = kLowestHz * std::pow (kBandRatio, b / double (kBands));
        const double fHi = kLowestHz * std::pow (kBandRatio, (b + 1) / double (kBands));
        const int lo = std::max (1, static_cast<int> (std::floor (fLo * kFrameSize / kInternalRate)));
        int hi = std::min (kFrameSize / 2, static_cast<int> (std::ceil (fHi * kFrameSize / kInternalRate)));
        hi = std::max (hi, lo + 1);
        bandLo[static_cast<std::size_t> (b)] = lo;
        bandHi[static_cast<std::size_t> (b)] = hi;
    }
    reset();
}

void TempoAnalyzer::reset()
{
    buffer.clear();
    onset.clear();
    onsetLow.clear();
    onsetHigh.clear();
    prevLog.assign (kBands, 0.0f);
    hasPrev = false;
    bandRises.reset();
    risingBands.clear();
}

void TempoAnalyzer::push (const float* samples, std::size_t count)
{
    if (count == 0)
        return;
    buffer.insert (buffer.end(), samples, samples + count);
    if (buffer.size() < static_cast<std::size_t> (kFrameSize))
        return;

    std::size_t start = 0;
    for (; start + kFrameSize <= buffer.size(); start += kHop)
        processFrame (buffer.data() + start);
    buffer.erase (buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t> (start));
}

void TempoAnalyzer::processFrame (const float* frame)
{
    // Per thread, so the live worker and a file-analysis thread never share them.
    struct Scratch
    {
        std::vector<float> windowed = std::vector<float> (kFrameSize);
        std::vector<std::complex<float>> spectrum = std::vector<std::complex<float>> (kFrameSize / 2 + 1);
        std::vector<std::complex<float>> work = std::vector<std::complex<float>> (kFrameSize);
    };
    thread_local Scratch scratch;
    for (int i = 0; i < kFrameSize; ++i)
        scratch.windowed[static_cast<std::size_t> (i)] = frame[i] * window[static_cast<std::size_t> (i)];
    // The frame is real: the half-size transform gives the same bins at half the cost.
    fft.forwardReal (scratch.windowed.data(), scratch.spectrum.data(), scratch.work.data());
    const std::complex<float>* buf = scratch.spectrum.data();

    float all = 0.0f, low = 0.0f, high = 0.0f;
    std::array<float, kBands> magnitudes;
    for (int b = 0; b < kBands; ++b)
    {
        const auto ub = static_cast<std::size_t> (b);
        float sum = 0.0f;
        for (int k = bandLo[ub]; k < bandHi[ub]; ++k)
        {
            // The hypotenuse in double, rounded once: hypot's value without its library call.
            const auto& c = buf[static_cast<std::size_t> (k)];
            const double re = c.real(), im = c.imag();
            sum += static_cast<float> (std::sqrt (re * re + im * im));
        }
        magnitudes[ub] = sum * kMagnitudeNorm * kMagnitudeGain;
        float e = std::log1p (magnitudes[ub]);
        // A non-finite sample must not poison the envelope for the rest of the stream:
        // such a band counts as unchanged.
        if (!std::isfinite (e))
            e = prevLog[ub];

        if (hasPrev)
        {
            const float d = std::max (0.0f, e - prevLog[ub]);
            all += d;
            if (b < kLowBands)
                low += d;
            if (b >= kHighFirst && b < kHighFirst + kHighBands)
                high += d;
        }
        prevLog[ub] = e;
    }

    onset.push_back (all / kBands);
    onsetLow.push_back (low / kLowBands);
    onsetHigh.push_back (high / kHighBands);
    risingBands.push_back (bandRises.push (magnitudes.data()));
    hasPrev = true;
}
} // namespace lyr
