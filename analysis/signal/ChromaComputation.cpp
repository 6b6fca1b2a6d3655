// The chroma side of ChromaAnalyzer: band weights, pitch-class mapping and frame weights.
#include "analysis/signal/ChromaAnalyzer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace lyr
{
namespace
{
constexpr double kLowestHz = 32.70319566257483; // C1, bin 0
constexpr double kBinsPerOctave = 36.0;
constexpr double kSampleRate = 22050.0;
// Bass chroma takes the bins from C1 up to C4 (261.6 Hz).
constexpr int kBassBins = 109;
// A chroma row is normalised only above this sum (silence stays all zeros).
constexpr float kRowFloor = 1e-12f;
// Loudness gate: 3 % of the 90th-percentile frame RMS, never below 3e-5 (about −90 dBFS).
constexpr float kGateShare = 0.03f;
constexpr float kGateFloor = 3e-5f;
constexpr float kP90Floor = 1e-6f;
// Harmonic sum: offsets in bins (×3 semitones: 2nd to 6th harmonics) and their weights.
constexpr std::array<int, 5> kHarmonicBins{36, 57, 72, 84, 93};
constexpr std::array<float, 5> kHarmonicGains{0.7f, 0.5f, 0.35f, 0.25f, 0.18f};
constexpr float kSalienceGain = 0.4f;
// Tuning offsets repeat every octave; beyond one, reduce so the rounding stays in range.
constexpr double kOctaveCents = 1200.0;

// Low rising and high falling shelves of one analysis mode, in Hz (see bandWeights()).
struct Shelves
{
    bool rises;
    double a, wa, g; // rise from g below a to 1 at a + wa
    double c, wc, d; // fall from 1 at c by d at c + wc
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
        const double rise = s.rises ? s.g + (1.0 - s.g) * smoothstep ((f - s.a) / s.wa) : 1.0;
        const double fall = 1.0 - s.d * smoothstep ((f - s.c) / s.wc);
        w[static_cast<std::size_t> (b)] = static_cast<float> (rise * fall);
    }
    return w;
}

ChromaSeries ChromaAnalyzer::computeChroma (double tuningCents, AnalysisMode mode) const
{
    ChromaSeries out;
    const int frames = processed;
    out.frames = frames;
    out.frameSec = config.hop / kSampleRate;
    out.chroma.assign (static_cast<std::size_t> (frames) * 12, 0.0f);
    out.bass.assign (static_cast<std::size_t> (frames) * 12, 0.0f);
    out.weight.assign (static_cast<std::size_t> (frames), 0.0f);
    if (frames == 0)
        return out;

    const auto weights = bandWeights (mode == AnalysisMode::Automatic ? AnalysisMode::FullMix : mode);

    if (!std::isfinite (tuningCents))
        tuningCents = 0.0;
    if (std::abs (tuningCents) > kOctaveCents)
        tuningCents = std::fmod (tuningCents, kOctaveCents);
    const double shift = tuningCents / 100.0;

    // Each bin belongs wholly to its nearest tuned semitone, weighted cos² of its distance.
    std::array<int, kBins> pitchClass{};
    std::array<float, kBins> binWeight{};
    for (int b = 0; b < kBins; ++b)
    {
        const double x = b / 3.0 - shift;
        const double r = std::round (x);
        const int pc = static_cast<int> (r) % 12;
        pitchClass[static_cast<std::size_t> (b)] = pc < 0 ? pc + 12 : pc;
        const double c = std::cos (M_PI * (x - r));
        binWeight[static_cast<std::size_t> (b)] = static_cast<float> (c * c);
    }

    std::vector<float> rms (frameRms.begin(), frameRms.begin() + frames);
    const auto rank = static_cast<std::ptrdiff_t> (std::floor (0.9 * (frames - 1)));
    std::nth_element (rms.begin(), rms.begin() + rank, rms.end());
    const float p90 = std::max (kP90Floor, rms[static_cast<std::size_t> (rank)]);
    const float gate = std::max (kGateFloor, kGateShare * p90);

    const float salience = config.salience;
    std::array<float, kBins> mag{};
    for (int i = 0; i < frames; ++i)
    {
        const float* frame = harmonicFrames.data() + static_cast<std::ptrdiff_t> (i) * kBins;
        for (int b = 0; b < kBins; ++b)
            mag[static_cast<std::size_t> (b)] = std::sqrt (frame[b]);

        float* chroma = out.chroma.data() + static_cast<std::ptrdiff_t> (i) * 12;
        float* bass = out.bass.data() + static_cast<std::ptrdiff_t> (i) * 12;
        for (int b = 0; b < kBins; ++b)
        {
            const auto sb = static_cast<std::size_t> (b);
            float u = mag[sb];
            if (salience > 0.0f)
            {
                float h = mag[sb];
                for (std::size_t k = 0; k < kHarmonicBins.size(); ++k)
                    if (b + kHarmonicBins[k] < kBins)
                        h += kHarmonicGains[k] * mag[static_cast<std::size_t> (b + kHarmonicBins[k])];
                u = (1.0f - salience) * mag[sb] + kSalienceGain * salience * h;
            }
            chroma[pitchClass[sb]] += u * weights[sb] * binWeight[sb];
            if (b < kBassBins)
                bass[pitchClass[sb]] += mag[sb] * binWeight[sb];
        }

        for (float* row : {chroma, bass})
        {
            float sum = 0.0f;
            for (int k = 0; k < 12; ++k)
                sum += row[k];
            if (sum > kRowFloor)
                for (int k = 0; k < 12; ++k)
                    row[k] /= sum;
        }

        const float level = frameRms[static_cast<std::size_t> (i)];
        if (level > gate)
        {
            const float peak = std::max (0.0f, *std::max_element (chroma, chroma + 12));
            const float clarity = std::clamp ((peak - 1.0f / 12.0f) / (5.0f / 12.0f), 0.15f, 1.0f);
            const float share = level / p90;
            const float loudness = share < 1.0f ? std::pow (share, 0.3f) : 1.0f;
            out.weight[static_cast<std::size_t> (i)] =
                clarity * (0.3f + 0.7f * harmonicRatio[static_cast<std::size_t> (i)]) * loudness;
            out.voicedSeconds += out.frameSec;
        }
    }
    return out;
}
} // namespace lyr
