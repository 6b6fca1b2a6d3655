/*
 * Runs a whole mono signal through a ChromaAnalyzer at the given hop, appends 8192 zeros and
 * flushes. It then copies out only the harmonic frames that processed() counts, kBins floats each,
 * as one flat vector.
 */
#include "FrontEnd.h"

#include "analysis/signal/ChromaAnalyzer.h"

namespace keynet_tools
{
std::vector<float> harmonicFrames (const std::vector<float>& mono, int hop)
{
    lyr::ChromaConfig config;
    config.hop = hop;
    lyr::ChromaAnalyzer analyzer (config);
    analyzer.push (mono.data(), mono.size());
    // As the engine ends a whole-buffer analysis: 8192 zeros, then every frame separated.
    const std::vector<float> tail (8192, 0.0f);
    analyzer.push (tail.data(), tail.size());
    analyzer.flush (true);
    // The separated buffer may hold more than processed() frames, so only that many are copied.
    const auto frames = static_cast<std::size_t> (analyzer.processed()) * lyr::ChromaAnalyzer::kBins;
    const auto& separated = analyzer.harmonicFrames();
    return std::vector<float> (separated.begin(), separated.begin() + static_cast<std::ptrdiff_t> (frames));
}
} // namespace keynet_tools
