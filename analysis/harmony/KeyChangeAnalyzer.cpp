#include "analysis/harmony/KeyChangeAnalyzer.h"

#include "analysis/core/KeyIndex.h"
#include "analysis/harmony/KeyAnalyzer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace lyr
{
namespace
{
constexpr int kKeys = 24;
constexpr std::size_t kRow = 25; // prefix-sum row: 12 chroma, 12 bass, the weight

// Below these the material is too short to hold more than one key.
constexpr double kMinSeconds = 8.0;
constexpr int kMinFrames = 10;
constexpr int kMinWindows = 3;
constexpr std::int64_t kMinWindowFrames = 4;
constexpr std::int64_t kMinStepFrames = 1;

// A window counts when its mean frame weight is above 0.075: half the chroma weight of a frame
// that just passes the loudness gate (0.15), so mostly silent windows score nothing.
constexpr double kValidMeanWeight = 0.075;

// Agreement: the given key counts as agreeing when it is within 0.03 of the window's best.
constexpr double kAgreementTolerance = 0.03;
// Scores are correlations or learned sums above −2; the floor keeps a window of zeros sensible.
constexpr double kScoreFloor = -2.0;
// A section in the given key's relative stays there only when its own key leads by more than this.
constexpr double kRelabelMargin = 0.08;
// A section's confidence is 1 once its key leads the next best by 0.1 over the section.
constexpr double kConfidenceLead = 0.1;
constexpr double kNoPath = -1e18;

/** One scored window: its span and whether it was loud enough to score. */
struct Window
{
    double start = 0.0; // seconds
    double end = 0.0;
    bool valid = false;
};

/** A run of windows in one key. */
struct Section
{
    int key = 0;
    double start = 0.0; // seconds
    double end = 0.0;
    int firstWin = 0;
    int lastWin = 0;
};

/** The settings with every non-finite value replaced by its default: NaN cannot steer anything. */
KeyChangeConfig usableSettings (const KeyChangeConfig& config)
{
    const KeyChangeConfig defaults;
    const auto pick = [] (double value, double fallback) { return std::isfinite (value) ? value : fallback; };
    KeyChangeConfig c = config;
    c.windowSec = pick (config.windowSec, defaults.windowSec);
    c.stepSec = pick (config.stepSec, defaults.stepSec);
    c.scoreScale = pick (config.scoreScale, defaults.scoreScale);
    c.penalty = pick (config.penalty, defaults.penalty);
    c.relativePenalty = pick (config.relativePenalty, defaults.relativePenalty);
    c.globalBonus = pick (config.globalBonus, defaults.globalBonus);
    c.minSegSec = pick (config.minSegSec, defaults.minSegSec);
    c.keepMargin = pick (config.keepMargin, defaults.keepMargin);
    return c;
}

/** floor(seconds / frameSec) frames, at least minimum and at most maximum (no overflow for huge values). */
std::int64_t framesOf (double seconds, double frameSec, std::int64_t minimum, std::int64_t maximum)
{
    const double frames = std::floor (seconds / frameSec);
    if (!(frames > static_cast<double> (minimum)))
        return minimum;
    if (frames >= static_cast<double> (maximum))
        return maximum;
    return static_cast<std::int64_t> (frames);
}

/** Frames that the series really holds: never more than any of its vectors. */
int usableFrames (const ChromaSeries& series)
{
    const std::size_t held = std::min ({series.chroma.size() / 12, series.bass.size() / 12, series.weight.size()});
    return static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (std::max (series.frames, 0)), held));
}

/** Running sums of chroma × weight, bass × weight and the weight: row f holds frames [0, f).
    A frame with a non-finite value counts as silent, so it cannot poison every later window. */
std::vector<double> prefixSums (const ChromaSeries& series, int frames)
{
    std::vector<double> rows ((static_cast<std::size_t> (frames) + 1) * kRow, 0.0);
    for (std::size_t f = 0; f < static_cast<std::size_t> (frames); ++f)
    {
        const double* previous = &rows[f * kRow];
        double* next = &rows[(f + 1) * kRow];
        std::copy (previous, previous + kRow, next);
        const float weight = series.weight[f];
        const float* chroma = &series.chroma[f * 12];
        const float* bass = &series.bass[f * 12];
        bool finite = std::isfinite (weight);
        for (std::size_t k = 0; k < 12; ++k)
            finite = finite && std::isfinite (chroma[k] * weight) && std::isfinite (bass[k] * weight);
        if (!finite)
            continue;
        for (std::size_t k = 0; k < 12; ++k)
        {
            next[k] += static_cast<double> (chroma[k] * weight);
            next[12 + k] += static_cast<double> (bass[k] * weight);
        }
        next[24] += static_cast<double> (weight);
    }
    return rows;
}

