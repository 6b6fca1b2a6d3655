#pragma once
// Note onsets as the tempo analyser counts them: a note, a chord or a hit raises the level of several
// bands by far more than they move otherwise, however soft its attack. Beating partials, vibrato, a
// steady tone's frame ripple, tremolo and steady noise move one band at a time, or every band by
// little; a held chord, a tone or noise has no onsets after its first. A tempo needs a few to time.
#include <array>
#include <cstdint>
#include <vector>

namespace lyr::tempo
{
/** Frames of a rise: a band's level over the last 0.15 s is compared with the 0.15 s before. */
inline constexpr int kRiseFrames = 13;

/** Per frame, how many bands rose sharply: the mean log level of a band over the last kRiseFrames
    frames exceeds its mean over the kRiseFrames frames before by more than a neper (8.7 dB). The
    stream starts from silence, so a sound that starts with it rises. One owner, one thread. */
class BandRises
{
public:
    static constexpr int kBands = 24;

    BandRises() { reset(); }

    /** Back to silence. */
    void reset();

    /** Takes one frame's band magnitudes (kBands values, scaled as the flux's: a full-scale sine's
        band near 100) and returns how many bands rose sharply. A non-finite magnitude leaves its
        band's level as it was. */
    std::uint8_t push (const float* magnitudes);

private:
    static constexpr int kSpan = 2 * kRiseFrames;
    std::array<float, kBands * kSpan> levels{}; // per band a ring of the last kSpan log levels
    std::array<double, kBands> riseSum{};       // per band the last kRiseFrames levels' sum less the sum before
    int newest = 0;                             // ring position of the newest frame
};

/** Onsets in a stream of per-frame rising-band counts: a frame where at least two bands rose after
    one where fewer did, counted once within kRiseFrames of the onset before it. */
int countOnsets (const std::vector<std::uint8_t>& risingBands) noexcept;

/** Whether `onsets` over `frames` onset frames are enough to time a tempo: at least three, and at
    least one per 20 s on average. */
bool enoughOnsetsToTime (int onsets, int frames) noexcept;
} // namespace lyr::tempo
