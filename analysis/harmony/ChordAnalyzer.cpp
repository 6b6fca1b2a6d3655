#include "analysis/harmony/ChordAnalyzer.h"

#include "analysis/core/KeyIndex.h"
#include "analysis/core/KeyNames.h"
#include "analysis/core/Numeric.h"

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

// Recognition: chords are matched on blocks of 0.5 s (blocks up to 0.1 s are refused as too short
// to hold a chord); a chord must match better than the no-chord state, which silence always
// prefers; the bass adds a fixed share of its own profile to a block's; changing chord costs a
// constant. Fixed constants of the method.
constexpr double kDefaultBlockSec = 0.5;
constexpr double kMinBlockSec = 0.1;
constexpr float kSilentBlockWeight = 1e-6f;
constexpr float kNoChordMatch = 0.35f;
constexpr float kNoChordMatchSilent = 0.5f;
constexpr float kBassShare = 0.5f * 0.35f;
constexpr float kChangePenalty = 0.12f;

// Key evidence: at least 6 s of chords; cadences onto the key's tonic chord add up to a quarter
// point, weighted by how strongly they establish the key; the first and last chords count within
// 2 s of the ends. Fixed constants of the method.
constexpr float kMinChordSeconds = 6.0f;
constexpr float kCadenceGain = 0.25f;
constexpr float kCadenceDominant = 1.0f; // V → I (or V → i)
constexpr float kCadencePlagal = 0.5f;   // IV → I in major, VII → i in minor
constexpr float kCadenceOther = 0.2f;    // any other arrival on the tonic chord
constexpr double kEdgeSeconds = 2.0;

// Scale degrees in semitones above the key's tonic.
constexpr int kSubdominantDegree = 5;
constexpr int kDominantDegree = 7;
constexpr int kSubtonicDegree = 10;

// Chord templates: the chord tones (root, third, fifth, seventh), weighted down from the root.
// A fixed table of the method.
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

// Degree weights per key mode: how typical a chord of each class is on each degree of a major or
// (natural and harmonic) minor key; index = degree × 3 + class. A fixed table of the method.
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

// Class of a quality, or −1 for a quality outside the table.
int chordClass (int quality)
{
    return (quality >= 0 && quality < kQualities) ? kQualityClass[quality] : -1;
}

/** The part of the series the recogniser reads: never more frames than the series holds. */
int usableFrames (const ChromaSeries& series)
{
    const std::size_t available = std::min ({series.chroma.size() / 12, series.bass.size() / 12, series.weight.size()});
    return static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (std::max (series.frames, 0)), available));
}

/** The 73 matches of one block of frames: each chord's template match minus its quality penalty,
    then the no-chord match. */
void matchBlock (const ChromaSeries& series, int firstFrame, int blockFrames, float* match)
{
    float blockWeight = 0.0f;
    float blockChroma[12]{};
    float blockBass[12]{};
    for (int i = firstFrame; i < firstFrame + blockFrames; ++i)
    {
        const float w = series.weight[static_cast<std::size_t> (i)];
        const float* chroma = &series.chroma[static_cast<std::size_t> (i) * 12];
        const float* bass = &series.bass[static_cast<std::size_t> (i) * 12];
        blockWeight += w;
        for (int k = 0; k < 12; ++k)
        {
            blockChroma[k] += w * chroma[k];
            blockBass[k] += w * bass[k];
        }
    }

    if (!(blockWeight > kSilentBlockWeight))
    {
        std::fill (match, match + kChordStates, 0.0f);
        match[kNoChord] = kNoChordMatchSilent;
        return;
    }

    // The block's profile: mean chroma plus a fixed share of its bass profile, normalised to sum 1.
    float bassSum = 0.0f;
    for (int k = 0; k < 12; ++k)
        bassSum += blockBass[k] / blockWeight;
    const float bassScale = std::max (1e-6f, bassSum);
    float profile[12];
    float squares = 0.0f;
    for (int k = 0; k < 12; ++k)
    {
        profile[k] = blockChroma[k] / blockWeight + kBassShare * (blockBass[k] / blockWeight) / bassScale;
        squares += profile[k] * profile[k];
    }
    const float profileNorm = std::sqrt (squares);

    const Templates& tp = templates();
    for (int root = 0; root < 12; ++root)
        for (int q = 0; q < kQualities; ++q)
        {
            float dot = 0.0f;
            for (int k = 0; k < 12; ++k)
                dot += profile[k] * tp.t[q][pitchClass (k - root)];
            const float v = dot / (tp.norm[q] * (profileNorm + 1e-9f)) - kQualityPenalty[q];
            // Non-finite chroma must not steer the search.
            match[root * kQualities + q] = std::isfinite (v) ? v : 0.0f;
        }
    match[kNoChord] = kNoChordMatch;
}

