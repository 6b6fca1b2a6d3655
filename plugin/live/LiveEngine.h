#pragma once
#include "analysis/core/AnalysisResult.h"
#include "analysis/engine/EngineConfig.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace lyr
{
/** The part of the analysis engine the live worker drives. The plug-in always uses the real
    lyr::AnalysisEngine (makeAnalysisEngine); tests put scripted engines behind it so the worker's
    schedule, publication and settling can be checked without real music. */
class LiveEngine
{
public:
    virtual ~LiveEngine() = default;

    /** [worker thread] Feeds count mono samples at sampleRate Hz. */
    virtual void pushAudio (const float* data, std::size_t count, double sampleRate) = 0;

    /** [worker thread] Decides everything on what was fed so far (not final: more may follow). */
    virtual AnalysisResult snapshot() = 0;

    /** [worker thread] Samples at 22050 Hz fed since construction. */
    virtual std::uint64_t samples() const = 0;
};

/** Builds one engine from a configuration; called by the worker under the settings lock. */
using LiveEngineFactory = std::function<std::unique_ptr<LiveEngine> (const EngineConfig&)>;

/** The plug-in's engine: a lyr::AnalysisEngine built from config. */
std::unique_ptr<LiveEngine> makeAnalysisEngine (const EngineConfig& config);
} // namespace lyr
