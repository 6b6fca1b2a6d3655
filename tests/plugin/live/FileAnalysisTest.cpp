/*
 * Exercises LiveAnalyzer::analyzeFile from request to completion. The suite writes one stereo WAV
 * of a G major cadence into its own temporary folder. Each job runs either the real analysis or
 * ScriptedFileAnalysis, which can hold a job, run it until cancelled or make it throw. Outcome
 * records what done was given and the analyser's flags at that moment. The tests check that done
 * runs once with progress at 1 and busy cleared, and what is published under which generation.
 * They also check cancellation, destruction, exceptions, requests while busy, and the settled
 * state.
 */
#include "analysis/engine/AnalysisEngine.h"
#include "io/decode/AudioDecoder.h"
#include "plugin/live/LiveAnalyzer.h"

#include "plugin/live/FakeLiveEngine.h"
#include "support/Music.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace
{
namespace fs = std::filesystem;
using lyr::AnalysisResult;
using lyr::EngineConfig;
using lyr::LiveAnalyzer;
using lyr::LiveStatus;
using Clock = std::chrono::steady_clock;

constexpr auto kWait = std::chrono::seconds (120); // generous: sanitizer builds are slow
// The error a job reports when the decoded audio yields no result, checked word for word.
const std::string kNoTonalAudio = "not enough tonal audio in the file";

/** A folder of its own under the system's temporary folder, removed with everything in it. */
class TempDir
{
public:
    // The name joins the process id with a counter shared by all instances, so parallel test
    // processes and several folders in one process never collide.
    TempDir()
    {
        static std::atomic<int> counter{0};
        path = fs::temp_directory_path() /
               ("quendrix-file-analysis-" + std::to_string (::getpid()) + "-" + std::to_string (counter++));
        fs::create_directories (path);
    }
    ~TempDir()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all (path, ignored);
    }
    fs::path operator/ (const std::string& name) const { return path / name; }

    fs::path path;
};

// Appends v lowest byte first: 0x12345678 with 4 bytes gives 78 56 34 12, and with 2 bytes only
// the low 16 bits are written.
void putLe (std::string& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back (static_cast<char> ((v >> (8 * i)) & 0xFF));
}

/** Writes mono as a 16-bit PCM WAV with every channel carrying the same samples. */
void writeWav16 (const fs::path& path, const std::vector<float>& mono, std::uint32_t rate, int channels = 1)
{
    const auto frames = static_cast<std::uint32_t> (mono.size());
    // Two bytes per sample for each channel, so stereo frames take 4 bytes.
    const auto blockAlign = static_cast<std::uint32_t> (2 * channels);
    std::string bytes = "RIFF";
    // The RIFF size counts everything after this field. "WAVE" (4 bytes), the fmt chunk with its
    // header (24) and the data header (8) make 36, plus the samples.
    putLe (bytes, 36 + frames * blockAlign, 4);
    bytes += "WAVEfmt ";
    putLe (bytes, 16, 4);
    putLe (bytes, 1, 2); // PCM
    putLe (bytes, static_cast<std::uint32_t> (channels), 2);
    putLe (bytes, rate, 4);
    // The byte rate: 44100 Hz stereo gives 44100 * 4 = 176,400.
    putLe (bytes, rate * blockAlign, 4);
    putLe (bytes, blockAlign, 2);
    putLe (bytes, 16, 2);
    bytes += "data";
    putLe (bytes, frames * blockAlign, 4);
    for (const float x : mono)
    {
        // Clamping keeps the product inside the 16-bit range: 1.0 becomes 32767 and -1.0 becomes
        // -32767.
        const float clamped = std::max (-1.0f, std::min (1.0f, x));
        const auto v = static_cast<std::int16_t> (std::lround (clamped * 32767.0f));
        for (int c = 0; c < channels; ++c)
            putLe (bytes, static_cast<std::uint16_t> (v), 2);
    }
    // The temporary stream is written and closed at the end of the statement; a failed write is
    // not checked.
    std::ofstream (path, std::ios::binary).write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
}

/** 8 s of I-IV-V-I in G major: enough for a valid result with the right key. */
std::vector<float> cadenceInG (double rate)
{
    return test::renderProgression (test::majorCadence (7), rate, 1.0, 0.0, 2);
}

