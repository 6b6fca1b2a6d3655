#include "plugin/live/LiveAnalyzer.h"

#include "analysis/core/InternalRate.h"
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
// How long the worker rests when the ring was empty: an idle instance costs almost nothing.
constexpr auto kIdleSleep = std::chrono::milliseconds (40);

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

bool sameExpectedKey (const ExpectedKey& a, const ExpectedKey& b) noexcept
{
    return a.set == b.set && (!a.set || (a.tonic == b.tonic && a.minor == b.minor));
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
    // Stored before the flag: the worker that sees the flag sees this generation or a newer one.
    reanalyzeFrom = resultGeneration.load();
    reanalyzeRequest = true;
    settled = false;
    if (enabled)
    {
        requestDiscard();
        active = true;
        status = LiveStatus::Waiting;
    }
}

bool LiveAnalyzer::settledOnShownResult() const noexcept
{
    return settled && settledGeneration == resultGeneration.load();
}

void LiveAnalyzer::settleOn (std::uint32_t generation)
{
    settled = true;
    settledGeneration = generation;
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
            // Settled belongs to the result it settled on: once another replaced it, listen again.
            const bool wasSettled = settledOnShownResult();
            settled = wasSettled;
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
        if (continuous == on)
            return; // the window hands every setting over each time it opens
        continuous = on;
        if (on && settledOnShownResult())
        {
            requestReanalysis();
            resume = true;
        }
    }
    if (resume)
        wakeCv.notify_all();
}

//==============================================================================
// A value that did not change changes nothing: the window hands every setting over each time it
// opens, and that must not throw away a settled or ready analysis.
void LiveAnalyzer::setMode (AnalysisMode mode)
{
    std::lock_guard<std::mutex> lock (settingsMutex);
    if (config.mode == mode)
        return;
    config.mode = mode;
    configDirty = true;
}

void LiveAnalyzer::setKeyNet (int keynet)
{
    std::lock_guard<std::mutex> lock (settingsMutex);
    if (config.keynet == keynet)
        return;
    config.keynet = keynet;
    configDirty = true;
}

void LiveAnalyzer::setExpectedKey (bool set, int tonic, bool minor)
{
    const ExpectedKey key{set, tonic, minor};
    std::lock_guard<std::mutex> lock (settingsMutex);
    if (sameExpectedKey (config.expectedKey, key))
        return;
    config.expectedKey = key;
    configDirty = true;
}

EngineConfig LiveAnalyzer::configuration() const
{
    std::lock_guard<std::mutex> lock (settingsMutex);
    return config;
}

//==============================================================================
std::shared_ptr<const AnalysisResult> LiveAnalyzer::latest() const
{
    std::lock_guard<std::mutex> lock (resultMutex);
    return result;
}

std::uint32_t LiveAnalyzer::publish (const AnalysisResult& r)
{
    // Declared before the lock: the replaced result, swapped into next, is released after the unlock.
    std::shared_ptr<const AnalysisResult> next = std::make_shared<const AnalysisResult> (r);
    std::lock_guard<std::mutex> lock (resultMutex);
    return swapIn (next);
}

std::uint32_t LiveAnalyzer::swapIn (std::shared_ptr<const AnalysisResult>& next) noexcept
{
    // Raised under the lock, so each generation names exactly one result (a file's name or a
    // settled state can be tied to it), and a reader that sees a generation finds that result or
    // a newer one, since latest() takes the same lock.
    result.swap (next);
    return resultGeneration.fetch_add (1, std::memory_order_release) + 1;
}

void LiveAnalyzer::publishEmptyUnlessReplaced (std::uint32_t requestedAt)
{
    // A result published since the request (a restored project's, a file's) is newer than the
    // re-analysis and stays on show.
    std::shared_ptr<const AnalysisResult> next = std::make_shared<const AnalysisResult>();
    std::lock_guard<std::mutex> lock (resultMutex);
    if (resultGeneration.load() == requestedAt)
        swapIn (next);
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
        publishEmptyUnlessReplaced (reanalyzeFrom.load());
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
    // An engine whose re-analysis was requested meanwhile is about to go: its answer would only
    // stand in for the re-analysis's empty result.
    if (verdict.publish && !reanalyzeRequest)
    {
        const auto generation = publish (snap);
        if (verdict.settle)
            trySettle (generation);
    }
    if (verdict.rebuild)
    {
        std::lock_guard<std::mutex> lock (settingsMutex);
        rebuildEngine();
    }
}

void LiveAnalyzer::trySettle (std::uint32_t generation)
{
    // Decided under wakeMutex, where every control call changes the flags: a re-analysis,
    // deactivation or keep-listening that came in since the snapshot wins over the settle, and so
    // does a result published by someone else meanwhile.
    std::lock_guard<std::mutex> lock (wakeMutex);
    if (reanalyzeRequest || !enabled || continuous || quit || resultGeneration.load() != generation)
        return;
    settleOn (generation);
    active = false;
    status = LiveStatus::Settled;
}
} // namespace lyr
