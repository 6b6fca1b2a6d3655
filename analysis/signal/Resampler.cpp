#include "analysis/signal/Resampler.h"

#include "analysis/core/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace lyr
{
namespace
{
// Rates this resampler accepts, in Hz: anything outside is not audio we could make sense of.
constexpr double kMinRate = 1.0;
constexpr double kMaxRate = 1.0e6;
// Largest down-sampling ratio: the table grows with the ratio (2 × ceil(16 × ratio) × 256 + 1
// values, 2 MB at 64); 1 MHz into the engine's 22050 Hz is about 45.
constexpr double kMaxRatio = 64.0;
// Kernel half-length in output periods, and the pass band as a fraction of the lower Nyquist
// (fixed constants of the method).
constexpr double kHalfWidthPerRatio = 16.0;
constexpr int kMinHalfWidth = 16; // up-sampling: 16 input samples either side
constexpr double kCutoff = 0.96;
// Rates closer than this are taken as equal (copy, no filtering).
constexpr double kSameRate = 1e-6;
// History is compacted once more than this many input samples have been consumed.
constexpr std::ptrdiff_t kCompactAfter = 4096;

// The most taps an output sums: 2 × ceil(16 × the largest ratio).
constexpr int kMaxTaps = 2 * static_cast<int> (kHalfWidthPerRatio * kMaxRatio);
// Double sums side by side: enough that the additions' latency does not bound the loop.
constexpr int kLanes = 16; // combined below in halves: 8, 4, 2, 1

/** Appends every output sample that the history makes available, starting at position (in input
    samples, history[0] at 0) and advancing by step; returns the position after the last one.
    An output is Σ kernel[m] × x[m] over the 2·half taps around floor(position), the kernel
    interpolated between two table rows: the products in float, then summed in double in
    kLanes lanes combined in a fixed order, so every build computes the same values. Cost:
    about 2·half products and sums per output. */
LYR_VECTOR_CLONES
double convertAvailable (const std::vector<float>& history, double position, double step, int half, int phasesPerSample,
                         const float* rows, std::vector<float>& out)
{
    const double available = static_cast<double> (history.size());
    const int taps = 2 * half;
    float products[kMaxTaps];
    while (available > position + half + 1)
    {
        const auto b = static_cast<std::ptrdiff_t> (std::floor (position));
        const double f = position - static_cast<double> (b);
        // Tap m reads table index oversample × (1 - f) + oversample × m: row i0, and the next row
        // weighted fr.
        const double t0 = phasesPerSample * (1.0 - f);
        const int i0 = static_cast<int> (t0);
        const float fr = static_cast<float> (t0 - i0);
        const float* lo = rows + static_cast<std::ptrdiff_t> (i0) * taps;
        const float* hi = lo + taps;
        const float* x = history.data() + b + 1 - half;

        // On a whole-sample position (every output of an integer ratio such as 44100 → 22050)
        // the next row's weight is 0 and the kernel is that row exactly.
        if (fr == 0.0f)
            for (int m = 0; m < taps; ++m)
                products[m] = lo[m] * x[m];
        else
            for (int m = 0; m < taps; ++m)
                products[m] = ((1.0f - fr) * lo[m] + fr * hi[m]) * x[m];

        double lanes[kLanes] = {};
        int m = 0;
        for (; m + kLanes <= taps; m += kLanes)
            for (int l = 0; l < kLanes; ++l)
                lanes[l] += static_cast<double> (products[m + l]);
        // Combined in halves, so the additions' latency counts only four times.
        for (int l = 0; l < 8; ++l)
            lanes[l] += lanes[l + 8];
        for (int l = 0; l < 4; ++l)
            lanes[l] += lanes[l + 4];
        double sum = (lanes[0] + lanes[2]) + (lanes[1] + lanes[3]);
        for (; m < taps; ++m)
            sum += static_cast<double> (products[m]);
        out.push_back (static_cast<float> (sum));
        position += step;
    }
    return position;
}
// Outputs of the halving case summed side by side.
constexpr int kHalvingLanes = 16;

/** The halving case, every other input sample on whole-sample positions (44100 → 22050 Hz, by
    far the most common): every output uses the same kernel row, and its taps lie two samples on
    from the previous output's. With the input x split into its even samples e and odd samples o,
    tap m of output k is e[k + m/2] for even m and o[k + m/2] for odd m, so one tap of
    kHalvingLanes outputs is one contiguous load. Writes outputs 0 .. count - 1 (count a multiple
    of kHalvingLanes); each adds its products in tap order, in double. */
LYR_VECTOR_CLONES
void halve (const float* __restrict even, const float* __restrict odd, const float* __restrict row, int taps, int count,
            float* __restrict out) noexcept
{
    for (int k = 0; k < count; k += kHalvingLanes)
    {
        double sums[kHalvingLanes] = {};
        for (int m = 0; m < taps; m += 2)
        {
            const float k0 = row[m], k1 = row[m + 1];
            const float* e = even + k + m / 2;
            const float* o = odd + k + m / 2;
            for (int l = 0; l < kHalvingLanes; ++l)
                sums[l] += static_cast<double> (k0 * e[l]);
            for (int l = 0; l < kHalvingLanes; ++l)
                sums[l] += static_cast<double> (k1 * o[l]);
        }
        for (int l = 0; l < kHalvingLanes; ++l)
            out[k + l] = static_cast<float> (sums[l]);
    }
}
} // namespace

bool Resampler::isUsableRate (double rate) noexcept
{
    return std::isfinite (rate) && rate >= kMinRate && rate <= kMaxRate;
}

void Resampler::prepare (double inRate, double outRate)
{
    refused = !isUsableRate (inRate) || !isUsableRate (outRate) || inRate / outRate > kMaxRatio;
    if (refused)
    {
        copying = false;
        step = 1.0;
        kernelTable.clear();
        phases.clear();
        reset();
        return;
    }

    copying = std::abs (inRate - outRate) < kSameRate;
    step = inRate / outRate;
    half = step > 1.0 ? static_cast<int> (std::ceil (kHalfWidthPerRatio * step)) : kMinHalfWidth;
    const double c = std::min (outRate / inRate, 1.0) * kCutoff;

    const int size = 2 * half * phasesPerSample + 1;
    kernelTable.assign (static_cast<std::size_t> (size), 0.0f);
    for (int k = 0; k < size; ++k)
    {
        const double x = static_cast<double> (k - phasesPerSample * half) / phasesPerSample;
        const double y = c * x;
        const double sinc = std::abs (y) < 1e-9 ? 1.0 : std::sin (M_PI * y) / (M_PI * y);
        const double window = 0.5 * (1.0 + std::cos (M_PI * x / half));
        kernelTable[static_cast<std::size_t> (k)] = static_cast<float> (c * sinc * window);
    }

    const int taps = 2 * half;
    // Rows 0..oversample, plus a zero row read (with weight 0) when the phase is exactly 0.
    phases.assign (static_cast<std::size_t> ((phasesPerSample + 2) * taps), 0.0f);
    for (int p = 0; p <= phasesPerSample; ++p)
        for (int m = 0; m < taps; ++m)
        {
            // Index size - 1 is the kernel's edge, which kernel() reads as 0.
            const int i = p + phasesPerSample * m;
            if (i < size - 1)
                phases[static_cast<std::size_t> (p * taps + m)] = kernelTable[static_cast<std::size_t> (i)];
        }
    reset();
}

void Resampler::reset()
{
    if (refused)
    {
        pending.clear();
        position = 0.0;
        return;
    }
    pending.assign (static_cast<std::size_t> (half), 0.0f);
    position = half;
}

float Resampler::kernel (double x) const
{
    const double t = phasesPerSample * (half + x);
    // Tested before the conversion: (int) of a NaN or of a value beyond int is undefined.
    if (!(t > -1.0 && t < static_cast<double> (kernelTable.size()) - 1.0))
        return 0.0f;
    const int i = static_cast<int> (t);
    const float f = static_cast<float> (t - i);
    return (1.0f - f) * kernelTable[static_cast<std::size_t> (i)] + f * kernelTable[static_cast<std::size_t> (i + 1)];
}

void Resampler::process (const float* in, int n, std::vector<float>& out)
{
    if (refused || n <= 0 || in == nullptr)
        return;
    if (copying)
    {
        out.insert (out.end(), in, in + n);
        return;
    }

    pending.insert (pending.end(), in, in + n);
    if (step == 2.0 && position == std::floor (position))
        convertHalvingBlocks (out);
    position = convertAvailable (pending, position, step, half, phasesPerSample, phases.data(), out);

    const std::ptrdiff_t d = static_cast<std::ptrdiff_t> (std::floor (position)) - half;
    if (d > kCompactAfter)
    {
        pending.erase (pending.begin(), pending.begin() + d);
        position -= static_cast<double> (d);
    }
}

void Resampler::convertHalvingBlocks (std::vector<float>& out)
{
    // The outputs the history makes available, as convertAvailable counts them, in whole blocks.
    const double available = static_cast<double> (pending.size());
    int count = 0;
    for (double p = position; available > p + half + 1; p += step)
        ++count;
    count -= count % kHalvingLanes;
    if (count == 0)
        return;

    // The taps of the first output start at floor(position) + 1 - half.
    const auto first = static_cast<std::ptrdiff_t> (position) + 1 - half;
    const int taps = 2 * half;
    // The last output reads pairs up to count - 1 + half - 1.
    const auto pairs = static_cast<std::size_t> (count + half - 1);
    evens.resize (pairs);
    odds.resize (pairs);
    const float* x = pending.data() + first;
    for (std::size_t j = 0; j < pairs; ++j)
    {
        evens[j] = x[2 * j];
        odds[j] = x[2 * j + 1];
    }
    const std::size_t start = out.size();
    out.resize (start + static_cast<std::size_t> (count));
    // On whole-sample positions the kernel is the row of phase oversample, taken whole.
    halve (evens.data(), odds.data(), phases.data() + static_cast<std::ptrdiff_t> (phasesPerSample) * taps, taps, count,
           out.data() + start);
    position += 2.0 * count;
}

std::vector<float> resampleBuffer (const std::vector<float>& in, double inRate, double outRate)
{
    Resampler r;
    r.prepare (inRate, outRate);
    std::vector<float> out;
    if (r.rejected() || in.empty())
        return out;
    out.reserve (static_cast<std::size_t> (outRate * static_cast<double> (in.size()) / inRate) + 16);
    // process() counts in int: very long buffers go through in slices.
    constexpr std::size_t kSlice = std::size_t{1} << 30;
    for (std::size_t start = 0; start < in.size(); start += kSlice)
        r.process (in.data() + start, static_cast<int> (std::min (kSlice, in.size() - start)), out);
    return out;
}
} // namespace lyr