/** Records every call of a job's done, with the analyser's flags as done saw them. */
struct Outcome
{
    std::mutex mutex;
    std::condition_variable cv;
    int calls = 0;
    bool ok = false;
    std::string error;
    // Starts away from 0, so a check that done reported 0 fails when done never ran.
    std::uint32_t generation = 12345;
    float progressAtDone = -1.0f;
    // Starts true, so a done that never ran fails the check that busy was cleared.
    bool busyAtDone = true;
    std::thread::id thread;

    lyr::FileAnalysisDone callback (LiveAnalyzer& analyzer)
    {
        // Reads fileProgress and fileBusy from within done, so the analyser must outlive every job
        // it started. The lock and notify pair with wait and count.
        return [this, &analyzer] (bool success, const std::string& message, std::uint32_t published)
        {
            std::lock_guard<std::mutex> lock (mutex);
            ++calls;
            ok = success;
            error = message;
            generation = published;
            progressAtDone = analyzer.fileProgress;
            busyAtDone = analyzer.fileBusy;
            thread = std::this_thread::get_id();
            cv.notify_all();
        };
    }

    bool wait()
    {
        std::unique_lock<std::mutex> lock (mutex);
        // False when kWait passes with no call.
        return cv.wait_for (lock, kWait, [this] { return calls > 0; });
    }

    int count()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return calls;
    }
};

/** Stands in for the plug-in's file analysis: the real analysis, except that a job can be held
    at its first progress call, made to run until cancelled, or made to throw. */
struct ScriptedFileAnalysis
{
    enum class Mode
    {
        Real,        // lyr::AnalysisEngine::analyzeBuffer, held at the first progress call while hold is set
        UntilCancel, // reports progress until told to stop; only cancellation ends it
        ThrowBadAlloc,
        ThrowOther
    };

    // Atomic because a test switches the mode between jobs while the analyser's thread may read
    // it.
    std::atomic<Mode> mode{Mode::Real};
    std::function<void()> afterAnalysis; // runs after the analysis returned (set before the job starts)

    std::mutex mutex;
    std::condition_variable cv;
    // hold and inside are only touched under mutex; once set, inside stays set.
    bool hold = false;
    bool inside = false;
    // One entry per job that reached the analysis function. Each entry is recorded before any mode
    // runs, so throwing jobs count too.
    std::vector<EngineConfig> configs;

    lyr::FileAnalysisFunction function()
    {
        return [this] (const std::vector<float>& samples, double rate, const EngineConfig& config,
                       const std::function<bool (double)>& progress)
        {
            {
                std::lock_guard<std::mutex> lock (mutex);
                configs.push_back (config);
            }
            AnalysisResult result;
            switch (mode.load())
            {
                case Mode::ThrowBadAlloc:
                    throw std::bad_alloc();
                case Mode::ThrowOther:
                    throw std::runtime_error ("broken analysis");
                case Mode::UntilCancel:
                    // Announces itself first, then calls progress every millisecond; only progress
                    // returning false ends the loop.
                    signalInside();
                    while (progress (0.5))
                        std::this_thread::sleep_for (std::chrono::milliseconds (1));
                    break;
                case Mode::Real:
                {
                    // Only the first progress call may hold the job.
                    bool first = true;
                    result = lyr::AnalysisEngine::analyzeBuffer (
                        samples, rate, config,
                        [&] (double fraction)
                        {
                            // Progress is reported before holding, so the analyser's fileProgress
                            // already lies between 0 and 1 when a test sees inside.
                            const bool go = progress (fraction);
                            if (!first)
                                return go;
                            first = false;
                            std::unique_lock<std::mutex> lock (mutex);
                            if (!hold)
                                return go;
                            inside = true;
                            cv.notify_all();
                            // Waiting releases mutex, so setHold can take it and clear hold.
                            cv.wait (lock, [this] { return !hold; });
                            lock.unlock();
                            return progress (fraction); // sees a cancel that came while held
                        });
                    break;
                }
            }
            // Runs after the analysis has returned, for Real and UntilCancel jobs alike, and never
            // for the throwing modes.
            if (afterAnalysis)
                afterAnalysis();
            return result;
        };
    }