/** The best state sequence through the blocks' matches (kStates per block). With a constant change
    penalty a state either stays or is entered from the best previous state, so each step is
    O(states) instead of O(states²). Ties go to the lowest state. */
std::vector<int> viterbiPath (const std::vector<float>& match, int blocks)
{
    const auto cells = static_cast<std::size_t> (blocks) * kStates;
    std::vector<float> score (cells);
    std::vector<int> back (cells, 0);
    std::copy (match.begin(), match.begin() + kStates, score.begin());
    for (int n = 1; n < blocks; ++n)
    {
        const float* prev = &score[static_cast<std::size_t> (n - 1) * kStates];
        float* cur = &score[static_cast<std::size_t> (n) * kStates];
        int* from = &back[static_cast<std::size_t> (n) * kStates];
        const float* m = &match[static_cast<std::size_t> (n) * kStates];
        int bestPrevious = 0;
        for (int s = 1; s < kStates; ++s)
            if (prev[s] > prev[bestPrevious])
                bestPrevious = s;
        const float threshold = prev[bestPrevious] - kChangePenalty;
        for (int s = 0; s < kStates; ++s)
        {
            if (prev[s] >= threshold)
            {
                cur[s] = prev[s] + m[s];
                from[s] = s;
            }
            else
            {
                cur[s] = threshold + m[s];
                from[s] = bestPrevious;
            }
        }
    }

    std::vector<int> path (static_cast<std::size_t> (blocks));
    const float* last = &score[static_cast<std::size_t> (blocks - 1) * kStates];
    int s = 0;
    for (int k = 1; k < kStates; ++k)
        if (last[k] > last[s])
            s = k;
    for (int n = blocks - 1; n >= 0; --n)
    {
        path[static_cast<std::size_t> (n)] = s;
        s = back[static_cast<std::size_t> (n) * kStates + static_cast<std::size_t> (s)];
    }
    return path;
}

