// The key decision, its confidence models, the network blend and the one-note tie-break.
#include "analysis/harmony/KeyAnalyzer.h"

#include "analysis/core/KeyReady.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace lyr
{
namespace
{
// Softmax gains: the learned scores live on a smaller scale than correlations, so they get the
// gain fitted with the key network's probabilities; correlations use 20.
constexpr float kLearnedGain = 9.4599f;
constexpr float kCorrelationGain = 20.0f;

constexpr double kProbFloor = 0.0001; // logit clamp
constexpr double kProbCeil = 0.9999;

// Logistic confidence models, fitted on labelled songs (with and without the key network mixed in).
constexpr double kConfMixedTop = 0.8737, kConfMixedBias = 0.5451;
constexpr double kConfTop = 0.9479, kConfPair = 0.3728, kConfDuration = 0.107, kConfBias = -0.1307;
constexpr double kSetMixedPair = 0.8114, kSetMixedBias = 0.7686;
constexpr double kSetPair = 1.345, kSetDuration = 0.0782, kSetBias = -0.031;

constexpr float kLevelHigh = 0.85f;
constexpr float kLevelMedium = 0.6f;
constexpr float kAmbiguousMargin = 0.04f;
constexpr float kAmbiguousRelativeMargin = 0.12f;
constexpr float kAlternativeMargin = 0.1f;
constexpr float kAlternativeConfidence = 0.85f;
constexpr float kUnknownBelow = 0.45f;
constexpr float kRelativeContrastRef = 0.12f;
constexpr float kProbabilityMin = 1e-6f;

// Tie-break model: contrast and score lead decide whether the runner-up takes over.
constexpr double kTieContrast = 1.72;
constexpr double kTieLead = 1.93;
constexpr double kTieBias = 1.18;
constexpr double kTieRowShare = 0.3; // a row counts when a distinguishing note reaches 30 % of its peak
constexpr float kTieLift = 0.001f;

int relativeOf (int key)
{
    return key < 12 ? ((key + 9) % 12) + 12 : (key - 12 + 3) % 12;
}

int keyIndex (int tonic, bool minor)
{
    return ((tonic % 12) + 12) % 12 + (minor ? 12 : 0);
}

double logit (double p)
{
    p = std::clamp (p, kProbFloor, kProbCeil);
    return std::log (p / (1.0 - p));
}

double sigmoid (double z)
{
    return 1.0 / (1.0 + std::exp (-z));
}

double durationTerm (double seconds)
{
    return std::log (std::max (seconds, 1.0));
}

// A finite stand-in for each score so that ranking and softmax stay well defined:
// NaN and −inf rank last, +inf first.
float finiteScore (float c)
{
    if (std::isnan (c))
        return -FLT_MAX;
    return std::clamp (c, -FLT_MAX, FLT_MAX);
}

void normaliseInto (const std::array<float, 12>& in, std::array<float, 12>& out)
{
    float m = 0.0f;
    for (float v : in)
        m = std::max (m, v);
    for (std::size_t k = 0; k < 12; ++k)
        out[k] = m > 0.0f ? in[k] / m : in[k];
}
} // namespace

float KeyAnalyzer::confidenceModel (const AnalysisResult::ConfidenceFeatures& f)
{
    const double lt = logit (f.pTop);
    if (f.keynetMixed)
        return static_cast<float> (sigmoid (kConfMixedTop * lt + kConfMixedBias));
    const double lp = logit (f.pPair);
    return static_cast<float> (
        sigmoid (kConfTop * lt + kConfPair * lp + kConfDuration * durationTerm (f.duration) + kConfBias));
}

float KeyAnalyzer::noteSetModel (const AnalysisResult::ConfidenceFeatures& f)
{
    const double lp = logit (f.pPair);
    if (f.keynetMixed)
        return static_cast<float> (sigmoid (kSetMixedPair * lp + kSetMixedBias));
    return static_cast<float> (sigmoid (kSetPair * lp + kSetDuration * durationTerm (f.duration) + kSetBias));
}

void KeyAnalyzer::decide (const KeyEvidence& evidence, const KeyWeights& weights, double scale, AnalysisResult& result)
{
    std::array<float, 24> c;
    for (std::size_t k = 0; k < 24; ++k)
        c[k] = finiteScore (evidence.combined[k]);

    // Stable: equal scores keep the lower key index first, so the ranking is reproducible.
    std::array<int, 24> rank;
    std::iota (rank.begin(), rank.end(), 0);
    std::stable_sort (rank.begin(), rank.end(),
                      [&c] (int a, int b)
                      { return c[static_cast<std::size_t> (a)] > c[static_cast<std::size_t> (b)]; });
    const int best = rank[0];
    const int second = rank[1];
    const float cb = c[static_cast<std::size_t> (best)];
    auto& f = result.features;

    // Softmax term of one key relative to the best; a difference beyond float range counts as 0.
    auto softTerm = [&c, cb] (int k, float gain)
    {
        const float d = c[static_cast<std::size_t> (k)] - cb;
        return std::isfinite (d) ? std::exp (gain * d) : 0.0f;
    };

    result.candidates.clear();
    result.candidates.reserve (24);
    double candidateSum = 0.0;
    if (f.keynetMixed)
        for (int k = 0; k < 24; ++k)
            candidateSum += softTerm (k, kLearnedGain);
    for (int k : rank)
    {
        KeyCandidate kc;
        kc.tonic = k % 12;
        kc.minor = k >= 12;
        kc.chroma = evidence.chromaScores[static_cast<std::size_t> (k)];
        kc.score = f.keynetMixed ? static_cast<float> (softTerm (k, kLearnedGain) / candidateSum)
                                 : std::clamp (c[static_cast<std::size_t> (k)], 0.0f, 1.0f);
        result.candidates.push_back (kc);
    }

    result.tonic = best % 12;
    result.minor = best >= 12;

    const int relative = relativeOf (best);
    int nonRelative = second;
    for (std::size_t i = 1; i < rank.size(); ++i)
        if (rank[i] != relative)
        {
            nonRelative = rank[i];
            break;
        }

    f.topScore = cb;
    f.margin = cb - c[static_cast<std::size_t> (second)];
    f.marginNonRelative = cb - c[static_cast<std::size_t> (nonRelative)];
    f.scale = static_cast<float> (std::isnan (scale) ? 0.0 : std::clamp (scale, 0.0, 1.0));
    f.tuningConfidence = static_cast<float> (result.tuningConfidence);
    f.topTwoRelative = isRelativePair (best % 12, best >= 12, second % 12, second >= 12);
    f.duration = result.activeSeconds;

    const float chordLead = evidence.chordsUsed ? evidence.chordScores[static_cast<std::size_t> (best)] -
                                                      evidence.chordScores[static_cast<std::size_t> (relative)]
                                                : 1.0f;
    f.relativeContrast = std::max (0.0f, kRelativeContrastRef - chordLead);

    const float gain = profileMode (weights.profile) == ProfileMode::Learned ? kLearnedGain : kCorrelationGain;
    double Z = 0.0;
    for (int k = 0; k < 24; ++k)
        Z += softTerm (k, gain);
    f.pTop = static_cast<float> (1.0 / Z);
    f.pPair = static_cast<float> ((softTerm (relative, gain) + 1.0) / Z);

    result.confidence = confidenceModel (f);
    result.noteSetConfidence = std::max (noteSetModel (f), result.confidence);

    result.ambiguous = f.margin < kAmbiguousMargin || (f.topTwoRelative && f.margin < kAmbiguousRelativeMargin);
    result.keyUnknown = result.noteSetConfidence < kUnknownBelow;
    result.keyReady = result.noteSetConfidence >= keyReadyThreshold (f.keynetMixed);
    result.level = result.confidence >= kLevelHigh ? 2 : (result.confidence >= kLevelMedium ? 1 : 0);

    if (f.margin < kAlternativeMargin || result.confidence < kAlternativeConfidence || result.ambiguous)
    {
        result.altTonic = second % 12;
        result.altMinor = second >= 12;
    }
    else
    {
        result.altTonic = -1;
    }

    normaliseInto (evidence.chroma, result.chroma);
    normaliseInto (evidence.bass, result.bass);
}

void KeyAnalyzer::useProbabilities (KeyEvidence& evidence, const std::array<float, 24>& probabilities, float mix)
{
    for (std::size_t k = 0; k < 24; ++k)
    {
        // Argument order makes a NaN probability count as the floor.
        const float p = std::max (kProbabilityMin, probabilities[k]);
        evidence.combined[k] = (1.0f - mix) * evidence.combined[k] + mix * std::log (p) / kLearnedGain;
    }
}

bool KeyAnalyzer::tieBreakNotes (const AnalysisResult& result, int& noteA, int& noteB) noexcept
{
    if (result.candidates.size() < 2)
        return false;
    // Note-set tonic: the relative major's tonic, so relatives count as one note set.
    auto setTonic = [] (const KeyCandidate& kc)
    {
        const int t = ((kc.tonic % 12) + 12) % 12;
        return kc.minor ? (t + 3) % 12 : t;
    };
    const int r1 = setTonic (result.candidates[0]);
    const int r2 = setTonic (result.candidates[1]);
    const int d = ((r2 - r1) % 12 + 12) % 12;
    if (d == 7)
    {
        noteA = (r1 + 5) % 12;
        noteB = (r1 + 6) % 12;
        return true;
    }
    if (d == 5)
    {
        noteA = (r1 + 11) % 12;
        noteB = (r1 + 10) % 12;
        return true;
    }
    return false;
}

int KeyAnalyzer::tieBreakPitchClass (double f0, double tuningCents) noexcept
{
    if (!(f0 > 0.0) || !std::isfinite (f0) || !std::isfinite (tuningCents))
        return -1;
    const double semis = 12.0 * std::log2 (f0 / 440.0) - tuningCents / 100.0;
    const long n = std::lround (semis); // halves away from zero
    return static_cast<int> (((n + 9) % 12 + 12) % 12);
}

float KeyAnalyzer::settleTieBreak (KeyEvidence& evidence, const AnalysisResult& result, int noteA, int noteB,
                                   const std::vector<std::array<double, 12>>& rows, bool& changed)
{
    changed = false;
    if (result.candidates.size() < 2 || noteA < 0 || noteA > 11 || noteB < 0 || noteB > 11)
        return 0.0f;
    double s1 = 0.0, s2 = 0.0;
    for (const auto& row : rows)
    {
        double m = 0.0;
        for (double v : row)
            m = std::max (m, v);
        if (!(m > 0.0))
            continue;
        const double a = row[static_cast<std::size_t> (noteA)];
        const double b = row[static_cast<std::size_t> (noteB)];
        if (std::max (a, b) >= kTieRowShare * m)
        {
            s1 += a;
            s2 += b;
        }
    }
    if (!(s1 + s2 > 0.0))
        return 0.0f;

    double contrast = (s1 - s2) / (s1 + s2);
    const KeyCandidate& c1 = result.candidates[0];
    const KeyCandidate& c2 = result.candidates[1];
    if (kTieContrast * contrast + kTieLead * (static_cast<double> (c1.score) - c2.score) + kTieBias < 0.0)
    {
        const auto k1 = static_cast<std::size_t> (keyIndex (c1.tonic, c1.minor));
        const auto k2 = static_cast<std::size_t> (keyIndex (c2.tonic, c2.minor));
        evidence.combined[k2] = evidence.combined[k1] + kTieLift;
        changed = true;
        contrast = -contrast;
    }
    return static_cast<float> (contrast);
}
} // namespace lyr
