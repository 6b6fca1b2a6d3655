#include "analysis/harmony/KeyAnalyzer.h"

#include "analysis/core/KeyIndex.h"
#include "analysis/core/Numeric.h"
#include "analysis/harmony/ChordAnalyzer.h"
#include "analysis/harmony/KeyProfiles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace lyr
{
namespace
{
constexpr double kEndSeconds = 10.0;            // the song's ending: its last 10 s (a fixed constant of the method)
constexpr double kMinFrameSec = 0.001;          // keeps the ending's frame count finite for a broken frame period
constexpr float kLearnedChordWeight = 0.11032f; // chord weight fitted together with the learned tables
constexpr float kLearnedFloor = 0.05f;          // keeps ln() finite for absent pitch classes
// Window scores: profile against bass correlation, a fixed blend of the method.
constexpr float kWindowProfileShare = 0.85f;
constexpr float kWindowBassShare = 0.15f;

// Relative-pair nudge: only a close race is touched; terms weighted by hand on recorded songs.
constexpr float kRelativeMargin = 0.08f;
constexpr double kRelChordGain = 0.4;
constexpr float kLeadingFloor = 0.15f; // natural seventh below this counts as 0.15
constexpr float kLeadingOffset = 0.45f;
constexpr float kLeadingMax = 0.6f;
constexpr double kEndTermMinSeconds = 40.0; // the ending counts only in songs longer than this
constexpr float kBassTermGain = 0.5f;
constexpr float kLeadGain = 0.3f;
constexpr float kEndTermGain = 0.5f;
constexpr float kEndTermWeight = 0.15f;
// The minor key's raised (leading tone) and natural seventh, in semitones above its tonic.
constexpr int kRaisedSeventh = 11;
constexpr int kNaturalSeventh = 10;

// Correlations below this spread are rounding noise of a flat vector: they score 0.
constexpr double kMinSpread = 1e-18;

float pearson12 (const float* a, const float* b)
{
    return static_cast<float> (pearsonCorrelation<double> (a, b, 12, kMinSpread));
}

// Learned scores: the log of each pitch class's share of the largest, standardised, weighted per
// interval above each tonic.
void learnedScores (const float* x, const float* wMaj, const float* wMin, float* out)
{
    float largest = 0.0f;
    for (int k = 0; k < 12; ++k)
        largest = std::max (largest, x[k]);
    float logShare[12];
    for (int k = 0; k < 12; ++k)
        logShare[k] = largest > 0.0f ? std::log (x[k] / largest + kLearnedFloor) : std::log (kLearnedFloor);
    double sum = 0.0;
    for (float v : logShare)
        sum += v;
    const float mean = static_cast<float> (sum / 12.0);
    float centred[12];
    float squares = 0.0f;
    for (int k = 0; k < 12; ++k)
    {
        centred[k] = logShare[k] - mean;
        squares += centred[k] * centred[k];
    }
    const float spread = std::sqrt (squares / 12.0f);
    float standardised[12];
    for (int k = 0; k < 12; ++k)
        standardised[k] = spread > 1e-9f ? centred[k] / spread : 0.0f;
    for (int tonic = 0; tonic < 12; ++tonic)
    {
        float major = 0.0f, minor = 0.0f;
        for (int k = 0; k < 12; ++k)
        {
            major += wMaj[k] * standardised[pitchClass (tonic + k)];
            minor += wMin[k] * standardised[pitchClass (tonic + k)];
        }
        out[tonic] = major;
        out[12 + tonic] = minor;
    }
}

// Correlates x with a 24-value profile (major, minor) rotated to every tonic; adds gain × r to out.
void addRotatedCorrelations (const float* x, const float* profile, float gain, float* out)
{
    for (int t = 0; t < 12; ++t)
    {
        float major[12], minor[12];
        for (int k = 0; k < 12; ++k)
        {
            major[k] = profile[pitchClass (k - t)];
            minor[k] = profile[12 + pitchClass (k - t)];
        }
        out[t] += gain * pearson12 (x, major);
        out[12 + t] += gain * pearson12 (x, minor);
    }
}

const std::array<float, 24>& bassProfile()
{
    static const std::array<float, 24> bp = []
    {
        std::array<float, 24> p{};
        for (std::size_t i = 0; i < p.size(); ++i)
            p[i] = kKrumhansl[i] * kKrumhansl[i];
        return p;
    }();
    return bp;
}

// Index of the largest value, lowest index on ties; NaN never wins unless all are NaN.
int argMax (const std::array<float, 24>& v, int skip)
{
    int best = -1;
    for (int k = 0; k < 24; ++k)
        if (k != skip && !std::isnan (v[static_cast<std::size_t> (k)]) &&
            (best < 0 || v[static_cast<std::size_t> (k)] > v[static_cast<std::size_t> (best)]))
            best = k;
    return best < 0 ? (skip == 0 ? 1 : 0) : best;
}

/** The blend of the scores into `combined`, by the weights (see gatherEvidence). */
void combineScores (KeyEvidence& ev, const std::array<float, 24>& endScores, const KeyWeights& weights,
                    ProfileMode mode)
{
    if (mode == ProfileMode::Learned)
    {
        for (std::size_t k = 0; k < 24; ++k)
            ev.combined[k] = ev.chromaScores[k] + ev.bassScores[k] +
                             (ev.chordsUsed ? kLearnedChordWeight * ev.chordScores[k] : 0.0f);
        return;
    }
    const float chordWeight = ev.chordsUsed ? weights.wChord : 0.0f;
    const float wEnd = weights.wEnd;
    const float sum = weights.wChroma + weights.wBass + chordWeight + wEnd;
    // Weights that cancel out have no meaning: leave the scores at 0 instead of dividing by 0.
    if (sum != 0.0f && std::isfinite (sum))
        for (std::size_t k = 0; k < 24; ++k)
            ev.combined[k] = (weights.wChroma * ev.chromaScores[k] + weights.wBass * ev.bassScores[k] +
                              chordWeight * ev.chordScores[k] + wEnd * endScores[k]) /
                             sum;
}

/** How much the evidence favours the minor key of a relative pair over the major one, in [−1, 1]:
    the bass on either tonic, the chord time on either tonic chord, the minor key's raised seventh
    and, in longer songs, the ending. */
float relativeLean (const KeyEvidence& ev, const std::vector<ChordEvent>& chords, int minorTonic, int majorTonic,
                    double seconds)
{
    const auto bassShares = normalisedByMax (ev.bass);
    const auto chromaShares = normalisedByMax (ev.chroma);
    const auto endShares = normalisedByMax (ev.endChroma);
    const auto minorIndex = static_cast<std::size_t> (minorTonic);
    const auto majorIndex = static_cast<std::size_t> (majorTonic);

    const float bassTerm = bassShares[minorIndex] - bassShares[majorIndex];
    const float chordTerm =
        ev.chordsUsed
            ? static_cast<float> (kRelChordGain * (ChordAnalyzer::tonicChordShare (chords, minorTonic, true) -
                                                   ChordAnalyzer::tonicChordShare (chords, majorTonic, false)))
            : 0.0f;
    const float raised = chromaShares[static_cast<std::size_t> (pitchClass (minorTonic + kRaisedSeventh))];
    const float natural = chromaShares[static_cast<std::size_t> (pitchClass (minorTonic + kNaturalSeventh))];
    const float lead = std::clamp (raised / std::max (natural, kLeadingFloor) - kLeadingOffset, 0.0f, kLeadingMax);
    const float endTerm =
        seconds > kEndTermMinSeconds ? kEndTermGain * (endShares[minorIndex] - endShares[majorIndex]) : 0.0f;
    return std::clamp (kBassTermGain * bassTerm + chordTerm + kLeadGain * lead + kEndTermWeight * endTerm, -1.0f, 1.0f);
}

/** Nudges a close relative major/minor pair at the top of `combined` apart, by relAdj at most. */
void nudgeRelativePair (KeyEvidence& ev, const std::vector<ChordEvent>& chords, float relAdj, double seconds)
{
    const int best = argMax (ev.combined, -1);
    const int second = argMax (ev.combined, best);
    if (!isRelativePair (keyTonic (best), keyIsMinor (best), keyTonic (second), keyIsMinor (second)) ||
        !(ev.combined[static_cast<std::size_t> (best)] - ev.combined[static_cast<std::size_t> (second)] <
          kRelativeMargin))
        return;
    const int minorKey = keyIsMinor (best) ? best : second;
    const int majorKey = keyIsMinor (best) ? second : best;
    const float lean = relativeLean (ev, chords, keyTonic (minorKey), keyTonic (majorKey), seconds);
    ev.combined[static_cast<std::size_t> (minorKey)] += relAdj * lean;
    ev.combined[static_cast<std::size_t> (majorKey)] -= relAdj * lean;
}
} // namespace

ProfileMode KeyAnalyzer::profileMode (int profile) noexcept
{
    return static_cast<ProfileMode> (std::clamp (profile, 0, 5));
}

void KeyAnalyzer::profileCorrelations (const float* chroma, float* out, ProfileMode mode)
{
    std::fill (out, out + 24, 0.0f);
    switch (mode)
    {
        case ProfileMode::MeanOfThree:
            addRotatedCorrelations (chroma, kKrumhansl.data(), 1.0f, out);
            addRotatedCorrelations (chroma, kTemperley.data(), 1.0f, out);
            addRotatedCorrelations (chroma, kAlbrecht.data(), 1.0f, out);
            for (int k = 0; k < 24; ++k)
                out[k] /= 3.0f;
            break;
        case ProfileMode::Krumhansl:
            addRotatedCorrelations (chroma, kKrumhansl.data(), 1.0f, out);
            break;
        case ProfileMode::Temperley:
            addRotatedCorrelations (chroma, kTemperley.data(), 1.0f, out);
            break;
        case ProfileMode::Albrecht:
            addRotatedCorrelations (chroma, kAlbrecht.data(), 1.0f, out);
            break;
        case ProfileMode::Binary:
            addRotatedCorrelations (chroma, kBinary.data(), 1.0f, out);
            break;
        case ProfileMode::Learned:
        default:
            learnedScores (chroma, kLearnedMaj.data(), kLearnedMin.data(), out);
            break;
    }
}

void KeyAnalyzer::bassCorrelations (const float* bass, float* out, ProfileMode mode)
{
    std::fill (out, out + 24, 0.0f);
    if (mode == ProfileMode::Learned || static_cast<int> (mode) < 0 || static_cast<int> (mode) > 5)
        learnedScores (bass, kLearnedBassMaj.data(), kLearnedBassMin.data(), out);
    else
        addRotatedCorrelations (bass, bassProfile().data(), 1.0f, out);
}

void KeyAnalyzer::windowScores (const float* chroma, const float* bass, float* out, ProfileMode mode)
{
    float profileScores[24], bassScores[24];
    profileCorrelations (chroma, profileScores, mode);
    bassCorrelations (bass, bassScores, mode);
    const bool learned = mode == ProfileMode::Learned;
    for (int k = 0; k < 24; ++k)
        out[k] = learned ? profileScores[k] + bassScores[k]
                         : kWindowProfileShare * profileScores[k] + kWindowBassShare * bassScores[k];
}

std::array<float, 12> KeyAnalyzer::meanChroma (const ChromaSeries& series, int first, int end, bool bass)
{
    const std::vector<float>& values = bass ? series.bass : series.chroma;
    // Never read past what the series actually holds.
    const std::size_t available = std::min (values.size() / 12, series.weight.size());
    const int frames =
        static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (std::max (series.frames, 0)), available));
    const int from = std::max (first, 0);
    const int to = std::min (end, frames);

    std::array<double, 12> sum{};
    double weightSum = 0.0;
    for (int i = from; i < to; ++i)
    {
        const float w = series.weight[static_cast<std::size_t> (i)];
        if (!(w > 0.0f))
            continue;
        const float* v = &values[static_cast<std::size_t> (i) * 12];
        for (std::size_t k = 0; k < 12; ++k)
            sum[k] += static_cast<double> (v[k] * w);
        weightSum += w;
    }
    std::array<float, 12> mean{};
    if (weightSum > 0.0)
        for (std::size_t k = 0; k < 12; ++k)
            mean[k] = static_cast<float> (sum[k] / weightSum);
    return mean;
}