/** Scores every window into result.windowScores and result.windowTimes; returns the windows. */
std::vector<Window> scoreWindows (const ChromaSeries& series, int frames, const KeyChangeConfig& config,
                                  KeyTimelineResult& result)
{
    const double frameSec = series.frameSec;
    // Lengths beyond 2 × frames + 2 all behave alike (no window fits): capping keeps the sums in range.
    const std::int64_t cap = 2 * static_cast<std::int64_t> (frames) + 2;
    const std::int64_t length = framesOf (config.windowSec, frameSec, kMinWindowFrames, cap);
    const std::int64_t step = framesOf (config.stepSec, frameSec, kMinStepFrames, cap);
    const ProfileMode mode = KeyAnalyzer::profileMode (config.profile);
    const auto sums = prefixSums (series, frames);

    std::vector<Window> windows;
    for (std::int64_t first = 0; first < frames; first += step)
    {
        const std::int64_t end = std::min<std::int64_t> (first + length, frames);
        if (end - first < length / 2)
            break;
        const double* a = &sums[static_cast<std::size_t> (first) * kRow];
        const double* b = &sums[static_cast<std::size_t> (end) * kRow];
        const double weight = b[24] - a[24];

        Window window;
        window.start = static_cast<double> (first) * frameSec;
        window.end = static_cast<double> (end) * frameSec;
        window.valid = weight > kValidMeanWeight * static_cast<double> (end - first);
        std::array<float, kKeys> scores{};
        if (window.valid)
        {
            std::array<float, 12> chroma{}, bass{};
            for (std::size_t k = 0; k < 12; ++k)
            {
                chroma[k] = static_cast<float> ((b[k] - a[k]) / weight);
                bass[k] = static_cast<float> ((b[12 + k] - a[12 + k]) / weight);
            }
            KeyAnalyzer::windowScores (chroma.data(), bass.data(), scores.data(), mode);
        }
        windows.push_back (window);
        result.windowTimes.push_back (0.5 * (window.start + window.end));
        result.windowScores.insert (result.windowScores.end(), scores.begin(), scores.end());
        if (end == frames)
            break;
    }
    return windows;
}

/** Share of valid windows in which the given key scores within the tolerance of the best. */
double agreementOf (const std::vector<Window>& windows, const std::vector<float>& scores, int globalKey)
{
    int valid = 0, agreeing = 0;
    for (std::size_t t = 0; t < windows.size(); ++t)
    {
        if (!windows[t].valid)
            continue;
        ++valid;
        const float* row = &scores[t * kKeys];
        double best = kScoreFloor;
        for (int k = 0; k < kKeys; ++k)
            best = std::max (best, static_cast<double> (row[k]));
        if (globalKey < 0 || static_cast<double> (row[globalKey]) >= best - kAgreementTolerance)
            ++agreeing;
    }
    return valid > 0 ? static_cast<double> (agreeing) / static_cast<double> (valid) : 1.0;
}

/** Mean scores of runs of windows, from per-key running sums over the valid windows. */
class WindowAverages
{
public:
    WindowAverages (const std::vector<Window>& windows, const std::vector<float>& scores)
        : sums ((windows.size() + 1) * kKeys, 0.0), counts (windows.size() + 1, 0)
    {
        for (std::size_t t = 0; t < windows.size(); ++t)
        {
            for (std::size_t k = 0; k < kKeys; ++k)
                sums[(t + 1) * kKeys + k] =
                    sums[t * kKeys + k] + (windows[t].valid ? static_cast<double> (scores[t * kKeys + k]) : 0.0);
            counts[t + 1] = counts[t] + (windows[t].valid ? 1 : 0);
        }
    }

    /** Mean score of key over the section's valid windows; 0 when it has none. */
    double operator() (const Section& section, int key) const
    {
        const auto first = static_cast<std::size_t> (section.firstWin);
        const auto end = static_cast<std::size_t> (section.lastWin) + 1;
        const int count = counts[end] - counts[first];
        if (count == 0)
            return 0.0;
        const auto k = static_cast<std::size_t> (key);
        return (sums[end * kKeys + k] - sums[first * kKeys + k]) / count;
    }

private:
    std::vector<double> sums; // row t: the valid windows' scores summed over windows [0, t)
    std::vector<int> counts;  // valid windows among [0, t)
};

