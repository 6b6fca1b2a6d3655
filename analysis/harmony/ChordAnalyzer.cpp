#include "analysis/harmony/ChordAnalyzer.h"

#include "analysis/core/KeyNames.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace lyr
{
namespace
{
constexpr int kQualities = 6;
constexpr int kChordStates = 12 * kQualities; // root × 6 + quality
constexpr int kNoChord = kChordStates;        // the extra no-chord state
constexpr int kStates = kChordStates + 1;

// Chord classes of the key evidence.
constexpr int kClassMajor = 0;
constexpr int kClassMinor = 1;
constexpr int kClassDim = 2;

constexpr const char* kQualityNames[kQualities] = {"", "m", "7", "maj7", "m7", "dim"};
constexpr int kQualityClass[kQualities] = {kClassMajor, kClassMinor, kClassMajor, kClassMajor, kClassMinor, kClassDim};

// Seventh and diminished templates contain a triad, so they would win ties on plain triads
// without a small handicap; tuned by ear on recorded songs.
constexpr float kQualityPenalty[kQualities] = {0.0f, 0.0f, 0.045f, 0.045f, 0.045f, 0.06f};

constexpr double kDefaultBlockSec = 0.5;
constexpr double kMinBlockSec = 0.1;
constexpr float kSilentBlockWeight = 1e-6f;
constexpr float kNoChordMatch = 0.35f;      // a chord must match better than this to be named
constexpr float kNoChordMatchSilent = 0.5f; // silence always prefers no chord
constexpr float kBassShare = 0.5f * 0.35f;  // share of the normalised bass profile in a block
constexpr float kChangePenalty = 0.12f;     // cost of changing chord between blocks

constexpr float kMinChordSeconds = 6.0f; // less chord time says too little about the key
constexpr float kCadenceGain = 0.25f;
constexpr float kCadenceDominant = 1.0f; // V → I (or V → i)
constexpr float kCadencePlagal = 0.5f;   // IV → I in major, VII → i in minor
constexpr float kCadenceOther = 0.2f;    // any other arrival on the tonic chord
constexpr double kEdgeSeconds = 2.0;

struct Templates
{
    float t[kQualities][12]{};
    float norm[kQualities]{};
};

const Templates& templates()
{
    static const Templates table = []
    {
        Templates tp;
        auto set = [&tp] (int q, int interval, float v) { tp.t[q][interval] = v; };
        set (0, 0, 1.0f), set (0, 4, 0.85f), set (0, 7, 0.8f);
        set (1, 0, 1.0f), set (1, 3, 0.85f), set (1, 7, 0.8f);
        set (2, 0, 1.0f), set (2, 4, 0.8f), set (2, 7, 0.75f), set (2, 10, 0.6f);
        set (3, 0, 1.0f), set (3, 4, 0.8f), set (3, 7, 0.75f), set (3, 11, 0.6f);
        set (4, 0, 1.0f), set (4, 3, 0.8f), set (4, 7, 0.75f), set (4, 10, 0.6f);
        set (5, 0, 1.0f), set (5, 3, 0.8f), set (5, 6, 0.8f);
        for (int q = 0; q < kQualities; ++q)
        {
            float s = 0.0f;
            for (float v : tp.t[q])
                s += v * v;
            tp.norm[q] = std::sqrt (s);
        }
        return tp;
    }();
    return table;
}

// Degree weights per key mode: index = degree × 3 + class.
struct DegreeWeights
{
    float major[36]{};
    float minor[36]{};
};

const DegreeWeights& degreeWeights()
{
    static const DegreeWeights table = []
    {
        DegreeWeights w;
        auto maj = [&w] (int degree, int cls, float v) { w.major[degree * 3 + cls] = v; };
        auto min = [&w] (int degree, int cls, float v) { w.minor[degree * 3 + cls] = v; };
        maj (0, kClassMajor, 1.0f);
        maj (2, kClassMajor, 0.12f), maj (2, kClassMinor, 0.45f);
        maj (4, kClassMajor, 0.06f), maj (4, kClassMinor, 0.3f);
        maj (5, kClassMajor, 0.7f), maj (5, kClassMinor, 0.12f);
        maj (7, kClassMajor, 0.85f);
        maj (9, kClassMajor, 0.08f), maj (9, kClassMinor, 0.6f);
        maj (10, kClassMajor, 0.15f);
        maj (11, kClassDim, 0.2f);
        min (0, kClassMajor, 0.1f), min (0, kClassMinor, 1.0f);
        min (2, kClassDim, 0.2f);
        min (3, kClassMajor, 0.6f);
        min (5, kClassMajor, 0.15f), min (5, kClassMinor, 0.55f);
        min (7, kClassMajor, 0.65f), min (7, kClassMinor, 0.35f);
        min (8, kClassMajor, 0.65f);
        min (10, kClassMajor, 0.65f), min (10, kClassMinor, 0.08f);
        min (11, kClassDim, 0.2f);
        return w;
    }();
    return table;
}

int mod12 (int v)
{
    return ((v % 12) + 12) % 12;
}

// Class of a quality, or −1 for a quality outside the table.
int chordClass (int quality)
{
    return (quality >= 0 && quality < kQualities) ? kQualityClass[quality] : -1;
}
} // namespace

const char* chordQualityName (int quality) noexcept
{
    return (quality >= 0 && quality < kQualities) ? kQualityNames[quality] : "?";
}

std::string ChordEvent::name() const
{
    return std::string (pitchClassName (mod12 (root))) + chordQualityName (quality);
}

std::vector<ChordEvent> ChordAnalyzer::analyze (const ChromaSeries& series, double blockSeconds, double /*extra*/)
{
    // Never read past what the series actually holds.
    const std::size_t available = std::min ({series.chroma.size() / 12, series.bass.size() / 12, series.weight.size()});
    const int frames =
        static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (std::max (series.frames, 0)), available));
    if (frames < 4 || !(series.frameSec > 0.0))
        return {};

    const double b = blockSeconds > kMinBlockSec ? blockSeconds : kDefaultBlockSec;
    const double blockFrames = std::round (b / series.frameSec);
    const int B = blockFrames < 2.0 ? 1 : static_cast<int> (std::min (blockFrames, static_cast<double> (frames)));
    const int N = frames / B;
    if (N < 2)
        return {};

    const Templates& tp = templates();
    const auto n73 = static_cast<std::size_t> (N) * kStates;
    std::vector<float> match (n73);

    for (int n = 0; n < N; ++n)
    {
        float W = 0.0f;
        float C[12]{};
        float D[12]{};
        for (int i = n * B; i < n * B + B; ++i)
        {
            const float w = series.weight[static_cast<std::size_t> (i)];
            const float* c = &series.chroma[static_cast<std::size_t> (i) * 12];
            const float* d = &series.bass[static_cast<std::size_t> (i) * 12];
            W += w;
            for (int k = 0; k < 12; ++k)
            {
                C[k] += w * c[k];
                D[k] += w * d[k];
            }
        }

        float* m = &match[static_cast<std::size_t> (n) * kStates];
        if (!(W > kSilentBlockWeight))
        {
            std::fill (m, m + kChordStates, 0.0f);
            m[kNoChord] = kNoChordMatchSilent;
            continue;
        }

        float dSum = 0.0f;
        for (int k = 0; k < 12; ++k)
            dSum += D[k] / W;
        const float t = std::max (1e-6f, dSum);
        float x[12];
        float xx = 0.0f;
        for (int k = 0; k < 12; ++k)
        {
            x[k] = C[k] / W + kBassShare * (D[k] / W) / t;
            xx += x[k] * x[k];
        }
        const float xNorm = std::sqrt (xx);

        for (int r = 0; r < 12; ++r)
            for (int q = 0; q < kQualities; ++q)
            {
                float dot = 0.0f;
                for (int k = 0; k < 12; ++k)
                    dot += x[k] * tp.t[q][mod12 (k - r)];
                float v = dot / (tp.norm[q] * (xNorm + 1e-9f)) - kQualityPenalty[q];
                // Non-finite chroma must not steer the search.
                m[r * kQualities + q] = std::isfinite (v) ? v : 0.0f;
            }
        m[kNoChord] = kNoChordMatch;
    }

    // Viterbi with a constant change penalty: a state either stays or is entered from the best
    // previous state, so each step is O(states) instead of O(states²).
    std::vector<float> score (n73);
    std::vector<int> back (n73, 0);
    std::copy (match.begin(), match.begin() + kStates, score.begin());
    for (int n = 1; n < N; ++n)
    {
        const float* prev = &score[static_cast<std::size_t> (n - 1) * kStates];
        float* cur = &score[static_cast<std::size_t> (n) * kStates];
        int* bp = &back[static_cast<std::size_t> (n) * kStates];
        const float* m = &match[static_cast<std::size_t> (n) * kStates];
        int a = 0;
        for (int s = 1; s < kStates; ++s)
            if (prev[s] > prev[a])
                a = s;
        const float h = prev[a] - kChangePenalty;
        for (int s = 0; s < kStates; ++s)
        {
            if (prev[s] >= h)
            {
                cur[s] = prev[s] + m[s];
                bp[s] = s;
            }
            else
            {
                cur[s] = h + m[s];
                bp[s] = a;
            }
        }
    }

    std::vector<int> path (static_cast<std::size_t> (N));
    {
        const float* last = &score[static_cast<std::size_t> (N - 1) * kStates];
        int s = 0;
        for (int k = 1; k < kStates; ++k)
            if (last[k] > last[s])
                s = k;
        for (int n = N - 1; n >= 0; --n)
        {
            path[static_cast<std::size_t> (n)] = s;
            s = back[static_cast<std::size_t> (n) * kStates + static_cast<std::size_t> (s)];
        }
    }

    std::vector<ChordEvent> chords;
    for (int i0 = 0; i0 < N;)
    {
        const int s = path[static_cast<std::size_t> (i0)];
        int i1 = i0;
        while (i1 + 1 < N && path[static_cast<std::size_t> (i1 + 1)] == s)
            ++i1;
        if (s != kNoChord)
        {
            double sum = 0.0;
            for (int n = i0; n <= i1; ++n)
                sum += match[static_cast<std::size_t> (n) * kStates + static_cast<std::size_t> (s)];
            ChordEvent e;
            e.start = static_cast<double> (i0 * B) * series.frameSec;
            e.end = static_cast<double> ((i1 + 1) * B) * series.frameSec;
            e.root = s / kQualities;
            e.quality = s % kQualities;
            e.bass = -1;
            e.score = std::clamp (static_cast<float> (sum / (i1 - i0 + 1)), 0.0f, 1.0f);
            chords.push_back (e);
        }
        i0 = i1 + 1;
    }
    return chords;
}

