#pragma once
// A scripted engine for the live analyser's tests: counts what it is fed and answers every
// snapshot from a script of heard seconds, so the worker's schedule and settling can be driven
// without real music.
#include "analysis/core/InternalRate.h"
#include "plugin/live/LiveEngine.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace test
{
/** Shared between the test and every engine the factory builds. */
struct FakeEngineLog
{
    std::function<lyr::AnalysisResult (double heard)> script; // set before the analyser starts
    std::atomic<int> built{0};
    std::atomic<std::uint64_t> fed{0}; // host-rate samples fed to any engine
    std::atomic<int> markerChunks{0};  // chunks that held a sample equal to marker
    float marker = 12345.0f;
    std::atomic<bool> throwOnPush{false};
    std::atomic<int> pushDelayMs{0}; // a slow engine: each pushAudio takes this long

    // Gate: while closed, pushAudio waits (the worker stalls inside it).
    std::mutex gateMutex;
    std::condition_variable gateCv;
    bool gateClosed = false;
    bool insideGate = false;

    std::mutex configMutex;
    std::vector<lyr::EngineConfig> configs;

    void closeGate()
    {
        std::lock_guard<std::mutex> lock (gateMutex);
        gateClosed = true;
        insideGate = false;
    }
    void openGate()
    {
        {
            std::lock_guard<std::mutex> lock (gateMutex);
            gateClosed = false;
        }
        gateCv.notify_all();
    }
    /** Waits until the worker is stalled at the gate. */
    bool waitInsideGate()
    {
        std::unique_lock<std::mutex> lock (gateMutex);
        return gateCv.wait_for (lock, std::chrono::seconds (10), [this] { return insideGate; });
    }
    lyr::EngineConfig lastConfig()
    {
        std::lock_guard<std::mutex> lock (configMutex);
        return configs.back();
    }
};

class FakeLiveEngine final : public lyr::LiveEngine
{
public:
    explicit FakeLiveEngine (std::shared_ptr<FakeEngineLog> l) : log (std::move (l)) {}

    void pushAudio (const float* data, std::size_t count, double rate) override
    {
        {
            std::unique_lock<std::mutex> lock (log->gateMutex);
            if (log->gateClosed)
            {
                log->insideGate = true;
                log->gateCv.notify_all();
                log->gateCv.wait (lock, [this] { return !log->gateClosed; });
            }
        }
        if (const int ms = log->pushDelayMs.load(); ms > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (ms));
        if (log->throwOnPush)
            throw std::runtime_error ("engine failure");
        for (std::size_t i = 0; i < count; ++i)
            if (data[i] == log->marker)
            {
                ++log->markerChunks;
                break;
            }
        log->fed += count;
        internal += static_cast<double> (count) * lyr::kInternalRate / rate;
    }

    lyr::AnalysisResult snapshot() override
    {
        return log->script ? log->script (static_cast<double> (samples()) / lyr::kInternalRate) : lyr::AnalysisResult{};
    }

    std::uint64_t samples() const override { return static_cast<std::uint64_t> (internal); }

private:
    std::shared_ptr<FakeEngineLog> log;
    double internal = 0.0; // samples at 22050 Hz, kept exact across chunks
};

inline lyr::LiveEngineFactory fakeFactory (std::shared_ptr<FakeEngineLog> log)
{
    return [log] (const lyr::EngineConfig& config)
    {
        {
            std::lock_guard<std::mutex> lock (log->configMutex);
            log->configs.push_back (config);
        }
        ++log->built;
        return std::make_unique<FakeLiveEngine> (log);
    };
}

/** A valid snapshot that names a ready key at the highest confidence level. */
inline lyr::AnalysisResult readyKey (int tonic, bool minor, double heard)
{
    lyr::AnalysisResult r;
    r.valid = true;
    r.duration = heard;
    r.tonic = tonic;
    r.minor = minor;
    r.level = 2;
    r.keyUnknown = false;
    r.keyReady = true;
    return r;
}
} // namespace test
