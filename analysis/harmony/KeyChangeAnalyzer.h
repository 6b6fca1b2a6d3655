#pragma once
// Key changes: a chroma series split into sections in one key each.
#include "analysis/core/Records.h"
#include "analysis/harmony/KeyConfig.h"
#include "analysis/signal/ChromaSeries.h"

#include <vector>

namespace lyr
{
/** The key timeline of one analysis, with the windowed key scores it was found from. */
struct KeyTimelineResult
{
    /** Sections in time order; the first starts at 0 and the last ends at the given duration.
        Empty only when no key was given and there was too little to find one. */
    std::vector<KeySegment> segments;

    /** Share (0..1) of valid windows in which the given key scores within 0.03 of the window's best;
        1 without a given key or without a valid window. */
    double agreement = 1.0;

    std::vector<double> windowTimes; // centre of every window, seconds
    std::vector<float> windowScores; // 24 key scores per window (key index order), window after window; 0 if invalid
};

/** Finds where the key changes. Overlapping windows of the series are scored against the 24 keys
    (KeyAnalyzer::windowScores of each window's weighted mean chroma and bass); a dynamic programme
    finds the best key path through the windows, charging `penalty` for every change of key (more
    between relative keys); runs of one key become sections; sections that are too short or too
    weakly in their own key are merged into a neighbour; sections in the relative of the given key
    are pulled back into it; each section is rated by how clearly its key leads inside it.
    Stateless; any thread. Cost: one windowScores call and 24 × 24 transitions per window (one
    window per `stepSec`), plus one pass over the frames for the prefix sums (25 doubles a frame):
    well under a millisecond for five minutes at the default settings. */
class KeyChangeAnalyzer
{
public:
    /** The key timeline of series.
        globalTonic: the song's key tonic 0..11 (minor when globalMinor), or −1 for none; any value
        outside 0..11 counts as none. The given key wins windows near a tie (`globalBonus`), decides
        the agreement and absorbs sections in its relative key.
        duration: seconds of the analysed audio; the last section ends there (a negative or
        non-finite duration counts as 0). Below 8 s, with fewer than 10 frames, fewer than 3 windows
        or no window loud enough to score, the timeline is one section from 0 to duration in the
        given key with confidence 1 (no section without a key).
        Non-finite settings count as their defaults; window and step lengths are at least 4 and 1
        frames. Frames beyond the series' vectors are not read; frames with non-finite values count
        as silent. */
    static KeyTimelineResult analyze (const ChromaSeries& series, int globalTonic, bool globalMinor, double duration,
                                      const KeyChangeConfig& config);
};
} // namespace lyr
