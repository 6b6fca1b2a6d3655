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
        if (result.keyReady)
        {
            if (keySince < 0.0 || result.tonic != keyTonic || result.minor != keyMinor)
            {
                keySince = heard;
                keyTonic = result.tonic;
                keyMinor = result.minor;
            }
            result.keyReady = keySince >= 0.0 && heard - keySince >= kKeyReadyHoldSec;
        }
        else
        {
            keySince = -1.0;
            keyTonic = -2;
        }
        verdict.publish = true;

        const bool stable = result.keyReady && result.tonic == settleTonic && result.minor == settleMinor &&
                            result.level == kHighConfidenceLevel && !result.keyUnknown && !result.keyChanged;
        if (!stable)
        {
            stableSince = heard;
            settleTonic = result.tonic;
            settleMinor = result.minor;
        }
        else if (!continuous && stableSince >= 0.0 && heard >= kSettleMinHeardSec &&
                 heard - stableSince >= kSettleStableSec)
        {
            verdict.settle = true;
        }
    }

    verdict.rebuild = heard >= kRebuildSec;
    return verdict;
}
} // namespace lyr
