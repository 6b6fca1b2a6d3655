#include "analysis/signal/CqtKernel.h"

#include "analysis/core/InternalRate.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace lyr
{
namespace
{
// C1 in Hz (MIDI note 24 with A4 = 440 Hz): the lowest bin.
constexpr double kLowestHz = 32.70319566257483;
constexpr double kBinsPerOctave = 36.0;
// Q = 1 / (2^(1/36) − 1), the quality factor of 36 bins per octave (Brown, "Calculation of a
// constant Q spectral transform", JASA 1991); a bin's window is Q periods of its frequency long.
constexpr double kQ = 51.438625969451479;
constexpr double kQTimesRate = kQ * kInternalRate; // window length in samples times the bin frequency
// The shortest window, for bins whose Q periods would be shorter. A fixed constant of the method.
constexpr int kMinWindow = 16;
// Kernel values below this share of the bin's largest are dropped (about −80 dB): what they would
// add is below the float rounding of the magnitudes. A fixed constant of the method.
constexpr float kKeepFraction = 1e-4f;

// Four floats as one value: GCC and Clang map this to SSE or NEON registers, which lets the
// sums below run four lanes at a time without relaxing floating-point rules globally.
typedef float Float4 __attribute__ ((vector_size (16)));

inline Float4 load4 (const float* p) noexcept
{
    Float4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

// (a, b, c, d) -> (b, a, d, c): real and imaginary parts of two complex values swapped.
inline Float4 swapPairs (Float4 v) noexcept
{
#if defined(__clang__)
    return __builtin_shufflevector (v, v, 1, 0, 3, 2);
#else
    typedef int Int4 __attribute__ ((vector_size (16)));
    return __builtin_shuffle (v, Int4{1, 0, 3, 2});
#endif
}
} // namespace

const CqtKernel& CqtKernel::get()
{
    static const CqtKernel kernel;
    return kernel;
}

CqtKernel::CqtKernel() : fft (kBlock)
{
    starts.assign (kBins + 1, 0);
    std::vector<std::complex<float>> work (static_cast<std::size_t> (kBlock));

    for (int k = 0; k < kBins; ++k)
    {
        const double f = kLowestHz * std::pow (2.0, k / kBinsPerOctave);
        const int len = std::clamp (static_cast<int> (std::ceil (kQTimesRate / f)), kMinWindow, kBlock);

        std::vector<double> w (static_cast<std::size_t> (len));
        double sum = 0.0;
        for (int n = 0; n < len; ++n)
        {
            w[static_cast<std::size_t> (n)] = 0.5 * (1.0 - std::cos (2.0 * M_PI * (n + 0.5) / len));
            sum += w[static_cast<std::size_t> (n)];
        }

        std::fill (work.begin(), work.end(), std::complex<float>{});
        const int offset = (kBlock - len) / 2;
        for (int n = 0; n < len; ++n)
        {
            const double gain = 2.0 * w[static_cast<std::size_t> (n)] / sum;
            const double phase = 2.0 * M_PI * f * (n - len / 2) / kInternalRate;
            work[static_cast<std::size_t> (offset + n)] = {static_cast<float> (gain * std::cos (phase)),
                                                           static_cast<float> (gain * std::sin (phase))};
        }
        fft.forward (work.data());

        float peak = 0.0f;
        for (int j = 0; j < kSpectrum; ++j)
            peak = std::max (peak, std::abs (work[static_cast<std::size_t> (j)]));
        for (int j = 0; j < kSpectrum; ++j)
        {
            const auto v = work[static_cast<std::size_t> (j)];
            if (std::abs (v) >= kKeepFraction * peak)
                entries.push_back ({j, {v.real() / kBlock, -v.imag() / kBlock}});
        }
        starts[static_cast<std::size_t> (k + 1)] = static_cast<int> (entries.size());
    }

    runFirst.assign (kBins, 0);
    runOffset.assign (kBins + 1, 0);
    for (int k = 0; k < kBins; ++k)
    {
        const int first = starts[static_cast<std::size_t> (k)];
        const int last = starts[static_cast<std::size_t> (k + 1)];
        int slots = 0;
        if (last > first)
        {
            runFirst[static_cast<std::size_t> (k)] = entries[static_cast<std::size_t> (first)].bin;
            slots =
                entries[static_cast<std::size_t> (last - 1)].bin - entries[static_cast<std::size_t> (first)].bin + 1;
            slots += slots & 1;
        }
        runOffset[static_cast<std::size_t> (k + 1)] = runOffset[static_cast<std::size_t> (k)] + slots;
    }
    runValues.assign (static_cast<std::size_t> (2 * runOffset[kBins]), 0.0f);
    for (int k = 0; k < kBins; ++k)
        for (int e = starts[static_cast<std::size_t> (k)]; e < starts[static_cast<std::size_t> (k + 1)]; ++e)
        {
            const auto& entry = entries[static_cast<std::size_t> (e)];
            const auto slot = static_cast<std::size_t> (runOffset[static_cast<std::size_t> (k)] + entry.bin -
                                                        runFirst[static_cast<std::size_t> (k)]);
            runValues[2 * slot] = entry.value.real();
            runValues[2 * slot + 1] = entry.value.imag();
        }
}

void CqtKernel::magnitudes (const std::complex<float>* spectrum, float* mag) const noexcept
{
    const float* spec = reinterpret_cast<const float*> (spectrum);
    for (int k = 0; k < kBins; ++k)
    {
        const int begin = 2 * runOffset[static_cast<std::size_t> (k)];
        const int end = 2 * runOffset[static_cast<std::size_t> (k + 1)];
        const float* s = spec + 2 * runFirst[static_cast<std::size_t> (k)];
        const float* v = runValues.data() + begin;

        // Spectrum × value with both interleaved: sumA gathers re·re in even and im·im in odd
        // lanes, sumB (value parts swapped) re·im and im·re.
        Float4 sumA = {}, sumB = {};
        for (int i = 0; i < end - begin; i += 4)
        {
            const Float4 x = load4 (s + i);
            const Float4 w = load4 (v + i);
            sumA += x * w;
            sumB += x * swapPairs (w);
        }
        const float re = (sumA[0] + sumA[2]) - (sumA[1] + sumA[3]);
        const float im = (sumB[0] + sumB[2]) + (sumB[1] + sumB[3]);
        const float m = std::sqrt (re * re + im * im);
        // A block of huge samples could overflow; keep every stored magnitude finite.
        mag[k] = std::isfinite (m) ? m : 0.0f;
    }
}
} // namespace lyr
