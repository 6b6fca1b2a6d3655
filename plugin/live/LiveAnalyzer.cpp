#include "plugin/live/LiveAnalyzer.h"

#include "plugin/live/ThreadPriority.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

namespace lyr
{
namespace
{
constexpr double kDefaultRate = 44100.0;
constexpr double kMeterPeriodsPerSecond = 60.0;
// Keeps the period of an absurd rate inside int; no real rate comes near it.
constexpr int kMaxMeterPeriod = 1 << 24;
// Upper bound of one drain chunk: bounds the time between checks of the worker's flags.
constexpr std::size_t kChunk = 8192;
constexpr double kInternalRate = 22050.0;
// How long the worker rests when the ring was empty: an idle instance costs almost nothing.
constexpr auto kIdleSleep = std::chrono::milliseconds (40);
// The live engine uses a coarser chroma hop than file analysis (1024) to keep snapshots cheap.
constexpr int kLiveChromaHop = 2048;

static_assert (std::atomic<bool>::is_always_lock_free);
static_assert (std::atomic<int>::is_always_lock_free);
static_assert (std::atomic<float>::is_always_lock_free);
static_assert (std::atomic<std::uint32_t>::is_always_lock_free);
static_assert (std::atomic<double>::is_always_lock_free, "the audio thread reads no locked atomics");

EngineConfig liveConfig()
{
    EngineConfig c;
    c.chroma.hop = kLiveChromaHop;
    c.diag = false;
    return c;
}

// Eight independent lanes let the compiler use vector max instructions (a single running max is
// a serial dependency it may not reorder). NaN samples are skipped like any lower value.
float absPeak (const float* x, int n) noexcept
{
    constexpr int lanes = 8;
    float lane[lanes]{};
    int k = 0;
    for (; k + lanes <= n; k += lanes)
        for (int j = 0; j < lanes; ++j)
            lane[j] = std::max (lane[j], std::fabs (x[k + j]));
    float p = 0.0f;
    for (; k < n; ++k)
        p = std::max (p, std::fabs (x[k]));
    for (const float v : lane)
        p = std::max (p, v);
    return p;
}

double chunkRms (const float* x, std::size_t n) noexcept
{
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<double> (x[i]) * static_cast<double> (x[i]);
    return std::sqrt (sum / static_cast<double> (n));
}
} // namespace

LiveAnalyzer::LiveAnalyzer() : LiveAnalyzer (LiveEngineFactory (makeAnalysisEngine)) {}

LiveAnalyzer::LiveAnalyzer (LiveEngineFactory factory, FileAnalysisFunction analyseWholeFile)
    : makeEngine (std::move (factory)), config (liveConfig()), scratch (kChunk, 0.0f),
      fileAnalysis (std::move (analyseWholeFile))
{
    engine = makeEngine (config);
}

LiveAnalyzer::~LiveAnalyzer()
{
    {
        std::lock_guard<std::mutex> lock (wakeMutex);
        quit = true;
        active = false;
    }
    wakeCv.notify_all();
    if (worker.joinable())
        worker.join();
    fileCancel = true;
    if (fileThread.joinable())
        fileThread.join();
}

void LiveAnalyzer::prepare (double rate)
{
    // NaN and infinite rates take the default too.
    const double r = std::isfinite (rate) && rate > 0.0 ? rate : kDefaultRate;
    sampleRate = r;
    const double period = std::min (r / kMeterPeriodsPerSecond, static_cast<double> (kMaxMeterPeriod));
    samplesPerPeak = static_cast<int> (std::max (1L, std::lround (period)));
}

//==============================================================================
void LiveAnalyzer::processBlock (const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numSamples < 1)
        return;
    if (meterEnabled.load (std::memory_order_relaxed))
        feedMeter (channels, numChannels, numSamples);
    if (active.load (std::memory_order_relaxed))
        pushToRing (channels, numChannels, numSamples);
}