bool ChordAnalyzer::keyEvidence (const std::vector<ChordEvent>& chords, float* out, float edgeWeight, double endTime)
{
    const DegreeWeights& dw = degreeWeights();
    if (chords.empty())
        return false;

    float H[36]{};
    float total = 0.0f;
    for (const auto& c : chords)
    {
        const int cls = chordClass (c.quality);
        if (cls < 0)
            continue; // an unknown quality has no cell to count in
        const float d = std::max (0.0f, static_cast<float> (c.end - c.start));
        H[mod12 (c.root) * 3 + cls] += d;
        total += d;
    }
    if (!(total >= kMinChordSeconds))
        return false;

    float meanH = 0.0f;
    for (float h : H)
        meanH += h;
    meanH /= 36.0f;

    const ChordEvent& first = chords.front();
    const ChordEvent& last = chords.back();
    for (int mode = 0; mode < 2; ++mode)
    {
        const bool minorKey = mode == 1;
        const float* table = minorKey ? dw.minor : dw.major;
        const int keyClass = minorKey ? kClassMinor : kClassMajor;
        for (int t = 0; t < 12; ++t)
        {
            float V[36];
            float meanV = 0.0f;
            for (int root = 0; root < 12; ++root)
                for (int cls = 0; cls < 3; ++cls)
                {
                    V[root * 3 + cls] = table[mod12 (root - t) * 3 + cls];
                    meanV += V[root * 3 + cls];
                }
            meanV /= 36.0f;
            float cov = 0.0f, vH = 0.0f, vV = 0.0f;
            for (int i = 0; i < 36; ++i)
            {
                const float a = H[i] - meanH;
                const float b = V[i] - meanV;
                cov += a * b;
                vH += a * a;
                vV += b * b;
            }
            float score = (vH > 0.0f && vV > 0.0f) ? cov / std::sqrt (vH * vV) : 0.0f;

            float cadence = 0.0f;
            int pairs = 0;
            for (std::size_t i = 1; i < chords.size(); ++i)
            {
                const ChordEvent& a = chords[i - 1];
                const ChordEvent& b = chords[i];
                ++pairs;
                if (mod12 (b.root) != t || chordClass (b.quality) != keyClass)
                    continue;
                const int aClass = chordClass (a.quality);
                const int aDegree = mod12 (a.root - t);
                if (aDegree == 7 && aClass != kClassMinor && aClass != kClassDim)
                    cadence += kCadenceDominant;
                else if (aDegree == (minorKey ? 10 : 5) && aClass == kClassMajor)
                    cadence += kCadencePlagal;
                else
                    cadence += kCadenceOther;
            }
            if (pairs > 0)
                score += kCadenceGain * (cadence / static_cast<float> (pairs));

            if (edgeWeight > 0.0f)
            {
                if (first.start < kEdgeSeconds && mod12 (first.root) == t && chordClass (first.quality) == keyClass)
                    score += edgeWeight;
                if (endTime > 0.0 && endTime - last.end < kEdgeSeconds && mod12 (last.root) == t &&
                    chordClass (last.quality) == keyClass)
                    score += edgeWeight;
            }
            out[(minorKey ? 12 : 0) + t] = score;
        }
    }
    return true;
}

double ChordAnalyzer::tonicChordShare (const std::vector<ChordEvent>& chords, int tonic, bool minor)
{
    const int wanted = minor ? kClassMinor : kClassMajor;
    double total = 0.0, part = 0.0;
    for (const auto& c : chords)
    {
        const double d = c.end - c.start;
        total += d;
        if (mod12 (c.root) == mod12 (tonic) && chordClass (c.quality) == wanted)
            part += d;
    }
    return total > 0.0 ? part / total : 0.0;
}
} // namespace lyr
