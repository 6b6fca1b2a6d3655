#pragma once
// The key network's activation over whole rows, in a form the compiler turns into vector code.
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace lyr::keynet
{
/** e^min(x, 0), within 2 units in the last place of std::exp down to x = -20 and 3e-9 below
    (Cephes' expf: a polynomial on x - n·ln 2, then 2^n put straight into the exponent bits).
    Exactly 1 at x >= 0. Branch-free and call-free, so a loop over it vectorises (given
    -fno-trapping-math under GCC, see harmony/CMakeLists.txt), where std::exp is a library call
    per value. */
inline float expNonPositive (float x) noexcept
{
    x = std::max (std::min (x, 0.0f), -20.0f);
    // Adding 1.5 × 2^23 rounds to a whole number n, which then sits in the low mantissa bits.
    constexpr float kRound = 12582912.0f;
    const float shifted = x * 1.44269504088896341f + kRound;
    const float n = shifted - kRound;
    std::int32_t bits;
    std::memcpy (&bits, &shifted, sizeof bits);
    std::int32_t kRoundBits;
    std::memcpy (&kRoundBits, &kRound, sizeof kRoundBits);
    const std::int32_t scaleBits = (bits - kRoundBits + 127) * (1 << 23);
    float scale;
    std::memcpy (&scale, &scaleBits, sizeof scale);

    // ln 2 in two parts, so that x - n·ln 2 stays exact for the n that occur here.
    const float r = (x - n * 0.693359375f) - n * -2.12194440e-4f;
    float p = 1.9875691500e-4f;
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    return (p * r * r + r + 1.0f) * scale;
}

/** v[i] = ELU(v[i] + bias) for i < n: the sum where it is at least 0, else e^sum - 1. */
inline void addBiasElu (float* v, int n, float bias) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float x = v[i] + bias;
        const float negative = expNonPositive (x) - 1.0f;
        v[i] = x >= 0.0f ? x : negative;
    }
}
} // namespace lyr::keynet
