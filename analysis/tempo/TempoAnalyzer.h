#pragma once
#include "analysis/core/Records.h"
#include "analysis/signal/FFT.h"
#include "analysis/tempo/TempoOnsets.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lyr
{
/** One tempo hypothesis of the candidate model, scored by a fixed linear model over 16 features. */
struct TempoCandidate
{
    double bpm = 0.0;                 // beats per minute, within 56.26..206
    std::array<float, 16> features{}; // autocorrelation strengths, tempo terms, pulse contrasts
    double score = 0.0;               // the model's score; higher is better
};

/** What the tempo decision yields. All zero and no segments when there is no tempo. */
struct TempoEstimate
{
    double bpm = 0.0;                   // global tempo in beats per minute; 0 means no tempo
    double confidence = 0.0;            // 0 to 1
    double halfTime = 0.0;              // bpm × 0.5
    double doubleTime = 0.0;            // bpm × 2
    double drift = 0.0;                 // population standard deviation of the 10-s local tempi, BPM; 0 below 10 s
    std::vector<TempoSegment> segments; // stretches of steady tempo tiling the audio; empty below 10 s
};

/** Tempo of a mono stream at the internal rate (kInternalRate), from spectral-flux onset envelopes at 86.1328125 frames
    per second (1024-sample frames, hop 256, 24 log-spaced bands from 40 Hz to 10 kHz).

    push() takes blocks of any length and costs one 1024-point FFT per 256 samples; the
    envelopes grow by 13 bytes per hop and are kept until reset(). analyze() and candidates()
    only read, so they may be called between pushes as often as wanted; each call recomputes
    everything from the envelopes (about 25 ms of one core for five minutes of audio).
    One thread at a time; analysers on different threads share nothing (per-thread FFT scratch). */
class TempoAnalyzer
{
public:
    /** Builds the FFT, the window and the band tables. */
    TempoAnalyzer();

    /** Back to the just-constructed state: envelopes and pending samples dropped. */
    void reset();

    /** Appends count mono samples at the internal rate (the rate is the caller's contract) and
        processes every complete frame. S samples since reset give floor((S − 1024) / 256) + 1
        frames once S ≥ 1024, however they are split into blocks. */
    void push (const float* samples, std::size_t count);

    /** Global tempo with confidence, half- and double-time readings and, from 10 s of audio on,
        drift and tempo segments. Empty (bpm 0) below 2.5 s and where the audio has next to no
        onsets to time: silence, steady tones, a chord held or struck once, steady noise. */
    TempoEstimate analyze() const;

    /** Ranked tempo hypotheses of the all-band envelope, best first; empty below 2.5 s. */
    std::vector<TempoCandidate> candidates() const;

    /** All-band onset envelope, one value per frame; entry k belongs to the frame at sample 256·k. */
    const std::vector<float>& onsetEnvelope() const noexcept { return onset; }
    /** Low-band (40 to 159 Hz) onset envelope, same framing. */
    const std::vector<float>& onsetLowEnvelope() const noexcept { return onsetLow; }
    /** High-band (1587 to 6312 Hz) onset envelope, same framing. */
    const std::vector<float>& onsetHighEnvelope() const noexcept { return onsetHigh; }

private:
    void processFrame (const float* frame);

    FFT fft;
    std::vector<float> window;    // periodic Hann, 1024
    std::vector<float> buffer;    // samples not yet consumed by a hop
    std::vector<float> onset;     // all-band onset envelope
    std::vector<float> onsetLow;  // bands 0 to 5
    std::vector<float> onsetHigh; // bands 16 to 21
    std::vector<int> bandLo;      // first FFT bin of each band
    std::vector<int> bandHi;      // one past the last FFT bin of each band
    std::vector<float> prevLog;   // log band energies of the previous frame
    bool hasPrev = false;
    tempo::BandRises bandRises;            // the bands' levels over the last frames
    std::vector<std::uint8_t> risingBands; // per frame, how many bands rose sharply
};
} // namespace lyr
