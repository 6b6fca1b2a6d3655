#include "analysis/pitch/TuningAnalyzer.h"

#include "analysis/core/Numeric.h"

#include <algorithm>
#include <cmath>

namespace lyr
{
namespace
{
using Bins = std::array<double, 200>;
constexpr int kBins = 200; // half a cent per bin over one semitone
constexpr double kBinsPerCent = 2.0;

// Level gate: 3 % of the material's reference level (see levelGate). A fixed constant of the method.
constexpr float kGateFraction = 0.03f;
// Loudness weighting saturates at 10 × the gate and is compressed by a 0.3 power (roughly perceived
// loudness). Fixed constants of the method.
constexpr float kLoudnessSpan = 10.0f;
constexpr float kLoudnessPower = 0.3f;

// Candidate votes: fundamentals in 70..2300 Hz (bass to the top of the singing range); low ones are
// often mis-grouped bass, so they count less, and so do weak groups (the harmonic sum is capped and
// compressed). Fixed constants of the method.
constexpr float kMinF0 = 70.0f;
constexpr float kMaxF0 = 2300.0f;
constexpr float kLowF0 = 120.0f;
constexpr double kLowF0Weight = 0.4;
constexpr float kMaxHarmonicSum = 3.0f;
constexpr double kSumPower = 0.7;
constexpr double kRichToneWeight = 1.3; // three or more matched partials: surely a pitched tone
// Peak votes (frames without candidates): low and high peaks are less reliable. Fixed constants of
// the method.
constexpr float kLowPeakHz = 140.0f;
constexpr float kHighPeakHz = 1600.0f;
constexpr double kLowPeakWeight = 0.4;
constexpr double kHighPeakWeight = 0.5;
constexpr double kRelMagPower = 0.7;

// The histogram's peak is found on a coarse smoothing (Gaussian of 28 bins = 14 cents, taken to
// ±3 SD), then refined: the spread of the votes within ±30 cents of it (triangle weights) chooses a
// wide mean shift (five steps over ±35 cents) for spread-out votes or, up to 7 cents of spread, a
// sharp peak search on a fine smoothing (Gaussian of 8 bins = 4 cents, within ±15 cents) followed by
// a narrow mean shift (four steps over ±12 cents, Epanechnikov weights falling to 0 at 13 cents).
// Fixed constants of the method.
constexpr int kCoarseReach = 84;
constexpr double kCoarseSigma = 28.0;
constexpr double kSpreadReach = 30.0;
constexpr double kSpreadTaper = 31.0;
constexpr double kWideSpread = 7.0;
constexpr int kWideSteps = 5;
constexpr double kWideReach = 35.0;
constexpr double kWideTaper = 36.0;
constexpr int kFineReach = 24;
constexpr double kFineSigma = 8.0;
constexpr double kFineSearch = 15.0;
constexpr int kFineSteps = 4;
constexpr double kFineShiftReach = 12.0;
constexpr double kFineShiftTaper = 169.0; // 13²: the weight falls to 0 just past the reach
// Confidence: the votes' resultant length on the circle of one semitone, scaled so that a spread of
// a few cents reaches 1. A fixed constant of the method.
constexpr double kConfidenceScale = 1.8;

// Stability windows: 64 frames (about 11.9 s), each window examined holding at least 33 frames;
// a window counts when its own estimate is confident, and at least three must count. Fixed
// constants of the method.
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

/** The circular convolution of the bins with the kernel. Each output adds its terms in the order
    of the kernel; the loops run over the outputs innermost, on the bins laid out once with their
    wrapped neighbours on both sides, so the compiler vectorises them. */
Bins smooth (const Bins& bins, const Kernel& kernel)
{
    const int reach = static_cast<int> (kernel.w.size() / 2);
    std::vector<double> wrapped (static_cast<std::size_t> (kBins + 2 * reach));
    for (int j = 0; j < kBins + 2 * reach; ++j)
        wrapped[static_cast<std::size_t> (j)] = bins[wrapBin (j - reach)];
    Bins out{};
    for (int d = -reach; d <= reach; ++d)
    {
        const double w = kernel.w[static_cast<std::size_t> (d + reach)];
        const double* shifted = wrapped.data() + (d + reach);
        for (int i = 0; i < kBins; ++i)
            out[static_cast<std::size_t> (i)] += w * shifted[i];
    }
    return out;
}

/** Offset in cents that bin i stands for, in [-50, 50). */
double binCents (int i)
{
    return i / kBinsPerCent - 50.0;
}

/** Circular distance in cents of bin i from centre c, in [-50, 50]. */
double circularDistance (int i, double c)
{
    const double x = binCents (i) - c;
    return x - 100.0 * std::round (x / 100.0);
}

/** Weighted spread of the votes around a centre: total weight and standard deviation in cents. */
struct Spread
{
    double weight = 0.0;
    double sd = 0.0;
};

Spread spreadAround (const Bins& bins, double centre)
{
    double sumW = 0.0, sumWD = 0.0, sumWD2 = 0.0;
    for (int i = 0; i < kBins; ++i)
    {
        const double d = circularDistance (i, centre);
        if (std::fabs (d) > kSpreadReach)
            continue;
        const double w = (1.0 - std::fabs (d) / kSpreadTaper) * bins[static_cast<std::size_t> (i)];
        sumW += w;
        sumWD += w * d;
        sumWD2 += w * d * d;
    }
    Spread spread;
    spread.weight = sumW;
    if (sumW > 0.0)
    {
        const double mean = sumWD / sumW;
        spread.sd = std::sqrt (std::max (0.0, sumWD2 / sumW - mean * mean));
    }
    return spread;
}

/** Moves the centre to the weighted mean of the votes within reach of it, `steps` times; taper(d)
    gives the weight of a bin d cents from the centre. */
template <typename Taper> double meanShift (const Bins& bins, double centre, int steps, double reach, Taper taper)
{
    for (int step = 0; step < steps; ++step)
    {
        double w = 0.0, wd = 0.0;
        for (int i = 0; i < kBins; ++i)
        {
            const double d = circularDistance (i, centre);
            if (std::fabs (d) > reach)
                continue;
            const double wi = taper (d) * bins[static_cast<std::size_t> (i)];
            w += wi;
            wd += wi * d;
        }
        if (w > 0.0)
            centre += wd / w;
    }
    return centre;
}

/** Broad votes: a mean shift over a wide triangle finds the centre of mass. */
double wideRefinement (const Bins& bins, double coarse)
{
    return meanShift (bins, coarse, kWideSteps, kWideReach, [] (double d) { return 1.0 - std::fabs (d) / kWideTaper; });
}

/** Concentrated votes: the sharp peak near the coarse one, then a narrow mean shift centred on it. */
double fineRefinement (const Bins& bins, double coarse)
{
    const Bins smoothed = smooth (bins, fineKernel());
    int best = -1;
    for (int i = 0; i < kBins; ++i)
    {
        if (std::fabs (circularDistance (i, coarse)) > kFineSearch)
            continue;
        if (best < 0 || smoothed[static_cast<std::size_t> (i)] > smoothed[static_cast<std::size_t> (best)])
            best = i;
    }
    return meanShift (bins, binCents (best), kFineSteps, kFineShiftReach,
                      [] (double d) { return 1.0 - d * d / kFineShiftTaper; });
}

/** Each bin's direction on the circle of one semitone, computed once. */
struct Directions
{
    std::array<double, kBins> cos{}, sin{};
    Directions()
    {
        for (int i = 0; i < kBins; ++i)
        {
            const double theta = 2.0 * M_PI * binCents (i) / 100.0;
            cos[static_cast<std::size_t> (i)] = std::cos (theta);
            sin[static_cast<std::size_t> (i)] = std::sin (theta);
        }
    }
};

/** Concentration of the votes: their resultant length around the circle of one semitone. */
double voteConfidence (const Bins& bins, double total)
{
    static const Directions directions;
    double vx = 0.0, vy = 0.0;
    for (int i = 0; i < kBins; ++i)
    {
        vx += bins[static_cast<std::size_t> (i)] * directions.cos[static_cast<std::size_t> (i)];
        vy += bins[static_cast<std::size_t> (i)] * directions.sin[static_cast<std::size_t> (i)];
    }
    const double resultant = std::sqrt (vx * vx + vy * vy);
    return std::min (1.0, std::max (0.0, kConfidenceScale * resultant / total));
}
} // namespace

double TuningAnalyzer::centsFromGrid (double hz)
{
    return lyr::centsFromGrid (hz);
}

float TuningAnalyzer::gateFor (const std::vector<PeakFrame>& frames)
{
    if (frames.empty())
        return 0.0f;
    return levelGate (frameLevels (frames), kGateFraction).gate;
}

void TuningAnalyzer::accumulate (Hist& hist, const std::vector<PeakFrame>& frames, std::size_t begin, std::size_t end,
                                 float gate)
{
    const auto vote = [&hist] (double f, double w)
    {
        if (!(f > 0.0) || !std::isfinite (f) || !(w > 0.0) || !std::isfinite (w))
            return;
        const double p = kBinsPerCent * (lyr::centsFromGrid (f) + 50.0);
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
    const Bins& bins = hist.bins;

    const Bins coarse = smooth (bins, coarseKernel());
    const int peak = static_cast<int> (std::max_element (coarse.begin(), coarse.end()) - coarse.begin());
    const double coarseCents = binCents (peak);

    const Spread spread = spreadAround (bins, coarseCents);
    const double c = spread.weight > 0.0 && spread.sd > kWideSpread ? wideRefinement (bins, coarseCents)
                                                                    : fineRefinement (bins, coarseCents);

    e.confidence = voteConfidence (bins, hist.total);
    e.cents = c - 100.0 * std::floor ((c + 50.0) / 100.0);
    e.refHz = tunedConcertA (e.cents);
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
    for (std::size_t start = 0;; start += kWindow)
    {
        Hist hist;
        accumulate (hist, frames, start, std::min (start + kWindow, n), gate);
        const TuningEstimate window = solve (hist);
        if (window.valid && window.confidence > kWindowConfidence)
        {
            const double x = window.cents - global.cents;
            deviations.push_back (x - 100.0 * std::round (x / 100.0));
        }
        if (!(start + kNextWindowMargin < n))
            break;
    }
    if (deviations.size() < kMinWindows)
        return global;

    global.stability = populationStandardDeviation (deviations);
    return global;
}
} // namespace lyr
