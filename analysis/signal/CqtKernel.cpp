#include "analysis/signal/CqtKernel.h"

#include "analysis/core/InternalRate.h"
#include "analysis/core/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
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

// Eight floats as one value: one AVX2 register in the AVX2 build, two SSE or NEON registers
// elsewhere. Only used inside single functions: passing them between functions would depend on
// the build.
typedef float Float8 __attribute__ ((vector_size (32)));
#if !defined(__clang__)
typedef int Int8 __attribute__ ((vector_size (32)));
#endif

// Runs are padded with zero values to whole rounds of the sums below: 8 complex slots, 64 bytes.
constexpr int kRunSlots = 8;
constexpr std::size_t kAlignBytes = 64;
constexpr std::size_t kAlignFloats = kAlignBytes / sizeof (float);

// Each constant-Q bin: the complex sum of spectrum × kernel over its run, then the magnitude.
// Both are interleaved (re, im): the even lanes of a gather re·re and the odd ones im·im, the
// lanes of b (kernel parts swapped) re·im and im·re. Four vector sums side by side keep the
// additions' latency from bounding the loop; they are combined in a fixed order, so every build
// computes the same values.
LYR_VECTOR_CLONES
void sumRuns (const float* __restrict spectrum, const int* __restrict runFirst, const int* __restrict runOffset,
              const float* __restrict values, float* __restrict mag) noexcept
{
    for (int k = 0; k < CqtKernel::kBins; ++k)
    {
        const int length = 2 * (runOffset[k + 1] - runOffset[k]);
        const float* x = spectrum + 2 * runFirst[k];
        const float* w = values + 2 * runOffset[k];
        Float8 a0 = {}, a1 = {}, b0 = {}, b1 = {};
        for (int i = 0; i < length; i += 16)
        {
            Float8 x0, x1, w0, w1;
            std::memcpy (&x0, x + i, sizeof x0);
            std::memcpy (&x1, x + i + 8, sizeof x1);
            std::memcpy (&w0, w + i, sizeof w0);
            std::memcpy (&w1, w + i + 8, sizeof w1);
#if defined(__clang__)
            const Float8 s0 = __builtin_shufflevector (w0, w0, 1, 0, 3, 2, 5, 4, 7, 6);
            const Float8 s1 = __builtin_shufflevector (w1, w1, 1, 0, 3, 2, 5, 4, 7, 6);
#else
            const Float8 s0 = __builtin_shuffle (w0, Int8{1, 0, 3, 2, 5, 4, 7, 6});
            const Float8 s1 = __builtin_shuffle (w1, Int8{1, 0, 3, 2, 5, 4, 7, 6});
#endif
            a0 += x0 * w0;
            a1 += x1 * w1;
            b0 += x0 * s0;
            b1 += x1 * s1;
        }
        const Float8 a = a0 + a1, b = b0 + b1;
        const float re = ((a[0] - a[1]) + (a[2] - a[3])) + ((a[4] - a[5]) + (a[6] - a[7]));
        const float im = ((b[0] + b[1]) + (b[2] + b[3])) + ((b[4] + b[5]) + (b[6] + b[7]));
        const float m = std::sqrt (re * re + im * im);
        // A block of huge samples could overflow; keep every stored magnitude finite.
        mag[k] = std::isfinite (m) ? m : 0.0f;
    }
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
            // Runs start on whole rounds of slots, so that an aligned spectrum is read aligned.
            runFirst[static_cast<std::size_t> (k)] =
                entries[static_cast<std::size_t> (first)].bin / kRunSlots * kRunSlots;
            slots = entries[static_cast<std::size_t> (last - 1)].bin - runFirst[static_cast<std::size_t> (k)] + 1;
            slots = (slots + kRunSlots - 1) / kRunSlots * kRunSlots;
        }
        runOffset[static_cast<std::size_t> (k + 1)] = runOffset[static_cast<std::size_t> (k)] + slots;
    }
    // Room to start the runs on a 64-byte boundary.
    runValues.assign (static_cast<std::size_t> (2 * runOffset[kBins] + kAlignFloats), 0.0f);
    float* runs = runValues.data() + runStart();
    for (int k = 0; k < kBins; ++k)
        for (int e = starts[static_cast<std::size_t> (k)]; e < starts[static_cast<std::size_t> (k + 1)]; ++e)
        {
            const auto& entry = entries[static_cast<std::size_t> (e)];
            const auto slot = static_cast<std::size_t> (runOffset[static_cast<std::size_t> (k)] + entry.bin -
                                                        runFirst[static_cast<std::size_t> (k)]);
            runs[2 * slot] = entry.value.real();
            runs[2 * slot + 1] = entry.value.imag();
        }
}

void CqtKernel::magnitudes (const std::complex<float>* spectrum, float* mag) const noexcept
{
    sumRuns (reinterpret_cast<const float*> (spectrum), runFirst.data(), runOffset.data(),
             runValues.data() + runStart(), mag);
}

std::size_t CqtKernel::runStart() const noexcept
{
    const auto address = reinterpret_cast<std::uintptr_t> (runValues.data());
    return (kAlignBytes - address % kAlignBytes) % kAlignBytes / sizeof (float);
}
} // namespace lyr