    void signalInside()
    {
        std::lock_guard<std::mutex> lock (mutex);
        inside = true;
        cv.notify_all();
    }

    bool waitInside()
    {
        std::unique_lock<std::mutex> lock (mutex);
        return cv.wait_for (lock, kWait, [this] { return inside; });
    }

    void setHold (bool on)
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            hold = on;
        }
        // Notifies after unlocking; the waiter rechecks hold under the lock.
        cv.notify_all();
    }
};

// Polls every millisecond until done holds, and gives up with false after kWait.
template <class Predicate> bool waitFor (Predicate done)
{
    const auto end = Clock::now() + kWait;
    while (!done())
    {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

class FileAnalysis : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Shared by every test: rendering is cheaper than analysing, but not free under a sanitizer.
        dir = std::make_unique<TempDir>();
        goodFile = (*dir / "cadence.wav").string();
        // Stereo at 44.1 kHz, with both channels identical.
        writeWav16 (goodFile, cadenceInG (44100.0), 44100, 2);
    }
    // Removes the folder, and the file with it, once the suite ends.
    static void TearDownTestSuite() { dir.reset(); }

    static inline std::unique_ptr<TempDir> dir;
    static inline std::string goodFile;
};

//==============================================================================
TEST_F (FileAnalysis, GoodFilePublishesAValidResultAndSettlesTheLiveAnalysis)
{
    Outcome outcome;
    LiveAnalyzer analyzer;
    // The generation before the job, so the test sees exactly one publication.
    const auto generation = analyzer.resultGeneration.load();

    analyzer.analyzeFile (goodFile, outcome.callback (analyzer));
    ASSERT_TRUE (outcome.wait());

    EXPECT_TRUE (outcome.ok);
    EXPECT_EQ (outcome.error, "");
    EXPECT_EQ (outcome.progressAtDone, 1.0f);
    EXPECT_FALSE (outcome.busyAtDone);
    // done runs on the analyser's thread, not on the caller's.
    EXPECT_NE (outcome.thread, std::this_thread::get_id());
    EXPECT_EQ (analyzer.resultGeneration.load(), generation + 1);
    EXPECT_EQ (outcome.generation, generation + 1);
    const auto result = analyzer.latest();
    ASSERT_NE (result, nullptr);
    EXPECT_TRUE (result->valid);
    EXPECT_EQ (result->tonic, 7);
    EXPECT_FALSE (result->minor);
    // About 8 s of audio heard, within 0.05 s.
    EXPECT_NEAR (result->duration, 8.0, 0.05);

    // The live analysis was off; switching it on now shows the file's key as settled.
    analyzer.setActive (true);
    // Settled means the live analysis does not start: active stays false, and the file's result
    // stays the latest.
    EXPECT_EQ (analyzer.status.load(), LiveStatus::Settled);
    EXPECT_FALSE (analyzer.active.load());
    EXPECT_EQ (analyzer.latest(), result);
}

// Live snapshots keep being published while the file is analysed: the completion names the
// generation of the file's own publication, never one of theirs.
TEST_F (FileAnalysis, CompletionCarriesTheGenerationItsPublicationCreated)
{
    Outcome outcome;
    LiveAnalyzer analyzer (test::fakeFactory (std::make_shared<test::FakeEngineLog>()));
    std::atomic<bool> stop{false};
    std::vector<std::uint32_t> live;
    // Publishes valid snapshots with tonic 3 as fast as it can, keeping each generation publish
    // returned. live is read only after the join.
    std::thread worker (
        [&]
        {
            AnalysisResult snapshot;
            snapshot.valid = true;
            snapshot.tonic = 3;
            while (!stop)
            {
                live.push_back (analyzer.publish (snapshot));
                std::this_thread::yield();
            }
        });
    analyzer.analyzeFile (goodFile, outcome.callback (analyzer));
    const bool done = outcome.wait();
    stop = true;
    worker.join();
    ASSERT_TRUE (done);
    ASSERT_TRUE (outcome.ok);

    // None of the live publications got the generation named by the file's completion.
    EXPECT_EQ (std::count (live.begin(), live.end(), outcome.generation), 0);
    EXPECT_GE (outcome.generation, 1u);
    EXPECT_LE (outcome.generation, analyzer.resultGeneration.load());
    // A live snapshot may have come after the file's. Only when none did must the latest result
    // still carry the file's tonic 7.
    if (analyzer.resultGeneration.load() == outcome.generation)
    {
        EXPECT_EQ (analyzer.latest()->tonic, 7);
    }
}

