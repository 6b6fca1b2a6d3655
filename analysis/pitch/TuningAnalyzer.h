#pragma once
#include "analysis/pitch/PitchAnalyzer.h"

#include <array>
#include <cstddef>
#include <vector>

namespace lyr
{
/** How far the music is tuned from A = 440 Hz, known within one semitone. */
struct TuningEstimate
{
    bool valid = false;      // some vote weight was collected
    double refHz = 440.0;    // frequency of A implied by the offset: 440 × 2^(cents/1200)
    double cents = 0.0;      // offset in cents, in [-50, 50); positive = sharp
    double confidence = 0.0; // concentration of the votes, 0 to 1
    double stability = 0.0;  // population SD of per-window offsets in cents; 0 when not measured
};

/** Tuning offset from pitch-analysis frames. Each F0 candidate (or, in frames without candidates,
    each peak) votes with its deviation from the nearest equal-tempered pitch into a circular
    histogram of one semitone at half-cent resolution; the smoothed and refined histogram peak is
    the offset. Stateless: static, pure functions; cost is linear in the frames plus a constant
    (about 50 000 multiply-adds) per histogram solved. */
class TuningAnalyzer
{
public:
    /** Estimate over all frames, with stability measured over windows of 64 frames (about 11.9 s);
        stability stays 0 for fewer than 33 frames or fewer than three confident windows. */
    static TuningEstimate estimateWithStability (const std::vector<PeakFrame>& frames);

    /** Estimate over frames [begin, end) (clamped to the frame count), with the level gate taken from
        all frames; stability 0. */
    static TuningEstimate estimate (const std::vector<PeakFrame>& frames, std::size_t begin, std::size_t end);

    /** Deviation of hz from the nearest pitch of the A440 equal-tempered grid, in cents [-50, 50]
        (lyr::centsFromGrid, the one implementation, under the analyser's name). hz > 0. */
    static double centsFromGrid (double hz);

private:
    /** Circular histogram: bin i stands for i/2 - 50 cents; -50 and +50 are both bin 0. */
    struct Hist
    {
        std::array<double, 200> bins{};
        double total = 0.0; // sum of all weights added
    };

    static float gateFor (const std::vector<PeakFrame>& frames);
    static void accumulate (Hist& hist, const std::vector<PeakFrame>& frames, std::size_t begin, std::size_t end,
                            float gate);
    static TuningEstimate solve (const Hist& hist);
};
} // namespace lyr
