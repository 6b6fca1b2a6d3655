// Tempo hypotheses: seeds from a comb search and autocorrelation peaks, widened by metrical
// relations, snapped to the autocorrelation, merged, and ranked by a linear model.
#include "analysis/tempo/TempoAcf.h"
#include "analysis/tempo/TempoAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace lyr
{
namespace
{
using tempo::Acf;
using tempo::kFrameRate;
using tempo::kLagToBpm;

// The search ranges, the seed and peak limits, the snapping and merging tolerances and the tail
// of the pulse contrast are fixed constants of the method, set together with the model's weights.
constexpr double kMinSeconds = 2.5; // shorter envelopes hold too few beats to rank
constexpr double kCombLo = 55.0;    // comb seed range, BPM
constexpr double kCombHi = 215.0;
constexpr std::size_t kMinPeakLags = 24; // peaks are looked for only in an autocorrelation this long
constexpr int kPeakFirstLag = 20;        // 258.4 BPM
constexpr int kPeakLagEnd = 106;         // peaks are searched below this lag minus 4 (50.7 BPM)
constexpr float kPeakFloor = 0.05f;      // weaker autocorrelation peaks are noise
constexpr double kSeedSeparation = 0.03; // relative distance below which a peak repeats a seed
constexpr std::size_t kMaxSeeds = 6;
constexpr double kKeepLo = 58.0; // expanded tempi outside 58..200 BPM are dropped
constexpr double kKeepHi = 200.0;
constexpr double kSnap = 0.03;    // snapping searches ±3 % around each value
constexpr double kMerge = 0.025;  // tempi closer than 2.5 % are one candidate
constexpr int kTailFrames = 7751; // the pulse contrast looks at the last 90.0 s
constexpr double kPhasesPerPeriod = 40.0;
constexpr double kReferenceBpm = 120.0; // the tempo terms are octaves above or below 120 BPM

// Weights of the linear model, fitted offline on labelled songs; no constant term.
constexpr std::array<double, 16> kWeights{0.6881, 1.2474, 0.066,  1.2125,  0.7868, 0.8769, -0.364, 0.4042,
                                          0.4992, 1.387,  1.4202, -3.0314, 1.1183, 1.1135, 0.3255, -0.7879};

/** Autocorrelation at lag x, clipped at 0 and cut beyond half the envelope, where too few
    overlapping frames remain to trust it. */
double clippedAcf (const Acf& acf, int n, double x)
{
    if (x > n / 2.0)
        return 0.0;
    return std::max (0.0, tempo::interp (acf.values, x));
}

/** How sharply the smoothed tail pulses when folded at period p: the best phase's mean over
    the tail's mean, as a natural logarithm (0 when it cannot be told). */
double logPulseContrast (const std::vector<double>& sm, int t0, int tail, double tailMean, double p)
{
    if (p < 2.0 || 4.0 * p > tail || tailMean <= 1e-12)
        return 0.0;
    const int n = static_cast<int> (sm.size());
    const double step = std::max (p / kPhasesPerPeriod, 0.5);
    const double best = tempo::bestFold (sm, p, t0, step, n - 1);
    return std::log (std::max (best / tailMean, 1.0));
}

/** The comb search's best tempo, then up to five more from the strongest autocorrelation peaks
    that do not repeat a seed. */
std::vector<double> seedTempi (const Acf& acf)
{
    const auto& av = acf.values;
    std::vector<double> seeds{tempo::estimate (acf, kCombLo, kCombHi).bpm};
    if (av.size() < kMinPeakLags)
        return seeds;

    struct P
    {
        double bpm;
        double strength;
    };
    std::vector<P> peaks;
    const int last = std::min (static_cast<int> (av.size()), kPeakLagEnd) - 4;
    for (int k = kPeakFirstLag; k <= last; ++k)
    {
        const auto uk = static_cast<std::size_t> (k);
        if (av[uk] > av[uk - 1] && av[uk] > kPeakFloor && av[uk] >= av[uk + 1])
            peaks.push_back ({kLagToBpm / k, av[uk]});
    }
    std::sort (peaks.begin(), peaks.end(), [] (const P& a, const P& b) { return a.strength > b.strength; });
    for (const auto& peak : peaks)
    {
        const bool repeats = std::any_of (seeds.begin(), seeds.end(),
                                          [&] (double s) { return std::abs (peak.bpm - s) / s < kSeedSeparation; });
        if (!repeats && seeds.size() < kMaxSeeds)
            seeds.push_back (peak.bpm);
    }
    return seeds;
}

/** Each seed at half, same and double tempo; the first seed also in the 2:3, 3:2, 3:4 and 4:3
    relations of triple and dotted metres. */
std::vector<double> expandSeeds (const std::vector<double>& seeds)
{
    std::vector<double> expanded;
    for (std::size_t i = 0; i < seeds.size(); ++i)
    {
        const double s = seeds[i];
        expanded.insert (expanded.end(), {s * 0.5, s, s * 2.0});
        if (i == 0)
            expanded.insert (expanded.end(), {s * 2.0 / 3.0, s * 1.5, s * 0.75, s * 4.0 / 3.0});
    }
    return expanded;
}

/** The values within 58..200 BPM, each moved to the comb optimum within ±3 %, in ascending order. */
std::vector<double> snapToAcf (const Acf& acf, const std::vector<double>& expanded)
{
    std::vector<double> snapped;
    for (double v : expanded)
        if (v >= kKeepLo && v <= kKeepHi)
            snapped.push_back (tempo::estimate (acf, (1.0 - kSnap) * v, (1.0 + kSnap) * v).bpm);
    std::sort (snapped.begin(), snapped.end());
    return snapped;
}

/** Ascending tempi with those closer than 2.5 % to the last kept one merged into it: the one with
    the stronger autocorrelation stays. */
std::vector<double> mergeClose (const Acf& acf, int n, const std::vector<double>& snapped)
{
    std::vector<double> kept;
    for (double v : snapped)
    {
        if (kept.empty())
        {
            kept.push_back (v);
            continue;
        }
        double& u = kept.back();
        if (std::abs (v - u) / u < kMerge)
        {
            if (clippedAcf (acf, n, kLagToBpm / v) > clippedAcf (acf, n, kLagToBpm / u))
                u = v;
        }
        else
            kept.push_back (v);
    }
    return kept;
}

/** The smoothed envelope and the tail that the pulse contrasts fold. */
struct Tail
{
    std::vector<double> smoothed; // widened for the foldings
    int length = 0;               // frames in the tail: the last 90 s at most
    int first = 0;                // index of its first frame
    double mean = 0.0;

    explicit Tail (const std::vector<float>& onset) : smoothed (tempo::widen (tempo::smooth3 (onset)))
    {
        const int n = static_cast<int> (onset.size());
        length = std::min (n, kTailFrames);
        first = n - length;
        double sum = 0.0;
        for (int i = first; i < n; ++i)
            sum += smoothed[static_cast<std::size_t> (i)];
        mean = sum / length;
    }
};

/** One candidate at tempo c with its 16 features and the model's score. */
TempoCandidate scoredCandidate (const Acf& acf, const Tail& tail, double c, double maxA)
{
    const int n = static_cast<int> (tail.smoothed.size());
    const double lag = kLagToBpm / c;
    const auto a = [&] (double x) { return clippedAcf (acf, n, x); };
    const auto contrast = [&] (double p)
    { return logPulseContrast (tail.smoothed, tail.first, tail.length, tail.mean, p); };
    const double t = std::log2 (c / kReferenceBpm);
    const std::array<double, 16> f{a (lag),
                                   a (2.0 * lag),
                                   a (3.0 * lag),
                                   a (4.0 * lag),
                                   a (8.0 * lag),
                                   a (lag / 2.0),
                                   a (lag / 3.0),
                                   a (lag / 4.0),
                                   a (1.5 * lag),
                                   a (lag) / maxA,
                                   t,
                                   t * t,
                                   contrast (lag),
                                   contrast (lag / 2.0),
                                   contrast (lag / 4.0),
                                   contrast (lag / 3.0)};
    TempoCandidate cand;
    cand.bpm = c;
    for (std::size_t i = 0; i < f.size(); ++i)
    {
        cand.features[i] = static_cast<float> (f[i]);
        cand.score += kWeights[i] * static_cast<double> (cand.features[i]);
    }
    return cand;
}
} // namespace

std::vector<TempoCandidate> TempoAnalyzer::candidates() const
{
    const int n = static_cast<int> (onset.size());
    if (n / kFrameRate < kMinSeconds)
        return {};
    const Acf acf = tempo::computeAcf (onset.data(), n, std::min (n - 1, tempo::kCandidateMaxLag));
    if (acf.values.size() < 4)
        return {};
    return tempo::rankCandidates (onset, acf);
}

std::vector<TempoCandidate> tempo::rankCandidates (const std::vector<float>& onset, const Acf& acf)
{
    const int n = static_cast<int> (onset.size());
    const std::vector<double> tempi = mergeClose (acf, n, snapToAcf (acf, expandSeeds (seedTempi (acf))));

    double maxA = 1e-9;
    for (double c : tempi)
        maxA = std::max (maxA, clippedAcf (acf, n, kLagToBpm / c));
    const Tail tail (onset);

    std::vector<TempoCandidate> out;
    out.reserve (tempi.size());
    for (double c : tempi)
        out.push_back (scoredCandidate (acf, tail, c, maxA));
    std::sort (out.begin(), out.end(),
               [] (const TempoCandidate& a, const TempoCandidate& b) { return a.score > b.score; });
    return out;
}
} // namespace lyr
