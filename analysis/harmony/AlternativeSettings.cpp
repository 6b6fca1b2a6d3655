#include "analysis/harmony/AlternativeSettings.h"

#include "analysis/core/KeyIndex.h"
#include "analysis/core/Numeric.h"
#include "analysis/harmony/KeyAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace lyr
{
namespace
{
constexpr std::size_t kMaxAlternatives = 4;

// Network probabilities: a runner-up is named from 5 % of the leader's probability when it is
// musically close to the key, and from half of it otherwise.
constexpr float kRelatedMinRatio = 0.05f;
constexpr float kOtherMinRatio = 0.5f;
constexpr float kStrongRatio = 0.6f;
constexpr float kPlausibleRatio = 0.25f;

// Combined scores: correlations below 0.4 fit no key; a related key may trail by 0.3, any other by 0.08.
constexpr float kMinCombinedScore = 0.4f;
constexpr float kMaxRelatedGap = 0.3f;
constexpr float kMaxOtherGap = 0.08f;
constexpr float kStrongGap = 0.06f;
constexpr float kPlausibleGap = 0.16f;

// Vocal line: 8 voiced pitch frames (about 1.5 s at 4096 samples a frame) before a scale is offered.
constexpr int kMinVoicedFrames = 8;
// Level gate: 5 % of the 90th-percentile frame RMS (never below the lowest gate), as consonance uses.
constexpr float kGateShare = 0.05f;
// Candidates weaker than 40 % of the frame's strongest are mostly harmonics of the accompaniment.
constexpr float kCandidateShare = 0.4f;
// A sung fundamental lies between about E2 and F#6.
constexpr float kMinVocalHz = 80.0f;
constexpr float kMaxVocalHz = 1500.0f;
constexpr double kMidiA4 = 69.0;

// The minor scale's raised sixth and seventh (melodic and harmonic minor) count half.
constexpr int kRaisedSixth = 9;
constexpr int kRaisedSeventh = 11;
constexpr double kRaisedDegreeShare = 0.5;

// Vocal scales: fits of at least 0.85 and within 0.04 of the best; ranked by fit, then the weight of
// the tonic (and half the fifth) in the vocal line, then the song's own score for the key.
constexpr float kMinVocalFit = 0.85f;
constexpr float kVocalFitSpread = 0.04f;
constexpr float kFifthShare = 0.5f;
constexpr float kTonicWeightGain = 0.6f;
constexpr float kSongScoreGain = 0.25f;

constexpr const char* kRelationTexts[] = {"Primary",
                                          "Relative minor",
                                          "Relative major",
                                          "Parallel minor",
                                          "Parallel major",
                                          "Dominant key (a fifth up)",
                                          "Subdominant key (a fifth down)",
                                          "Closely related key",
                                          "Other key"};

bool isPitchClass (int tonic)
{
    return tonic >= 0 && tonic < 12;
}

double detuneOf (const AnalysisResult& result)
{
    return result.tuningValid ? result.tuningOffsetCents : 0.0;
}

/** Whether a runner-up with score against the leader's is worth offering as a song alternative. */
bool keepSongCandidate (float leaderScore, float score, bool related, bool probabilities)
{
    if (probabilities)
    {
        const float ratio = leaderScore > 0.0f ? score / leaderScore : 0.0f;
        return ratio >= (related ? kRelatedMinRatio : kOtherMinRatio);
    }
    const float gap = leaderScore - score;
    return score >= kMinCombinedScore && gap <= (related ? kMaxRelatedGap : kMaxOtherGap);
}

/** One candidate scale of the vocal line. */
struct Item
{
    int key = 0;              // key index 0..23
    float fit = 0.0f;         // scaleFit
    float tonicWeight = 0.0f; // share of the vocal weight on the tonic and half the fifth
    float songScore = 0.0f;   // the key's candidate score; 0 without one
    float rank = 0.0f;
};

/** The candidates' scores by key index; keys without a (finite) candidate score 0. */
std::array<float, 24> songScores (const std::vector<KeyCandidate>& candidates)
{
    std::array<float, 24> table{};
    for (const auto& c : candidates)
        if (isPitchClass (c.tonic) && std::isfinite (c.score))
            table[static_cast<std::size_t> (keyIndex (c.tonic, c.minor))] = c.score;
    return table;
}

/** Every key's fit to p, with the ones that fit well enough kept, best first. */
std::vector<Item> fittingScales (const std::array<float, 12>& p, const std::array<float, 24>& scores)
{
    float total = 0.0f;
    for (float v : p)
        total += v;
    std::vector<Item> items;
    float bestFit = 0.0f;
    for (int key = 0; key < 24; ++key)
    {
        const int tonic = keyTonic (key);
        Item item;
        item.key = key;
        item.fit = AlternativeSettings::scaleFit (p, tonic, keyIsMinor (key));
        const float tonicAndFifth =
            p[static_cast<std::size_t> (tonic)] + kFifthShare * p[static_cast<std::size_t> (pitchClass (tonic + 7))];
        item.tonicWeight = total > 0.0f ? tonicAndFifth / total : 0.0f;
        item.songScore = scores[static_cast<std::size_t> (key)];
        item.rank = item.fit + kTonicWeightGain * item.tonicWeight + kSongScoreGain * item.songScore;
        bestFit = std::max (bestFit, item.fit);
        items.push_back (item);
    }
    std::erase_if (items, [&] (const Item& item)
                   { return !(item.fit >= bestFit - kVocalFitSpread && item.fit >= kMinVocalFit); });
    // Stable: equal ranks keep the lower key index first.
    std::stable_sort (items.begin(), items.end(), [] (const Item& a, const Item& b) { return a.rank > b.rank; });
    return items;
}
} // namespace

const char* relationText (KeyRelation relation) noexcept
{
    const auto code = static_cast<int> (relation);
    return code >= 0 && code < 9 ? kRelationTexts[code] : "";
}

KeyRelation AlternativeSettings::relation (int tonicA, bool minorA, int tonicB, bool minorB) noexcept
{
    const int interval = pitchClass (tonicB - tonicA);
    if (minorA == minorB)
    {
        if (interval == 0)
            return KeyRelation::Primary;
        if (interval == 7)
            return KeyRelation::Dominant;
        if (interval == 5)
            return KeyRelation::Subdominant;
        return KeyRelation::Other;
    }
    if (isRelativePair (tonicA, minorA, tonicB, minorB))
        return minorB ? KeyRelation::RelativeMinor : KeyRelation::RelativeMajor;
    if (interval == 0)
        return minorB ? KeyRelation::ParallelMinor : KeyRelation::ParallelMajor;
    // The minor keys on a major key's 2nd and 3rd degree, the major keys on a minor key's 6th and 7th.
    const bool close = minorB ? (interval == 2 || interval == 4) : (interval == 8 || interval == 10);
    return close ? KeyRelation::CloselyRelated : KeyRelation::Other;
}

Support AlternativeSettings::supportOf (float leaderScore, float score, bool probabilities) noexcept
{
    if (probabilities)
    {
        const float ratio = leaderScore > 0.0f ? score / leaderScore : 0.0f;
        return ratio >= kStrongRatio ? Support::Strong
                                     : (ratio >= kPlausibleRatio ? Support::Plausible : Support::Possible);
    }
    const float gap = leaderScore - score;
    return gap <= kStrongGap ? Support::Strong : (gap <= kPlausibleGap ? Support::Plausible : Support::Possible);
}

std::vector<AlternativeSetting> AlternativeSettings::buildSongAlternatives (const AnalysisResult& result)
{
    std::vector<AlternativeSetting> list;
    if (result.candidates.size() < 2 || !isPitchClass (result.tonic))
        return list;
    const KeyCandidate& leader = result.candidates.front();
    if (!isPitchClass (leader.tonic) || !std::isfinite (leader.score))
        return list;

    const bool probabilities = result.features.keynetMixed;
    for (std::size_t i = 1; i < result.candidates.size() && list.size() < kMaxAlternatives; ++i)
    {
        const KeyCandidate& c = result.candidates[i];
        if (!isPitchClass (c.tonic) || !std::isfinite (c.score) || (c.tonic == leader.tonic && c.minor == leader.minor))
            continue;
        const KeyRelation r = relation (leader.tonic, leader.minor, c.tonic, c.minor);
        if (!keepSongCandidate (leader.score, c.score, r != KeyRelation::Other, probabilities))
            continue;
        AlternativeSetting a;
        a.tonic = c.tonic;
        a.minor = c.minor;
        a.relation = r;
        a.score = c.score;
        a.support = supportOf (leader.score, c.score, probabilities);
        a.detuneCents = detuneOf (result);
        list.push_back (a);
    }
    return list;
}

bool AlternativeSettings::vocalPitchClasses (const std::vector<PeakFrame>& frames, double tuningCents,
                                             std::array<float, 12>& out)
{
    out.fill (0.0f);
    if (frames.empty())
        return false;
    const float gate = levelGate (frameLevels (frames), kGateShare).gate;
    const double concertA = tunedConcertA (std::isfinite (tuningCents) ? tuningCents : 0.0);

    std::array<double, 12> sums{};
    double total = 0.0;
    int voiced = 0;
    for (const auto& frame : frames)
    {
        if (!(frame.rms >= gate) || frame.f0s.empty())
            continue;
        ++voiced;
        float strongest = 0.0f;
        for (const auto& c : frame.f0s)
            if (std::isfinite (c.harmonicSum))
                strongest = std::max (strongest, c.harmonicSum);
        for (const auto& c : frame.f0s)
        {
            if (!std::isfinite (c.harmonicSum) || !(c.harmonicSum >= kCandidateShare * strongest) ||
                !(c.f0 >= kMinVocalHz && c.f0 <= kMaxVocalHz))
                continue;
            const double semitones = 12.0 * std::log2 (static_cast<double> (c.f0) / concertA) + kMidiA4;
            if (!std::isfinite (semitones))
                continue; // a tuning so far off that the reference overflowed
            const long note = std::lround (semitones);
            sums[static_cast<std::size_t> (pitchClass (static_cast<int> (note)))] += c.harmonicSum;
            total += c.harmonicSum;
        }
    }
    if (voiced < kMinVoicedFrames || !(total > 0.0))
        return false;
    const double largest = *std::max_element (sums.begin(), sums.end());
    for (std::size_t k = 0; k < 12; ++k)
        out[k] = static_cast<float> (sums[k] / largest);
    return true;
}

float AlternativeSettings::scaleFit (const std::array<float, 12>& p, int tonic, bool minor) noexcept
{
    // Scale masks by semitones above the tonic: major and natural minor.
    static constexpr unsigned char maj[12] = {1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1};
    static constexpr unsigned char min[12] = {1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0};
    double held = 0.0, total = 0.0;
    for (int k = 0; k < 12; ++k)
    {
        const double weight = p[static_cast<std::size_t> (k)];
        const int degree = pitchClass (k - tonic);
        total += weight;
        if ((minor ? min : maj)[degree])
            held += weight;
        else if (minor && (degree == kRaisedSixth || degree == kRaisedSeventh))
            held += kRaisedDegreeShare * weight;
    }
    return total > 0.0 ? static_cast<float> (held / total) : 0.0f;
}

std::vector<AlternativeSetting> AlternativeSettings::buildVocalAlternatives (const std::array<float, 12>& p,
                                                                             const AnalysisResult& result)
{
    std::vector<AlternativeSetting> list;
    if (!isPitchClass (result.tonic) || result.candidates.empty() ||
        !std::all_of (p.begin(), p.end(), [] (float v) { return std::isfinite (v); }))
        return list;

    const float leaderScore = result.candidates.front().score;
    for (const Item& item : fittingScales (p, songScores (result.candidates)))
    {
        if (list.size() == kMaxAlternatives)
            break;
        AlternativeSetting a;
        a.tonic = keyTonic (item.key);
        a.minor = keyIsMinor (item.key);
        a.relation = relation (result.tonic, result.minor, a.tonic, a.minor);
        a.score = item.songScore;
        // By the score gap, network probabilities or not.
        a.support = supportOf (leaderScore, item.songScore, false);
        a.vocalFit = item.fit;
        a.hasVocalFit = true;
        a.detuneCents = detuneOf (result);
        list.push_back (a);
    }
    return list;
}
} // namespace lyr
