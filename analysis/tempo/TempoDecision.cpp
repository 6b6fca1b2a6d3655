// The tempo decision: the best candidate aligned against the envelope, then 10-s windows
// tracked through the audio for the drift and the segments of steady tempo.
#include "analysis/tempo/TempoAcf.h"
#include "analysis/tempo/TempoAnalyzer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lyr
{
namespace
{
using tempo::Acf;
using tempo::kFrameRate;
using tempo::kLagToBpm;

constexpr double kMinSeconds = 2.5;         // as the candidates: shorter audio has no tempo
constexpr int kMaxLag = 581;                // 6.7 s of lags
constexpr double kPeriodicityOffset = 0.05; // autocorrelation level that counts as no periodicity
constexpr double kFullPeriodicity = 0.45;   // q at which the periodicity term is full
constexpr double kGlobalSpan = 0.04;        // global alignment searches ±4 % around the best candidate
constexpr double kGlobalStep = 0.05;        // BPM
constexpr double kGlobalPhaseStep = 0.5;    // frames
constexpr int kAlignSmooth = 3;             // 7-point moving average over the alignment scores
constexpr int kWindow = 861;                // 10.0 s windows
constexpr int kWindowHop = 430;             // about 5 s between window starts
constexpr int kWindowLimit = kWindow - 1;   // fold positions stay below the last value
constexpr double kLocalStep = 0.1;          // BPM
constexpr double kTrackSpan = 0.06;         // the window's best tempo near the tracked one: ±6 %
constexpr double kCombLo = 55.0;            // the window's own best tempo: 55 to 215 BPM
constexpr double kCombHi = 215.0;
constexpr double kKeepRatio = 0.75;         // near-tracked score share that keeps the tracked tempo
constexpr double kRelatedRatio = 0.4;       // ... when the window's best stands in a 3:4 or 2:3 relation
constexpr double kRelationTolerance = 0.02; // |ln| of the ratio mismatch
constexpr std::array<double, 4> kRelations{4.0 / 3.0, 2.0 / 3.0, 1.5, 0.75};
constexpr double kOctaveLo = 50.0; // octave readings outside 50..230 BPM do not compete
constexpr double kOctaveHi = 230.0;
constexpr double kWithin = 0.02;        // a local tempo within 2 % agrees with the global one
constexpr double kStabilityShort = 0.2; // stability term below one window
constexpr double kStabilityFull = 0.4;
constexpr double kSegmentTolerance = 0.03; // a window joins a segment within 3 % of its mean
constexpr double kShortSegment = 15.0;     // seconds; shorter segments merge into a neighbour

double clamp01 (double x)
{
    return std::clamp (x, 0.0, 1.0);
}

/** Best phase-folded mean of x at period p over phases first = 0, phaseStep, ... below p. */
double bestFold (const std::vector<float>& x, double p, double phaseStep, double limit)
{
    double best = 0.0;
    for (int s = 0;; ++s)
    {
        const double phase = s * phaseStep;
        if (!(phase < p) || phase >= limit)
            break;
        best = std::max (best, tempo::fold (x, p, phase, limit));
    }
    return best;
}
} // namespace

namespace tempo
{
double chooseTrackedTempo (const Acf& windowAcf, double cur)
{
    // A window without onsets says nothing about the tempo; keep the tracked one.
    if (windowAcf.values.empty() || !(windowAcf.values[0] > 0.0f))
        return cur;

    const AcfEstimate own = estimate (windowAcf, kCombLo, kCombHi);
    const AcfEstimate near = estimate (windowAcf, (1.0 - kTrackSpan) * cur, (1.0 + kTrackSpan) * cur);
    if (near.score >= kKeepRatio * own.score)
        return near.bpm;

    const bool related =
        std::any_of (kRelations.begin(), kRelations.end(),
                     [&] (double r) { return std::abs (std::log (own.bpm / (cur * r))) < kRelationTolerance; });
    if (related && near.score >= kRelatedRatio * own.score)
        return near.bpm;

    double chosen = own.bpm;
    double bestDistance = -1.0;
    for (double c : {own.bpm * 0.5, own.bpm, own.bpm * 2.0})
    {
        if (c < kOctaveLo || c > kOctaveHi)
            continue;
        const double distance = std::abs (std::log2 (c / cur));
        if (bestDistance < 0.0 || distance < bestDistance)
        {
            bestDistance = distance;
            chosen = c;
        }
    }
    return chosen;
}

std::vector<TempoSegment> buildTempoSegments (const std::vector<double>& x, const std::vector<double>& times,
                                              double durationSec)
{
    const std::size_t k = x.size();
    std::vector<double> f = x;
    if (k >= 3)
        for (std::size_t i = 1; i + 1 < k; ++i)
        {
            std::array<double, 3> three{x[i - 1], x[i], x[i + 1]};
            std::sort (three.begin(), three.end());
            f[i] = three[1];
        }

    std::vector<TempoSegment> segments;
    for (std::size_t i = 0; i < k;)
    {
        double sum = f[i];
        std::size_t j = i + 1;
        while (j < k)
        {
            const double mean = sum / static_cast<double> (j - i);
            if (!(std::abs (f[j] - mean) / mean < kSegmentTolerance))
                break;
            sum += f[j];
            ++j;
        }
        TempoSegment s;
        s.start = i == 0 ? 0.0 : 0.5 * (times[i - 1] + times[i]);
        s.end = j == k ? durationSec : 0.5 * (times[j - 1] + times[j]);
        s.bpm = sum / static_cast<double> (j - i);
        segments.push_back (s);
        i = j;
    }

    while (segments.size() >= 2)
    {
        const auto shortOne = std::find_if (segments.begin(), segments.end(),
                                            [] (const TempoSegment& s) { return s.end - s.start < kShortSegment; });
        if (shortOne == segments.end())
            break;
        auto neighbour = shortOne == segments.begin() ? shortOne + 1 : shortOne - 1;
        neighbour->start = std::min (neighbour->start, shortOne->start);
        neighbour->end = std::max (neighbour->end, shortOne->end);
        segments.erase (shortOne);
    }
    return segments;
}
} // namespace tempo

TempoEstimate TempoAnalyzer::analyze() const
{
    const int n = static_cast<int> (onset.size());
    if (n / kFrameRate < kMinSeconds)
        return {};
    // Without a single onset every comb score ties and the model would still name a tempo.
    if (tempo::isFlat (onset.data(), n))
        return {};
    // One transform serves both autocorrelations: the shorter one is the longer one's head.
    const Acf wide = tempo::computeAcf (onset.data(), n, std::min (n - 1, tempo::kCandidateMaxLag));
    Acf acf;
    const auto lags = static_cast<std::size_t> (std::min (n - 1, kMaxLag)) + 1;
    acf.values.assign (wide.values.begin(), wide.values.begin() + static_cast<std::ptrdiff_t> (lags));
    acf.values.push_back (0.0f);
    if (acf.values.size() < 4)
        return {};
    const auto ranked = tempo::rankCandidates (onset, wide);
    if (ranked.empty())
        return {};
    const double b0 = ranked.front().bpm;
    const double q = tempo::interp (acf.values, kLagToBpm / b0) - kPeriodicityOffset;

    // Global alignment: the tempo whose folded, smoothed envelope pulses most sharply.
    const std::vector<float> sm = tempo::smooth3 (onset);
    std::vector<double> aligned;
    for (double b = (1.0 - kGlobalSpan) * b0; b <= (1.0 + kGlobalSpan) * b0; b += kGlobalStep)
        aligned.push_back (bestFold (sm, kLagToBpm / b, kGlobalPhaseStep, n - 1));
    std::size_t bestIndex = 0;
    double bestValue = -1.0;
    for (std::size_t i = 0; i < aligned.size(); ++i)
    {
        const std::size_t lo = i >= kAlignSmooth ? i - kAlignSmooth : 0;
        const std::size_t hi = std::min (aligned.size() - 1, i + kAlignSmooth);
        double sum = 0.0;
        for (std::size_t j = lo; j <= hi; ++j)
            sum += aligned[j];
        const double smoothed = sum / static_cast<double> (hi - lo + 1);
        if (smoothed > bestValue)
        {
            bestValue = smoothed;
            bestIndex = i;
        }
    }

    TempoEstimate out;
    out.bpm = (1.0 - kGlobalSpan) * b0 + static_cast<double> (bestIndex) * kGlobalStep;
    out.halfTime = out.bpm * 0.5;
    out.doubleTime = out.bpm * 2.0;

    double stability = kStabilityShort;
    if (n >= kWindow)
    {
        std::vector<double> local, times;
        std::vector<float> window (kWindow);
        double cur = out.bpm;
        for (int w = 0; w + kWindow <= n; w += kWindowHop)
        {
            const float* start = onset.data() + w;
            // A silent stretch keeps the tracked tempo: its flat envelope would otherwise pull
            // the tracking to the low end of every search range.
            if (!tempo::isFlat (start, kWindow))
            {
                cur = tempo::chooseTrackedTempo (tempo::computeAcf (start, kWindow, kMaxLag), cur);

                std::copy (start, start + kWindow, window.begin());
                const double lo = (1.0 - kGlobalSpan) * cur, hi = (1.0 + kGlobalSpan) * cur;
                double best = -1.0, bestBpm = cur;
                for (double b = lo; b <= hi; b += kLocalStep)
                {
                    const double a = bestFold (window, kLagToBpm / b, 1.0, kWindowLimit);
                    if (a > best)
                    {
                        best = a;
                        bestBpm = b;
                    }
                }
                cur = bestBpm;
            }
            local.push_back (cur);
            times.push_back ((w + kWindowHop) / kFrameRate);
        }

        const auto k = static_cast<double> (local.size());
        double mean = 0.0;
        for (double x : local)
            mean += x;
        mean /= k;
        double squares = 0.0;
        int within = 0;
        for (double x : local)
        {
            squares += (x - mean) * (x - mean);
            if (std::abs (x - out.bpm) / out.bpm < kWithin)
                ++within;
        }
        out.drift = std::sqrt (squares / k);
        stability = kStabilityFull * within / k;
        out.segments = tempo::buildTempoSegments (local, times, n / kFrameRate);
    }

    out.confidence = clamp01 (0.6 * clamp01 (q / kFullPeriodicity) + stability);
    return out;
}
} // namespace lyr
