// The key decision, its confidence models, the network blend and the one-note tie-break.
#include "analysis/harmony/KeyAnalyzer.h"

#include "analysis/core/KeyIndex.h"
#include "analysis/core/KeyReady.h"
#include "analysis/core/Numeric.h"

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

// Thresholds on the two confidences and the score margins: the level shown, the ambiguity flag,
// when an alternative is offered, when the key is unknown or ready to show. Fixed constants of the
// method, placed on the confidence models' scale.
constexpr float kLevelHigh = 0.85f;
constexpr float kLevelMedium = 0.6f;
constexpr float kAmbiguousMargin = 0.04f;
constexpr float kAmbiguousRelativeMargin = 0.12f;
constexpr float kAlternativeMargin = 0.1f;
constexpr float kAlternativeConfidence = 0.85f;
constexpr float kUnknownBelow = 0.45f;
// Chord lead of the best key over its relative below which the relative contrast feature grows.
// A fixed constant of the method.
constexpr float kRelativeContrastRef = 0.12f;
constexpr float kProbabilityMin = 1e-6f; // keeps ln() finite for a probability of 0

// Tie-break model, fitted on labelled songs: contrast and score lead decide whether the runner-up
// takes over.
constexpr double kTieContrast = 1.72;
constexpr double kTieLead = 1.93;
constexpr double kTieBias = 1.18;
constexpr double kTieRowShare = 0.3; // a row counts when a distinguishing note reaches 30 % of its peak
constexpr float kTieLift = 0.001f;   // the runner-up's lead once it wins: just enough to rank first

// Note sets that differ in one note: tonics a fifth apart (the sharper set adds the raised fourth
// of the other, the flatter one its flattened seventh).
constexpr int kFifthUp = 7;
constexpr int kFifthDown = 5;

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

using Scores = std::array<float, 24>;

// Stable: equal scores keep the lower key index first, so the ranking is reproducible.
std::array<int, 24> rankKeys (const Scores& scores)
{
    std::array<int, 24> rank;
    std::iota (rank.begin(), rank.end(), 0);
    std::stable_sort (rank.begin(), rank.end(),
                      [&scores] (int a, int b)
                      { return scores[static_cast<std::size_t> (a)] > scores[static_cast<std::size_t> (b)]; });
    return rank;
}

// Softmax term of key k relative to the best score; a difference beyond float range counts as 0.
float softTerm (const Scores& scores, float bestScore, int k, float gain)
{
    const float d = scores[static_cast<std::size_t> (k)] - bestScore;
    return std::isfinite (d) ? std::exp (gain * d) : 0.0f;
}

// The softmax's partition sum over the 24 keys, relative to the best score.
double softSum (const Scores& scores, float bestScore, float gain)
{
    double sum = 0.0;
    for (int k = 0; k < 24; ++k)
        sum += softTerm (scores, bestScore, k, gain);
    return sum;
}

// The 24 candidates, best first: probabilities when the network was mixed in, else clamped scores.
void fillCandidates (const KeyEvidence& evidence, const Scores& scores, const std::array<int, 24>& rank, bool mixed,
                     AnalysisResult& result)
{
    const float bestScore = scores[static_cast<std::size_t> (rank[0])];
    const double candidateSum = mixed ? softSum (scores, bestScore, kLearnedGain) : 0.0;
    result.candidates.clear();
    result.candidates.reserve (24);
    for (int k : rank)
    {
        KeyCandidate kc;
        kc.tonic = keyTonic (k);
        kc.minor = keyIsMinor (k);
        kc.chroma = evidence.chromaScores[static_cast<std::size_t> (k)];
        kc.score = mixed ? static_cast<float> (softTerm (scores, bestScore, k, kLearnedGain) / candidateSum)
                         : std::clamp (scores[static_cast<std::size_t> (k)], 0.0f, 1.0f);
        result.candidates.push_back (kc);
    }
}

// The first key after the best in the ranking that is not its relative.
int firstNonRelative (const std::array<int, 24>& rank, int relative)
{
    for (std::size_t i = 1; i < rank.size(); ++i)
        if (rank[i] != relative)
            return rank[i];
    return rank[1];
}