/** The key of every window on the best path: the sum of the (scaled) window scores along the path,
    less the cost of every change of key. Ties go to the lower key index. */
std::vector<int> bestKeyPath (const std::vector<Window>& windows, const std::vector<float>& scores, int globalKey,
                              const KeyChangeConfig& config)
{
    std::array<std::array<double, kKeys>, kKeys> cost{};
    for (int from = 0; from < kKeys; ++from)
        for (int to = 0; to < kKeys; ++to)
            if (from != to)
                cost[static_cast<std::size_t> (from)][static_cast<std::size_t> (to)] =
                    config.penalty +
                    (isRelativePair (keyTonic (from), keyIsMinor (from), keyTonic (to), keyIsMinor (to))
                         ? config.relativePenalty
                         : 0.0);

    const auto emission = [&] (std::size_t t, int key)
    {
        if (!windows[t].valid)
            return 0.0;
        const double bonus = key == globalKey ? config.globalBonus : 0.0;
        return (static_cast<double> (scores[t * kKeys + static_cast<std::size_t> (key)]) + bonus) * config.scoreScale;
    };

    const std::size_t n = windows.size();
    std::vector<std::array<int, kKeys>> back (n);
    std::array<double, kKeys> total{}, next{};
    for (int k = 0; k < kKeys; ++k)
        total[static_cast<std::size_t> (k)] = emission (0, k);
    for (std::size_t t = 1; t < n; ++t)
    {
        for (std::size_t k = 0; k < kKeys; ++k)
        {
            double best = kNoPath;
            int from = 0;
            for (std::size_t j = 0; j < kKeys; ++j)
            {
                const double value = total[j] - cost[j][k];
                if (value > best)
                {
                    best = value;
                    from = static_cast<int> (j);
                }
            }
            next[k] = best + emission (t, static_cast<int> (k));
            back[t][k] = from;
        }
        total = next;
    }

    std::vector<int> path (n);
    int key = 0;
    for (int k = 1; k < kKeys; ++k)
        if (total[static_cast<std::size_t> (k)] > total[static_cast<std::size_t> (key)])
            key = k;
    for (std::size_t t = n; t-- > 0;)
    {
        path[t] = key;
        key = back[t][static_cast<std::size_t> (key)];
    }
    return path;
}

/** Runs of one key on the path; boundaries halfway between the centres of the windows either side. */
std::vector<Section> rawSections (const std::vector<int>& path, const std::vector<double>& centres, double duration)
{
    std::vector<Section> sections;
    const int n = static_cast<int> (path.size());
    for (int first = 0; first < n;)
    {
        int last = first;
        while (last + 1 < n && path[static_cast<std::size_t> (last + 1)] == path[static_cast<std::size_t> (first)])
            ++last;
        Section s;
        s.key = path[static_cast<std::size_t> (first)];
        s.firstWin = first;
        s.lastWin = last;
        const auto f = static_cast<std::size_t> (first);
        const auto l = static_cast<std::size_t> (last);
        s.start = first == 0 ? 0.0 : 0.5 * (centres[f - 1] + centres[f]);
        s.end = last == n - 1 ? duration : 0.5 * (centres[l] + centres[l + 1]);
        sections.push_back (s);
        first = last + 1;
    }
    return sections;
}

/** Joins neighbouring sections in the same key into one. */
void joinSameKey (std::vector<Section>& sections)
{
    std::vector<Section> joined;
    for (const auto& s : sections)
    {
        if (!joined.empty() && joined.back().key == s.key)
        {
            joined.back().end = s.end;
            joined.back().lastWin = s.lastWin;
        }
        else
            joined.push_back (s);
    }
    sections = std::move (joined);
}

/** The first section that is too short, or whose key barely beats its neighbour's inside it; −1 for none. */
int firstToMerge (const std::vector<Section>& sections, const WindowAverages& average, const KeyChangeConfig& config)
{
    for (std::size_t i = 0; i < sections.size(); ++i)
    {
        const Section& s = sections[i];
        const Section& neighbour = sections[i == 0 ? 1 : i - 1];
        if (s.end - s.start < config.minSegSec || average (s, s.key) - average (s, neighbour.key) < config.keepMargin)
            return static_cast<int> (i);
    }
    return -1;
}

