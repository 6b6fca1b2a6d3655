#include "plugin/live/SnapshotSchedule.h"

namespace lyr
{
namespace
{
// Below this chunk RMS the input is taken as silent: the lowest level gate of the analysis.
constexpr double kSilenceRms = 3e-5;
// Quiet runs up to this length are pauses between phrases and are still fed.
constexpr double kSilenceHoldSec = 0.5;
constexpr double kFirstSnapshotSec = 2.0;
// The schedule thins out because each snapshot recomputes the analysis over all heard audio.
constexpr double kDenseUntilSec = 15.0;
constexpr double kDenseStepSec = 1.5;
constexpr double kMediumUntilSec = 45.0;
constexpr double kMediumStepSec = 3.0;
constexpr double kSparseStepSec = 8.0;
// A ready key must stay the same this long before it is shown as ready.
constexpr double kKeyReadyHoldSec = 6.0;
constexpr double kSettleStableSec = 40.0;
constexpr double kSettleMinHeardSec = 30.0;
// Bounds the cost of a snapshot, which grows with the heard audio.
constexpr double kRebuildSec = 300.0;
constexpr int kHighConfidenceLevel = 2;
} // namespace

void SnapshotSchedule::restart() noexcept
{
    nextSnapshot = kFirstSnapshotSec;
    stableSince = -1.0;
    keySince = -1.0;
    keyTonic = -2;
}

void SnapshotSchedule::restartAll() noexcept
{
    restart();
    silentSeconds = 0.0;
    settleTonic = -2;
    shownSinceRestart = false;
    awaitReadyKey = false;
}

ChunkVerdict SnapshotSchedule::chunk (double rms, double seconds) noexcept
{
    if (!(rms < kSilenceRms))
    {
        silentSeconds = 0.0;
        return ChunkVerdict::Audible;
    }
    silentSeconds += seconds;
    return silentSeconds > kSilenceHoldSec ? ChunkVerdict::Silent : ChunkVerdict::ShortSilence;
}

SnapshotVerdict SnapshotSchedule::snapshot (double heard, AnalysisResult& result, bool continuous) noexcept
{
    SnapshotVerdict verdict;
    nextSnapshot = heard + (heard < kDenseUntilSec    ? kDenseStepSec
                            : heard < kMediumUntilSec ? kMediumStepSec
                                                      : kSparseStepSec);
    if (result.valid)
    {
        holdKeyReady (heard, result);
        verdict.publish = !awaitReadyKey || result.keyReady;
        if (verdict.publish)
        {
            shownSinceRestart = true;
            awaitReadyKey = false;
        }
        verdict.settle = settles (heard, result, continuous);
    }

    verdict.rebuild = heard >= kRebuildSec;
    if (verdict.rebuild && shownSinceRestart)
        awaitReadyKey = true;
    return verdict;
}

void SnapshotSchedule::holdKeyReady (double heard, AnalysisResult& result) noexcept
{
    if (!result.keyReady)
    {
        keySince = -1.0;
        keyTonic = -2;
        return;
    }
    if (keySince < 0.0 || result.tonic != keyTonic || result.minor != keyMinor)
    {
        keySince = heard;
        keyTonic = result.tonic;
        keyMinor = result.minor;
    }
    result.keyReady = heard - keySince >= kKeyReadyHoldSec;
}

bool SnapshotSchedule::settles (double heard, const AnalysisResult& result, bool continuous) noexcept
{
    const bool stable = result.keyReady && result.tonic == settleTonic && result.minor == settleMinor &&
                        result.level == kHighConfidenceLevel && !result.keyUnknown && !result.keyChanged;
    if (!stable)
    {
        stableSince = heard;
        settleTonic = result.tonic;
        settleMinor = result.minor;
        return false;
    }
    return !continuous && stableSince >= 0.0 && heard >= kSettleMinHeardSec && heard - stableSince >= kSettleStableSec;
}
} // namespace lyr
