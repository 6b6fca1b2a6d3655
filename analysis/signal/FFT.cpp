#include "analysis/signal/FFT.h"

#include "analysis/core/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace lyr
{
namespace
{
// Iterative radix-2 decimation in time over data already in bit-reversed order, m points,
// real and imaginary parts at re[i·S] and im[i·S]. Complex products are written out by hand:
// std::complex multiplication carries NaN recovery that blocks vectorisation.
template <int S>
void butterflies (float* __restrict re, float* __restrict im, int m, const float* twRe, const float* twIm) noexcept
{
    // Spans 2 and 4 together: their twiddles are 1 and -i, no multiplications needed.
    if (m >= 4)
    {
        for (int s = 0; s < m; s += 4)
        {
            const float ar = re[s * S], ai = im[s * S];
            const float br = re[(s + 1) * S], bi = im[(s + 1) * S];
            const float cr = re[(s + 2) * S], ci = im[(s + 2) * S];
            const float dr = re[(s + 3) * S], di = im[(s + 3) * S];
            const float e0r = ar + br, e0i = ai + bi, e1r = ar - br, e1i = ai - bi;
            const float o0r = cr + dr, o0i = ci + di, o1r = cr - dr, o1i = ci - di;
            re[s * S] = e0r + o0r;
            im[s * S] = e0i + o0i;
            re[(s + 2) * S] = e0r - o0r;
            im[(s + 2) * S] = e0i - o0i;
            // (o1) × (-i) = (o1i, -o1r)
            re[(s + 1) * S] = e1r + o1i;
            im[(s + 1) * S] = e1i - o1r;
            re[(s + 3) * S] = e1r - o1i;
            im[(s + 3) * S] = e1i + o1r;
        }
    }
    else if (m == 2)
    {
        const float ar = re[0], ai = im[0], br = re[S], bi = im[S];
        re[0] = ar + br;
        im[0] = ai + bi;
        re[S] = ar - br;
        im[S] = ai - bi;
        return;
    }

    for (int h = 4; h < m; h <<= 1)
    {
        const float* wr = twRe + h;
        const float* wi = twIm + h;
        for (int s = 0; s < m; s += 2 * h)
        {
            float* ar = re + s * S;
            float* ai = im + s * S;
            float* br = re + (s + h) * S;
            float* bi = im + (s + h) * S;
            for (int j = 0; j < h; ++j)
            {
                const float xr = br[j * S], xi = bi[j * S];
                const float vr = xr * wr[j] - xi * wi[j];
                const float vi = xr * wi[j] + xi * wr[j];
                const float ur = ar[j * S], ui = ai[j * S];
                ar[j * S] = ur + vr;
                ai[j * S] = ui + vi;
                br[j * S] = ur - vr;
                bi[j * S] = ui - vi;
            }
        }
    }
}
// Complex values (8 KB as split re and im) that the early stages work on while they sit in the
// first-level cache.
constexpr int kCacheBlock = 1024;

// Stages of span 2h and 4h in one pass over split data (h >= 4, a multiple of 4): the same
// butterflies as two radix-2 stages, with the second stage's upper twiddles taken as −i × the
// lower ones. The loop over j is element-wise, so the compiler runs it at the vector width.
LYR_VECTOR_CLONES
void radix4Pass (float* __restrict re, float* __restrict im, int m, int h, const float* __restrict twRe,
                 const float* __restrict twIm) noexcept
{
    const float* w1r = twRe + h;
    const float* w1i = twIm + h;
    const float* w2r = twRe + 2 * h;
    const float* w2i = twIm + 2 * h;
    for (int s = 0; s < m; s += 4 * h)
    {
        float* are = re + s;
        float* aim = im + s;
        float* bre = re + s + h;
        float* bim = im + s + h;
        float* cre = re + s + 2 * h;
        float* cim = im + s + 2 * h;
        float* dre = re + s + 3 * h;
        float* dim = im + s + 3 * h;
        // The four quarters never overlap.
        LYR_INDEPENDENT_ITERATIONS
        for (int j = 0; j < h; ++j)
        {
            const float ar = are[j], ai = aim[j], br = bre[j], bi = bim[j];
            const float cr = cre[j], ci = cim[j], dr = dre[j], di = dim[j];

            const float tr = br * w1r[j] - bi * w1i[j], ti = br * w1i[j] + bi * w1r[j];
            const float a1r = ar + tr, a1i = ai + ti, b1r = ar - tr, b1i = ai - ti;
            const float ur = dr * w1r[j] - di * w1i[j], ui = dr * w1i[j] + di * w1r[j];
            const float c1r = cr + ur, c1i = ci + ui, d1r = cr - ur, d1i = ci - ui;

            const float vr = c1r * w2r[j] - c1i * w2i[j], vi = c1r * w2i[j] + c1i * w2r[j];
            const float xr = d1r * w2r[j] - d1i * w2i[j], xi = d1r * w2i[j] + d1i * w2r[j];
            are[j] = a1r + vr;
            aim[j] = a1i + vi;
            cre[j] = a1r - vr;
            cim[j] = a1i - vi;
            bre[j] = b1r + xi;
            bim[j] = b1i - xr;
            dre[j] = b1r - xi;
            dim[j] = b1i + xr;
        }
    }
}

// One radix-2 stage of span 2h over split data (h >= 4, a multiple of 4).
LYR_VECTOR_CLONES
void radix2Pass (float* __restrict re, float* __restrict im, int m, int h, const float* __restrict twRe,
                 const float* __restrict twIm) noexcept
{
    const float* wr = twRe + h;
    const float* wi = twIm + h;
    for (int s = 0; s < m; s += 2 * h)
    {
        float* are = re + s;
        float* aim = im + s;
        float* bre = re + s + h;
        float* bim = im + s + h;
        // The two halves never overlap.
        LYR_INDEPENDENT_ITERATIONS
        for (int j = 0; j < h; ++j)
        {
            const float br = bre[j], bi = bim[j];
            const float vr = br * wr[j] - bi * wi[j], vi = br * wi[j] + bi * wr[j];
            const float ar = are[j], ai = aim[j];
            are[j] = ar + vr;
            aim[j] = ai + vi;
            bre[j] = ar - vr;
            bim[j] = ai - vi;
        }
    }
}
// Bins 1 .. m - 1 of a real input's spectrum (interleaved into out) from the half-size transform
// z of its sample pairs (split into re and im): z[k] and z[m - k] give the spectra of the even and
// the odd samples, recombined with the twiddles w[k] = exp(-2πik/2m).
LYR_VECTOR_CLONES
void splitHalves (const float* __restrict re, const float* __restrict im, int m, const float* __restrict wr,
                  const float* __restrict wi, float* __restrict out) noexcept
{
    for (int k = 1; k < m; ++k)
    {
        const float ar = re[k], ai = im[k], br = re[m - k], bi = im[m - k];
        const float er = 0.5f * (ar + br), ei = 0.5f * (ai - bi);
        const float odr = 0.5f * (ai + bi), odi = -0.5f * (ar - br);
        out[2 * k] = er + wr[k] * odr - wi[k] * odi;
        out[2 * k + 1] = ei + wr[k] * odi + wi[k] * odr;
    }
}
} // namespace

FFT::FFT (int size) : n (size)
{
    if (n < 2 || (n & (n - 1)) != 0)
        throw std::invalid_argument ("FFT size must be a power of two");

    twiddles.resize (static_cast<std::size_t> (n / 2));
    for (int k = 0; k < n / 2; ++k)
    {
        const double angle = k * (-2.0 * M_PI) / n;
        twiddles[static_cast<std::size_t> (k)] = {static_cast<float> (std::cos (angle)),
                                                  static_cast<float> (std::sin (angle))};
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

    // The stage of span 2h uses twiddles[j·n/(2h)], j < h: the same values, laid out contiguously.
    stageRe.assign (static_cast<std::size_t> (n), 0.0f);
    stageIm.assign (static_cast<std::size_t> (n), 0.0f);
    for (int h = 1; h < n; h <<= 1)
        for (int j = 0; j < h; ++j)
        {
            const auto w = twiddles[static_cast<std::size_t> (j * (n / (2 * h)))];
            stageRe[static_cast<std::size_t> (h + j)] = w.real();
            stageIm[static_cast<std::size_t> (h + j)] = w.imag();
        }

    // Reversing log2(n) bits of i < n/2 gives twice the reversal of its log2(n/2) bits.
    bitrevHalf.resize (static_cast<std::size_t> (n / 2));
    for (int i = 0; i < n / 2; ++i)
        bitrevHalf[static_cast<std::size_t> (i)] = bitrev[static_cast<std::size_t> (i)] / 2;
}

void FFT::forward (std::complex<float>* data) const noexcept
{
    for (int i = 0; i < n; ++i)
        if (i < bitrev[static_cast<std::size_t> (i)])
            std::swap (data[i], data[bitrev[static_cast<std::size_t> (i)]]);

    // std::complex<float> is laid out as two floats (real, imaginary).
    auto* f = reinterpret_cast<float*> (data);
    butterflies<2> (f, f + 1, n, stageRe.data(), stageIm.data());
}

void FFT::forwardReal (const float* in, std::complex<float>* out, std::complex<float>* scratch) const noexcept
{
    // The n reals as n/2 complex values z[k] = in[2k] + i·in[2k+1], transformed at half size,
    // then split into the spectra of the even and odd samples and recombined.
    const int m = n / 2;
    float* re = reinterpret_cast<float*> (scratch);
    float* im = re + m;
    if (m < 16)
    {
        for (int k = 0; k < m; ++k)
        {
            const int r = bitrevHalf[static_cast<std::size_t> (k)];
            re[r] = in[2 * k];
            im[r] = in[2 * k + 1];
        }
        butterflies<1> (re, im, m, stageRe.data(), stageIm.data());
    }
    else
    {
        // Bit reversal fused with the spans 2 and 4: positions s..s+3 (s a multiple of 4) take
        // z[r], z[r + m/2], z[r + m/4] and z[r + 3m/4], r being the reversal of s.
        const int q = m / 4;
        for (int s = 0; s < m; s += 4)
        {
            const int r = bitrevHalf[static_cast<std::size_t> (s)];
            const float ar = in[2 * r], ai = in[2 * r + 1];
            const float br = in[2 * (r + 2 * q)], bi = in[2 * (r + 2 * q) + 1];
            const float cr = in[2 * (r + q)], ci = in[2 * (r + q) + 1];
            const float dr = in[2 * (r + 3 * q)], di = in[2 * (r + 3 * q) + 1];
            const float e0r = ar + br, e0i = ai + bi, e1r = ar - br, e1i = ai - bi;
            const float o0r = cr + dr, o0i = ci + di, o1r = cr - dr, o1i = ci - di;
            re[s] = e0r + o0r;
            im[s] = e0i + o0i;
            re[s + 2] = e0r - o0r;
            im[s + 2] = e0i - o0i;
            re[s + 1] = e1r + o1i;
            im[s + 1] = e1i - o1r;
            re[s + 3] = e1r - o1i;
            im[s + 3] = e1i + o1r;
        }
        // The stages whose butterflies stay within a block of kCacheBlock values run block by
        // block, so each block stays in the first-level cache for all of them: the same
        // butterflies, in another order of independent steps.
        int h = 4;
        const int block = std::min (m, kCacheBlock);
        int blockEnd = h;
        while (4 * blockEnd <= block)
            blockEnd *= 4;
        for (int b = 0; b < m; b += block)
            for (int hb = h; hb < blockEnd; hb *= 4)
                radix4Pass (re + b, im + b, block, hb, stageRe.data(), stageIm.data());
        h = blockEnd;
        for (; 4 * h <= m; h *= 4)
            radix4Pass (re, im, m, h, stageRe.data(), stageIm.data());
        if (h < m)
            radix2Pass (re, im, m, h, stageRe.data(), stageIm.data());
    }

    out[0] = {re[0] + im[0], 0.0f};
    out[m] = {re[0] - im[0], 0.0f};
    // The span-n stage's twiddles are twiddles[k], k < m, at stageRe/stageIm + m.
    splitHalves (re, im, m, stageRe.data() + m, stageIm.data() + m, reinterpret_cast<float*> (out));
}
} // namespace lyr
