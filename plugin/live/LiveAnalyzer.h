#pragma once
#include "analysis/core/AnalysisResult.h"
#include "analysis/core/AnalysisTypes.h"
#include "analysis/engine/EngineConfig.h"
#include "plugin/live/AudioRing.h"
#include "plugin/live/LiveEngine.h"
#include "plugin/live/SnapshotSchedule.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lyr
{
/** What the live analysis is doing, as the editor shows it. */
enum class LiveStatus : int
{
    Off = 0,       // analysis not enabled (no window and no background listening)
    Waiting = 1,   // enabled, no audible audio analysed since the last activation or re-analysis
    Listening = 2, // audible audio is being analysed
    Settled = 3,   // the analysis paused itself with a stable key
    Silent = 4     // the input has been silent for more than 0.5 s
};

/** Analyses a whole decoded file: samples at sampleRate Hz with config, reporting the fraction
    done to progress, which returns false to cancel. The plug-in uses
    lyr::AnalysisEngine::analyzeBuffer; tests wrap it to hold a job at a known point. */
using FileAnalysisFunction =
    std::function<AnalysisResult (const std::vector<float>& samples, double sampleRate, const EngineConfig& config,
                                  const std::function<bool (double)>& progress)>;

/** Tells the caller of LiveAnalyzer::analyzeFile how the job ended: ok, or an English line. On
    success, generation is the resultGeneration that the file's publication created (0 otherwise):
    the file's result is on show exactly while resultGeneration still equals it, however many
    results other threads have published since. */
using FileAnalysisDone = std::function<void (bool ok, const std::string& error, std::uint32_t generation)>;

/** The bridge between the host's audio thread and the analysis.

    The audio thread mixes every block to mono into a lock-free ring (a block that does not fit is
    dropped whole) and feeds a level meter. A worker thread at background priority drains the ring
    in chunks into an analysis engine, skips silence, snapshots the engine on a schedule that starts
    dense and thins out, holds the key-ready flag back until the key has stayed put for 6 s,
    publishes every valid snapshot, and settles once the key has been confident and unchanged for
    40 s unless the user keeps listening. Results are published as immutable shared results with a
    generation counter that readers poll.

    Threads: the audio thread calls processBlock only and never locks, allocates or waits. The
    control calls (setActive, reanalyze, setContinuous, destruction) come from one thread at a
    time (the message thread), as does analyzeFile, whose job runs on a file thread of its own.
    latest, publish, setResult and the configuration setters are safe from any thread. Lock
    order: settingsMutex before resultMutex; wakeMutex is never held with either. Neither copied
    nor moved. */
class LiveAnalyzer
{
public:
    static constexpr int kMeterSize = 512;

    /** Builds the first engine (a lyr::AnalysisEngine); starts no thread. Allocates the 4 MiB ring. */
    LiveAnalyzer();

    /** The same with engines from factory (tests use scripted engines), and whole files analysed
        by fileAnalysis (empty: lyr::AnalysisEngine::analyzeBuffer). */
    explicit LiveAnalyzer (LiveEngineFactory factory, FileAnalysisFunction fileAnalysis = {});

    /** Stops and joins the worker and any file analysis; returns within one worker chunk. */
    ~LiveAnalyzer();

    LiveAnalyzer (const LiveAnalyzer&) = delete;
    LiveAnalyzer& operator= (const LiveAnalyzer&) = delete;

    /** [any thread] Stores the host's sample rate (0, negative, NaN or infinite count as 44100 Hz) and
        derives the meter period of 1/60 s (at least one sample). */
    void prepare (double sampleRate);

    //==== audio thread ====
    /** [audio thread] Feeds the meter while meterEnabled, and the ring while active. channels
        holds numChannels pointers to numSamples samples each. Real-time safe. */
    void processBlock (const float* const* channels, int numChannels, int numSamples) noexcept;

    //==== control (message thread) ====
    /** [message thread] Switches analysis on or off and wakes the worker. Switching on starts the
        worker at the first call, discards every unread sample, and resumes listening unless the
        analysis has settled. When the worker cannot be started the analysis stays Off; nothing
        is thrown. */
    void setActive (bool on);

    /** [message thread] "Re-analyze": a fresh engine, an empty result first, then listening again
        from 0 heard seconds. Discards unread audio when enabled; waits for the next activation
        otherwise. */
    void reanalyze();

    /** [message thread] "Keep listening": never settle. Turning it on while the result on show is
        the settled one resumes as reanalyze does; turning it off, or passing the current value,
        changes nothing else. */
    void setContinuous (bool on);

    /** [message thread] Decodes and analyses the file at path on a thread of its own, at background
        priority, with the current configuration at the finer chroma hop of 1024. A valid result
        is published like a live one and marks the live analysis settled on it (a running one goes
        on, and its next published snapshot ends that settled state).
        While a job runs, further requests (one from its own done included) are ignored and
        their done is never called.
        Otherwise done is called exactly once, normally on the file thread, after fileProgress
        reached 1 and fileBusy was cleared: (true, "") on success, else (false, the decoder's
        line, "cancelled", "not enough tonal audio in the file", or a line for an unexpected
        failure), with the generation of the file's publication. When no thread can be started,
        done is called on the caller's thread before this returns. Never throws; exceptions
        thrown by done are swallowed. */
    void analyzeFile (const std::string& path, FileAnalysisDone done);

    //==== configuration (any thread) ====
    /** [any thread] Analysis mode of the next engine. A new value restarts the live analysis from
        0 heard seconds (the last result stays published); the current value changes nothing. */
    void setMode (AnalysisMode mode);
    /** [any thread] Key network use of the next engine (0 off, 1 probabilities, 2 mixed); a new
        value restarts. */
    void setKeyNet (int keynet);
    /** [any thread] The song's original key as the user names it (tonic and minor mean nothing
        while set is false); a new key restarts. */
    void setExpectedKey (bool set, int tonic, bool minor);
    /** [any thread] The configuration the next engine is built from. */
    EngineConfig configuration() const;

    //==== results (any thread) ====
    /** [any thread] The newest published result, null before the first publication. Holding it
        keeps it alive. Takes resultMutex only to copy the pointer. */
    std::shared_ptr<const AnalysisResult> latest() const;

    /** [any thread] Makes a copy of r the current result and raises resultGeneration with it;
        returns the generation this publication created. */
    std::uint32_t publish (const AnalysisResult& r);

    /** [any thread] The same as publish; used when the host restores a saved state. A re-analysis
        requested before it no longer replaces it with an empty result. */
    std::uint32_t setResult (const AnalysisResult& r) { return publish (r); }

    //==== read by the editor and the processor without locks ====
    std::atomic<bool> active{false};                    // the audio thread feeds the ring (read by the processor)
    std::atomic<bool> meterEnabled{false};              // the audio thread feeds the meter (written by the processor)
    std::array<std::atomic<float>, kMeterSize> meter{}; // peaks of 1/60 s, clamped to 1 (audio thread writes)
    std::atomic<std::uint32_t> meterCount{0};           // values ever written; newest at (meterCount - 1) & 511
    std::atomic<LiveStatus> status{LiveStatus::Off};
    std::atomic<double> heardSeconds{0.0};          // seconds fed to the current engine (worker writes)
    std::atomic<std::uint32_t> resultGeneration{0}; // +1 with every publication
    std::atomic<float> fileProgress{0.0f};          // file analysis progress 0..1 (file thread writes)
    std::atomic<bool> fileBusy{false};              // a file analysis is running (analyzeFile sets, file thread clears)
    std::atomic<bool> fileCancel{false};            // the file analysis must stop (editor and destructor write)

private:
    //==== audio thread ====
    void feedMeter (const float* const* channels, int numChannels, int numSamples) noexcept;
    void pushToRing (const float* const* channels, int numChannels, int numSamples) noexcept;

    //==== control ====
    bool startThread();
    void requestDiscard() noexcept;
    void requestReanalysis();                   // with wakeMutex held
    bool settledOnShownResult() const noexcept; // with wakeMutex held
    void settleOn (std::uint32_t generation);   // with wakeMutex held

    //==== worker thread ====
    void threadMain() noexcept;
    bool drainAndAnalyse();
    void applyRequests();
    void feedChunk (std::size_t n, double rate);
    void takeSnapshot (double heard);
    void trySettle (std::uint32_t generation);
    void rebuildEngine(); // with settingsMutex held
    bool shouldRun() const noexcept;

    //==== results ====
    std::uint32_t swapIn (std::shared_ptr<const AnalysisResult>& next) noexcept; // with resultMutex held
    void publishEmptyUnlessReplaced (std::uint32_t requestedAt);

    //==== file thread ====
    struct FileJob;
    void runFileJob (FileJob& job) noexcept;
    void finishFileJob (const FileAnalysisDone& done, bool ok, const std::string& error,
                        std::uint32_t generation = 0) noexcept;

    //==== members ====
    AudioRing ring;                          // audio thread writes, worker reads and discards
    std::atomic<std::uint64_t> discardTo{0}; // control threads raise it; the worker discards up to it
    std::atomic<double> sampleRate{44100.0};
    std::atomic<int> samplesPerPeak{735};
    float peak = 0.0f; // audio thread only: running peak of the meter period
    int peakCount = 0; // audio thread only: samples in the meter period

    std::atomic<bool> enabled{false};            // analysis switched on (control threads write, under wakeMutex)
    std::atomic<bool> quit{false};               // the worker must end (destructor)
    std::atomic<bool> settled{false};            // paused with a stable key (worker and file thread set it)
    std::uint32_t settledGeneration = 0;         // the result settled on (under wakeMutex): stale once replaced
    std::atomic<bool> continuous{false};         // "Keep listening"
    std::atomic<bool> reanalyzeRequest{false};   // control sets, worker clears
    std::atomic<std::uint32_t> reanalyzeFrom{0}; // resultGeneration when the re-analysis was requested
    std::atomic<bool> workerEnded{false};        // the worker stopped after a failure
    std::mutex wakeMutex;                        // orders flag changes with the worker's wait and the settle decision
    std::condition_variable wakeCv;
    std::thread worker;

    LiveEngineFactory makeEngine;       // set in the constructor, then only called
    std::unique_ptr<LiveEngine> engine; // used only by the worker; replaced under settingsMutex
    EngineConfig config;                // guarded by settingsMutex
    mutable std::mutex settingsMutex;
    bool configDirty = false; // guarded by settingsMutex
    mutable std::mutex resultMutex;
    std::shared_ptr<const AnalysisResult> result; // guarded by resultMutex

    SnapshotSchedule schedule;  // worker only
    std::vector<float> scratch; // worker only: one drained chunk

    FileAnalysisFunction fileAnalysis; // set in the constructor, then only called (file thread)
    std::thread fileThread;            // the file-analysis thread; only analyzeFile and the destructor touch it
};
} // namespace lyr
