// Whole analyses through the engine: a 4-minute file, and the live path's snapshots.
//
// Each stage's share comes from switching it off: BM_WholeFile/all has every stage on (diagnostics
// and the tie-break included), BM_WholeFile/-tempo the same without the tempo stage, and so on;
// a stage costs the difference. BM_FeedOnly is the pushing alone (resampler, chroma, pitch and
// tempo analysers), which every variant pays.
// BM_LiveSnapshotAt300s/<variant> feeds an engine at the live hop with snapshots on the live
// worker's schedule up to 300 s heard, then times further snapshots at 300 s (the key network has
// seen every frame, as it has at a snapshot between two of its batches); the counters give the
// scheduled snapshot at 300 s and the dearest scheduled snapshot after 240 s (a batch of the key
// network falls into some of them).
#include "BenchUtils.h"
#include "analysis/engine/AnalysisEngine.h"
#include "analysis/signal/CqtKernel.h"
#include "support/Drums.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

namespace
{
constexpr double kRate = 44100.0;
constexpr double kFileSeconds = 240.0;
constexpr double kLiveSeconds = 300.0;
constexpr int kFileHop = 1024;
constexpr int kLiveHop = 2048;
using Clock = std::chrono::steady_clock;

/** Five minutes of a chord progression with bass and drums, mixed to mono as the decoder does. */
const std::vector<float>& song()
{
    static const auto audio = []
    {
        auto x = bench::musicLike (kRate, kLiveSeconds);
        test::mixInto (x, test::drumPattern (test::DrumStyle::Rock, 120.0, kRate, kLiveSeconds));
        return x;
    }();
    return audio;
}

/** A configuration with every stage on, less the one a variant switches off. */
struct Variant
{
    const char* name;
    std::function<void (lyr::EngineConfig&)> switchOff;
};

const Variant kVariants[] = {
    {"all", [] (lyr::EngineConfig&) {}},
    {"-tempo", [] (lyr::EngineConfig& c) { c.tempo = false; }},
    {"-chords", [] (lyr::EngineConfig& c) { c.chords = false; }},
    {"-keynet", [] (lyr::EngineConfig& c) { c.keynet = 0; }},
    {"-keychanges", [] (lyr::EngineConfig& c) { c.keychanges = false; }},
    {"-tiebreak", [] (lyr::EngineConfig& c) { c.weights.tiebreak = false; }},
    {"-diag", [] (lyr::EngineConfig& c) { c.diag = false; }},
    {"keyPathOnly",
     [] (lyr::EngineConfig& c)
     {
         c.tempo = c.chords = c.keychanges = c.diag = c.weights.tiebreak = false;
         c.keynet = 0;
     }},
};

lyr::EngineConfig configOf (const Variant& v, int hop)
{
    lyr::EngineConfig c;
    c.chroma.hop = hop;
    c.diag = true;
    c.weights.tiebreak = true;
    v.switchOff (c);
    return c;
}

void feed (lyr::AnalysisEngine& engine, const std::vector<float>& audio, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; i += 8192)
        engine.pushAudio (audio.data() + i, std::min<std::size_t> (8192, to - i), kRate);
}

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** Heard seconds of the live worker's snapshots: from 2 s every 1.5 s below 15 s, every 3 s below
    45 s, every 8 s after. */
std::vector<double> liveSchedule (double until)
{
    std::vector<double> at;
    for (double t = 2.0; t <= until; t += t < 15.0 ? 1.5 : (t < 45.0 ? 3.0 : 8.0))
        at.push_back (t);
    if (at.back() < until)
        at.push_back (until);
    return at;
}

//==============================================================================
void BM_FeedOnly (benchmark::State& state)
{
    const std::vector<float> audio (song().begin(),
                                    song().begin() + static_cast<std::ptrdiff_t> (kFileSeconds * kRate));
    lyr::CqtKernel::get();
    for (auto _ : state)
    {
        lyr::AnalysisEngine engine (configOf (kVariants[0], kFileHop));
        feed (engine, audio, 0, audio.size());
        benchmark::DoNotOptimize (engine.samples());
    }
    bench::setRealTimeCounter (state, kFileSeconds);
}
BENCHMARK (BM_FeedOnly)->Unit (benchmark::kMillisecond)->UseRealTime();

void wholeFile (benchmark::State& state, const Variant& v)
{
    const std::vector<float> audio (song().begin(),
                                    song().begin() + static_cast<std::ptrdiff_t> (kFileSeconds * kRate));
    lyr::CqtKernel::get(); // built once per process, not per file
    const auto config = configOf (v, kFileHop);
    for (auto _ : state)
        benchmark::DoNotOptimize (lyr::AnalysisEngine::analyzeBuffer (audio, kRate, config, {}));
    bench::setRealTimeCounter (state, kFileSeconds);
}

void liveSnapshotAt300s (benchmark::State& state, const Variant& v)
{
    const auto& audio = song();
    lyr::CqtKernel::get();
    lyr::AnalysisEngine engine (configOf (v, kLiveHop));
    double scheduledMs = 0.0, dearestLateMs = 0.0;
    std::size_t fed = 0;
    for (double heard : liveSchedule (kLiveSeconds))
    {
        const auto upTo = std::min (audio.size(), static_cast<std::size_t> (heard * kRate));
        feed (engine, audio, fed, upTo);
        fed = upTo;
        const auto start = Clock::now();
        benchmark::DoNotOptimize (engine.snapshot (false));
        scheduledMs = millisecondsSince (start);
        if (heard > 240.0)
            dearestLateMs = std::max (dearestLateMs, scheduledMs);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize (engine.snapshot (false));
    state.counters["scheduledMs"] = scheduledMs;
    state.counters["dearestAfter240sMs"] = dearestLateMs;
}

/** One line per variant, each named after what it switches off. */
const bool registered = []
{
    for (const auto& v : kVariants)
    {
        benchmark::RegisterBenchmark ((std::string ("BM_WholeFile/") + v.name).c_str(),
                                      [&v] (benchmark::State& s) { wholeFile (s, v); })
            ->Unit (benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark ((std::string ("BM_LiveSnapshotAt300s/") + v.name).c_str(),
                                      [&v] (benchmark::State& s) { liveSnapshotAt300s (s, v); })
            ->Unit (benchmark::kMillisecond)
            ->UseRealTime();
    }
    return true;
}();
} // namespace

BENCHMARK_MAIN();
