#pragma once
// Chord recognition on a chroma series, and chord-based evidence for the 24 keys.
#include "analysis/core/Records.h"
#include "analysis/signal/ChromaSeries.h"

#include <vector>

namespace lyr
{
/** Name suffix of a chord quality: "" major, "m" minor, "7" dominant seventh, "maj7", "m7", "dim".
    Qualities outside 0..5 give "?". [any thread] */
const char* chordQualityName (int quality) noexcept;

/** Recognises chords by template matching (12 roots × 6 qualities plus no chord) on blocks of the
    chroma series, smoothed by a Viterbi search with a constant change penalty, and turns chord
    sequences into key evidence. Stateless: every function is static and thread-safe. */
class ChordAnalyzer
{
public:
    /** The recognised chords in time order, `bass` −1 in every event.
        blockSeconds: block length in seconds (values up to 0.1 mean 0.5). extra has no effect: it is
        kept for the engine's call signature.
        Empty when the series has fewer than 4 frames or fewer than 2 blocks.
        Cost: O(blocks × 72 × 12); three work arrays of blocks × 73 values. */
    static std::vector<ChordEvent> analyze (const ChromaSeries& series, double blockSeconds, double extra);

    /** Writes 24 key scores to out[0..23] (major keys at their tonic, minor keys at 12 + tonic):
        correlation of the chord-time histogram with each key's degree weights, plus a cadence bonus
        and, when edgeWeight > 0, a bonus for a tonic chord within 2 s of the start or of endTime
        (seconds; 0 or less switches the end bonus off). Returns false and leaves out untouched when
        there are fewer than 6 s of chords. */
    static bool keyEvidence (const std::vector<ChordEvent>& chords, float* out, float edgeWeight, double endTime);

    /** Share (0..1) of the chords' total time spent on chords with root `tonic` of minor class (minor)
        or major class (not minor); 0 when the total time is not above 0. */
    static double tonicChordShare (const std::vector<ChordEvent>& chords, int tonic, bool minor);
};
} // namespace lyr
