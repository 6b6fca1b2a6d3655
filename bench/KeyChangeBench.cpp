// Key-change analysis of a synthesised 5-minute chroma series at hop 1024, both passes of a
// snapshot: one with no key given (to find the dominant key) and one with the decided key.
#include "analysis/harmony/KeyChangeAnalyzer.h"
#include "support/ChromaSynth.h"

#include <benchmark/benchmark.h>

namespace
{
/** I-vi-IV-V, 2 s a chord, in C major for the first half and in D major for the second. */
lyr::ChromaSeries modulatingSong (double seconds, int hop)
{
    std::vector<test::SynthChord> chords;
    const int degrees[] = {0, 9, 5, 7};
    for (double t = 0.0; t < seconds; t += 2.0)
    {
        const int tonic = t < seconds / 2.0 ? 0 : 2;
        const int degree = degrees[static_cast<int> (t / 2.0) % 4];
        chords.push_back (test::triad (tonic + degree, degree == 9 ? 3 : 4, 7, 2.0));
    }
    return test::synthChroma (chords, hop);
}

void BM_KeyChangeBothPasses (benchmark::State& state)
{
    const double seconds = static_cast<double> (state.range (0));
    const auto series = modulatingSong (seconds, 1024);
    const lyr::KeyChangeConfig config;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (lyr::KeyChangeAnalyzer::analyze (series, -1, false, seconds, config));
        benchmark::DoNotOptimize (lyr::KeyChangeAnalyzer::analyze (series, 0, false, seconds, config));
    }
    state.counters["audioSecPerSec"] =
        benchmark::Counter (seconds * static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_KeyChangeBothPasses)->Arg (30)->Arg (300)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
