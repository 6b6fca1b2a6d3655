#include "analysis/tempo/TempoAcf.h"
#include "analysis/core/VectorClones.h"
#include "analysis/signal/FFT.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>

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

/** The transform of a given size, built on this thread's first request and kept: every snapshot
    asks for the same few sizes (the 10-s windows' and the whole envelope's), and building one
    costs more than using it. Keeps the last three sizes asked for. */
const FFT& transformOfSize (int size)
{
    constexpr std::size_t kKept = 3;
    thread_local std::vector<std::unique_ptr<const FFT>> kept;
    for (const auto& f : kept)
        if (f->size() == size)
            return *f;
    if (kept.size() >= kKept)
        kept.erase (kept.begin());
    kept.push_back (std::make_unique<const FFT> (size));
    return *kept.back();
}

/** The comb score at every grid tempo: acf(L) + 0.5 acf(2L) + 0.33 acf(3L) + 0.25 acf(4L) with
    L = kLagToBpm / tempo, on the widened autocorrelation. Each score is the same expression on
    the same values whatever the build; the loop over the grid is what the vector width speeds. */
LYR_VECTOR_CLONES
void combScores (const std::vector<double>& acf, const double* tempi, std::size_t count, double* scores) noexcept
{
    for (std::size_t j = 0; j < count; ++j)
    {
        const double lag = kLagToBpm / tempi[j];
        scores[j] = interp (acf, lag) + 0.5 * interp (acf, 2.0 * lag) + 0.33 * interp (acf, 3.0 * lag) +
                    0.25 * interp (acf, 4.0 * lag);
    }
}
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
    std::vector<float> buf (static_cast<std::size_t> (size), 0.0f);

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
        buf[static_cast<std::size_t> (i)] = std::max (0.0f, env[i] - mean);
    }

    // Wiener-Khinchin: the zero padding to at least 2n keeps the correlation linear. Both
    // transforms are of real data (the power spectrum is real and even), so each takes the
    // half-size real transform; the second one's real parts are the correlation.
    const FFT& fft = transformOfSize (size);
    const int half = size / 2;
    std::vector<std::complex<float>> spectrum (static_cast<std::size_t> (half) + 1);
    std::vector<std::complex<float>> work (static_cast<std::size_t> (size));
    fft.forwardReal (buf.data(), spectrum.data(), work.data());
    for (int k = 0; k <= half; ++k)
    {
        const auto c = spectrum[static_cast<std::size_t> (k)];
        const bool infinite = std::isinf (c.real()) || std::isinf (c.imag());
        const float power =
            infinite ? std::numeric_limits<float>::infinity() : c.real() * c.real() + c.imag() * c.imag();
        buf[static_cast<std::size_t> (k)] = power;
        if (k > 0 && k < half)
            buf[static_cast<std::size_t> (size - k)] = power;
    }
    fft.forwardReal (buf.data(), spectrum.data(), work.data());

    const double r0 = spectrum[0].real();
    if (!(r0 > 0.0))
        return acf;
    for (int k = 0; k <= m; ++k)
        acf.values[static_cast<std::size_t> (k)] =
            static_cast<float> (spectrum[static_cast<std::size_t> (k)].real() / r0 * n / double (n - k));
    return acf;
}

AcfEstimate estimate (const Acf& acf, double lo, double hi)
{
    if (hi < lo)
        return {lo, kNoScore};

    // The grid by repeated addition, as the method fixes it.
    std::vector<double> tempi;
    tempi.reserve (static_cast<std::size_t> ((hi - lo) / kGridStep) + 2);
    for (double b = lo; b <= hi; b += kGridStep)
        tempi.push_back (b);
    std::vector<double> scores (tempi.size());
    combScores (widen (acf.values), tempi.data(), tempi.size(), scores.data());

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

template <typename Value> double fold (const std::vector<Value>& x, double p, double first, double limit) noexcept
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

template double fold (const std::vector<float>&, double, double, double) noexcept;
template double fold (const std::vector<double>&, double, double, double) noexcept;

namespace
{
constexpr int kLanes = 4;

/** fold() of kLanes ascending starting points at once; p > 0, first[0] >= 0 and limit at
    most x.size() - 1, so every position lies where interp() interpolates. Each lane adds the
    same values in the same order as fold() would, so the means are exactly its. */
LYR_VECTOR_CLONES
void foldLanes (const std::vector<double>& x, double p, const double (&first)[kLanes], double limit,
                double (&mean)[kLanes]) noexcept
{
    double sum[kLanes] = {};
    int count = 0;
    const double* v = x.data();
    // The last lane starts highest, so while its position is below the limit every lane's is.
    for (double step = 0.0; first[kLanes - 1] + step < limit; step = ++count * p)
        for (int k = 0; k < kLanes; ++k)
        {
            // interp() without its range test.
            const double pos = first[k] + step;
            const auto i = static_cast<int> (pos);
            const double f = pos - i;
            sum[k] += (1.0 - f) * v[i] + f * v[i + 1];
        }
    for (int k = 0; k < kLanes; ++k)
    {
        int n = count;
        for (double pos = first[k] + n * p; pos < limit; pos = first[k] + n * p)
        {
            sum[k] += interp (x, pos);
            ++n;
        }
        mean[k] = n > 0 ? sum[k] / n : 0.0;
    }
}
} // namespace

std::vector<double> widen (const std::vector<float>& x)
{
    return std::vector<double> (x.begin(), x.end());
}

double bestFold (const std::vector<double>& x, double p, double offset, double phaseStep, double limit) noexcept
{
    const bool inRange = p > 0.0 && offset >= 0.0 && limit <= static_cast<double> (x.size()) - 1.0;
    double best = 0.0;
    for (int s = 0;; s += kLanes)
    {
        double first[kLanes];
        int lanes = 0;
        for (; lanes < kLanes; ++lanes)
        {
            const double phase = (s + lanes) * phaseStep;
            if (!(phase < p) || !(offset + phase < limit))
                break;
            first[lanes] = offset + phase;
        }
        if (lanes == kLanes && inRange)
        {
            double mean[kLanes];
            foldLanes (x, p, first, limit, mean);
            for (double m : mean)
                best = std::max (best, m);
            continue;
        }
        for (int k = 0; k < lanes; ++k)
            best = std::max (best, fold (x, p, first[k], limit));
        if (lanes < kLanes)
            return best;
    }
}

bool isFlat (const float* env, int n) noexcept
{
    if (n < 1)
        return true;
    const auto [lo, hi] = std::minmax_element (env, env + n);
    return !(*hi - *lo >= kFlatRange);
}
} // namespace lyr::tempo
