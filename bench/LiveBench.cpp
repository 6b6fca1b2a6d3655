// The audio thread's cost per block: the level meter and the mono mix into the ring, with the
// worker draining concurrently into an engine that only counts (so the ring never overflows and
// every block takes the full path).
#include "plugin/live/LiveAnalyzer.h"

#include "support/Signals.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

struct Counted
{
    std::atomic<std::uint64_t> fed{0};
};

class CountingEngine final : public lyr::LiveEngine
{
public:
    explicit CountingEngine (std::shared_ptr<Counted> c) : counted (std::move (c)) {}
    void pushAudio (const float*, std::size_t count, double) override { counted->fed += count; }
    lyr::AnalysisResult snapshot() override { return {}; }
    std::uint64_t samples() const override { return 0; }

private:
    std::shared_ptr<Counted> counted;
};

void processBlock (benchmark::State& state, bool meter, bool ring)
{
    const int channels = static_cast<int> (state.range (0));
    auto counted = std::make_shared<Counted>();
    lyr::LiveAnalyzer analyzer ([counted] (const lyr::EngineConfig&)
                                { return std::make_unique<CountingEngine> (counted); });
    analyzer.prepare (kRate);
    analyzer.meterEnabled = meter;
    if (ring)
        analyzer.setActive (true);

    std::vector<std::vector<float>> data;
    std::vector<const float*> ptrs;
    for (int c = 0; c < channels; ++c)
    {
        data.push_back (test::noise (kBlock, 0.5f, static_cast<std::uint32_t> (c + 1)));
        ptrs.push_back (data.back().data());
    }

    std::uint64_t pushed = 0;
    for (auto _ : state)
    {
        analyzer.processBlock (ptrs.data(), channels, kBlock);
        pushed += kBlock;
        if (ring && pushed % (kBlock * 1024) == 0)
        {
            // Let the worker catch up well before the ring (2048 blocks) could fill.
            state.PauseTiming();
            while (counted->fed.load() < pushed)
                std::this_thread::yield();
            state.ResumeTiming();
        }
    }
    state.counters["audio_s_per_s"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}

void BM_ProcessBlockMeterAndRing (benchmark::State& state)
{
    processBlock (state, true, true);
}
void BM_ProcessBlockRingOnly (benchmark::State& state)
{
    processBlock (state, false, true);
}
void BM_ProcessBlockMeterOnly (benchmark::State& state)
{
    processBlock (state, true, false);
}
} // namespace

BENCHMARK (BM_ProcessBlockMeterAndRing)->Arg (1)->Arg (2)->Arg (8);
BENCHMARK (BM_ProcessBlockRingOnly)->Arg (2);
BENCHMARK (BM_ProcessBlockMeterOnly)->Arg (2);

BENCHMARK_MAIN();