/** One event per run of equal chord states along the path; runs of no chord give none. */
std::vector<ChordEvent> chordEvents (const std::vector<int>& path, const std::vector<float>& match, int blockFrames,
                                     double frameSec)
{
    const int blocks = static_cast<int> (path.size());
    std::vector<ChordEvent> chords;
    for (int i0 = 0; i0 < blocks;)
    {
        const int s = path[static_cast<std::size_t> (i0)];
        int i1 = i0;
        while (i1 + 1 < blocks && path[static_cast<std::size_t> (i1 + 1)] == s)
            ++i1;
        if (s != kNoChord)
        {
            double sum = 0.0;
            for (int n = i0; n <= i1; ++n)
                sum += match[static_cast<std::size_t> (n) * kStates + static_cast<std::size_t> (s)];
            ChordEvent e;
            e.start = static_cast<double> (i0 * blockFrames) * frameSec;
            e.end = static_cast<double> ((i1 + 1) * blockFrames) * frameSec;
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

//==================================================================================================
// Key evidence

constexpr int kHistogramCells = 36; // root × 3 + chord class

/** Seconds spent on each (root, chord class) cell; the total counts only known qualities. */
float chordTimeHistogram (const std::vector<ChordEvent>& chords, float* histogram)
{
    float total = 0.0f;
    for (const auto& c : chords)
    {
        const int cls = chordClass (c.quality);
        if (cls < 0)
            continue; // an unknown quality has no cell to count in
        const float d = std::max (0.0f, static_cast<float> (c.end - c.start));
        histogram[pitchClass (c.root) * 3 + cls] += d;
        total += d;
    }
    return total;
}

/** The degree weights of a key on tonic t, laid out over the histogram's cells. */
void keyCellWeights (const float* table, int tonic, float* weights)
{
    for (int root = 0; root < 12; ++root)
        for (int cls = 0; cls < 3; ++cls)
            weights[root * 3 + cls] = table[pitchClass (root - tonic) * 3 + cls];
}

/** Mean cadence weight over the consecutive chord pairs, for arrivals on the key's tonic chord. */
float cadenceScore (const std::vector<ChordEvent>& chords, int tonic, bool minorKey)
{
    const int keyClass = minorKey ? kClassMinor : kClassMajor;
    float cadence = 0.0f;
    int pairs = 0;
    for (std::size_t i = 1; i < chords.size(); ++i)
    {
        const ChordEvent& a = chords[i - 1];
        const ChordEvent& b = chords[i];
        ++pairs;
        if (pitchClass (b.root) != tonic || chordClass (b.quality) != keyClass)
            continue;
        const int aClass = chordClass (a.quality);
        const int aDegree = pitchClass (a.root - tonic);
        if (aDegree == kDominantDegree && aClass != kClassMinor && aClass != kClassDim)
            cadence += kCadenceDominant;
        else if (aDegree == (minorKey ? kSubtonicDegree : kSubdominantDegree) && aClass == kClassMajor)
            cadence += kCadencePlagal;
        else
            cadence += kCadenceOther;
    }
    return pairs > 0 ? cadence / static_cast<float> (pairs) : 0.0f;
}

/** True when the chord is the key's tonic chord: its root on the tonic, its class the key's mode. */
bool isTonicChord (const ChordEvent& chord, int tonic, bool minorKey)
{
    return pitchClass (chord.root) == tonic && chordClass (chord.quality) == (minorKey ? kClassMinor : kClassMajor);
}
} // namespace

const char* chordQualityName (int quality) noexcept
{
    return (quality >= 0 && quality < kQualities) ? kQualityNames[quality] : "?";
}

std::string ChordEvent::name() const
{
    return std::string (pitchClassName (root)) + chordQualityName (quality);
}

std::vector<ChordEvent> ChordAnalyzer::analyze (const ChromaSeries& series, double blockSeconds,
                                                double /*extra: kept for the engine's call signature*/)
{
    const int frames = usableFrames (series);
    if (frames < 4 || !(series.frameSec > 0.0))
        return {};

    const double seconds = blockSeconds > kMinBlockSec ? blockSeconds : kDefaultBlockSec;
    const double rounded = std::round (seconds / series.frameSec);
    const int blockFrames = rounded < 2.0 ? 1 : static_cast<int> (std::min (rounded, static_cast<double> (frames)));
    const int blocks = frames / blockFrames;
    if (blocks < 2)
        return {};

    std::vector<float> match (static_cast<std::size_t> (blocks) * kStates);
    for (int n = 0; n < blocks; ++n)
        matchBlock (series, n * blockFrames, blockFrames, &match[static_cast<std::size_t> (n) * kStates]);

    return chordEvents (viterbiPath (match, blocks), match, blockFrames, series.frameSec);
}

bool ChordAnalyzer::keyEvidence (const std::vector<ChordEvent>& chords, float* out, float edgeWeight, double endTime)
{
    const DegreeWeights& dw = degreeWeights();
    if (chords.empty())
        return false;

    float histogram[kHistogramCells]{};
    if (!(chordTimeHistogram (chords, histogram) >= kMinChordSeconds))
        return false;

    const ChordEvent& first = chords.front();
    const ChordEvent& last = chords.back();
    for (const bool minorKey : {false, true})
    {
        const float* table = minorKey ? dw.minor : dw.major;
        for (int tonic = 0; tonic < 12; ++tonic)
        {
            float weights[kHistogramCells];
            keyCellWeights (table, tonic, weights);
            float score = pearsonCorrelation<float> (histogram, weights, kHistogramCells);
            if (chords.size() > 1)
                score += kCadenceGain * cadenceScore (chords, tonic, minorKey);

            if (edgeWeight > 0.0f)
            {
                if (first.start < kEdgeSeconds && isTonicChord (first, tonic, minorKey))
                    score += edgeWeight;
                if (endTime > 0.0 && endTime - last.end < kEdgeSeconds && isTonicChord (last, tonic, minorKey))
                    score += edgeWeight;
            }
            out[keyIndex (tonic, minorKey)] = score;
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
        if (pitchClass (c.root) == pitchClass (tonic) && chordClass (c.quality) == wanted)
            part += d;
    }
    return total > 0.0 ? part / total : 0.0;
}
} // namespace lyr