TEST_F (FileAnalysis, JobAnalysesWithTheCurrentSettingsAtTheFinerHop)
{
    ScriptedFileAnalysis script;
    auto log = std::make_shared<test::FakeEngineLog>();
    Outcome outcome;
    // The scripted function stands in for the file analysis, so the test can read the config the
    // job was given.
    LiveAnalyzer analyzer (test::fakeFactory (log), script.function());
    // Both settings are made before the request, and the job must take them up.
    analyzer.setMode (lyr::AnalysisMode::Vocal);
    analyzer.setExpectedKey (true, 9, true);

    analyzer.analyzeFile (goodFile, outcome.callback (analyzer));
    ASSERT_TRUE (outcome.wait());

    // The job has ended, but configs is still read under the lock it is written under.
    std::lock_guard<std::mutex> lock (script.mutex);
    ASSERT_EQ (script.configs.size(), 1u);
    const EngineConfig& c = script.configs[0];
    EXPECT_EQ (c.chroma.hop, 1024);
    EXPECT_EQ (c.mode, lyr::AnalysisMode::Vocal);
    EXPECT_TRUE (c.expectedKey.set);
    EXPECT_EQ (c.expectedKey.tonic, 9);
    EXPECT_TRUE (c.expectedKey.minor);
    // The file job's config has diag off.
    EXPECT_FALSE (c.diag);
    // The live engine keeps its own, coarser hop.
    EXPECT_EQ (log->lastConfig().chroma.hop, 2048);
}

TEST_F (FileAnalysis, RequestWhileAJobRunsIsIgnored)
{
    ScriptedFileAnalysis script;
    // Set before the request, so the first job stops at its first progress call.
    script.setHold (true);
    Outcome first, second;
    {
        LiveAnalyzer analyzer (test::fakeFactory (std::make_shared<test::FakeEngineLog>()), script.function());
        analyzer.analyzeFile (goodFile, first.callback (analyzer));
        ASSERT_TRUE (script.waitInside());
        const float progress = analyzer.fileProgress;
        EXPECT_GT (progress, 0.0f);
        EXPECT_LT (progress, 1.0f);

        // Asked while the first job is held. The request must leave busy and progress as they
        // were, and its done must never be called.
        analyzer.analyzeFile ((*dir / "missing.wav").string(), second.callback (analyzer));
        EXPECT_TRUE (analyzer.fileBusy.load());
        EXPECT_EQ (analyzer.fileProgress.load(), progress);

        // Once released, the first job finishes normally.
        script.setHold (false);
        ASSERT_TRUE (first.wait());
        EXPECT_TRUE (first.ok);
    }
    // The analyser joined every thread it started: nothing more can call either callback.
    EXPECT_EQ (first.count(), 1);
    EXPECT_EQ (second.count(), 0);
    std::lock_guard<std::mutex> lock (script.mutex);
    // Only the first job reached the analysis function.
    EXPECT_EQ (script.configs.size(), 1u);
}