void LiveAnalyzer::feedMeter (const float* const* channels, int numChannels, int numSamples) noexcept
{
    const int period = samplesPerPeak.load (std::memory_order_relaxed);
    const bool hasAudio = numChannels > 0 && channels != nullptr;
    int i = 0;
    while (i < numSamples)
    {
        // A run ends at the block's end or where the current period completes; at least one
        // sample, since a new rate may leave the count already past a shorter period.
        const int run = std::min (numSamples - i, std::max (1, period - peakCount));
        if (hasAudio)
            for (int c = 0; c < numChannels; ++c)
                peak = std::max (peak, absPeak (channels[c] + i, run));
        peakCount += run;
        i += run;
        if (peakCount >= period)
        {
            const auto count = meterCount.load (std::memory_order_relaxed);
            meter[count & (kMeterSize - 1)].store (std::min (peak, 1.0f), std::memory_order_relaxed);
            meterCount.store (count + 1, std::memory_order_release);
            peak = 0.0f;
            peakCount = 0;
        }
    }
}

void LiveAnalyzer::pushToRing (const float* const* channels, int numChannels, int numSamples) noexcept
{
    ring.push (channels, numChannels, numSamples);
}

//==============================================================================
bool LiveAnalyzer::startThread()
{
    if (worker.joinable())
    {
        if (!workerEnded)
            return true;
        // The previous worker stopped after a failure: start over with a fresh engine.
        worker.join();
        workerEnded = false;
        std::lock_guard<std::mutex> lock (settingsMutex);
        configDirty = true;
    }
    try
    {
        worker = std::thread ([this] { threadMain(); });
    }
    catch (const std::system_error&)
    {
        return false;
    }
    return true;
}

void LiveAnalyzer::requestDiscard() noexcept
{
    // Only the worker moves the read position; here we only say how far it must skip.
    const auto w = ring.written();
    auto current = discardTo.load();
    while (current < w && !discardTo.compare_exchange_weak (current, w))
    {
    }
}

void LiveAnalyzer::requestReanalysis()
{
    reanalyzeRequest = true;
    settled = false;
    if (enabled)
    {
        requestDiscard();
        active = true;
        status = LiveStatus::Waiting;
    }
}

void LiveAnalyzer::setActive (bool on)
{
    if (on && !startThread())
    {
        std::lock_guard<std::mutex> lock (wakeMutex);
        enabled = false;
        active = false;
        status = LiveStatus::Off;
        return;
    }
    {
        // Under wakeMutex so that a settle decided by the worker cannot interleave.
        std::lock_guard<std::mutex> lock (wakeMutex);
        if (on)
        {
            enabled = true;
            requestDiscard();
            const bool wasSettled = settled;
            active = !wasSettled;
            status = wasSettled ? LiveStatus::Settled : LiveStatus::Waiting;
        }
        else
        {
            enabled = false;
            active = false;
            status = LiveStatus::Off;
        }
    }
    wakeCv.notify_all();
}

void LiveAnalyzer::reanalyze()
{
    {
        std::lock_guard<std::mutex> lock (wakeMutex);
        requestReanalysis();
    }
    wakeCv.notify_all();
}

void LiveAnalyzer::setContinuous (bool on)
{
    bool resume = false;
    {
        std::lock_guard<std::mutex> lock (wakeMutex);
        continuous = on;
        if (on && settled)
        {
            requestReanalysis();
            resume = true;
        }
    }
    if (resume)
        wakeCv.notify_all();
}

//==============================================================================
void LiveAnalyzer::setMode (AnalysisMode mode)
{
    std::lock_guard<std::mutex> lock (settingsMutex);
    config.mode = mode;
    configDirty = true;
}

void LiveAnalyzer::setKeyNet (int keynet)
{
    std::lock_guard<std::mutex> lock (settingsMutex);
    config.keynet = keynet;
    configDirty = true;
}

void LiveAnalyzer::setExpectedKey (bool set, int tonic, bool minor)
{
    std::lock_guard<std::mutex> lock (settingsMutex);
    config.expectedKey = ExpectedKey{set, tonic, minor};
    configDirty = true;
}

//==============================================================================
std::shared_ptr<const AnalysisResult> LiveAnalyzer::latest() const
{
    std::lock_guard<std::mutex> lock (resultMutex);
    return result;
}

void LiveAnalyzer::publish (const AnalysisResult& r)
{
    std::shared_ptr<const AnalysisResult> next = std::make_shared<const AnalysisResult> (r);
    {
        std::lock_guard<std::mutex> lock (resultMutex);
        result.swap (next);
    }
    // Raised after the unlock: a reader that sees the new generation finds this result or a newer one.
    resultGeneration.fetch_add (1, std::memory_order_release);
    // next now holds the replaced result; it is released here, outside the lock.
}

