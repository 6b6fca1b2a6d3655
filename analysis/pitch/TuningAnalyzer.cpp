#include "analysis/pitch/TuningAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace lyr
{
namespace
{
constexpr int kBins = 200; // half a cent per bin over one semitone
constexpr double kBinsPerCent = 2.0;

// Level gate: 3 % of the 90th-percentile frame RMS, never below the noise floor of 3e-5.
constexpr double kGateQuantile = 0.9;
constexpr float kGateFraction = 0.03f;
constexpr float kMinGate = 3e-5f;
// Loudness weighting saturates at 10 × the gate and is compressed by a 0.3 power (roughly perceived loudness).
constexpr float kLoudnessSpan = 10.0f;
constexpr float kLoudnessPower = 0.3f;

// Candidate votes: fundamentals in 70..2300 Hz; low ones are often mis-grouped bass, so they count less.
constexpr float kMinF0 = 70.0f;
constexpr float kMaxF0 = 2300.0f;
constexpr float kLowF0 = 120.0f;
constexpr double kLowF0Weight = 0.4;
constexpr float kMaxHarmonicSum = 3.0f;
constexpr double kSumPower = 0.7;
constexpr double kRichToneWeight = 1.3; // three or more matched partials: surely a pitched tone
// Peak votes (frames without candidates): low and high peaks are less reliable.
constexpr float kLowPeakHz = 140.0f;
constexpr float kHighPeakHz = 1600.0f;
constexpr double kLowPeakWeight = 0.4;
constexpr double kHighPeakWeight = 0.5;
constexpr double kRelMagPower = 0.7;

// Coarse smoothing: Gaussian of 28 bins (14 cents), taken to ±3 SD.
constexpr int kCoarseReach = 84;
constexpr double kCoarseSigma = 28.0;
// Spread around the coarse peak decides between the wide and the fine refinement.
constexpr double kSpreadReach = 30.0;
constexpr double kSpreadTaper = 31.0;
constexpr double kWideSpread = 7.0;
constexpr int kWideSteps = 5;
constexpr double kWideReach = 35.0;
constexpr double kWideTaper = 36.0;
// Fine smoothing: Gaussian of 8 bins (4 cents), taken to ±3 SD.
constexpr int kFineReach = 24;
constexpr double kFineSigma = 8.0;
constexpr double kFineSearch = 15.0;
constexpr int kFineSteps = 4;
constexpr double kFineReach2 = 12.0;
constexpr double kFineTaper2 = 169.0; // 13²: the weight falls to 0 just past the reach
constexpr double kConfidenceScale = 1.8;

// Stability windows: 64 frames (about 11.9 s), each window examined holding at least 33 frames.
constexpr std::size_t kMinFrames = 33;
constexpr std::size_t kWindow = 64;
constexpr std::size_t kNextWindowMargin = 96;
constexpr double kWindowConfidence = 0.25;
constexpr std::size_t kMinWindows = 3;

/** Gaussian smoothing kernel over d = -reach..reach, built once per process. */
struct Kernel
{
    std::vector<double> w;
    Kernel (int reach, double sigma) : w (static_cast<std::size_t> (2 * reach + 1))
    {
        for (int d = -reach; d <= reach; ++d)
            w[static_cast<std::size_t> (d + reach)] = std::exp (-static_cast<double> (d * d) / (2.0 * sigma * sigma));
    }
};

const Kernel& coarseKernel()
{
    static const Kernel k (kCoarseReach, kCoarseSigma);
    return k;
}

const Kernel& fineKernel()
{
    static const Kernel k (kFineReach, kFineSigma);
    return k;
}

std::size_t wrapBin (long i)
{
    return static_cast<std::size_t> (((i % kBins) + kBins) % kBins);
}

void smooth (const std::array<double, 200>& bins, const Kernel& kernel, std::array<double, 200>& out)
{
    const int reach = static_cast<int> (kernel.w.size() / 2);
    for (int i = 0; i < kBins; ++i)
    {
        double sum = 0.0;
        for (int d = -reach; d <= reach; ++d)
            sum += kernel.w[static_cast<std::size_t> (d + reach)] * bins[wrapBin (i + d)];
        out[static_cast<std::size_t> (i)] = sum;
    }
}

/** Circular distance in cents of bin i from centre c, in [-50, 50]. */
double circularDistance (int i, double c)
{
    const double x = i / kBinsPerCent - 50.0 - c;
    return x - 100.0 * std::round (x / 100.0);
}

float finiteRms (const PeakFrame& f)
{
    return std::isfinite (f.rms) ? f.rms : 0.0f;
}
} // namespace

double TuningAnalyzer::centsFromGrid (double hz)
{
    const double s = 12.0 * std::log2 (hz / 440.0);
    return (s - std::round (s)) * 100.0;
}

float TuningAnalyzer::gateFor (const std::vector<PeakFrame>& frames)
{
    if (frames.empty())
        return 0.0f;
    // Non-finite levels count as 0 so that no NaN reaches the selection.
    std::vector<float> levels;
    levels.reserve (frames.size());
    for (const auto& f : frames)
        levels.push_back (finiteRms (f));
    const auto rank = static_cast<std::size_t> (std::floor (kGateQuantile * static_cast<double> (levels.size() - 1)));
    std::nth_element (levels.begin(), levels.begin() + static_cast<std::ptrdiff_t> (rank), levels.end());
    return std::max (kMinGate, kGateFraction * levels[rank]);
}

void TuningAnalyzer::accumulate (Hist& hist, const std::vector<PeakFrame>& frames, std::size_t begin, std::size_t end,
                                 float gate)
{
    const auto vote = [&hist] (double f, double w)
    {
        if (!(f > 0.0) || !std::isfinite (f) || !(w > 0.0) || !std::isfinite (w))
            return;
        const double s = 12.0 * std::log2 (f / 440.0);
        const double p = kBinsPerCent * ((s - std::round (s)) * 100.0 + 50.0);
        const double i = std::floor (p);
        const double phi = p - i;
        const long bin = static_cast<long> (i);
        hist.bins[wrapBin (bin)] += (1.0 - phi) * w;
        hist.bins[wrapBin (bin + 1)] += phi * w;
        hist.total += w;
    };

    const std::size_t last = std::min (end, frames.size());
    for (std::size_t fi = begin; fi < last; ++fi)
    {
        const PeakFrame& frame = frames[fi];
        if (!(frame.rms >= gate) || !std::isfinite (frame.rms))
            continue;
        const float loud =
            std::pow (std::min (frame.rms / std::max (1e-9f, kLoudnessSpan * gate), 1.0f), kLoudnessPower);

        if (!frame.f0s.empty())
        {
            for (const auto& c : frame.f0s)
            {
                if (!(c.f0 >= kMinF0 && c.f0 <= kMaxF0))
                    continue;
                const double w = (c.f0 < kLowF0 ? kLowF0Weight : 1.0) * loud *
                                 std::pow (static_cast<double> (std::min (c.harmonicSum, kMaxHarmonicSum)), kSumPower) *
                                 (c.harmonics >= 3 ? kRichToneWeight : 1.0);
                vote (c.f0, w);
            }
        }
        else
        {
            for (const auto& p : frame.peaks)
            {
                const double band =
                    p.freqHz < kLowPeakHz ? kLowPeakWeight : (p.freqHz <= kHighPeakHz ? 1.0 : kHighPeakWeight);
                vote (p.freqHz, band * loud * std::pow (static_cast<double> (p.relMag), kRelMagPower));
            }
        }
    }
}

TuningEstimate TuningAnalyzer::solve (const Hist& hist)
{
    TuningEstimate e;
    if (!(hist.total > 0.0))
        return e;
    const auto& bins = hist.bins;

    std::array<double, 200> smoothed{};
    smooth (bins, coarseKernel(), smoothed);
    const int peak = static_cast<int> (std::max_element (smoothed.begin(), smoothed.end()) - smoothed.begin());
    const double c0 = peak / kBinsPerCent - 50.0;

    double sumW = 0.0, sumWD = 0.0, sumWD2 = 0.0;
    for (int i = 0; i < kBins; ++i)
    {
        const double d = circularDistance (i, c0);
        if (std::fabs (d) > kSpreadReach)
            continue;
        const double w = (1.0 - std::fabs (d) / kSpreadTaper) * bins[static_cast<std::size_t> (i)];
        sumW += w;
        sumWD += w * d;
        sumWD2 += w * d * d;
    }
    double sd = 0.0;
    if (sumW > 0.0)
    {
        const double mean = sumWD / sumW;
        sd = std::sqrt (std::max (0.0, sumWD2 / sumW - mean * mean));
    }

    double c = c0;
    if (sumW > 0.0 && sd > kWideSpread)
    {
        // Broad votes: a mean shift over a wide triangle finds the centre of mass.
        for (int step = 0; step < kWideSteps; ++step)
        {
            double w = 0.0, wd = 0.0;
            for (int i = 0; i < kBins; ++i)
            {
                const double d = circularDistance (i, c);
                if (std::fabs (d) > kWideReach)
                    continue;
                const double wi = (1.0 - std::fabs (d) / kWideTaper) * bins[static_cast<std::size_t> (i)];
                w += wi;
                wd += wi * d;
            }
            if (w > 0.0)
                c += wd / w;
        }
    }
    else
    {
        // Concentrated votes: find the sharp peak near the coarse one, then centre on it.
        smooth (bins, fineKernel(), smoothed);
        int best = -1;
        for (int i = 0; i < kBins; ++i)
        {
            if (std::fabs (circularDistance (i, c0)) > kFineSearch)
                continue;
            if (best < 0 || smoothed[static_cast<std::size_t> (i)] > smoothed[static_cast<std::size_t> (best)])
                best = i;
        }
        c = best / kBinsPerCent - 50.0;
        for (int step = 0; step < kFineSteps; ++step)
        {
            double w = 0.0, wd = 0.0;
            for (int i = 0; i < kBins; ++i)
            {
                const double d = circularDistance (i, c);
                if (std::fabs (d) > kFineReach2)
                    continue;
                const double wi = (1.0 - d * d / kFineTaper2) * bins[static_cast<std::size_t> (i)];
                w += wi;
                wd += wi * d;
            }
            if (w > 0.0)
                c += wd / w;
        }
    }

    double vx = 0.0, vy = 0.0;
    for (int i = 0; i < kBins; ++i)
    {
        const double theta = 2.0 * M_PI * (i / kBinsPerCent - 50.0) / 100.0;
        vx += bins[static_cast<std::size_t> (i)] * std::cos (theta);
        vy += bins[static_cast<std::size_t> (i)] * std::sin (theta);
    }
    const double r = std::sqrt (vx * vx + vy * vy);
    e.confidence = std::min (1.0, std::max (0.0, kConfidenceScale * r / hist.total));

    e.cents = c - 100.0 * std::floor ((c + 50.0) / 100.0);
    e.refHz = 440.0 * std::exp2 (e.cents / 1200.0);
    e.valid = true;
    return e;
}

TuningEstimate TuningAnalyzer::estimate (const std::vector<PeakFrame>& frames, std::size_t begin, std::size_t end)
{
    Hist hist;
    accumulate (hist, frames, begin, end, gateFor (frames));
    return solve (hist);
}

TuningEstimate TuningAnalyzer::estimateWithStability (const std::vector<PeakFrame>& frames)
{
    const std::size_t n = frames.size();
    const float gate = gateFor (frames);
    Hist all;
    accumulate (all, frames, 0, n, gate);
    TuningEstimate global = solve (all);
    if (!global.valid || n < kMinFrames)
        return global;

    std::vector<double> deviations;
    for (std::size_t s = 0;; s += kWindow)
    {
        Hist hist;
        accumulate (hist, frames, s, std::min (s + kWindow, n), gate);
        const TuningEstimate w = solve (hist);
        if (w.valid && w.confidence > kWindowConfidence)
        {
            const double x = w.cents - global.cents;
            deviations.push_back (x - 100.0 * std::round (x / 100.0));
        }
        if (!(s + kNextWindowMargin < n))
            break;
    }
    if (deviations.size() < kMinWindows)
        return global;

    double mean = 0.0;
    for (double d : deviations)
        mean += d;
    mean /= static_cast<double> (deviations.size());
    double var = 0.0;
    for (double d : deviations)
        var += (d - mean) * (d - mean);
    global.stability = std::sqrt (var / static_cast<double> (deviations.size()));
    return global;
}
} // namespace lyr
