#include "analysis/pitch/PitchAnalyzer.h"

#include "analysis/core/InternalRate.h"
#include "analysis/core/Numeric.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace lyr
{
namespace
{
// Frame of 8192 samples (0.37 s at the internal rate: 2.69 Hz per bin, enough to part semitones above 80 Hz),
// analysed every 4096 samples (half overlap).
constexpr std::size_t kFrameSize = 8192;
constexpr std::size_t kHop = 4096;
constexpr std::size_t kBins = kFrameSize / 2 + 1;
constexpr float kHzPerBin = static_cast<float> (kInternalRate / kFrameSize); // 2.691650390625, exact
// |X| / 2048 turns a Hann-windowed sinusoid's peak bin into about its amplitude (8192 / 2 × 0.5 gain).
constexpr float kMagScale = 1.0f / 2048.0f;

// Peak picking and harmonic grouping below are fixed constants of the method; each comment says
// what the value does.
// Search range: 80.7 Hz to 4199 Hz, where fundamentals and their strong partials lie.
constexpr int kFirstBin = 30;
constexpr int kLastBin = 1560;
// Below this the frame is treated as silent.
constexpr float kSilentMag = 1e-6f;
// A peak must reach 2 % of the frame's largest one...
constexpr float kMinRelMag = 0.02f;
// ...and 2.5 times the mean of its neighbourhood at ±4 and ±6 bins (just outside the Hann main lobe).
constexpr float kProminence = 2.5f;
// Interpolation offsets beyond this mean the peak is not a clean lobe.
constexpr float kMaxOffset = 0.6f;
// Keeps the logarithm finite for an empty bin.
constexpr float kLogFloor = 1e-12f;
constexpr std::size_t kMaxPeaks = 24; // a frame keeps its 24 largest peaks

// Harmonics 2..8 are looked for above each base peak, within 10 cents plus 2.5 per harmonic number:
// real partials drift sharp and interpolation errors add up.
constexpr int kMaxHarmonic = 8;
constexpr double kBaseToleranceCents = 10.0;
constexpr double kToleranceCentsPerHarmonic = 2.5;
// A lone peak counts as a fundamental only when strong and low enough to be one.
constexpr float kLoneMaxHz = 2200.0f;
constexpr float kLoneMinRelMag = 0.25f;

/** A peak while picking: the bin keeps ties in bin order when sorting. */
struct Picked
{
    SpectralPeak peak;
    int bin = 0;
};

/** Per-thread transform and picking buffers: sized on first use, reused by every frame after,
    so several analysers on several threads need no locking and frames allocate nothing here. */
struct Scratch
{
    std::vector<float> windowed;
    std::vector<std::complex<float>> spectrum;
    std::vector<std::complex<float>> work;
    std::vector<float> mag;
    std::vector<Picked> picked;
    std::vector<SpectralPeak> byFreq;
    std::vector<unsigned char> used;

    Scratch() : windowed (kFrameSize), spectrum (kBins), work (kFrameSize), mag (kBins)
    {
        picked.reserve (kLastBin - kFirstBin + 1);
        byFreq.reserve (kMaxPeaks);
        used.reserve (kMaxPeaks);
    }
};

Scratch& scratch()
{
    thread_local Scratch s;
    return s;
}

/** Groups the kept peaks into fundamentals by matching harmonics 2..8 above each unused base. */
void groupHarmonics (const std::vector<SpectralPeak>& peaks, Scratch& s, std::vector<F0Candidate>& out)
{
    // Insertion sort: stable (equal frequencies keep their magnitude order) and allocation-free
    // for the at most 24 peaks. Frequencies are finite here.
    s.byFreq.assign (peaks.begin(), peaks.end());
    const std::size_t n = s.byFreq.size();
    for (std::size_t i = 1; i < n; ++i)
    {
        const SpectralPeak p = s.byFreq[i];
        std::size_t j = i;
        for (; j > 0 && p.freqHz < s.byFreq[j - 1].freqHz; --j)
            s.byFreq[j] = s.byFreq[j - 1];
        s.byFreq[j] = p;
    }
    s.used.assign (n, 0);

    int matches[kMaxHarmonic + 1];
    for (std::size_t i = 0; i < n; ++i)
    {
        if (s.used[i])
            continue;
        const double baseHz = s.byFreq[i].freqHz;
        const double baseRelMag = s.byFreq[i].relMag;
        double logSum = std::log2 (baseHz) * baseRelMag;
        double weight = baseRelMag;
        int count = 1;
        int matched = 0;

        for (int h = 2; h <= kMaxHarmonic; ++h)
        {
            const double tolerance = kToleranceCentsPerHarmonic * h + kBaseToleranceCents;
            const double target = baseHz * h;
            int best = -1;
            double bestDist = tolerance;
            for (std::size_t j = i + 1; j < n; ++j)
            {
                if (s.used[j])
                    continue;
                const double d = std::fabs (centsBetween (s.byFreq[j].freqHz, target));
                if (d < bestDist)
                {
                    bestDist = d;
                    best = static_cast<int> (j);
                }
            }
            if (best < 0)
                continue;
            const auto& p = s.byFreq[static_cast<std::size_t> (best)];
            matches[matched++] = best;
            logSum += (std::log2 (static_cast<double> (p.freqHz)) - std::log2 (static_cast<double> (h))) * p.relMag;
            weight += p.relMag;
            ++count;
        }

        const bool strongLone = s.byFreq[i].freqHz <= kLoneMaxHz && s.byFreq[i].relMag >= kLoneMinRelMag;
        if (count < 2 && !strongLone)
            continue; // a rejected base leaves its would-be harmonics to later bases

        s.used[i] = 1;
        for (int m = 0; m < matched; ++m)
            s.used[static_cast<std::size_t> (matches[m])] = 1;
        out.push_back ({static_cast<float> (std::exp2 (logSum / weight)), static_cast<float> (weight), count});
    }
}
} // namespace

PitchAnalyzer::PitchAnalyzer() : fft (static_cast<int> (kFrameSize)), window (kFrameSize)
{
    for (std::size_t n = 0; n < kFrameSize; ++n)
    {
        const float c =
            static_cast<float> (std::cos (2.0 * M_PI * static_cast<double> (n) / static_cast<double> (kFrameSize)));
        window[n] = 0.5f * (1.0f - c);
    }
    buffer.reserve (2 * kFrameSize);
}

void PitchAnalyzer::reset()
{
    buffer.clear();
    frames.clear();
    analysed = 0;
}

void PitchAnalyzer::push (const float* x, std::size_t n)
{
    if (n == 0)
        return;
    buffer.insert (buffer.end(), x, x + n);
    std::size_t start = 0;
    while (start + kFrameSize <= buffer.size())
    {
        processFrame (buffer.data() + start, analysed);
        ++analysed;
        start += kHop;
    }
    if (start > 0)
        buffer.erase (buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t> (start));
}

void PitchAnalyzer::processFrame (const float* frame, std::size_t index)
{
    Scratch& s = scratch();

    double sumSquares = 0.0;
    for (std::size_t n = 0; n < kFrameSize; ++n)
    {
        s.windowed[n] = frame[n] * window[n];
        sumSquares += static_cast<double> (frame[n]) * static_cast<double> (frame[n]);
    }

    PeakFrame out;
    out.time = static_cast<double> (index * kHop + kHop) / kInternalRate;

    // NaN or infinite input would poison every later comparison and sum: treat the frame as silent.
    if (!std::isfinite (sumSquares))
    {
        frames.push_back (std::move (out));
        return;
    }
    out.rms = static_cast<float> (std::sqrt (sumSquares / static_cast<double> (kFrameSize)));

    // The frame is real: the half-size transform gives the same bins at half the cost.
    fft.forwardReal (s.windowed.data(), s.spectrum.data(), s.work.data());
    float* mag = s.mag.data();
    for (std::size_t k = 0; k < kBins; ++k)
    {
        // |X| in double, rounded once: std::abs's value without its library call.
        const double re = s.spectrum[k].real(), im = s.spectrum[k].imag();
        mag[k] = static_cast<float> (std::sqrt (re * re + im * im)) * kMagScale;
    }

    float maxMag = 0.0f;
    for (int k = kFirstBin; k <= kLastBin; ++k)
        maxMag = std::max (maxMag, mag[k]);
    // Huge finite samples can still overflow the float transform.
    if (!(maxMag > kSilentMag) || !std::isfinite (maxMag))
    {
        frames.push_back (std::move (out));
        return;
    }

    s.picked.clear();
    const float minMag = kMinRelMag * maxMag;
    for (int k = kFirstBin; k <= kLastBin; ++k)
    {
        const float peak = mag[k];
        if (!(peak >= minMag))
            continue;
        if (!(peak > mag[k - 1] && peak >= mag[k + 1] && peak > mag[k - 2] && peak >= mag[k + 2]))
            continue;
        if (!(peak >= kProminence * ((mag[k - 6] + mag[k - 4] + mag[k + 4] + mag[k + 6]) / 4.0f)))
            continue;

        // Log-parabolic interpolation through the peak bin and its neighbours.
        const float below = std::log (mag[k - 1] + kLogFloor);
        const float centre = std::log (peak + kLogFloor);
        const float above = std::log (mag[k + 1] + kLogFloor);
        const float curvature = below - 2.0f * centre + above;
        const float delta = curvature < -1e-9f ? 0.5f * (below - above) / curvature : 0.0f;
        if (!(std::fabs (delta) <= kMaxOffset))
            continue;
        s.picked.push_back ({{(static_cast<float> (k) + delta) * kHzPerBin, peak, peak / maxMag}, k});
    }

    // Largest first; equal magnitudes stay in bin order, so results do not depend on the library's sort.
    const std::size_t kept = std::min (kMaxPeaks, s.picked.size());
    std::partial_sort (s.picked.begin(), s.picked.begin() + static_cast<std::ptrdiff_t> (kept), s.picked.end(),
                       [] (const Picked& x, const Picked& y)
                       { return x.peak.mag > y.peak.mag || (x.peak.mag == y.peak.mag && x.bin < y.bin); });
    out.peaks.reserve (kept);
    for (std::size_t i = 0; i < kept; ++i)
        out.peaks.push_back (s.picked[i].peak);

    groupHarmonics (out.peaks, s, out.f0s);
    frames.push_back (std::move (out));
}

std::vector<float> frameLevels (const std::vector<PeakFrame>& frames)
{
    std::vector<float> levels;
    levels.reserve (frames.size());
    for (const auto& frame : frames)
        levels.push_back (frame.rms);
    return levels;
}
} // namespace lyr
