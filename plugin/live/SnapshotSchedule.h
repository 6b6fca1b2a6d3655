#pragma once
#include "analysis/core/AnalysisResult.h"

namespace lyr
{
/** How the worker treats one drained chunk. */
enum class ChunkVerdict
{
    Audible,      // fed; the input counts as listening
    ShortSilence, // quiet, but the quiet run is still 0.5 s or shorter: fed, status unchanged
    Silent        // the quiet run is longer than 0.5 s: not fed, the input shows as silent
};

/** What to do with one snapshot of the engine. */
struct SnapshotVerdict
{
    bool publish = false; // publish it (with the held-back key-ready flag): valid, and after a rebuild ready
    bool settle = false;  // the key has been confident and unchanged long enough: pause the analysis
    bool rebuild = false; // 300 s heard: replace the engine to bound the snapshot cost
};

/** The live worker's bookkeeping, free of threads and engines so it can be driven step by step:
    silence detection per chunk, the snapshot schedule (first at 2 s of heard audio, then every
    1.5 s below 15 s, every 3 s below 45 s and every 8 s after), the 6 s key-ready hold, and the
    settle rule (40 s stable with at least 30 s heard, never while keeping listening).

    After the 300 s rebuild the new engine's first snapshots know only a few seconds of audio: the
    mature result stays on show, and the new engine's snapshots are published only from the first
    one whose key is shown ready (after its own 6 s hold).

    Heard seconds are the engine's fed samples at 22050 Hz. One thread (the worker) at a time. */
class SnapshotSchedule
{
public:
    /** New engine: the schedule starts again at 2 s and the key-ready and stability runs end.
        The quiet run, the settle key and the wait for a ready key after a 300 s rebuild are kept
        (a 300 s rebuild continues the same listening). */
    void restart() noexcept;

    /** Configuration change or re-analysis: restart() and also forget the quiet run, the key last
        considered for settling and any wait for a ready key. */
    void restartAll() noexcept;

    /** Classifies one chunk by its RMS; seconds is its length at the host rate. */
    ChunkVerdict chunk (double rms, double seconds) noexcept;

    /** True when a snapshot is due at heard seconds. */
    bool due (double heard) const noexcept { return heard >= nextSnapshot; }

    /** Heard seconds at which the next snapshot falls due. */
    double nextDue() const noexcept { return nextSnapshot; }

    /** Takes one snapshot taken at heard seconds: schedules the next, and for a valid result
        replaces result.keyReady with the held-back flag (ready only once the engine has reported
        the same ready key for 6 s), decides publishing and settling. An invalid result changes
        neither the hold nor the settle state. continuous ("keep listening") forbids settling. */
    SnapshotVerdict snapshot (double heard, AnalysisResult& result, bool continuous) noexcept;

private:
    /** Replaces result.keyReady with the held-back flag. */
    void holdKeyReady (double heard, AnalysisResult& result) noexcept;
    /** Tracks the stable run; true when the analysis should settle on result now. */
    bool settles (double heard, const AnalysisResult& result, bool continuous) noexcept;

    double nextSnapshot = 2.0; // heard seconds at which the next snapshot is due
    double stableSince = -1.0; // heard seconds since which the settle conditions have held
    double keySince = -1.0;    // heard seconds since which the same ready key was reported
    int settleTonic = -2;      // key of the last snapshot considered for settling
    bool settleMinor = false;
    int keyTonic = -2; // the ready key being timed
    bool keyMinor = false;
    double silentSeconds = 0.0;     // length of the current run of quiet chunks
    bool shownSinceRestart = false; // a snapshot was published since the last restartAll
    bool awaitReadyKey = false;     // rebuilt at 300 s: publish again only with a ready key
};
} // namespace lyr