//==============================================================================
bool LiveAnalyzer::shouldRun() const noexcept
{
    return !quit && enabled && (active || reanalyzeRequest);
}

void LiveAnalyzer::threadMain() noexcept
{
    lowerThreadPriority();
    try
    {
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock (wakeMutex);
                wakeCv.wait (lock, [this] { return quit || (enabled && (active || reanalyzeRequest)); });
            }
            while (shouldRun())
            {
                if (!drainAndAnalyse())
                {
                    std::unique_lock<std::mutex> lock (wakeMutex);
                    wakeCv.wait_for (lock, kIdleSleep, [this] { return quit || !enabled || reanalyzeRequest; });
                }
            }
            if (quit)
                return;
        }
    }
    catch (...)
    {
        // Nothing may reach the host: the analysis shows Off until it is switched on again.
        std::lock_guard<std::mutex> lock (wakeMutex);
        enabled = false;
        active = false;
        status = LiveStatus::Off;
        workerEnded = true;
    }
}

void LiveAnalyzer::rebuildEngine()
{
    engine = makeEngine (config);
    schedule.restart();
    heardSeconds = 0.0;
}

void LiveAnalyzer::applyRequests()
{
    {
        std::lock_guard<std::mutex> lock (settingsMutex);
        if (configDirty)
        {
            rebuildEngine();
            configDirty = false;
            schedule.restartAll();
        }
    }
    if (reanalyzeRequest.exchange (false))
    {
        std::lock_guard<std::mutex> lock (settingsMutex);
        rebuildEngine();
        schedule.restartAll();
        publish (AnalysisResult{});
    }
    ring.discardUpTo (discardTo.load());
}

bool LiveAnalyzer::drainAndAnalyse()
{
    applyRequests();
    const double rate = sampleRate;
    const bool hadAudio = ring.available() > 0;

    // Requests are checked between chunks, so quit, deactivation and re-analysis act within one
    // chunk even while audio keeps arriving, and snapshots fall due even if the engine is slow.
    for (bool first = true; shouldRun(); first = false)
    {
        if (!first)
            applyRequests();
        const std::size_t n = ring.read (scratch.data(), kChunk);
        if (n == 0)
            break;
        feedChunk (n, rate);
        const double heard = heardSeconds;
        if (schedule.due (heard))
            takeSnapshot (heard);
    }
    return hadAudio;
}

void LiveAnalyzer::feedChunk (std::size_t n, double rate)
{
    switch (schedule.chunk (chunkRms (scratch.data(), n), static_cast<double> (n) / rate))
    {
        case ChunkVerdict::Silent:
        {
            // Only from the listening states: never over Off or Settled set meanwhile.
            auto s = status.load();
            while ((s == LiveStatus::Waiting || s == LiveStatus::Listening) &&
                   !status.compare_exchange_weak (s, LiveStatus::Silent))
            {
            }
            return;
        }
        case ChunkVerdict::Audible:
        {
            auto s = status.load();
            while ((s == LiveStatus::Waiting || s == LiveStatus::Silent) &&
                   !status.compare_exchange_weak (s, LiveStatus::Listening))
            {
            }
            break;
        }
        case ChunkVerdict::ShortSilence:
            break;
    }
    engine->pushAudio (scratch.data(), n, rate);
    heardSeconds = static_cast<double> (engine->samples()) / kInternalRate;
}

void LiveAnalyzer::takeSnapshot (double heard)
{
    AnalysisResult snap = engine->snapshot();
    const SnapshotVerdict verdict = schedule.snapshot (heard, snap, continuous);
    if (verdict.publish)
        publish (snap);
    if (verdict.settle)
        trySettle();
    if (verdict.rebuild)
    {
        std::lock_guard<std::mutex> lock (settingsMutex);
        rebuildEngine();
    }
}

void LiveAnalyzer::trySettle()
{
    // Decided under wakeMutex, where every control call changes the flags: a re-analysis,
    // deactivation or keep-listening that came in since the snapshot wins over the settle.
    std::lock_guard<std::mutex> lock (wakeMutex);
    if (reanalyzeRequest || !enabled || continuous || quit)
        return;
    settled = true;
    active = false;
    status = LiveStatus::Settled;
}
} // namespace lyr
