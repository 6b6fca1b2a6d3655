#pragma once
// Key evidence from a chroma series (profiles, bass, chords) and the key decision built on it.
#include "analysis/core/AnalysisResult.h"
#include "analysis/core/KeyIndex.h" // isRelativePair, for the evidence's callers
#include "analysis/harmony/KeyConfig.h"
#include "analysis/signal/ChromaSeries.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace lyr
{
/** Profile family of the chroma and bass key scores (the int `KeyWeights::profile`). */
enum class ProfileMode : int
{
    MeanOfThree = 0, // mean of the Krumhansl, Temperley and Albrecht correlations
    Krumhansl = 1,
    Temperley = 2,
    Albrecht = 3,
    Binary = 4, // scale-degree masks
    Learned = 5 // learned weights on standardised log chroma; the default
};

/** Evidence for the 24 keys (key index: 0..11 major on that tonic, 12..23 minor on index − 12). */
struct KeyEvidence
{
    std::array<float, 12> chroma{};       // frame-weighted mean chroma of the whole series
    std::array<float, 12> bass{};         // frame-weighted mean bass chroma
    std::array<float, 12> endChroma{};    // frame-weighted mean chroma of the last 10 s
    std::array<float, 24> chromaScores{}; // profile correlations of `chroma`
    std::array<float, 24> bassScores{};   // bass correlations of `bass`
    std::array<float, 24> chordScores{};  // chord evidence; zeros when not computed or not accepted
    bool chordsUsed = false;              // the chord evidence was computed and accepted
    std::array<float, 24> combined{};     // combined key scores: the decision's input
};

/** Stateless key scoring and decision. Every function is static and may run on any thread. */
class KeyAnalyzer
{
public:
    //==================================================================================================
    // Evidence

    /** Scores of a 12-bin pitch-class vector (chroma[0..11], C first) for the 24 keys, out[0..23]:
        Pearson correlation with each rotated profile, or the learned model for `Learned`.
        A vector with no spread scores 0 everywhere. Cost: 24 × 12 per profile. */
    static void profileCorrelations (const float* chroma, float* out, ProfileMode mode);

    /** Like profileCorrelations for a bass chroma: the squared Krumhansl profile for profiles 0..4,
        the learned bass weights for `Learned`. */
    static void bassCorrelations (const float* bass, float* out, ProfileMode mode);

    /** Scores of one window: 0.85 × profile + 0.15 × bass correlations, or their sum for `Learned`. */
    static void windowScores (const float* chroma, const float* bass, float* out, ProfileMode mode);

    /** Weight-averaged chroma (or bass chroma when `bass`) over frames [max(first, 0), min(end, frames));
        frames with weight ≤ 0 are skipped. Zeros when no frame has positive weight. */
    static std::array<float, 12> meanChroma (const ChromaSeries& series, int first, int end, bool bass);

    /** Scores all keys from the series' chroma and bass means, the chords (empty when chords are off)
        and, when `wEnd` > 0, the last 10 s; combines them by the weights and nudges a close relative
        major/minor pair apart. Weights of profiles 0..4 that sum to 0 (or overflow) give `combined` all 0. */
    static KeyEvidence gatherEvidence (const ChromaSeries& series, const std::vector<ChordEvent>& chords,
                                       const KeyWeights& weights);

    /** The profile mode of a configuration value, clamped to 0..5. */
    static ProfileMode profileMode (int profile) noexcept;

    //==================================================================================================
    // Decision

    /** Decides the key from `evidence.combined` and writes into result: candidates (24, best first),
        tonic, minor, confidence, noteSetConfidence, level, ambiguous, keyUnknown, keyReady, altTonic,
        altMinor (only when an alternative is offered), chroma, bass and every confidence feature but
        tieBreakContrast and keynetMixed (set those before). scale is stored clamped to [0, 1].
        Ties keep the lower key index first; non-finite scores rank last and count as no evidence. */
    static void decide (const KeyEvidence& evidence, const KeyWeights& weights, double scale, AnalysisResult& result);

    /** Blends the key network's probabilities into `combined`:
        c = (1 − mix) c + mix ln(max(p, 1e-6)) / 9.4599. */
    static void useProbabilities (KeyEvidence& evidence, const std::array<float, 24>& probabilities, float mix);

    /** The key-confidence model on a stored feature record (pTop, pPair, duration, keynetMixed). */
    static float confidenceModel (const AnalysisResult::ConfidenceFeatures& features);

    /** The note-set model alone on a stored feature record (without the maximum with confidence). */
    static float noteSetModel (const AnalysisResult::ConfidenceFeatures& features);

    /** Settles a close race between the first two candidates of `result` whose note sets differ by one
        note, by how much each distinguishing note is heard in `frames` (the pitch analyser's frames,
        in time order; Frame needs `time` in seconds and `f0s` with `f0` in Hz and `harmonicSum`).
        tuningCents is the correction applied to the chroma. When the runner-up wins it gets the
        leader's combined score + 0.001, changed is set, and the returned contrast is negated.
        Returns the contrast in [−1, 1]; 0 when there is nothing to settle. */
    template <typename Frame>
    static float oneNoteTieBreak (KeyEvidence& evidence, const AnalysisResult& result, const std::vector<Frame>& frames,
                                  double tuningCents, bool& changed);

    //==================================================================================================
    // Parts of oneNoteTieBreak that do not depend on the frame type.

    /** The distinguishing notes of the first two candidates: noteA only in the leader's note set,
        noteB only in the runner-up's. False when there are fewer than 2 candidates or the sets do not
        differ by exactly one note. */
    static bool tieBreakNotes (const AnalysisResult& result, int& noteA, int& noteB) noexcept;

    /** Pitch class 0..11 of a fundamental after the tuning correction, or −1 for a non-positive or
        non-finite frequency. */
    static int tieBreakPitchClass (double f0, double tuningCents) noexcept;

    /** Decides the tie-break from per-second pitch-class rows (12 values each). */
    static float settleTieBreak (KeyEvidence& evidence, const AnalysisResult& result, int noteA, int noteB,
                                 const std::vector<std::array<double, 12>>& rows, bool& changed);
};

template <typename Frame>
float KeyAnalyzer::oneNoteTieBreak (KeyEvidence& evidence, const AnalysisResult& result,
                                    const std::vector<Frame>& frames, double tuningCents, bool& changed)
{
    changed = false;
    int noteA = 0, noteB = 0;
    if (frames.empty() || !tieBreakNotes (result, noteA, noteB))
        return 0.0f;

    // One row per second of audio; a day of audio at most, so a broken time cannot exhaust memory.
    constexpr double kMaxRows = 86400.0;
    const double lastTime = static_cast<double> (frames.back().time);
    if (!std::isfinite (lastTime))
        return 0.0f;
    const int lastRow = static_cast<int> (std::clamp (std::trunc (lastTime + 1.0), 0.0, kMaxRows));
    std::vector<std::array<double, 12>> rows (static_cast<std::size_t> (lastRow) + 1, std::array<double, 12>{});
    for (const auto& frame : frames)
    {
        const double time = static_cast<double> (frame.time);
        if (std::isnan (time))
            continue;
        const auto row = static_cast<std::size_t> (std::clamp (std::trunc (time), 0.0, static_cast<double> (lastRow)));
        for (const auto& candidate : frame.f0s)
        {
            const int pc = tieBreakPitchClass (static_cast<double> (candidate.f0), tuningCents);
            if (pc >= 0)
                rows[row][static_cast<std::size_t> (pc)] += static_cast<double> (candidate.harmonicSum);
        }
    }
    return settleTieBreak (evidence, result, noteA, noteB, rows, changed);
}
} // namespace lyr
