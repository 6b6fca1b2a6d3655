// Cost of the pitch stages on 4 minutes of audio at the internal rate: peak picking and F0 grouping,
// the tuning estimate with its stability windows, and the consonance profile.
#include "analysis/pitch/ConsonanceAnalyzer.h"
#include "analysis/pitch/PitchAnalyzer.h"
#include "analysis/pitch/TuningAnalyzer.h"
#include "support/Signals.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double kRate = test::kInternalRate;
constexpr double kSeconds = 240.0;

/** Four minutes of changing triads of harmonic tones over light noise, detuned by +12 cents. */
const std::vector<float>& music()
{
    static const std::vector<float> x = []
    {
        const int roots[] = {48, 53, 55, 57, 50, 52, 45, 43};
        std::vector<float> out;
        for (double t = 0.0; t < kSeconds; t += 2.0)
        {
            const int root = roots[static_cast<int> (t / 2.0) % 8];
            std::vector<float> block;
            for (int interval : {0, 4, 7, 12})
            {
                const double hz = 440.0 * std::exp2 ((root + interval - 69) / 12.0 + 12.0 / 1200.0);
                test::mixInto (block, test::harmonicTone (hz, kRate, 2.0, 8, 0.1));
            }
            out.insert (out.end(), block.begin(), block.end());
        }
        const auto hiss = test::noise (out.size(), 0.01f, 3);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] += hiss[i];
        return out;
    }();
    return x;
}

const std::vector<lyr::PeakFrame>& frames()
{
    static const std::vector<lyr::PeakFrame> f = []
    {
        lyr::PitchAnalyzer a;
        a.push (music().data(), music().size());
        return a.peakFrames();
    }();
    return f;
}

void setRate (benchmark::State& state)
{
    state.counters["audioSecPerSec"] =
        benchmark::Counter (kSeconds * static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}

/** Pitch stage: 4 minutes fed in blocks of 4096 samples, as the engine streams it. */
void BM_PitchAnalyzer4Min (benchmark::State& state)
{
    const auto& x = music();
    lyr::PitchAnalyzer a;
    for (auto _ : state)
    {
        a.reset();
        for (std::size_t pos = 0; pos < x.size(); pos += 4096)
            a.push (x.data() + pos, std::min<std::size_t> (4096, x.size() - pos));
        benchmark::DoNotOptimize (a.peakFrames().data());
    }
    state.counters["frames"] = static_cast<double> (a.peakFrames().size());
    setRate (state);
}
BENCHMARK (BM_PitchAnalyzer4Min)->Unit (benchmark::kMillisecond);

/** Tuning stage: one estimate with stability over the 4-minute frames (what the engine runs per snapshot). */
void BM_TuningEstimate4Min (benchmark::State& state)
{
    const auto& f = frames();
    for (auto _ : state)
    {
        auto e = lyr::TuningAnalyzer::estimateWithStability (f);
        benchmark::DoNotOptimize (e);
    }
    setRate (state);
}
BENCHMARK (BM_TuningEstimate4Min)->Unit (benchmark::kMillisecond);

/** Consonance diagnostics over the 4-minute frames. */
void BM_Consonance4Min (benchmark::State& state)
{
    const auto& f = frames();
    for (auto _ : state)
    {
        auto r = lyr::ConsonanceAnalyzer::analyze (f, 12.0, 0.0, 1e12);
        benchmark::DoNotOptimize (r);
    }
    setRate (state);
}
BENCHMARK (BM_Consonance4Min)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
