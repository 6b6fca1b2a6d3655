// PLACEHOLDER: counts samples only; the real engine replaces this file.
#include "analysis/AnalysisEngine.h"

namespace lyr
{
// Copies the configuration; samples starts at 0 from its member initialiser.
AnalysisEngine::AnalysisEngine (const EngineConfig& c) : config (c) {}

void AnalysisEngine::reset() { samples = 0; }

void AnalysisEngine::pushAudio (const float*, std::size_t count, double sampleRate)
{
    // Non-positive rates add nothing. Otherwise count is rescaled to 22050 Hz and truncated, so
    // 1024 samples at 44100 Hz add 512.
    if (sampleRate > 0)
        samples += static_cast<std::uint64_t> (static_cast<double> (count) * 22050.0 / sampleRate);
}

AnalysisResult AnalysisEngine::snapshot (bool)
{
    AnalysisResult r;
    // The duration is the rescaled count over 22050 Hz; the final flag is ignored.
    r.duration = static_cast<double> (samples) / 22050.0;
    return r;
}

AnalysisResult AnalysisEngine::analyzeBuffer (const std::vector<float>& s, double rate, const EngineConfig& c,
                                              const std::function<bool (double)>& progress)
{
    AnalysisEngine e (c);
    e.pushAudio (s.data(), s.size(), rate);
    // A callback returning false cancels and yields a default, invalid result.
    if (progress && ! progress (1.0))
        return {};
    return e.snapshot (true);
}
} // namespace lyr
