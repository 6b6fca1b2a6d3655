#include "analysis/signal/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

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

// Short vectors that GCC and Clang map to SSE or NEON registers: the dot product below runs
// several lanes at a time without relaxing floating-point rules globally.
typedef float Float4 __attribute__ ((vector_size (16)));
typedef double Double2 __attribute__ ((vector_size (16)));

inline Float4 load4 (const float* p) noexcept
{
    Float4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

// Σ kernel[m] × x[m] over the taps, kernel[m] = gl·lo[m] + fr·hi[m] (or lo[m] alone when not
// Interpolate): products in float, sums in double. Four double accumulators keep the
// additions' latency off the critical path.
template <bool Interpolate>
double dot (const float* lo, const float* hi, float gl, float fr, const float* x, int taps,
            std::integral_constant<bool, Interpolate>) noexcept
{
    const Float4 gl4 = {gl, gl, gl, gl}, fr4 = {fr, fr, fr, fr};
    auto kernel4 = [&] (int m) noexcept
    {
        if constexpr (Interpolate)
            return gl4 * load4 (lo + m) + fr4 * load4 (hi + m);
        else
            return load4 (lo + m);
    };
    Double2 acc0 = {}, acc1 = {}, acc2 = {}, acc3 = {};
    int m = 0;
    for (; m + 8 <= taps; m += 8)
    {
        const Float4 p = kernel4 (m) * load4 (x + m);
        const Float4 q = kernel4 (m + 4) * load4 (x + m + 4);
        acc0 += Double2{p[0], p[1]};
        acc1 += Double2{p[2], p[3]};
        acc2 += Double2{q[0], q[1]};
        acc3 += Double2{q[2], q[3]};
    }
    for (; m + 4 <= taps; m += 4)
    {
        const Float4 p = kernel4 (m) * load4 (x + m);
        acc0 += Double2{p[0], p[1]};
        acc1 += Double2{p[2], p[3]};
    }
    acc0 += acc2;
    acc1 += acc3;
    double acc = (acc0[0] + acc0[1]) + (acc1[0] + acc1[1]);
    for (; m < taps; ++m)
    {
        const float k = Interpolate ? gl * lo[m] + fr * hi[m] : lo[m];
        acc += static_cast<double> (k * x[m]);
    }
    return acc;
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
    const double available = static_cast<double> (pending.size());
    const int taps = 2 * half;
    const float* rows = phases.data();

    while (available > position + half + 1)
    {
        const auto b = static_cast<std::ptrdiff_t> (std::floor (position));
        const double f = position - static_cast<double> (b);
        // Tap m sits at offset j = m + 1 - half, i.e. table index oversample × (1 - f) + oversample × m.
        const double t0 = phasesPerSample * (1.0 - f);
        const int i0 = static_cast<int> (t0);
        const float fr = static_cast<float> (t0 - i0);
        const float* lo = rows + static_cast<std::ptrdiff_t> (i0) * taps;
        const float* hi = lo + taps;
        const float* x = pending.data() + b + 1 - half;

        // Products in float, sums in double, four lanes at a time. On a whole-sample position
        // (every output of an integer ratio such as 44100 → 22050) the interpolation weight of
        // the next row is 0 and the kernel is that row exactly.
        const double acc = fr == 0.0f ? dot (lo, lo, 1.0f, 0.0f, x, taps, std::false_type{})
                                      : dot (lo, hi, 1.0f - fr, fr, x, taps, std::true_type{});
        out.push_back (static_cast<float> (acc));
        position += step;
    }

    const std::ptrdiff_t d = static_cast<std::ptrdiff_t> (std::floor (position)) - half;
    if (d > kCompactAfter)
    {
        pending.erase (pending.begin(), pending.begin() + d);
        position -= static_cast<double> (d);
    }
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
