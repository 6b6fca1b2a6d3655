#include "analysis/tempo/TempoAcf.h"
#include "analysis/signal/FFT.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace lyr::tempo
{
namespace
{
constexpr int kDetrendHalf = 43;   // 43 frames either side: about one second of running mean
constexpr double kGridStep = 0.05; // BPM between comb grid points
constexpr double kNoScore = -1e9;  // below any comb score
// Envelope values are mean log-energy rises; float rounding of a steady tone stays near 1e-6,
// while a click at -80 dBFS still rises by about 3e-4.
constexpr float kFlatRange = 1e-5f;
} // namespace

Acf computeAcf (const float* env, int n, int maxLag)
{
    Acf acf;
    const int m = std::min (n - 1, maxLag);
    acf.values.assign (static_cast<std::size_t> (std::max (0, m + 2)), 0.0f);
    if (n < 1 || m < 0)
        return acf;

    int size = 1;
    while (size < 2 * n)
        size *= 2;
    std::vector<std::complex<float>> buf (static_cast<std::size_t> (size));

    // Running mean over [i − 43, i + 44), cut at the ends; only rises above it count.
    std::vector<double> prefix (static_cast<std::size_t> (n) + 1, 0.0);
    for (int i = 0; i < n; ++i)
        prefix[static_cast<std::size_t> (i) + 1] = prefix[static_cast<std::size_t> (i)] + env[i];
    for (int i = 0; i < n; ++i)
    {
        const int lo = std::max (0, i - kDetrendHalf);
        const int hi = std::min (n, i + kDetrendHalf + 1);
        const auto mean = static_cast<float> (
            (prefix[static_cast<std::size_t> (hi)] - prefix[static_cast<std::size_t> (lo)]) / (hi - lo));
        buf[static_cast<std::size_t> (i)] = {std::max (0.0f, env[i] - mean), 0.0f};
    }

    // Wiener-Khinchin: the zero padding to at least 2n keeps the correlation linear.
    const FFT fft (size);
    fft.forward (buf.data());
    for (auto& c : buf)
    {
        const bool infinite = std::isinf (c.real()) || std::isinf (c.imag());
        c = {infinite ? std::numeric_limits<float>::infinity() : c.real() * c.real() + c.imag() * c.imag(), 0.0f};
    }
    fft.forward (buf.data());

    const double r0 = buf[0].real();
    if (!(r0 > 0.0))
        return acf;
    for (int k = 0; k <= m; ++k)
        acf.values[static_cast<std::size_t> (k)] =
            static_cast<float> (buf[static_cast<std::size_t> (k)].real() / r0 * n / double (n - k));
    return acf;
}

AcfEstimate estimate (const Acf& acf, double lo, double hi)
{
    if (hi < lo)
        return {lo, kNoScore};

    std::vector<double> scores;
    scores.reserve (static_cast<std::size_t> ((hi - lo) / kGridStep) + 2);
    for (double b = lo; b <= hi; b += kGridStep)
    {
        const double lag = kLagToBpm / b;
        const auto& v = acf.values;
        scores.push_back (interp (v, lag) + 0.5 * interp (v, 2.0 * lag) + 0.33 * interp (v, 3.0 * lag) +
                          0.25 * interp (v, 4.0 * lag));
    }

    std::size_t best = 0;
    double bestScore = kNoScore;
    for (std::size_t j = 0; j < scores.size(); ++j)
        if (scores[j] > bestScore)
        {
            bestScore = scores[j];
            best = j;
        }

    AcfEstimate e{lo + static_cast<double> (best) * kGridStep, bestScore};
    if (best >= 1 && best + 1 < scores.size())
    {
        const double a = scores[best - 1], s = scores[best], c = scores[best + 1];
        const double den = a - 2.0 * s + c;
        if (den < -1e-12)
            e.bpm += (a - c) * 0.5 / den * kGridStep;
    }
    return e;
}

std::vector<float> smooth3 (const std::vector<float>& x)
{
    const std::size_t n = x.size();
    std::vector<float> sm (n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const float prev = x[i == 0 ? 0 : i - 1];
        const float next = x[i + 1 < n ? i + 1 : n - 1];
        sm[i] = 0.25f * prev + 0.5f * x[i] + 0.25f * next;
    }
    return sm;
}

double fold (const std::vector<float>& x, double p, double first, double limit) noexcept
{
    double sum = 0.0;
    int count = 0;
    for (double pos = first; pos < limit; pos = first + count * p)
    {
        sum += interp (x, pos);
        ++count;
        if (!(p > 0.0))
            break; // a period of zero would never leave the envelope
    }
    return count > 0 ? sum / count : 0.0;
}

bool isFlat (const float* env, int n) noexcept
{
    if (n < 1)
        return true;
    const auto [lo, hi] = std::minmax_element (env, env + n);
    return !(*hi - *lo >= kFlatRange);
}
} // namespace lyr::tempo
