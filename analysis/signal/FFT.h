#pragma once
#include <complex>
#include <vector>

namespace lyr
{
/** Complex single-precision FFT of one fixed power-of-two size (iterative radix 2).
    Immutable after construction: one object may be used by several threads at once. */
class FFT
{
public:
    /** Throws std::invalid_argument("FFT size must be a power of two") when n < 2 or not 2^k. */
    explicit FFT (int n);

    int size() const noexcept { return n; }

    /** In-place forward transform of n values, unnormalised: a real sinusoid of amplitude A
        on an exact bin gives magnitude A·n/2 there. */
    void forward (std::complex<float>* data) const noexcept;

    /** Spectrum of n real samples: writes bins 0..n/2 (n/2 + 1 values) into out.
        scratch (n values) is overwritten; nothing is allocated. */
    void forwardReal (const float* in, std::complex<float>* out, std::complex<float>* scratch) const noexcept;

private:
    int n;
    std::vector<std::complex<float>> twiddles; // exp(-2πik/n), k < n/2
    std::vector<int> bitrev;                   // i with its log2(n) low bits reversed
    // Derived tables for speed. Stage twiddles: entry h + j = exp(-2πij/(2h)) for the stage
    // whose butterflies span 2h (contiguous per stage, real and imaginary parts apart).
    std::vector<float> stageRe, stageIm;
    std::vector<int> bitrevHalf; // bit reversal for the n/2-point transform
};
} // namespace lyr
