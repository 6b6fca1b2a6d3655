// The live worker's CPU share while listening with the real engine: a stereo song at 48 kHz is
// played into an active LiveAnalyzer in 512-frame blocks, with keep listening on so the analysis
// never settles (settling would make the rest free). The worker's CPU time is the process's CPU
// time less the feeding thread's, over the run; the process has no other threads.
//
// BM_LiveWorkerRealTime/<s> plays s seconds at real-time pace (takes s seconds of wall time) and
// reports worker_cpu_share, the worker's CPU time over the wall time. BM_LiveWorkerFlatOut/<s>
// feeds as fast as the worker drains (a few seconds ahead of it) and reports the worker's CPU
// seconds per second of audio, which is the same share without the waiting; run over 300 s it
// covers a whole engine lifetime, whose snapshots grow dearer with the audio held.
#include "analysis/signal/CqtKernel.h"
#include "plugin/live/LiveAnalyzer.h"

#include "support/StereoSong.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
using Clock = std::chrono::steady_clock;

double cpuSeconds (clockid_t clock)
{
    timespec t{};
    clock_gettime (clock, &t);
    return static_cast<double> (t.tv_sec) + 1e-9 * static_cast<double> (t.tv_nsec);
}

const test::StereoSong& song()
{
    static const test::StereoSong s = test::makeStereoSong (2, false, 60.0, kRate);
    return s;
}

/** Plays seconds of the (looped) song into an active analyser; pace true waits for each block's
    due time, false only keeps within a few seconds of the worker. Returns the worker's CPU
    seconds. */
double listen (double seconds, bool pace, double& wallSeconds)
{
    const auto& s = song();
    lyr::LiveAnalyzer analyzer;
    analyzer.prepare (kRate);
    analyzer.setContinuous (true);

    const double process0 = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
    const double feeder0 = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    const auto start = Clock::now();
    analyzer.setActive (true);

    const auto total = static_cast<std::size_t> (seconds * kRate);
    const std::size_t length = s.left.size();
    const auto blockTime = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (kBlock / kRate));
    auto due = start;
    for (std::size_t pos = 0; pos < total; pos += kBlock)
    {
        const std::size_t at = pos % length;
        const auto n = static_cast<int> (std::min ({static_cast<std::size_t> (kBlock), length - at, total - pos}));
        const float* ptrs[] = {s.left.data() + at, s.right.data() + at};
        analyzer.processBlock (ptrs, 2, n);
        if (pace)
        {
            due += blockTime;
            std::this_thread::sleep_until (due);
        }
        else
        {
            const double pushed = static_cast<double> (pos + static_cast<std::size_t> (n)) / kRate;
            while (pushed - analyzer.heardSeconds.load() > 4.0)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
    // Let the worker finish what was pushed (less the resampler's delay), then park it.
    while (analyzer.heardSeconds.load() < seconds - 0.05)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    analyzer.setActive (false);

    wallSeconds = std::chrono::duration<double> (Clock::now() - start).count();
    const double process = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - process0;
    const double feeder = cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - feeder0;
    return process - feeder;
}

void run (benchmark::State& state, bool pace)
{
    const auto seconds = static_cast<double> (state.range (0));
    song();
    lyr::CqtKernel::get(); // built once per process, before any worker needs it
    double worker = 0.0, wall = 0.0;
    for (auto _ : state)
    {
        double w = 0.0;
        worker += listen (seconds, pace, w);
        wall += w;
        state.SetIterationTime (w);
    }
    const auto runs = static_cast<double> (state.iterations());
    state.counters["worker_cpu_s"] = worker / runs;
    if (pace)
        state.counters["worker_cpu_share_pct"] = 100.0 * worker / wall;
    else
        state.counters["worker_cpu_s_per_audio_s_pct"] = 100.0 * worker / (seconds * runs);
}

void BM_LiveWorkerRealTime (benchmark::State& state)
{
    run (state, true);
}
void BM_LiveWorkerFlatOut (benchmark::State& state)
{
    run (state, false);
}
} // namespace

BENCHMARK (BM_LiveWorkerFlatOut)->Arg (60)->Arg (300)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK (BM_LiveWorkerRealTime)->Arg (90)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);

BENCHMARK_MAIN();
