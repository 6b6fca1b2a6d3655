// The tempo decision: the best candidate aligned against the envelope, then 10-s windows
// tracked through the audio for the drift and the segments of steady tempo.
#include "analysis/core/Numeric.h"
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

// The lag and search ranges, the window framing, the tracking ratios and the confidence terms are
// fixed constants of the method, set together with the candidates' model.
constexpr double kMinSeconds = 2.5;         // as the candidates: shorter audio has no tempo
constexpr int kMaxLag = 581;                // 6.7 s of lags
constexpr double kPeriodicityOffset = 0.05; // autocorrelation level that counts as no periodicity
constexpr double kFullPeriodicity = 0.45;   // periodicity at which its confidence term is full
constexpr double kPeriodicityWeight = 0.6;  // the periodicity's share of the confidence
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

/** Global alignment: the tempo within ±4 % of bpm whose folded, smoothed envelope pulses most
    sharply, the alignment scores averaged over ±3 grid points. */
double alignGlobalTempo (const std::vector<float>& smoothed, double bpm)
{
    const int n = static_cast<int> (smoothed.size());
    const auto wide = tempo::widen (smoothed);
    std::vector<double> aligned;
    for (double b = (1.0 - kGlobalSpan) * bpm; b <= (1.0 + kGlobalSpan) * bpm; b += kGlobalStep)
        aligned.push_back (tempo::bestFold (wide, kLagToBpm / b, 0.0, kGlobalPhaseStep, n - 1));
    std::size_t bestIndex = 0;
    double bestValue = -1.0;
    for (std::size_t i = 0; i < aligned.size(); ++i)
    {
        const std::size_t lo = i >= kAlignSmooth ? i - kAlignSmooth : 0;
        const std::size_t hi = std::min (aligned.size() - 1, i + kAlignSmooth);
        double sum = 0.0;
        for (std::size_t j = lo; j <= hi; ++j)
            sum += aligned[j];
        const double smoothedValue = sum / static_cast<double> (hi - lo + 1);
        if (smoothedValue > bestValue)
        {
            bestValue = smoothedValue;
            bestIndex = i;
        }
    }
    return (1.0 - kGlobalSpan) * bpm + static_cast<double> (bestIndex) * kGlobalStep;
}

/** Local alignment of one window: the tempo within ±4 % of the tracked one, in 0.1 BPM steps,
    whose folded window pulses most sharply. */
double alignWindowTempo (const std::vector<double>& window, double tracked)
{
    const double lo = (1.0 - kGlobalSpan) * tracked, hi = (1.0 + kGlobalSpan) * tracked;
    double best = -1.0, bestBpm = tracked;
    for (double b = lo; b <= hi; b += kLocalStep)
    {
        const double a = tempo::bestFold (window, kLagToBpm / b, 0.0, 1.0, kWindowLimit);
        if (a > best)
        {
            best = a;
            bestBpm = b;
        }
    }
    return bestBpm;
}

/** The local tempo of every 10-s window (hop about 5 s) and the time each is dated at. */
struct LocalTempi
{
    std::vector<double> bpm;
    std::vector<double> times; // seconds
};

/** Tracks the tempo through the windows, starting from the global tempo. */
LocalTempi trackWindows (const std::vector<float>& onset, double globalBpm)
{
    const int n = static_cast<int> (onset.size());
    LocalTempi local;
    std::vector<double> window (kWindow); // widened for the foldings
    double cur = globalBpm;
    for (int w = 0; w + kWindow <= n; w += kWindowHop)
    {
        const float* start = onset.data() + w;
        // A silent stretch keeps the tracked tempo: its flat envelope would otherwise pull
        // the tracking to the low end of every search range.
        if (!tempo::isFlat (start, kWindow))
        {
            cur = tempo::chooseTrackedTempo (tempo::computeAcf (start, kWindow, kMaxLag), cur);
            std::copy (start, start + kWindow, window.begin());
            cur = alignWindowTempo (window, cur);
        }
        local.bpm.push_back (cur);
        local.times.push_back ((w + kWindowHop) / kFrameRate);
    }
    return local;
}

/** How many local tempi lie within 2 % of the global tempo. */
int agreeingWindows (const std::vector<double>& localBpm, double globalBpm)
{
    int within = 0;
    for (double x : localBpm)
        if (std::abs (x - globalBpm) / globalBpm < kWithin)
            ++within;
    return within;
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

std::vector<TempoSegment> buildTempoSegments (const std::vector<double>& localTempi,
                                              const std::vector<double>& windowTimes, double durationSec)
{
    // A three-point median removes single outliers before the segments grow.
    const std::size_t count = localTempi.size();
    std::vector<double> filtered = localTempi;
    if (count >= 3)
        for (std::size_t i = 1; i + 1 < count; ++i)
        {
            std::array<double, 3> three{localTempi[i - 1], localTempi[i], localTempi[i + 1]};
            std::sort (three.begin(), three.end());
            filtered[i] = three[1];
        }

    std::vector<TempoSegment> segments;
    for (std::size_t i = 0; i < count;)
    {
        double sum = filtered[i];
        std::size_t j = i + 1;
        while (j < count)
        {
            const double mean = sum / static_cast<double> (j - i);
            if (!(std::abs (filtered[j] - mean) / mean < kSegmentTolerance))
                break;
            sum += filtered[j];
            ++j;
        }
        TempoSegment segment;
        segment.start = i == 0 ? 0.0 : 0.5 * (windowTimes[i - 1] + windowTimes[i]);
        segment.end = j == count ? durationSec : 0.5 * (windowTimes[j - 1] + windowTimes[j]);
        segment.bpm = sum / static_cast<double> (j - i);
        segments.push_back (segment);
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
    // Without onsets to time, every envelope still names a tempo: the ripple of a tone, the beating
    // of a held chord, noise.
    if (!tempo::enoughOnsetsToTime (tempo::countOnsets (risingBands), n))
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
    const double candidate = ranked.front().bpm;
    const double periodicity = tempo::interp (acf.values, kLagToBpm / candidate) - kPeriodicityOffset;

    TempoEstimate out;
    out.bpm = alignGlobalTempo (tempo::smooth3 (onset), candidate);
    out.halfTime = out.bpm * 0.5;
    out.doubleTime = out.bpm * 2.0;

    double stability = kStabilityShort;
    if (n >= kWindow)
    {
        const LocalTempi local = trackWindows (onset, out.bpm);
        out.drift = populationStandardDeviation (local.bpm);
        stability = kStabilityFull * agreeingWindows (local.bpm, out.bpm) / static_cast<double> (local.bpm.size());
        out.segments = tempo::buildTempoSegments (local.bpm, local.times, n / kFrameRate);
    }

    out.confidence = clamp01 (kPeriodicityWeight * clamp01 (periodicity / kFullPeriodicity) + stability);
    return out;
}
} // namespace lyr