TEST_F (FileAnalysis, CancelEndsWithCancelledExactlyOnceAndPublishesNothing)
{
    enum class When
    {
        RightAfterTheRequest, // usually while decoding, which runs on to its end
        DuringTheAnalysis,
        AfterTheLastProgressCall
    };
    // A cancel right after the request, one while the job is held at its first progress call, and
    // one after the analysis has returned must all end the same way.
    for (const When when : {When::RightAfterTheRequest, When::DuringTheAnalysis, When::AfterTheLastProgressCall})
    {
        SCOPED_TRACE (static_cast<int> (when));
        ScriptedFileAnalysis script;
        script.setHold (when == When::DuringTheAnalysis);
        // The analyser is made after afterAnalysis is set, so the lambda reaches it through this
        // pointer, which is filled in once the analyser exists.
        LiveAnalyzer* target = nullptr;
        if (when == When::AfterTheLastProgressCall)
            script.afterAnalysis = [&target] { target->fileCancel = true; };
        Outcome outcome;
        {
            LiveAnalyzer analyzer (test::fakeFactory (std::make_shared<test::FakeEngineLog>()), script.function());
            target = &analyzer;
            analyzer.analyzeFile (goodFile, outcome.callback (analyzer));
            if (when == When::RightAfterTheRequest)
                analyzer.fileCancel = true;
            if (when == When::DuringTheAnalysis)
            {
                // Cancel is set before the hold is released, so the progress call that follows the
                // hold sees it.
                ASSERT_TRUE (script.waitInside());
                analyzer.fileCancel = true;
                script.setHold (false);
            }
            ASSERT_TRUE (outcome.wait());
            // Nothing was published: the generation is still 0 and there is no latest result.
            EXPECT_EQ (analyzer.resultGeneration.load(), 0u);
            EXPECT_EQ (analyzer.latest(), nullptr);
            analyzer.setActive (true);
            EXPECT_EQ (analyzer.status.load(), LiveStatus::Waiting); // not settled
        }
        EXPECT_EQ (outcome.count(), 1);
        EXPECT_FALSE (outcome.ok);
        EXPECT_EQ (outcome.error, "cancelled");
        // Progress reaches 1 on a cancelled job too.
        EXPECT_EQ (outcome.progressAtDone, 1.0f);
        EXPECT_FALSE (outcome.busyAtDone);
    }
}

TEST_F (FileAnalysis, UndecodableFilesEndWithTheDecodersMessage)
{
    // Six inputs that cannot be decoded: no file, an empty file, a folder, a rate of 0, a rate of
    // 2,000,000 Hz and text in a file named .mp3.
    const auto empty = *dir / "empty.wav";
    std::ofstream (empty).close();
    const auto zeroRate = *dir / "zero-rate.wav";
    writeWav16 (zeroRate, std::vector<float> (1000, 0.1f), 0);
    const auto hugeRate = *dir / "huge-rate.wav";
    writeWav16 (hugeRate, std::vector<float> (1000, 0.1f), 2000000);
    const auto garbage = *dir / "garbage.mp3";
    std::ofstream (garbage) << "this is not audio at all";

    for (const auto& path : {*dir / "missing.wav", empty, dir->path, zeroRate, hugeRate, garbage})
    {
        SCOPED_TRACE (path.string());
        // The decoder is asked directly for its message, which the job must pass on unchanged.
        // Each input must fail with a non-empty message.
        lyr::DecodedAudio unused;
        std::string expected;
        ASSERT_FALSE (lyr::decodeAudioFile (path.string(), unused, expected));
        ASSERT_FALSE (expected.empty());

        Outcome outcome;
        LiveAnalyzer analyzer (test::fakeFactory (std::make_shared<test::FakeEngineLog>()));
        analyzer.analyzeFile (path.string(), outcome.callback (analyzer));
        ASSERT_TRUE (outcome.wait());
        EXPECT_FALSE (outcome.ok);
        EXPECT_EQ (outcome.error, expected);
        EXPECT_EQ (outcome.progressAtDone, 1.0f);
        EXPECT_FALSE (outcome.busyAtDone);
        EXPECT_EQ (analyzer.resultGeneration.load(), 0u);
        // A job that publishes nothing reports generation 0.
        EXPECT_EQ (outcome.generation, 0u);
    }
}

TEST_F (FileAnalysis, FilesWithoutTonalAudioLeaveTheCurrentResult)
{
    const auto silence = *dir / "silence.wav";
    writeWav16 (silence, std::vector<float> (44100 * 8, 0.0f), 44100);
    // The lowest rate the decoder accepts: a failure, not a hang in the resampler.
    const auto oneHertz = *dir / "one-hertz.wav";
    // Four samples at 1 Hz.
    writeWav16 (oneHertz, {0.5f, -0.5f, 0.25f, 0.0f}, 1);

    for (const auto& path : {silence, oneHertz})
    {
        SCOPED_TRACE (path.string());
        Outcome outcome;
        LiveAnalyzer analyzer (test::fakeFactory (std::make_shared<test::FakeEngineLog>()));
        AnalysisResult current;
        current.valid = true;
        current.tonic = 3;
        analyzer.setResult (current);
        // The pointer shown before the job. It is compared by identity afterwards, so the same
        // shared result must remain, not just an equal one. Publishing it through setResult made
        // generation 1, where the failed job must leave it.
        const auto shown = analyzer.latest();

        analyzer.analyzeFile (path.string(), outcome.callback (analyzer));
        ASSERT_TRUE (outcome.wait());
        EXPECT_FALSE (outcome.ok);
        EXPECT_EQ (outcome.error, kNoTonalAudio);
        EXPECT_EQ (outcome.progressAtDone, 1.0f);
        EXPECT_FALSE (outcome.busyAtDone);
        EXPECT_EQ (analyzer.latest(), shown);
        EXPECT_EQ (analyzer.resultGeneration.load(), 1u);
        analyzer.setActive (true);
        EXPECT_EQ (analyzer.status.load(), LiveStatus::Waiting); // not settled
    }
}

