#include "analysis/engine/AnalysisEngine.h"

#include "analysis/engine/TransposeAnalyzer.h"
#include "analysis/harmony/KeyAnalyzer.h"
#include "analysis/pitch/TuningAnalyzer.h"

#include <algorithm>
#include <cmath>

namespace lyr
{
namespace
{
// Zeros pushed to the chroma analyser on the final snapshot: half its 16384-sample frame, so
// the last real samples get frames centred on them.
constexpr std::size_t kFinalPadding = 8192;

// A snapshot needs 3 s of chroma frames and 2 s of voiced ones: less holds too few notes to
// name a key. Fixed constants of the method.
constexpr double kMinFrameSeconds = 3.0;
constexpr double kMinVoicedSeconds = 2.0;

// Below this confidence the tuning estimate is reported but not used to shift the chroma grid:
// shifting by a guess would smear the pitch classes more than it helps. A fixed constant of the method.
constexpr double kMinTuningConfidenceToApply = 0.2;

// In automatic mode, this share of separated energy below ~252 Hz means a bass-only input.
// A fixed constant of the method.
constexpr double kBassOnlyLowBandFraction = 0.88;

// The key network pools separated frames into network frames of this many samples: the framing
// it was trained on.
constexpr int kKeyNetPoolSamples = 4096;

// The resampler takes int counts; longer pushes are split.
constexpr std::size_t kMaxChunk = 1u << 20;

} // namespace

AnalysisEngine::AnalysisEngine (const EngineConfig& c) : config (c), chromaAnalyzer (c.chroma)
{
    reset();
}

void AnalysisEngine::reset()
{
    chromaAnalyzer = ChromaAnalyzer (config.chroma);
    pitchAnalyzer.reset();
    tempoAnalyzer.reset();
    keyNet.setShiftAverage (config.keynetShift);
    keyNet.setPoolFactor (kKeyNetPoolSamples / std::max (1, config.chroma.hop));
    keyNet.reset();
    keynetFed = 0;
    finalised = false;
    lastRate = 0.0;
    fedSamples = 0;
}

bool AnalysisEngine::isUsableRate (double sampleRate) noexcept
{
    return Resampler::isUsableRate (sampleRate);
}

void AnalysisEngine::pushAudio (const float* data, std::size_t count, double sampleRate)
{
    if (count == 0 || !isUsableRate (sampleRate))
        return;

    if (std::abs (sampleRate - lastRate) > 1e-6)
    {
        resampler.prepare (sampleRate, kInternalRate);
        lastRate = sampleRate;
    }

    for (std::size_t done = 0; done < count;)
    {
        const auto n = std::min (kMaxChunk, count - done);
        pushChunk (data + done, static_cast<int> (n));
        done += n;
    }
}

void AnalysisEngine::pushChunk (const float* data, int count)
{
    // NaN or infinite samples would poison every frame they touch: hear them as silence.
    cleaned.assign (data, data + count);
    for (auto& v : cleaned)
        if (!std::isfinite (v))
            v = 0.0f;

    resampled.clear();
    resampler.process (cleaned.data(), count, resampled);
    if (resampled.empty())
        return;

    chromaAnalyzer.push (resampled.data(), resampled.size());
    pitchAnalyzer.push (resampled.data(), resampled.size());
    tempoAnalyzer.push (resampled.data(), resampled.size());
    fedSamples += resampled.size();
}

AnalysisResult AnalysisEngine::snapshot (bool final)
{
    AnalysisResult result;
    result.duration = static_cast<double> (fedSamples) / kInternalRate;

    if (final && !finalised)
    {
        const std::vector<float> zeros (kFinalPadding, 0.0f);
        chromaAnalyzer.push (zeros.data(), zeros.size());
        chromaAnalyzer.flush (true);
        finalised = true;
    }

    // Before the frame gate, so even a result too short for a key carries its tempo.
    if (config.tempo)
        runTempoStage (result);

    const double frameSec = chromaAnalyzer.config().hop / kInternalRate;
    if (chromaAnalyzer.processed() < static_cast<int> (kMinFrameSeconds / frameSec))
        return result;

    const auto tuning = TuningAnalyzer::estimateWithStability (pitchAnalyzer.peakFrames());
    result.tuningValid = tuning.valid;
    result.tuningHz = tuning.refHz;
    result.tuningOffsetCents = tuning.cents;
    result.tuningConfidence = tuning.confidence;
    result.tuningStability = tuning.stability;
    const bool applyTuning = tuning.valid && tuning.confidence >= kMinTuningConfidenceToApply && config.tuning;
    const double correction = applyTuning ? tuning.cents : 0.0;

    result.mode = config.mode;
    if (config.mode == AnalysisMode::Automatic)
        result.mode = chromaAnalyzer.lowBandEnergyFraction() > kBassOnlyLowBandFraction ? AnalysisMode::Bass
                                                                                        : AnalysisMode::FullMix;

    const auto series = chromaAnalyzer.computeChroma (correction, result.mode, fedSamples);
    result.activeSeconds = series.voicedSeconds;
    if (series.voicedSeconds < kMinVoicedSeconds)
        return result;

    auto chords = config.chords ? runChordStage (series) : std::vector<ChordEvent>{};
    auto evidence = KeyAnalyzer::gatherEvidence (series, chords, config.weights);

    const bool mixed = runKeyNetwork (evidence, result, final);
    result.features.keynetMixed = mixed;
    KeyAnalyzer::decide (evidence, config.weights, 1.0, result);

    KeyTimelineResult keyTimeline; // the final key-change pass; its windows go to the diagnostics
    if (config.keychanges)
        keyTimeline = runKeyChangeStage (series, chords, evidence, correction, mixed, result);
    else
    {
        result.features.tieBreakContrast = runTieBreak (evidence, correction, result);
        result.timeline = {KeySegment{0.0, result.duration, result.tonic, result.minor, result.confidence}};
    }
    result.keyChanged = result.timeline.size() > 1;

    runAlternativeStages (correction, result);
    if (config.diag)
        fillDiagnostics (series, evidence, keyTimeline, correction, result);

    result.chords = std::move (chords);
    TransposeAnalyzer::analyze (result, config.expectedKey);
    result.valid = true;
    return result;
}

bool AnalysisEngine::runKeyNetwork (KeyEvidence& evidence, AnalysisResult& result, bool final)
{
    if (config.keynet < 1)
        return false;
    // Each frame is given once, so a snapshot's network work follows the new audio only.
    const int processed = chromaAnalyzer.processed();
    if (processed > keynetFed)
    {
        keyNet.pushCqtFrames (chromaAnalyzer.harmonicFrames().data() +
                                  static_cast<std::size_t> (keynetFed) * ChromaAnalyzer::kBins,
                              processed - keynetFed);
        keynetFed = processed;
    }
    result.keynetReady = keyNet.probabilities (result.keynetProbs, final);
    const bool mixed = config.keynet == 2 && result.keynetReady;
    if (mixed)
        KeyAnalyzer::useProbabilities (evidence, result.keynetProbs, config.keynetMix);
    return mixed;
}

AnalysisResult AnalysisEngine::analyzeBuffer (const std::vector<float>& input, double sampleRate,
                                              const EngineConfig& config, const std::function<bool (double)>& progress)
{
    if (!isUsableRate (sampleRate))
        return {};

    AnalysisEngine engine (config);
    const auto block = static_cast<std::size_t> (sampleRate); // one second per push
    const auto total = input.size();
    for (std::size_t done = 0; done < total; done += block)
    {
        const auto n = std::min (block, total - done);
        engine.pushAudio (input.data() + done, n, sampleRate);
        if (progress && !progress (static_cast<double> (done + n) * 0.9 / static_cast<double> (total)))
            return {};
    }

    auto result = engine.snapshot (true);
    if (progress)
        progress (1.0);
    return result;
}
} // namespace lyr
