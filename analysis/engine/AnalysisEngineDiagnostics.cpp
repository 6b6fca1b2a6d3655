// The snapshot's diagnostics stage: copies of the series, envelopes and scores the decisions saw.
#include "analysis/engine/AnalysisEngine.h"

#include "analysis/core/InternalRate.h"
#include "analysis/pitch/ConsonanceAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace lyr
{
namespace
{
// The overview rows hold every tenth chroma frame.
constexpr int kRowFrames = 10;
// The tempo analyser's onset envelopes hold one value per 256 samples.
constexpr double kOnsetFramesPerSecond = kInternalRate / 256.0;
// The consonance covers every pitch frame: a time range no recording reaches.
constexpr double kAllTimeSeconds = 1e12;
// One row of the per-second pitch-class table: the frames' RMS, then 12 pitch classes.
constexpr std::size_t kPitchRow = 13;
// A day of rows at most, so a broken duration cannot exhaust memory.
constexpr double kMaxPitchRows = 86400.0;

void copyChromaRows (const ChromaSeries& series, AnalysisResult::Diagnostics& d)
{
    d.rowSeconds = kRowFrames * series.frameSec;
    for (int i = 0; i < series.frames; i += kRowFrames)
    {
        const auto at = static_cast<std::size_t> (i);
        d.chromaRows.insert (d.chromaRows.end(), series.chroma.begin() + static_cast<std::ptrdiff_t> (at * 12),
                             series.chroma.begin() + static_cast<std::ptrdiff_t> (at * 12 + 12));
        d.weightRows.push_back (series.weight[at]);
    }
    d.frameSeconds = series.frameSec;
    d.frameChroma = series.chroma;
    d.frameBass = series.bass;
    d.frameWeight = series.weight;
}

/** Per second of audio: the pitch frames' summed RMS, then the harmonic sums of their
    fundamental-frequency candidates by pitch class (after the tuning correction). */
std::vector<float> pitchClassSeconds (const std::vector<PeakFrame>& frames, double duration, double correction)
{
    const double last = std::isfinite (duration) ? std::clamp (std::ceil (duration), 0.0, kMaxPitchRows) : 0.0;
    const auto rows = static_cast<std::size_t> (last) + 1;
    std::vector<float> table (kPitchRow * rows, 0.0f);
    for (const auto& frame : frames)
    {
        if (std::isnan (frame.time))
            continue;
        const auto row = static_cast<std::size_t> (std::clamp (std::trunc (frame.time), 0.0, last));
        float* r = &table[row * kPitchRow];
        r[0] += frame.rms;
        for (const auto& c : frame.f0s)
        {
            const int pc = KeyAnalyzer::tieBreakPitchClass (static_cast<double> (c.f0), correction);
            if (pc >= 0)
                r[1 + pc] += c.harmonicSum;
        }
    }
    return table;
}
} // namespace

void AnalysisEngine::fillDiagnostics (const ChromaSeries& series, const KeyEvidence& evidence,
                                      const KeyTimelineResult& timeline, double correction,
                                      AnalysisResult& result) const
{
    auto& d = result.diagnostics;
    copyChromaRows (series, d);

    const auto consonance = ConsonanceAnalyzer::analyze (pitchAnalyzer.peakFrames(), correction, 0.0, kAllTimeSeconds);
    d.roughnessMean = consonance.roughnessMean;
    d.roughnessQuantile = consonance.roughnessQuantile;
    d.consonanceValid = consonance.valid;

    d.onsetRate = kOnsetFramesPerSecond;
    d.onset = tempoAnalyzer.onsetEnvelope();
    d.onsetLow = tempoAnalyzer.onsetLowEnvelope();
    d.onsetHigh = tempoAnalyzer.onsetHighEnvelope();

    d.chromaScores = evidence.chromaScores;
    d.bassScores = evidence.bassScores;
    d.chordScores = evidence.chordScores;
    d.chordsUsed = evidence.chordsUsed;
    d.combined = evidence.combined;

    d.windowTimes = timeline.windowTimes;
    d.windowScores = timeline.windowScores;

    d.pitchClassSeconds = pitchClassSeconds (pitchAnalyzer.peakFrames(), result.duration, correction);
}
} // namespace lyr
