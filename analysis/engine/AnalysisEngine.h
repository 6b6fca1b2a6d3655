#pragma once
#include "analysis/core/AnalysisResult.h"
#include "analysis/core/InternalRate.h"
#include "analysis/engine/EngineConfig.h"
#include "analysis/harmony/KeyAnalyzer.h"
#include "analysis/harmony/KeyChangeAnalyzer.h"
#include "analysis/harmony/KeyNet.h"
#include "analysis/pitch/PitchAnalyzer.h"
#include "analysis/signal/ChromaAnalyzer.h"
#include "analysis/signal/Resampler.h"
#include "analysis/tempo/TempoAnalyzer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace lyr
{
/** Runs the whole analysis: takes mono audio at any rate, brings it to the internal rate
    (kInternalRate), feeds the signal analysers, and on request decides tempo, tuning, mode,
    chords, key, key changes, alternatives and transpose (and, when asked, diagnostics) from
    everything fed since construction. One thread at a time; never copied. */
class AnalysisEngine
{
public:
    /** Copies config; the engine never looks at the caller's copy again. */
    explicit AnalysisEngine (const EngineConfig& config);

    AnalysisEngine (const AnalysisEngine&) = delete;
    AnalysisEngine& operator= (const AnalysisEngine&) = delete;

    /** Drops every frame and configures the key network: back to just-constructed. */
    void reset();

    /** Feeds count mono samples at sampleRate Hz (any block size). Non-finite samples count as
        silence; a rate that is not finite or outside 1 Hz..1 MHz drops the block.
        Allocates nothing in the steady state. */
    void pushAudio (const float* data, std::size_t count, double sampleRate);

    /** Decides everything on what was fed so far and returns a fresh result. final pads the
        end of the stream once (whole-buffer analyses); live snapshots pass false. Too little
        audio gives a result whose valid is false (it still carries the tempo once 2.5 s are in).
        Cost grows with the audio held; with diag on the result holds every chroma and onset
        frame, so only file analyses should ask for it. */
    AnalysisResult snapshot (bool final);

    /** Analyses a whole buffer with a local engine, one second per push. progress, when set,
        gets the fraction done (up to 0.9 before the final snapshot, then 1.0) and cancels by
        returning false, which yields a default result. An unusable rate yields a default result. */
    static AnalysisResult analyzeBuffer (const std::vector<float>& samples, double sampleRate,
                                         const EngineConfig& config, const std::function<bool (double)>& progress);

    /** True for rates the engine can convert: finite and within 1 Hz..1 MHz. */
    static bool isUsableRate (double sampleRate) noexcept;

    /** Samples at the internal rate fed to the analysers since reset; the live analyser reads it
        on the feeding thread to count the seconds heard. */
    std::uint64_t samples() const noexcept { return fedSamples; }

private:
    void pushChunk (const float* data, int count);
    /** Gives the key network the separated frames it has not seen and, per the configuration,
        fills the network's probabilities and mixes them into the evidence. */
    bool runKeyNetwork (KeyEvidence& evidence, AnalysisResult& result, bool final);

    // The snapshot's further stages (AnalysisEngineStages.cpp), in the order they run.
    // correction is the tuning offset applied to the chroma; mixed says the network's
    // probabilities are in the evidence.
    void runTempoStage (AnalysisResult& result) const;
    std::vector<ChordEvent> runChordStage (const ChromaSeries& series) const;
    KeyTimelineResult runKeyChangeStage (const ChromaSeries& series, const std::vector<ChordEvent>& chords,
                                         KeyEvidence& evidence, double correction, bool mixed,
                                         AnalysisResult& result) const;
    void redecideOnDominantKey (const ChromaSeries& series, const std::vector<ChordEvent>& chords,
                                const KeyTimelineResult& globalPass, KeyEvidence& evidence,
                                AnalysisResult& result) const;
    float runTieBreak (KeyEvidence& evidence, double correction, bool mixed, AnalysisResult& result) const;
    void runAlternativeStages (double correction, AnalysisResult& result) const;
    void fillDiagnostics (const ChromaSeries& series, const KeyEvidence& evidence, const KeyTimelineResult& timeline,
                          double correction, AnalysisResult& result) const;

    EngineConfig config;
    ChromaAnalyzer chromaAnalyzer;
    PitchAnalyzer pitchAnalyzer;
    TempoAnalyzer tempoAnalyzer;
    KeyNet keyNet;
    int keynetFed = 0; // separated chroma frames already given to the key network
    Resampler resampler;
    double lastRate = 0.0;
    std::vector<float> cleaned;   // non-finite input replaced by 0; capacity reused
    std::vector<float> resampled; // resampler output of the current push; capacity reused
    std::uint64_t fedSamples = 0; // samples at the internal rate fed since reset
    bool finalised = false;
};
} // namespace lyr
