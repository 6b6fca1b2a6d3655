// Whole analyses through the engine: a 4-minute file, and the live path's snapshots.
#include "BenchUtils.h"
#include "analysis/engine/AnalysisEngine.h"
#include "analysis/signal/CqtKernel.h"
#include "support/Drums.h"

#include <chrono>

namespace
{
constexpr double kRate = 44100.0;

/** Four minutes of a chord progression with bass and drums, mixed to mono as the decoder does. */
const std::vector<float>& song (double seconds)
{
    static const auto audio = []
    {
        auto x = bench::musicLike (kRate, 300.0);
        test::mixInto (x, test::drumPattern (test::DrumStyle::Rock, 120.0, kRate, 300.0));
        return x;
    }();
    static std::vector<float> cut;
    cut.assign (audio.begin(), audio.begin() + static_cast<std::ptrdiff_t> (seconds * kRate));
    return cut;
}

lyr::EngineConfig config (int hop)
{
    lyr::EngineConfig c;
    c.chroma.hop = hop;
    return c;
}

void feed (lyr::AnalysisEngine& engine, const std::vector<float>& audio, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; i += 8192)
        engine.pushAudio (audio.data() + i, std::min<std::size_t> (8192, to - i), kRate);
}

//==============================================================================
void BM_WholeFile (benchmark::State& state)
{
    const auto seconds = static_cast<double> (state.range (0));
    const auto audio = song (seconds);
    lyr::CqtKernel::get(); // built once per process, not per file
    for (auto _ : state)
        benchmark::DoNotOptimize (lyr::AnalysisEngine::analyzeBuffer (audio, kRate, config (1024), {}));
    bench::setRealTimeCounter (state, seconds);
}
BENCHMARK (BM_WholeFile)->Arg (240)->Unit (benchmark::kMillisecond)->UseRealTime();

/** The live analyser's work over 300 s: push everything, snapshot every 3 s. */
void BM_LiveSnapshotsEvery3s (benchmark::State& state)
{
    const auto audio = song (300.0);
    const auto every = static_cast<std::size_t> (3.0 * kRate);
    double lastSnapshotMs = 0.0;
    for (auto _ : state)
    {
        lyr::AnalysisEngine engine (config (2048));
        for (std::size_t at = 0; at < audio.size(); at += every)
        {
            feed (engine, audio, at, std::min (audio.size(), at + every));
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize (engine.snapshot (false));
            lastSnapshotMs =
                std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        }
    }
    bench::setRealTimeCounter (state, 300.0);
    state.counters["lastSnapshotMs"] = lastSnapshotMs;
}
BENCHMARK (BM_LiveSnapshotsEvery3s)->Unit (benchmark::kMillisecond)->UseRealTime();

/** One live snapshot with 300 s heard: the most a snapshot ever costs before the engine is rebuilt. */
void BM_SnapshotAt300s (benchmark::State& state)
{
    const auto audio = song (300.0);
    lyr::AnalysisEngine engine (config (2048));
    feed (engine, audio, 0, audio.size());
    for (auto _ : state)
        benchmark::DoNotOptimize (engine.snapshot (false));
}
BENCHMARK (BM_SnapshotAt300s)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
