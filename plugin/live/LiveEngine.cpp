/*
 * Puts the real analysis engine behind the LiveEngine interface. The adapter passes fed audio and
 * the sample count straight through and takes every snapshot with the argument false, and
 * makeAnalysisEngine builds one adapter per configuration.
 */
#include "plugin/live/LiveEngine.h"

#include "analysis/engine/AnalysisEngine.h"

namespace lyr
{
namespace
{
class AnalysisEngineAdapter final : public LiveEngine
{
public:
    explicit AnalysisEngineAdapter (const EngineConfig& config) : engine (config) {}

    void pushAudio (const float* data, std::size_t count, double sampleRate) override
    {
        engine.pushAudio (data, count, sampleRate);
    }
    AnalysisResult snapshot() override { return engine.snapshot (false); }
    std::uint64_t samples() const override { return engine.samples(); }

private:
    AnalysisEngine engine;
};
} // namespace

std::unique_ptr<LiveEngine> makeAnalysisEngine (const EngineConfig& config)
{
    return std::make_unique<AnalysisEngineAdapter> (config);
}
} // namespace lyr
