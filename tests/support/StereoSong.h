#pragma once
// A stereo song for the live analyser's end-to-end test and CPU benchmark: a progression in a known
// key over a drum beat, with channels that differ a little as real mixes do.
#include "support/Drums.h"
#include "support/Music.h"

#include <vector>

namespace test
{
struct StereoSong
{
    double rate = 48000.0;
    std::vector<float> left, right;
    double seconds() const { return static_cast<double> (left.size()) / rate; }
};

/** A progression, one chord a beat (the cycle repeated), over a rock beat at 120 BPM. The right
    channel has softer chords delayed by 1 ms and louder drums. */
inline StereoSong makeStereoSong (const std::vector<Chord>& chords, double seconds, double rate)
{
    const auto cycle = renderProgression (chords, rate, 0.5);
    const auto drums = drumPattern (DrumStyle::Rock, 120.0, rate, seconds);
    const auto delay = static_cast<std::size_t> (0.001 * rate);
    StereoSong s;
    s.rate = rate;
    s.left.resize (drums.size());
    s.right.resize (drums.size());
    for (std::size_t i = 0; i < drums.size(); ++i)
    {
        s.left[i] = cycle[i % cycle.size()] + 0.3f * drums[i];
        const float late = i >= delay ? cycle[(i - delay) % cycle.size()] : 0.0f;
        s.right[i] = 0.8f * late + 0.4f * drums[i];
    }
    return s;
}

/** A cadence in a known key (tonic 0..11): I-IV-V-I, or i-iv-V-i in harmonic minor. */
inline StereoSong makeStereoSong (int tonic, bool minor, double seconds, double rate)
{
    return makeStereoSong (minor ? minorCadence (tonic) : majorCadence (tonic), seconds, rate);
}
} // namespace test
