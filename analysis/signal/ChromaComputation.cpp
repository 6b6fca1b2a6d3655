// The chroma side of ChromaAnalyzer: band weights, pitch-class mapping and frame weights.
#include "analysis/signal/ChromaAnalyzer.h"

#include "analysis/core/InternalRate.h"
#include "analysis/core/KeyIndex.h"
#include "analysis/core/Numeric.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace lyr
{
namespace
{
constexpr int kBins = ChromaAnalyzer::kBins;
constexpr double kLowestHz = 32.70319566257483; // C1, bin 0
constexpr double kBinsPerOctave = 36.0;
constexpr double kBinsPerSemitone = 3.0;
// Bass chroma takes the bins from C1 up to C4 (261.6 Hz), where bass lines lie.
constexpr int kBassBins = 109;
// A chroma row is normalised only above this sum (silence stays all zeros).
constexpr float kRowFloor = 1e-12f;
// A frame counts once it is louder than 3 % of the material's reference level (the level gate);
// the reference is kept above 1e-6 so that dividing by it stays finite. Fixed constants of the method.
constexpr float kGateShare = 0.03f;
constexpr float kMinReference = 1e-6f;
// Harmonic sum: offsets in bins of the 2nd to 6th harmonics (36 × log2 h, rounded: 12, 19, 24, 28
// and 31 semitones) and their weights, falling with the harmonic number; the sum enters the chroma
// with the gain kSalienceGain. Fixed constants of the method.
constexpr std::array<int, 5> kHarmonicBins{36, 57, 72, 84, 93};
constexpr std::array<float, 5> kHarmonicGains{0.7f, 0.5f, 0.35f, 0.25f, 0.18f};
constexpr float kSalienceGain = 0.4f;
// Tuning offsets repeat every octave; beyond one, reduce so the rounding stays in range.
constexpr double kOctaveCents = 1200.0;
// Frame weight = clarity × tonality × loudness. Clarity rises from kMinClarity for a flat chroma
// (every class 1/12) to 1 once one class holds half the frame (1/12 + 5/12); tonality counts the
// separated (harmonic) share from a floor of 0.3; loudness is (level / reference)^0.3, a rough
// perceived loudness, up to the reference. Fixed constants of the method.
constexpr float kFlatShare = 1.0f / 12.0f;
constexpr float kClearShareRise = 5.0f / 12.0f;
constexpr float kMinClarity = 0.15f;
constexpr float kTonalFloor = 0.3f;
constexpr float kTonalShare = 0.7f;
constexpr float kLoudnessPower = 0.3f;

// Low rising and high falling shelves of one analysis mode, in Hz (see bandWeights()): the weight
// rises from riseFloor below riseStart to 1 at riseStart + riseWidth, and falls from 1 at
// fallStart by fallDepth at fallStart + fallWidth. Set by ear per mode: fixed constants of the method.
struct Shelves
{
    bool rises;
    double riseStart, riseWidth, riseFloor;
    double fallStart, fallWidth, fallDepth;
};

constexpr std::array<Shelves, 5> kShelves{{
    {true, 40.0, 60.0, 0.55, 1800.0, 2400.0, 0.7},  // Automatic (as Full Mix)
    {true, 40.0, 60.0, 0.55, 1800.0, 2400.0, 0.7},  // Full Mix
    {true, 100.0, 80.0, 0.15, 1400.0, 1600.0, 0.8}, // Vocal
    {true, 55.0, 40.0, 0.4, 2500.0, 1500.0, 0.6},   // Instrument
    {false, 0.0, 1.0, 1.0, 250.0, 450.0, 0.8},      // Bass: no rising shelf
}};

double smoothstep (double t)
{
    t = std::clamp (t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

/** Each bin belongs wholly to its nearest tuned semitone, weighted cos² of its distance from it. */
struct BinMap
{
    std::array<int, kBins> pitchClass{};
    std::array<float, kBins> weight{};
};

BinMap tunedBinMap (double tuningCents)
{
    if (!std::isfinite (tuningCents))
        tuningCents = 0.0;
    if (std::abs (tuningCents) > kOctaveCents)
        tuningCents = std::fmod (tuningCents, kOctaveCents);
    const double shift = tuningCents / 100.0;

    BinMap map;
    for (int b = 0; b < kBins; ++b)
    {
        const double semitone = b / kBinsPerSemitone - shift;
        const double nearest = std::round (semitone);
        map.pitchClass[static_cast<std::size_t> (b)] = lyr::pitchClass (static_cast<int> (nearest));
        const double c = std::cos (M_PI * (semitone - nearest));
        map.weight[static_cast<std::size_t> (b)] = static_cast<float> (c * c);
    }
    return map;
}

/** Adds one separated frame's bins into its chroma and bass rows (12 values each, zeroed). */
void accumulateFrame (const float* separated, const std::vector<float>& bandWeights, const BinMap& map, float salience,
                      float* chroma, float* bass)
{
    std::array<float, kBins> magnitude{};
    for (int b = 0; b < kBins; ++b)
        magnitude[static_cast<std::size_t> (b)] = std::sqrt (separated[b]);

    for (int b = 0; b < kBins; ++b)
    {
        const auto sb = static_cast<std::size_t> (b);
        float contribution = magnitude[sb];
        if (salience > 0.0f)
        {
            float harmonicSum = magnitude[sb];
            for (std::size_t k = 0; k < kHarmonicBins.size(); ++k)
                if (b + kHarmonicBins[k] < kBins)
                    harmonicSum += kHarmonicGains[k] * magnitude[static_cast<std::size_t> (b + kHarmonicBins[k])];
            contribution = (1.0f - salience) * magnitude[sb] + kSalienceGain * salience * harmonicSum;
        }
        chroma[map.pitchClass[sb]] += contribution * bandWeights[sb] * map.weight[sb];
        if (b < kBassBins)
            bass[map.pitchClass[sb]] += magnitude[sb] * map.weight[sb];
    }
}

/** Divides the 12 values by their sum when it is above kRowFloor. */
void normaliseBySum (float* row)
{
    float sum = 0.0f;
    for (int k = 0; k < 12; ++k)
        sum += row[k];
    if (sum > kRowFloor)
        for (int k = 0; k < 12; ++k)
            row[k] /= sum;
}

/** Weight of a frame above the gate from its normalised chroma, level, the reference level and its
    separated share. */
float frameWeight (const float* chroma, float level, float reference, float harmonicRatio)
{
    const float peak = std::max (0.0f, *std::max_element (chroma, chroma + 12));
    const float clarity = std::clamp ((peak - kFlatShare) / kClearShareRise, kMinClarity, 1.0f);
    const float share = level / reference;
    const float loudness = share < 1.0f ? std::pow (share, kLoudnessPower) : 1.0f;
    return clarity * (kTonalFloor + kTonalShare * harmonicRatio) * loudness;
}
} // namespace

double ChromaAnalyzer::binFrequency (int bin)
{
    return kLowestHz * std::pow (2.0, bin / kBinsPerOctave);
}

std::vector<float> ChromaAnalyzer::bandWeights (AnalysisMode mode)
{
    std::vector<float> w (kBins, 1.0f);
    const int index = static_cast<int> (mode);
    if (index < 0 || index >= static_cast<int> (kShelves.size()))
        return w;
    const auto& s = kShelves[static_cast<std::size_t> (index)];
    for (int b = 0; b < kBins; ++b)
    {
        const double f = binFrequency (b);
        const double rise =
            s.rises ? s.riseFloor + (1.0 - s.riseFloor) * smoothstep ((f - s.riseStart) / s.riseWidth) : 1.0;
        const double fall = 1.0 - s.fallDepth * smoothstep ((f - s.fallStart) / s.fallWidth);
        w[static_cast<std::size_t> (b)] = static_cast<float> (rise * fall);
    }
    return w;
}

ChromaSeries ChromaAnalyzer::computeChroma (double tuningCents, AnalysisMode mode, std::uint64_t audioSamples) const
{
    ChromaSeries out;
    const int frames = separated;
    out.frames = frames;
    out.frameSec = settings.hop / kInternalRate;
    out.chroma.assign (static_cast<std::size_t> (frames) * 12, 0.0f);
    out.bass.assign (static_cast<std::size_t> (frames) * 12, 0.0f);
    out.weight.assign (static_cast<std::size_t> (frames), 0.0f);
    if (frames == 0)
        return out;

    const auto weights = bandWeights (mode == AnalysisMode::Automatic ? AnalysisMode::FullMix : mode);
    const BinMap map = tunedBinMap (tuningCents);
    const LevelGate level = levelGate (std::vector<float> (rms.begin(), rms.begin() + frames), kGateShare);
    const float reference = std::max (kMinReference, level.reference);
    const auto hop = static_cast<std::uint64_t> (settings.hop);
    std::uint64_t voicedSamples = 0;

    for (int i = 0; i < frames; ++i)
    {
        const auto si = static_cast<std::size_t> (i);
        float* chroma = out.chroma.data() + si * 12;
        float* bass = out.bass.data() + si * 12;
        accumulateFrame (harmonic.data() + si * kBins, weights, map, settings.salience, chroma, bass);
        normaliseBySum (chroma);
        normaliseBySum (bass);

        if (rms[si] > level.gate)
        {
            out.weight[si] = frameWeight (chroma, rms[si], reference, ratio[si]);
            // The frames that finish the stream are centred up to its last sample: their hop stops there.
            const auto centre = static_cast<std::uint64_t> (i) * hop;
            voicedSamples += centre < audioSamples ? std::min (hop, audioSamples - centre) : 0;
        }
    }
    out.voicedSeconds = static_cast<double> (voicedSamples) / kInternalRate;
    return out;
}
} // namespace lyr