TEST_F (FileAnalysis, DestroyingTheAnalyserEndsARunningJobWithCancelled)
{
    ScriptedFileAnalysis script;
    // The job never ends on its own; only cancellation stops it.
    script.mode = ScriptedFileAnalysis::Mode::UntilCancel;
    Outcome outcome;
    auto analyzer =
        std::make_unique<LiveAnalyzer> (test::fakeFactory (std::make_shared<test::FakeEngineLog>()), script.function());
    // The live analysis runs too, so destruction has it to end as well.
    analyzer->setActive (true);
    analyzer->analyzeFile (goodFile, outcome.callback (*analyzer));
    ASSERT_TRUE (script.waitInside());
    // done is not called while the job still runs.
    EXPECT_EQ (outcome.count(), 0);

    analyzer.reset(); // returns only once the job has ended: it would never end by itself

    EXPECT_EQ (outcome.count(), 1);
    EXPECT_FALSE (outcome.ok);
    EXPECT_EQ (outcome.error, "cancelled");
    EXPECT_FALSE (outcome.busyAtDone);
}

TEST_F (FileAnalysis, ExceptionsOnTheFileThreadEndAsFailuresAndTheNextRequestRuns)
{
    struct Case
    {
        ScriptedFileAnalysis::Mode mode;
        const char* error;
    };
    // bad_alloc maps to the memory message, and any other exception to the generic one.
    for (const Case c : {Case{ScriptedFileAnalysis::Mode::ThrowBadAlloc, "not enough memory to analyze the file"},
                         Case{ScriptedFileAnalysis::Mode::ThrowOther, "file analysis failed"}})
    {
        SCOPED_TRACE (c.error);
        ScriptedFileAnalysis script;
        script.mode = c.mode;
        LiveAnalyzer analyzer (test::fakeFactory (std::make_shared<test::FakeEngineLog>()), script.function());
        Outcome failed;
        analyzer.analyzeFile (goodFile, failed.callback (analyzer));
        ASSERT_TRUE (failed.wait());
        EXPECT_FALSE (failed.ok);
        EXPECT_EQ (failed.error, c.error);
        EXPECT_EQ (failed.progressAtDone, 1.0f);
        EXPECT_FALSE (failed.busyAtDone);
        EXPECT_EQ (analyzer.resultGeneration.load(), 0u);

        // Switched back between jobs. The failed job must have cleared busy, or this request would
        // be ignored.
        script.mode = ScriptedFileAnalysis::Mode::Real;
        Outcome next;
        analyzer.analyzeFile (goodFile, next.callback (analyzer));
        ASSERT_TRUE (next.wait());
        EXPECT_TRUE (next.ok);
        // Generation 1, because the failed job published nothing.
        EXPECT_EQ (analyzer.resultGeneration.load(), 1u);
    }
}

