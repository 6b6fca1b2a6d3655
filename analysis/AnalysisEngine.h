#pragma once
// PLACEHOLDER INTERFACE: the real engine replaces this file; its public interface stays.
#include "analysis/AnalysisResult.h"
#include "analysis/EngineConfig.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace lyr
{
/** Runs the whole analysis on a stream of mono blocks or on one buffer. One thread at a time. */
class AnalysisEngine
{
public:
    explicit AnalysisEngine (const EngineConfig& config);

    void reset();
    /** Feeds count mono samples at sampleRate Hz. */
    void pushAudio (const float* data, std::size_t count, double sampleRate);
    /** Decides everything on what was fed so far. */
    AnalysisResult snapshot (bool final);

    /** Whole-buffer analysis; progress (fraction done) may cancel by returning false. */
    static AnalysisResult analyzeBuffer (const std::vector<float>& samples, double sampleRate,
                                         const EngineConfig& config,
                                         const std::function<bool (double)>& progress);

    /** Samples at 22050 Hz fed since reset; read by the live analyser on the feeding thread. */
    std::uint64_t samples = 0;

private:
    EngineConfig config;
};
} // namespace lyr
