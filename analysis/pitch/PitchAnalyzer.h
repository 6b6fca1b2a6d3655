#pragma once
#include "analysis/signal/FFT.h"

#include <cstddef>
#include <vector>

namespace lyr
{
/** One picked spectral peak of a pitch-analysis frame. */
struct SpectralPeak
{
    float freqHz = 0.0f; // interpolated frequency, Hz
    float mag = 0.0f;    // |X| / 2048 of the Hann-windowed 8192-point transform: about a sinusoid's amplitude
    float relMag = 0.0f; // mag / the frame's largest magnitude in bins 30..1560, in (0, 1]
};

/** One fundamental-frequency candidate, grouped from a base peak and its matched harmonics. */
struct F0Candidate
{
    float f0 = 0.0f;          // fundamental estimate, Hz (relMag-weighted geometric mean of member / harmonic number)
    float harmonicSum = 0.0f; // sum of relMag over the base peak and its matched harmonics
    int harmonics = 0;        // 1 + the number of matched harmonics, 1 to 8
};

/** What one analysed frame yields. */
struct PeakFrame
{
    double time = 0.0;               // frame centre, seconds from the stream start: (index + 1) × 4096 / kInternalRate
    float rms = 0.0f;                // RMS of the 8192 unwindowed samples
    std::vector<SpectralPeak> peaks; // at most 24, largest mag first
    std::vector<F0Candidate> f0s;    // accepted candidates, ascending by their base peak's frequency
};

/** Short-time spectral peaks and harmonic F0 candidates of a mono stream at the internal rate.
    Every 4096 samples the last 8192 samples are Hann-windowed and transformed; up to 24 clear
    peaks (80.7 Hz to 4.2 kHz) are picked with log-parabolic sub-bin interpolation and grouped into
    fundamentals by matching harmonics 2..8. Frames are kept for the whole analysis.
    One owner, one thread at a time; different objects may run on different threads at once
    (the transform buffers are per-thread scratch). Cost: one 8192-point FFT per 4096 samples. */
class PitchAnalyzer
{
public:
    /** Builds the 8192-point FFT and the Hann window; no frames yet. */
    PitchAnalyzer();

    /** Forgets pending samples and every frame; frameCount back to 0. */
    void reset();

    /** Buffers n samples (mono at the internal rate, any block size, 0 included) and analyses every
        frame that is complete: frame k covers stream samples 4096·k .. 4096·k + 8191, with no leading
        padding and no final flush. */
    void push (const float* x, std::size_t n);

    /** Analyses one frame of 8192 samples as stream frame `index` and appends it to peakFrames.
        A frame holding non-finite samples is appended as silent (rms 0, no peaks). */
    void processFrame (const float* frame, std::size_t index);

    /** Every frame analysed since the last reset, in time order. */
    const std::vector<PeakFrame>& peakFrames() const noexcept { return frames; }

    /** Frames analysed since the last reset. */
    std::size_t frameCount() const noexcept { return analysed; }

private:
    std::vector<PeakFrame> frames; // see peakFrames()
    std::size_t analysed = 0;      // see frameCount()
    FFT fft;                       // size 8192
    std::vector<float> window;     // periodic Hann, 8192 weights
    std::vector<float> buffer;     // pending input samples
};

/** The RMS of each frame, in order: the levels that the tuning and consonance gates are taken from. */
std::vector<float> frameLevels (const std::vector<PeakFrame>& frames);
} // namespace lyr
