// Key-network cost: a whole file (4 minutes at the file hop) and live snapshots, and the rate the
// convolutions reach against the machine's single-core matrix-multiply peak (BM_SgemmPeak).
// Uses weights of the real shapes filled with fixed random values: the cost does not depend on them.
#include "analysis/core/InternalRate.h"
#include "analysis/harmony/KeyNet.h"
#include "analysis/signal/Blas.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace
{
constexpr double kRate = lyr::kInternalRate;

struct RandomEnsemble
{
    std::vector<std::vector<float>> arrays;
    std::array<std::vector<lyr::KeyNetLayer>, 3> layers;
    std::array<lyr::KeyNetModel, 3> models;

    RandomEnsemble()
    {
        std::mt19937 rng (1);
        std::normal_distribution<float> n (0.0f, 0.05f);
        arrays.reserve (64);
        auto table = [&] (std::size_t size)
        {
            arrays.emplace_back (size);
            for (auto& v : arrays.back())
                v = n (rng);
            return arrays.back().data();
        };
        for (int m = 0; m < 3; ++m)
        {
            const int c0 = m == 0 ? 32 : 16, c1 = 2 * c0, c2 = 4 * c0;
            auto conv = [&] (int out, int in, int k)
            {
                return lyr::KeyNetLayer{lyr::KeyNetLayerType::Convolution,
                                        out,
                                        in,
                                        k,
                                        table (static_cast<std::size_t> (out * in * k * k)),
                                        table (static_cast<std::size_t> (out))};
            };
            const lyr::KeyNetLayer pool{lyr::KeyNetLayerType::Pooling};
            layers[m] = {conv (c0, 1, 5),
                         conv (c0, c0, 5),
                         pool,
                         conv (c1, c0, 3),
                         conv (c1, c1, 3),
                         pool,
                         conv (c2, c1, 3),
                         lyr::KeyNetLayer{lyr::KeyNetLayerType::Linear, 24, c2 * 54, 0,
                                          table (static_cast<std::size_t> (24 * c2 * 54)), table (24)}};
            models[m] = {layers[m].data(), 8};
        }
    }
};

const RandomEnsemble& ensemble()
{
    static const RandomEnsemble e;
    return e;
}

std::vector<float> cqtFrames (int count)
{
    std::mt19937 rng (2);
    std::uniform_real_distribution<float> u (0.0f, 0.02f);
    std::vector<float> f (static_cast<std::size_t> (count) * 252);
    for (auto& v : f)
        v = u (rng);
    return f;
}

// The engine's path for a file: every separated frame at hop 1024 pushed at once, then a final estimate.
void BM_KeyNetFourMinuteFile (benchmark::State& state)
{
    const int frames = static_cast<int> (240.0 * kRate / 1024.0);
    const auto cqt = cqtFrames (frames);
    for (auto _ : state)
    {
        lyr::KeyNet net (ensemble().models.data(), 3);
        net.setShiftAverage (state.range (0) != 0);
        net.pushCqtFrames (cqt.data(), frames);
        std::array<float, 24> p{};
        benchmark::DoNotOptimize (net.probabilities (p, true));
    }
    state.counters["audioSecPerSec"] =
        benchmark::Counter (240.0 * static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_KeyNetFourMinuteFile)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

/** Multiply-adds of a model's convolutions over n network frames (216 bins, same padding). */
double convolutionMultiplyAdds (const lyr::KeyNetModel& model, int n)
{
    double total = 0.0;
    int rows = n, cols = 216, channels = 1;
    for (int i = 0; i < model.count; ++i)
    {
        const auto& l = model.layers[i];
        if (l.type == lyr::KeyNetLayerType::Convolution)
        {
            total += double (l.out) * channels * l.k * l.k * rows * cols;
            channels = l.out;
        }
        else if (l.type == lyr::KeyNetLayerType::Pooling)
        {
            rows /= 2;
            cols /= 2;
        }
    }
    return total;
}

void setGflops (benchmark::State& state, double multiplyAdds)
{
    state.counters["GFLOPS"] =
        benchmark::Counter (2.0 * multiplyAdds * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

// One pass over every frame of a 4-minute file; Arg: all models (-1) or one model.
void BM_KeyNetForwardWholeFourMinutes (benchmark::State& state)
{
    const int rows = static_cast<int> (240.0 * kRate / 4096.0);
    auto logRows = cqtFrames (rows);
    const int only = static_cast<int> (state.range (0));
    const auto* models = ensemble().models.data() + std::max (0, only);
    const int count = only < 0 ? 3 : 1;
    lyr::KeyNet net (models, count);
    double multiplyAdds = 0.0;
    for (int m = 0; m < count; ++m)
        multiplyAdds += convolutionMultiplyAdds (models[m], rows);
    for (auto _ : state)
    {
        std::array<float, 24> p{};
        benchmark::DoNotOptimize (net.forwardWhole (logRows.data(), rows, p, false));
    }
    setGflops (state, multiplyAdds);
}
BENCHMARK (BM_KeyNetForwardWholeFourMinutes)->Arg (-1)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// The serial BLAS on one large square product: the single-core peak the convolutions are measured against.
void BM_SgemmPeak (benchmark::State& state)
{
    const int n = static_cast<int> (state.range (0));
    const std::vector<float> a (static_cast<std::size_t> (n) * n, 0.01f), b (a.size(), 0.02f);
    std::vector<float> c (a.size());
    for (auto _ : state)
    {
        lyr::blas::sgemm (n, n, n, 1.0f, a.data(), n, b.data(), n, 0.0f, c.data(), n);
        benchmark::DoNotOptimize (c.data());
    }
    setGflops (state, double (n) * n * n);
}
BENCHMARK (BM_SgemmPeak)->Arg (2048)->Unit (benchmark::kMillisecond);

// A live snapshot at hop 2048: 1 s of new frames (about 11) pushed after 60 s, then a non-final estimate.
void BM_KeyNetLiveSnapshot (benchmark::State& state)
{
    const int perSecond = static_cast<int> (kRate / 2048.0);
    const auto cqt = cqtFrames (perSecond * 600);
    lyr::KeyNet net (ensemble().models.data(), 3);
    net.setPoolFactor (2);
    net.reset();
    net.pushCqtFrames (cqt.data(), perSecond * 60);
    int fed = perSecond * 60;
    for (auto _ : state)
    {
        if (fed + perSecond > perSecond * 600)
        {
            state.PauseTiming();
            net.reset();
            fed = 0;
            state.ResumeTiming();
        }
        net.pushCqtFrames (cqt.data() + static_cast<std::size_t> (fed) * 252, perSecond);
        fed += perSecond;
        std::array<float, 24> p{};
        benchmark::DoNotOptimize (net.probabilities (p, false));
    }
}
BENCHMARK (BM_KeyNetLiveSnapshot)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
