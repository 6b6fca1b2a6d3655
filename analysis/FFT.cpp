/*
 * Computes an in-place, unnormalised radix-2 discrete Fourier transform with a negative exponent,
 * for power-of-two sizes only. The constructor builds n/2 twiddle factors and a bit-reversal
 * permutation once. forward reorders the data by that table, then runs log2(n) butterfly passes
 * over it. forwardReal loads a real block as complex values into caller-supplied scratch of n
 * entries, transforms it there, and copies out the n/2 + 1 bins a real input needs.
 */
#include "analysis/FFT.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace lyr
{
FFT::FFT (int size) : n (size)
{
    // n & (n - 1) clears the lowest set bit, so it is zero only for powers of two: 8 passes, 12
    // throws.
    if (n < 2 || (n & (n - 1)) != 0)
        throw std::invalid_argument ("FFT size must be a power of two");

    twiddles.resize (static_cast<std::size_t> (n / 2));
    for (int k = 0; k < n / 2; ++k)
    {
        const double angle = k * (-2.0 * M_PI) / n;
        twiddles[static_cast<std::size_t> (k)] = { static_cast<float> (std::cos (angle)), static_cast<float> (std::sin (angle)) };
    }

    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    bitrev.resize (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b))
                r |= 1 << (bits - 1 - b);
        bitrev[static_cast<std::size_t> (i)] = r;
    }
}

void FFT::forward (std::complex<float>* data) const noexcept
{
    for (int i = 0; i < n; ++i)
        if (i < bitrev[static_cast<std::size_t> (i)])
            std::swap (data[i], data[bitrev[static_cast<std::size_t> (i)]]);

    for (int len = 2; len <= n; len <<= 1)
    {
        const int half = len / 2;
        // step spreads the shared table over the pass; with n = 8 and len = 4, the twiddles used
        // are 0 and 2.
        const int step = n / len;
        for (int s = 0; s < n; s += len)
            for (int j = 0; j < half; ++j)
            {
                const auto w = twiddles[static_cast<std::size_t> (j * step)];
                const auto u = data[s + j];
                const auto v = data[s + j + half] * w;
                data[s + j] = u + v;
                data[s + j + half] = u - v;
            }
    }
}

void FFT::forwardReal (const float* in, std::complex<float>* out, std::complex<float>* scratch) const noexcept
{
    for (int i = 0; i < n; ++i)
        scratch[i] = { in[i], 0.0f };
    forward (scratch);
    for (int k = 0; k <= n / 2; ++k)
        out[k] = scratch[k];
}
} // namespace lyr
