// Cost of the signal front end: resampling to the internal rate, constant-Q frames with harmonic/
// percussive separation, and the chroma series, for 4 minutes of 44.1 kHz audio.
#include "BenchUtils.h"

#include "analysis/core/InternalRate.h"
#include "analysis/signal/ChromaAnalyzer.h"
#include "analysis/signal/CqtKernel.h"
#include "analysis/signal/FFT.h"
#include "analysis/signal/Resampler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <vector>

namespace
{
constexpr double kInputRate = 44100.0;
constexpr double kSeconds = 240.0;
// The engine feeds the front end in chunks of this many samples.
constexpr std::size_t kChunk = 8192;

// The function-local static generates the 4-minute input once per process, outside every timed
// loop.
const std::vector<float>& input44k()
{
    static const auto x = bench::musicLike (kInputRate, kSeconds);
    return x;
}

// Resampled once, so the constant-Q and chroma benchmarks leave resampling out of their time.
const std::vector<float>& input22k()
{
    static const auto x = lyr::resampleBuffer (input44k(), kInputRate, lyr::kInternalRate);
    return x;
}

// Appends to out and keeps the resampler's state between chunks; the last chunk is whatever
// remains below kChunk.
void resampleInChunks (lyr::Resampler& r, const std::vector<float>& in, std::vector<float>& out)
{
    for (std::size_t i = 0; i < in.size(); i += kChunk)
        r.process (in.data() + i, static_cast<int> (std::min (kChunk, in.size() - i)), out);
}

void chromaOf (lyr::ChromaAnalyzer& a, const std::vector<float>& x)
{
    for (std::size_t i = 0; i < x.size(); i += kChunk)
        a.push (x.data() + i, std::min (kChunk, x.size() - i));
    // After the audio come 8192 zero samples and a final flush, as the engine's chroma path does,
    // so the last frames are emitted.
    const std::vector<float> tail (8192, 0.0f);
    a.push (tail.data(), tail.size());
    a.flush (true);
}

// The whole front end as a file analysis runs it (hop 1024).
void BM_FrontEnd (benchmark::State& state)
{
    const auto& in = input44k();
    // Building the shared kernel here keeps its one-time cost out of the timed loop.
    lyr::CqtKernel::get();
    std::vector<float> resampled;
    resampled.reserve (in.size() / 2 + 1024);
    for (auto _ : state)
    {
        // A fresh resampler and analyser in each iteration keep state from carrying over between
        // passes.
        lyr::Resampler r;
        r.prepare (kInputRate, lyr::kInternalRate);
        resampled.clear();
        resampleInChunks (r, in, resampled);
        lyr::ChromaAnalyzer a (lyr::ChromaConfig{});
        chromaOf (a, resampled);
        auto series = a.computeChroma (0.0, lyr::AnalysisMode::Automatic);
        benchmark::DoNotOptimize (series.chroma.data());
    }
    bench::setRealTimeCounter (state, kSeconds);
}
// MinTime of 3 s gives this long benchmark several iterations.
BENCHMARK (BM_FrontEnd)->Unit (benchmark::kMillisecond)->UseRealTime()->MinTime (3.0);

void BM_Resample44kTo22k (benchmark::State& state)
{
    const auto& in = input44k();
    std::vector<float> out;
    out.reserve (in.size() / 2 + 1024);
    for (auto _ : state)
    {
        lyr::Resampler r;
        r.prepare (kInputRate, lyr::kInternalRate);
        out.clear();
        resampleInChunks (r, in, out);
        benchmark::DoNotOptimize (out.data());
    }
    bench::setRealTimeCounter (state, kSeconds);
}
BENCHMARK (BM_Resample44kTo22k)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_Resample48kTo22k (benchmark::State& state)
{
    static const auto in = bench::musicLike (48000.0, 60.0);
    std::vector<float> out;
    // Reserving in.size() is more than the downsampled output needs, so the timed loop does not
    // reallocate.
    out.reserve (in.size());
    for (auto _ : state)
    {
        lyr::Resampler r;
        r.prepare (48000.0, lyr::kInternalRate);
        out.clear();
        resampleInChunks (r, in, out);
        benchmark::DoNotOptimize (out.data());
    }
    bench::setRealTimeCounter (state, 60.0);
}
BENCHMARK (BM_Resample48kTo22k)->Unit (benchmark::kMillisecond)->UseRealTime();

// Constant-Q frames and separation alone, at the live (2048) and file (1024) hops.
void BM_ConstantQAndSeparation (benchmark::State& state)
{
    const auto& x = input22k();
    lyr::CqtKernel::get();
    lyr::ChromaConfig config;
    // The hop comes from the registered argument, 1024 or 2048.
    config.hop = static_cast<int> (state.range (0));
    for (auto _ : state)
    {
        lyr::ChromaAnalyzer a (config);
        chromaOf (a, x);
        benchmark::DoNotOptimize (a.harmonicFrames().data());
    }
    bench::setRealTimeCounter (state, kSeconds);
}
BENCHMARK (BM_ConstantQAndSeparation)->Arg (1024)->Arg (2048)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_ComputeChroma (benchmark::State& state)
{
    // Only computeChroma is timed: the frames are computed once and the analyser is reused across
    // iterations.
    static const auto analyser = []
    {
        lyr::ChromaAnalyzer a;
        chromaOf (a, input22k());
        return a;
    }();
    for (auto _ : state)
    {
        auto series = analyser.computeChroma (12.0, lyr::AnalysisMode::FullMix);
        benchmark::DoNotOptimize (series.chroma.data());
    }
    bench::setRealTimeCounter (state, kSeconds);
}
BENCHMARK (BM_ComputeChroma)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_RealFft16384 (benchmark::State& state)
{
    const auto x = test::noise (16384, 1.0f, 5);
    const auto& fft = lyr::CqtKernel::get().fft;
    // A 16384-point real FFT yields 16384 / 2 + 1 = 8193 bins.
    std::vector<std::complex<float>> out (8193), scratch (16384);
    for (auto _ : state)
    {
        fft.forwardReal (x.data(), out.data(), scratch.data());
        benchmark::DoNotOptimize (out.data());
    }
}
BENCHMARK (BM_RealFft16384);

void BM_ConstantQMagnitudes (benchmark::State& state)
{
    const auto x = test::noise (16384, 1.0f, 5);
    const auto& kernel = lyr::CqtKernel::get();
    // The 8 extra complex<float> (64 bytes) leave room to shift the start onto a 64-byte boundary.
    std::vector<std::complex<float>> spec (lyr::CqtKernel::kSpectrum + lyr::CqtKernel::kSpectrumPad + 8),
        scratch (16384);
    // As the analyser's scratch: the spectrum starts on a 64-byte boundary.
    auto* aligned = spec.data() + (64 - reinterpret_cast<std::uintptr_t> (spec.data()) % 64) % 64 / 8;
    kernel.fft.forwardReal (x.data(), aligned, scratch.data());
    std::vector<float> mag (lyr::CqtKernel::kBins);
    for (auto _ : state)
    {
        kernel.magnitudes (aligned, mag.data());
        benchmark::DoNotOptimize (mag.data());
    }
    // The kernel's entry count reports how much work each magnitudes call does.
    state.counters["entries"] = static_cast<double> (kernel.entries.size());
}
BENCHMARK (BM_ConstantQMagnitudes);
} // namespace

BENCHMARK_MAIN();