TEST_F (FileAnalysis, DoneThatThrowsReachesNobodyAndTheNextRequestRuns)
{
    LiveAnalyzer analyzer (test::fakeFactory (std::make_shared<test::FakeEngineLog>()));
    std::atomic<int> thrown{0};
    // This done counts itself and then throws; the exception must not escape the analyser's
    // thread.
    analyzer.analyzeFile ((*dir / "missing.wav").string(),
                          [&thrown] (bool, const std::string&, std::uint32_t)
                          {
                              ++thrown;
                              throw std::runtime_error ("a careless caller");
                          });
    // Waits for the throwing done to have run once before the next request.
    ASSERT_TRUE (waitFor ([&] { return thrown.load() == 1; }));

    Outcome next;
    // The next request runs, so the throw left the analyser idle.
    analyzer.analyzeFile (goodFile, next.callback (analyzer));
    ASSERT_TRUE (next.wait());
    EXPECT_TRUE (next.ok);
    // A done that holds nothing is not called, and nothing is thrown either.
    analyzer.analyzeFile ((*dir / "missing.wav").string(), {});
    // The request with an empty done still ends, and busy clears without any call.
    ASSERT_TRUE (waitFor ([&] { return !analyzer.fileBusy.load(); }));
}

TEST_F (FileAnalysis, DoneThatAsksForAnotherFileIsIgnoredLikeAnyRequestWhileBusy)
{
    Outcome inner;
    std::atomic<int> outerCalls{0};
    {
        LiveAnalyzer analyzer (test::fakeFactory (std::make_shared<test::FakeEngineLog>()));
        analyzer.analyzeFile ((*dir / "missing.wav").string(),
                              [&] (bool, const std::string&, std::uint32_t)
                              {
                                  // Made from inside done, while the analyser still counts as
                                  // busy, so this request is ignored like any other.
                                  analyzer.analyzeFile (goodFile, inner.callback (analyzer));
                                  ++outerCalls;
                              });
        // Once the outer done has run, a fresh request must work.
        ASSERT_TRUE (waitFor ([&] { return outerCalls.load() == 1; }));
        Outcome next;
        analyzer.analyzeFile (goodFile, next.callback (analyzer));
        ASSERT_TRUE (next.wait());
        EXPECT_TRUE (next.ok);
    }
    // Checked after the analyser, and every thread it started, is gone: the inner request never
    // got a done.
    EXPECT_EQ (inner.count(), 0);
}

/** Plays seconds of a quiet sine into the analyser as the host's audio thread would. */
void playSine (LiveAnalyzer& analyzer, double seconds, double rate)
{
    // One 512-sample block of a sine at amplitude 0.3, advancing 0.05 radians per sample. The
    // block is played over and over, so the phase jumps at each block start.
    std::vector<float> block (512);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = 0.3f * static_cast<float> (std::sin (0.05 * static_cast<double> (i)));
    const float* channels[] = {block.data()};
    // Whole blocks only: 3 s at 44,100 Hz is 258.4 blocks, so 258 are played.
    for (int i = 0; i < static_cast<int> (seconds * rate / 512.0); ++i)
        analyzer.processBlock (channels, 1, 512);
}

// The settled state belongs to the file's result: once a live snapshot has replaced it, closing
// and reopening the window listens again.
TEST_F (FileAnalysis, SuccessWhileListeningKeepsListeningAndALiveSnapshotEndsTheSettledState)
{
    auto log = std::make_shared<test::FakeEngineLog>();
    // Every live snapshot names a ready key with tonic 2, major, whatever was heard.
    log->script = [] (double heard) { return test::readyKey (2, false, heard); };
    Outcome outcome;
    LiveAnalyzer analyzer (test::fakeFactory (log));
    // Prepared and active, so the live analysis is listening when the file job starts.
    analyzer.prepare (44100.0);
    analyzer.setActive (true);

    analyzer.analyzeFile (goodFile, outcome.callback (analyzer));
    ASSERT_TRUE (outcome.wait());
    ASSERT_TRUE (outcome.ok);
    const auto fileResult = analyzer.latest();
    ASSERT_NE (fileResult, nullptr);
    EXPECT_EQ (fileResult->tonic, 7);
    // Because the live analysis was running, the file's result does not settle it: status is
    // Waiting and it stays active.
    EXPECT_EQ (analyzer.status.load(), LiveStatus::Waiting);
    EXPECT_TRUE (analyzer.active.load());

    // The running live analysis goes on: its next valid snapshot replaces the file's result.
    const auto generation = analyzer.resultGeneration.load();
    playSine (analyzer, 3.0, 44100.0);
    // Waits for the next publication, which comes from the live engine's script.
    ASSERT_TRUE (waitFor ([&] { return analyzer.resultGeneration.load() > generation; }));
    EXPECT_EQ (analyzer.latest()->tonic, 2);

    analyzer.setActive (false);
    // Closing and reopening after the live snapshot finds nothing settled, so the analysis listens
    // again.
    analyzer.setActive (true);
    EXPECT_EQ (analyzer.status.load(), LiveStatus::Waiting);
    EXPECT_TRUE (analyzer.active.load());
}

