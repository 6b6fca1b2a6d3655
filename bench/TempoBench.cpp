// Cost of the tempo stage: feeding 4 minutes of audio and deciding, and a live snapshot's
// decision once 300 s have been heard.
#include "analysis/tempo/TempoAnalyzer.h"
#include "support/Drums.h"
#include "support/Signals.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kRate = test::kInternalRate;

/** Drums with a sustained tone under them, as a stand-in for a mixed song. */
std::vector<float> song (double seconds)
{
    static const std::vector<float> fourMinutes = []
    {
        auto x = test::drumPattern (test::DrumStyle::Funk, 118.0, kRate, 300.0, 8.0);
        test::mixInto (x, test::harmonicTone (110.0, kRate, 300.0, 6, 0.1));
        return x;
    }();
    return {fourMinutes.begin(), fourMinutes.begin() + static_cast<std::ptrdiff_t> (seconds * kRate)};
}

void BM_TempoPush (benchmark::State& state)
{
    const double seconds = static_cast<double> (state.range (0));
    const auto x = song (seconds);
    for (auto _ : state)
    {
        lyr::TempoAnalyzer a;
        for (std::size_t at = 0; at < x.size(); at += 4096) // blocks as the engine passes them
            a.push (x.data() + at, std::min<std::size_t> (4096, x.size() - at));
        benchmark::DoNotOptimize (a.onsetEnvelope().data());
    }
    state.counters["audioSecPerSec"] =
        benchmark::Counter (seconds * static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}

void BM_TempoAnalyze (benchmark::State& state)
{
    const double seconds = static_cast<double> (state.range (0));
    const auto x = song (seconds);
    lyr::TempoAnalyzer a;
    a.push (x.data(), x.size());
    for (auto _ : state)
    {
        auto e = a.analyze();
        benchmark::DoNotOptimize (e.bpm);
    }
    state.counters["audioSecPerSec"] =
        benchmark::Counter (seconds * static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LiveSnapshotTempoAt300s (benchmark::State& state)
{
    BM_TempoAnalyze (state);
}

void BM_TempoCandidates (benchmark::State& state)
{
    const double seconds = static_cast<double> (state.range (0));
    const auto x = song (seconds);
    lyr::TempoAnalyzer a;
    a.push (x.data(), x.size());
    for (auto _ : state)
    {
        auto c = a.candidates();
        benchmark::DoNotOptimize (c.data());
    }
}

void BM_TempoStage (benchmark::State& state)
{
    const double seconds = static_cast<double> (state.range (0));
    const auto x = song (seconds);
    for (auto _ : state)
    {
        lyr::TempoAnalyzer a;
        a.push (x.data(), x.size());
        auto e = a.analyze();
        benchmark::DoNotOptimize (e.bpm);
    }
    state.counters["audioSecPerSec"] =
        benchmark::Counter (seconds * static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}
} // namespace

// The tempo stage for 4 minutes of audio, and its parts.
BENCHMARK (BM_TempoStage)->Arg (240)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TempoPush)->Arg (240)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TempoAnalyze)->Arg (30)->Arg (120)->Arg (240)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TempoCandidates)->Arg (240)->Unit (benchmark::kMillisecond);
// A live snapshot's decision at 300 s heard (the live analyser's longest engine life).
BENCHMARK (BM_LiveSnapshotTempoAt300s)->Arg (300)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