// The flags and the offered alternative that follow from the confidences and margins.
void setFlags (AnalysisResult& result, int second)
{
    const auto& f = result.features;
    result.ambiguous = f.margin < kAmbiguousMargin || (f.topTwoRelative && f.margin < kAmbiguousRelativeMargin);
    result.keyUnknown = result.noteSetConfidence < kUnknownBelow;
    result.keyReady = result.noteSetConfidence >= keyReadyThreshold (f.keynetMixed);
    result.level = result.confidence >= kLevelHigh ? 2 : (result.confidence >= kLevelMedium ? 1 : 0);

    if (f.margin < kAlternativeMargin || result.confidence < kAlternativeConfidence || result.ambiguous)
    {
        result.altTonic = keyTonic (second);
        result.altMinor = keyIsMinor (second);
    }
    else
    {
        result.altTonic = -1;
    }
}

// Tonic of the major key with the same note set: relatives count as one note set.
int noteSetTonic (const KeyCandidate& candidate)
{
    const int key = keyIndex (candidate.tonic, candidate.minor);
    return keyTonic (keyIsMinor (key) ? relativeKey (key) : key);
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
    Scores scores;
    for (std::size_t k = 0; k < 24; ++k)
        scores[k] = finiteScore (evidence.combined[k]);

    const auto rank = rankKeys (scores);
    const int best = rank[0];
    const int second = rank[1];
    const float bestScore = scores[static_cast<std::size_t> (best)];
    auto& f = result.features;

    fillCandidates (evidence, scores, rank, f.keynetMixed, result);
    result.tonic = keyTonic (best);
    result.minor = keyIsMinor (best);

    const int relative = relativeKey (best);
    f.topScore = bestScore;
    f.margin = bestScore - scores[static_cast<std::size_t> (second)];
    f.marginNonRelative = bestScore - scores[static_cast<std::size_t> (firstNonRelative (rank, relative))];
    f.scale = static_cast<float> (std::isnan (scale) ? 0.0 : std::clamp (scale, 0.0, 1.0));
    f.tuningConfidence = static_cast<float> (result.tuningConfidence);
    f.topTwoRelative = isRelativePair (keyTonic (best), keyIsMinor (best), keyTonic (second), keyIsMinor (second));
    f.duration = result.activeSeconds;

    const float chordLead = evidence.chordsUsed ? evidence.chordScores[static_cast<std::size_t> (best)] -
                                                      evidence.chordScores[static_cast<std::size_t> (relative)]
                                                : 1.0f;
    f.relativeContrast = std::max (0.0f, kRelativeContrastRef - chordLead);

    const float gain = profileMode (weights.profile) == ProfileMode::Learned ? kLearnedGain : kCorrelationGain;
    const double partition = softSum (scores, bestScore, gain);
    f.pTop = static_cast<float> (1.0 / partition);
    f.pPair = static_cast<float> ((softTerm (scores, bestScore, relative, gain) + 1.0) / partition);

    result.confidence = confidenceModel (f);
    result.noteSetConfidence = std::max (noteSetModel (f), result.confidence);
    setFlags (result, second);

    result.chroma = normalisedByMax (evidence.chroma);
    result.bass = normalisedByMax (evidence.bass);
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
    const int leader = noteSetTonic (result.candidates[0]);
    const int distance = pitchClass (noteSetTonic (result.candidates[1]) - leader);
    if (distance == kFifthUp)
    {
        // The runner-up's set raises the leader's fourth.
        noteA = pitchClass (leader + 5);
        noteB = pitchClass (leader + 6);
        return true;
    }
    if (distance == kFifthDown)
    {
        // The runner-up's set flattens the leader's seventh.
        noteA = pitchClass (leader + 11);
        noteB = pitchClass (leader + 10);
        return true;
    }
    return false;
}

int KeyAnalyzer::tieBreakPitchClass (double f0, double tuningCents) noexcept
{
    if (!(f0 > 0.0) || !std::isfinite (f0) || !std::isfinite (tuningCents))
        return -1;
    const double semis = semitonesFromA440 (f0) - tuningCents / 100.0;
    const long n = std::lround (semis); // halves away from zero
    // Reduced in long first: n may lie beyond the int range.
    return pitchClass (static_cast<int> ((n + kPitchClassA) % 12));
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
        double peak = 0.0;
        for (double v : row)
            peak = std::max (peak, v);
        if (!(peak > 0.0))
            continue;
        const double a = row[static_cast<std::size_t> (noteA)];
        const double b = row[static_cast<std::size_t> (noteB)];
        if (std::max (a, b) >= kTieRowShare * peak)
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