/** Merges short or weak sections into a neighbour, one at a time, until every section holds its own. */
void mergeSections (std::vector<Section>& sections, const WindowAverages& average, const KeyChangeConfig& config)
{
    while (sections.size() >= 2)
    {
        const int i = firstToMerge (sections, average, config);
        if (i >= 0)
        {
            const auto index = static_cast<std::size_t> (i);
            const Section& s = sections[index];
            std::size_t target = 0;
            if (index == 0)
                target = 1;
            else if (index == sections.size() - 1)
                target = index - 1;
            else // the neighbour whose key fits the section better
                target =
                    average (s, sections[index - 1].key) < average (s, sections[index + 1].key) ? index + 1 : index - 1;
            Section& t = sections[target];
            t.start = std::min (t.start, s.start);
            t.end = std::max (t.end, s.end);
            t.firstWin = std::min (t.firstWin, s.firstWin);
            t.lastWin = std::max (t.lastWin, s.lastWin);
            sections.erase (sections.begin() + i);
        }
        joinSameKey (sections);
        if (i < 0)
            break;
    }
}

/** A section in the relative of the given key is the given key unless its own key clearly leads. */
void relabelRelatives (std::vector<Section>& sections, const WindowAverages& average, int globalKey)
{
    for (auto& s : sections)
        if (isRelativePair (keyTonic (s.key), keyIsMinor (s.key), keyTonic (globalKey), keyIsMinor (globalKey)) &&
            !(average (s, globalKey) < average (s, s.key) - kRelabelMargin))
            s.key = globalKey;
    joinSameKey (sections);
}

/** How clearly a section's key leads every other key inside it, 0..1. */
float sectionConfidence (const Section& section, const WindowAverages& average)
{
    double runnerUp = kScoreFloor;
    for (int k = 0; k < kKeys; ++k)
        if (k != section.key)
            runnerUp = std::max (runnerUp, average (section, k));
    return static_cast<float> (std::clamp ((average (section, section.key) - runnerUp) / kConfidenceLead, 0.0, 1.0));
}

/** One section over the whole duration in the given key; none without a key. */
void setSingleSection (KeyTimelineResult& result, int globalKey, double duration)
{
    result.segments.clear();
    if (globalKey >= 0)
        result.segments.push_back ({0.0, duration, keyTonic (globalKey), keyIsMinor (globalKey), 1.0f});
}
} // namespace

KeyTimelineResult KeyChangeAnalyzer::analyze (const ChromaSeries& series, int globalTonic, bool globalMinor,
                                              double duration, const KeyChangeConfig& settings)
{
    KeyTimelineResult result;
    const int globalKey = globalTonic >= 0 && globalTonic < 12 ? keyIndex (globalTonic, globalMinor) : -1;
    if (!std::isfinite (duration) || duration < 0.0)
        duration = 0.0;
    const int frames = usableFrames (series);
    const bool frameSecUsable = std::isfinite (series.frameSec) && series.frameSec > 0.0;
    if (duration < kMinSeconds || frames < kMinFrames || !frameSecUsable)
    {
        setSingleSection (result, globalKey, duration);
        return result;
    }

    const KeyChangeConfig config = usableSettings (settings);
    const auto windows = scoreWindows (series, frames, config, result);
    const bool anyValid = std::any_of (windows.begin(), windows.end(), [] (const Window& w) { return w.valid; });
    if (windows.size() < static_cast<std::size_t> (kMinWindows) || !anyValid)
    {
        setSingleSection (result, globalKey, duration);
        return result;
    }
    result.agreement = agreementOf (windows, result.windowScores, globalKey);

    const auto path = bestKeyPath (windows, result.windowScores, globalKey, config);
    auto sections = rawSections (path, result.windowTimes, duration);
    const WindowAverages average (windows, result.windowScores);
    mergeSections (sections, average, config);
    if (globalKey >= 0)
        relabelRelatives (sections, average, globalKey);

    for (const auto& s : sections)
        result.segments.push_back (
            {s.start, s.end, keyTonic (s.key), keyIsMinor (s.key), sectionConfidence (s, average)});
    if (result.segments.empty())
        setSingleSection (result, globalKey, duration);
    if (!result.segments.empty())
    {
        result.segments.front().start = 0.0;
        result.segments.back().end = duration;
    }
    return result;
}
} // namespace lyr
