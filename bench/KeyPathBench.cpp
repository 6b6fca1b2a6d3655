// Chord recognition, key evidence and key decision on a synthesised 5-minute chroma series.
#include "analysis/harmony/ChordAnalyzer.h"
#include "analysis/harmony/KeyAnalyzer.h"
#include "support/ChromaSynth.h"

#include <benchmark/benchmark.h>

namespace
{
// Builds the I-vi-IV-V loop in C (roots 0, 9, 5, 7), one chord per 2 s, so 300 s gives 150 chords;
// the root-9 chord gets 3 where the others get 4, making it the one minor triad.
lyr::ChromaSeries song (double seconds, int hop)
{
    std::vector<test::SynthChord> chords;
    const int roots[] = {0, 9, 5, 7};
    for (double t = 0.0; t < seconds; t += 2.0)
    {
        const int r = roots[static_cast<int> (t / 2.0) % 4];
        chords.push_back (test::triad (r, r == 9 ? 3 : 4, 7, 2.0));
    }
    return test::synthChroma (chords, hop);
}

// Times chord recognition alone, with the same 0.5 and -1.0 arguments that BM_EvidenceAndDecision
// uses to build its chords.
void BM_ChordAnalyze (benchmark::State& state)
{
    const double seconds = static_cast<double> (state.range (0));
    const auto series = song (seconds, 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize (lyr::ChordAnalyzer::analyze (series, 0.5, -1.0));
    state.counters["audioSecPerSec"] =
        benchmark::Counter (seconds * static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_ChordAnalyze)->Arg (30)->Arg (300);

void BM_EvidenceAndDecision (benchmark::State& state)
{
    const double seconds = static_cast<double> (state.range (0));
    const auto series = song (seconds, 1024);
    // Chords are found once, outside the timed loop, so only evidence gathering and the key
    // decision are measured.
    const auto chords = lyr::ChordAnalyzer::analyze (series, 0.5, -1.0);
    const lyr::KeyWeights weights;
    lyr::AnalysisResult result;
    // decide fills this one result on every iteration, so activeSeconds has to be set beforehand
    // and stays the same across iterations.
    result.activeSeconds = series.voicedSeconds;
    for (auto _ : state)
    {
        const auto ev = lyr::KeyAnalyzer::gatherEvidence (series, chords, weights);
        lyr::KeyAnalyzer::decide (ev, weights, 1.0, result);
        benchmark::DoNotOptimize (result.confidence);
    }
    state.counters["audioSecPerSec"] =
        benchmark::Counter (seconds * static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_EvidenceAndDecision)->Arg (30)->Arg (300);

void BM_WindowScores (benchmark::State& state)
{
    const auto series = song (14.0, 1024);
    // Means are taken once over all frames of a short 14 s series, the second with the bass flag
    // set, so the loop times only the 24-score computation.
    const auto chroma = lyr::KeyAnalyzer::meanChroma (series, 0, series.frames, false);
    const auto bass = lyr::KeyAnalyzer::meanChroma (series, 0, series.frames, true);
    // The argument is cast straight to ProfileMode, so 0 and 5 must be valid values of that enum.
    const auto mode = static_cast<lyr::ProfileMode> (state.range (0));
    float out[24];
    for (auto _ : state)
    {
        lyr::KeyAnalyzer::windowScores (chroma.data(), bass.data(), out, mode);
        benchmark::DoNotOptimize (out);
    }
}
BENCHMARK (BM_WindowScores)->Arg (0)->Arg (5);
} // namespace

BENCHMARK_MAIN();
