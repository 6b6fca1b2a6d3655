// Key-network cost: a whole file (4 minutes at the file hop) and live snapshots.
// Uses weights of the real shapes filled with fixed random values: the cost does not depend on them.
#include "analysis/core/InternalRate.h"
#include "analysis/harmony/KeyNet.h"

#include <benchmark/benchmark.h>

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

void BM_KeyNetForwardWholeFourMinutes (benchmark::State& state)
{
    const int rows = static_cast<int> (240.0 * kRate / 4096.0);
    auto logRows = cqtFrames (rows);
    lyr::KeyNet net (ensemble().models.data(), 3);
    for (auto _ : state)
    {
        std::array<float, 24> p{};
        benchmark::DoNotOptimize (net.forwardWhole (logRows.data(), rows, p, false));
    }
}
BENCHMARK (BM_KeyNetForwardWholeFourMinutes)->Unit (benchmark::kMillisecond);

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