KeyEvidence KeyAnalyzer::gatherEvidence (const ChromaSeries& series, const std::vector<ChordEvent>& chords,
                                         const KeyWeights& weights)
{
    KeyEvidence ev;
    const ProfileMode mode = profileMode (weights.profile);
    const int frames = std::max (series.frames, 0);

    ev.chroma = meanChroma (series, 0, frames, false);
    ev.bass = meanChroma (series, 0, frames, true);
    profileCorrelations (ev.chroma.data(), ev.chromaScores.data(), mode);
    bassCorrelations (ev.bass.data(), ev.bassScores.data(), mode);

    const double endFrames = std::ceil (kEndSeconds / std::max (series.frameSec, kMinFrameSec));
    const int n = static_cast<int> (std::min (endFrames, static_cast<double> (frames)));
    ev.endChroma = meanChroma (series, frames - n, frames, false);

    std::array<float, 24> endScores{};
    if (weights.wEnd > 0.0f)
        profileCorrelations (ev.endChroma.data(), endScores.data(), mode);

    const double seconds = static_cast<double> (frames) * series.frameSec;
    if (weights.wChord > 0.0f)
        ev.chordsUsed = ChordAnalyzer::keyEvidence (chords, ev.chordScores.data(), weights.chordEdge, seconds);

    combineScores (ev, endScores, weights, mode);
    if (weights.relAdj > 0.0f)
        nudgeRelativePair (ev, chords, weights.relAdj, seconds);
    return ev;
}
} // namespace lyr