// Opening the window hands "keep listening" to the analyser again: with the file's result
// settled, an unchanged value must neither resume nor clear the result.
TEST_F (FileAnalysis, KeepListeningAgainLeavesASettledFileResultOnShow)
{
    auto log = std::make_shared<test::FakeEngineLog>();
    Outcome outcome;
    LiveAnalyzer analyzer (test::fakeFactory (log));
    analyzer.prepare (44100.0);
    // Keep listening is on before the window opens and the file is analysed.
    analyzer.setContinuous (true);
    analyzer.setActive (true);
    analyzer.analyzeFile (goodFile, outcome.callback (analyzer));
    ASSERT_TRUE (outcome.wait());
    ASSERT_TRUE (outcome.ok);
    const auto fileResult = analyzer.latest();
    const auto generation = analyzer.resultGeneration.load();

    // The same value once more, as opening the window passes it.
    analyzer.setContinuous (true);
    // The worker has passed its requests once it feeds what is played after them.
    const auto fed = log->fed.load();
    playSine (analyzer, 0.5, 44100.0);
    // A rise in fed shows the worker has fed audio played after the request, so it has handled the
    // request.
    ASSERT_TRUE (waitFor ([&] { return log->fed.load() > fed; }));
    // No new publication, and the same result object.
    EXPECT_EQ (analyzer.resultGeneration.load(), generation);
    EXPECT_EQ (analyzer.latest(), fileResult);
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
/** Caps the address space a little above what the process uses now: small allocations still
    succeed, a new thread's stack (8 MiB by default) does not. */
void capAddressSpace()
{
    long pages = 0;
    // The first field of statm is the process's total size in pages.
    std::ifstream ("/proc/self/statm") >> pages;
    const auto used = static_cast<rlim_t> (pages) * static_cast<rlim_t> (::sysconf (_SC_PAGESIZE));
    // 4u << 20 is 4 MiB. With 50,000 pages of 4096 bytes in use (204,800,000 bytes), the limit
    // becomes 208,994,304. setrlimit's result is not checked.
    const rlimit limit{used + (4u << 20), used + (4u << 20)};
    ::setrlimit (RLIMIT_AS, &limit);
}

/** Runs in a child process: true when a thread that cannot start was reported through done,
    on the caller's thread, with the flags cleared, and nothing was thrown. */
bool threadStartFailureIsReported (const std::string& path)
{
    // The analyser and the state done writes are set up before the cap, so only what analyzeFile
    // does afterwards meets the limit.
    LiveAnalyzer analyzer (test::fakeFactory (std::make_shared<test::FakeEngineLog>()));
    int calls = 0;
    bool ok = true;
    bool onCaller = false;
    std::string error;
    const auto caller = std::this_thread::get_id();
    capAddressSpace();
    // The checks follow analyzeFile's return at once, without waiting. With no thread to run on,
    // done must already have been called on this thread.
    analyzer.analyzeFile (path,
                          [&] (bool success, const std::string& message, std::uint32_t)
                          {
                              ++calls;
                              ok = success;
                              error = message;
                              onCaller = std::this_thread::get_id() == caller;
                          });
    // All of these must hold: one call, failure with this message, on the caller's thread, busy
    // cleared and progress at 1.
    return calls == 1 && !ok && error == "cannot start the file analysis" && onCaller && !analyzer.fileBusy &&
           analyzer.fileProgress == 1.0f;
}

TEST_F (FileAnalysis, ThreadThatCannotStartIsReportedThroughDoneAndNothingIsThrown)
{
    // The threadsafe style runs the body in a freshly started child process, so the cap never
    // reaches the test runner.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // _Exit ends the child without destructors or exit handlers; exit code 0 means every check
    // held.
    EXPECT_EXIT (std::_Exit (threadStartFailureIsReported (goodFile) ? 0 : 1), ::testing::ExitedWithCode (0), "");
}
#endif
} // namespace
