// The live analyser's file analysis: one dropped or chosen file at a time, decoded and analysed
// whole on a thread of its own, published like a live result.
#include "plugin/live/LiveAnalyzer.h"

#include "analysis/engine/AnalysisEngine.h"
#include "io/decode/AudioDecoder.h"
#include "plugin/live/ThreadPriority.h"

#include <new>

namespace lyr
{
namespace
{

// The outcome lines, built once at load time: reporting a failure must not allocate, since it may
// follow a failed allocation.
const std::string kNoError;
const std::string kCancelled = "cancelled";
const std::string kNoTonalAudio = "not enough tonal audio in the file";
const std::string kOutOfMemory = "not enough memory to analyze the file";
const std::string kFailed = "file analysis failed";
const std::string kCannotStart = "cannot start the file analysis";

// The analyser whose job runs on this thread, if any: lets analyzeFile recognise a call from its
// own job's done. Per thread, since fileThread itself is written by the message thread while the
// job may already run.
thread_local const LiveAnalyzer* jobOwner = nullptr;
} // namespace

/** Everything a job needs, owned by the job: the caller's arguments may be gone while it runs. */
struct LiveAnalyzer::FileJob
{
    std::string path;
    EngineConfig config;
    FileAnalysisDone done;
};

void LiveAnalyzer::analyzeFile (const std::string& path, FileAnalysisDone done)
{
    if (fileBusy.exchange (true))
        return;

    // A done callback that asks for the next file runs on the file thread, which cannot join
    // itself: its job has not ended yet, so the request is ignored like any other while busy.
    if (jobOwner == this)
    {
        fileBusy = false;
        return;
    }

    std::unique_ptr<FileJob> job;
    try
    {
        job = std::make_unique<FileJob>();
    }
    catch (...)
    {
        finishFileJob (done, false, kOutOfMemory);
        return;
    }
    job->done = std::move (done);

    try
    {
        if (fileThread.joinable())
            fileThread.join(); // the previous job has ended or is just calling its done
        fileCancel = false;
        fileProgress = 0.0f;
        job->path = path;
        {
            std::lock_guard<std::mutex> lock (settingsMutex);
            job->config = config;
        }
        job->config.chroma.hop = kFileChromaHop;

        // The thread takes ownership only once it exists; until then a failure leaves the job,
        // and with it done, here.
        fileThread = std::thread (
            [this, owned = job.get()]
            {
                const std::unique_ptr<FileJob> running (owned);
                runFileJob (*running);
            });
        job.release();
    }
    catch (const std::bad_alloc&)
    {
        finishFileJob (job->done, false, kOutOfMemory);
    }
    catch (...)
    {
        // Most likely std::system_error from a thread that could not be created. The host must
        // never see it: the failure goes to done, and the next request may try again.
        finishFileJob (job->done, false, kCannotStart);
    }
}

void LiveAnalyzer::runFileJob (FileJob& job) noexcept
{
    lowerThreadPriority();
    jobOwner = this;

    bool ok = false;
    std::uint32_t generation = 0;
    const std::string* message = &kFailed;
    std::string decoderError;
    try
    {
        DecodedAudio decoded;
        if (!decodeAudioFile (job.path, decoded, decoderError))
        {
            if (!decoderError.empty())
                message = &decoderError;
        }
        else
        {
            // Cancellation is polled here, after each second of audio; decoding runs to its end.
            const std::function<bool (double)> progress = [this] (double fraction)
            {
                fileProgress = static_cast<float> (fraction);
                return !fileCancel;
            };
            const AnalysisResult res =
                fileAnalysis
                    ? fileAnalysis (decoded.samples, decoded.sampleRate, job.config, progress)
                    : AnalysisEngine::analyzeBuffer (decoded.samples, decoded.sampleRate, job.config, progress);

            // Checked last so that a cancel that came after the final progress call still wins.
            if (fileCancel)
                message = &kCancelled;
            else if (res.valid)
            {
                // Published before settling: if publishing fails, the live analysis is not left
                // settled on a result nobody sees.
                generation = publish (res);
                {
                    // Under wakeMutex like every other writer of settled, so the worker's own
                    // settle decision and setActive never interleave with it.
                    std::lock_guard<std::mutex> lock (wakeMutex);
                    settleOn (generation);
                }
                ok = true;
                message = &kNoError;
            }
            else
                message = &kNoTonalAudio;
        }
    }
    catch (const std::bad_alloc&)
    {
        message = &kOutOfMemory;
    }
    catch (...)
    {
        message = &kFailed;
    }
    finishFileJob (job.done, ok, *message, generation);
}

void LiveAnalyzer::finishFileJob (const FileAnalysisDone& done, bool ok, const std::string& error,
                                  std::uint32_t generation) noexcept
{
    fileProgress = 1.0f;
    fileBusy = false;
    try
    {
        if (done)
            done (ok, error, generation);
    }
    catch (...)
    {
        // done is the caller's: whatever it throws has nowhere to go but the host.
    }
}
} // namespace lyr
