#pragma once
#include "analysis/core/AnalysisTypes.h"
#include "analysis/signal/ChromaSeries.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace lyr
{
/** Constant-Q frames of the mono stream at the internal rate (kInternalRate) with harmonic/
    percussive separation, and the chroma series computed from them.

    Every config.hop samples one frame: 252 constant-Q magnitudes (CqtKernel) of an
    unwindowed 16384-sample block, and the RMS of the block's centre 2048 samples. The start
    of the stream is padded with 8192 zeros, so frame i is centred on stream sample i × hop;
    after S ≥ 8192 pushed samples, floor((S − 8192) / hop) + 1 frames exist.
    Separation is median filtering (after Fitzgerald, "Harmonic/percussive separation using
    median filtering", DAFx 2010): a time median over 2·(hpssTime/2)+1 frames against a
    frequency median over 2·(hpssFreq/2)+1 bins gives a soft mask with the floor hpssFloor.
    The time median looks hpssTime/2 frames ahead, so in streaming the newest frames wait
    for more audio or for flush(true).

    Every frame stays for the life of the analyser (about 2 KB per frame). One owner, one
    thread at a time; copyable. Per-thread scratch is thread-local, so analysers on different
    threads run at once without locking. Cost per frame: one 16384-point real FFT, ~90 000
    complex multiply-adds and the medians; a few tens of microseconds. */
class ChromaAnalyzer
{
public:
    static constexpr int kBins = 252; // constant-Q bins per frame

    /** Copies config; a hop outside 1..16384 and a negative hpssTime or hpssFreq are clamped. */
    explicit ChromaAnalyzer (const ChromaConfig& config = {});

    /** Back to just-constructed: no frames, no pending samples; keeps the config. */
    void reset();

    /** Takes n mono samples at the internal rate (non-finite samples count as 0), extracts every frame
        that has become complete and separates what the look-ahead allows. [one thread] */
    void push (const float* x, std::size_t n);

    /** Separates the frames that may be separated now; with final, every extracted frame
        (the time median's window is cut short at the end). */
    void flush (bool final);

    /** Energy share of the bins up to 246.9 Hz (bins 0..105) in the processed separated
        frames, in [0, 1]; 0 with no processed frame or no energy. Kept up to date as frames are
        separated, so reading it costs nothing. */
    double lowBandEnergyFraction() const;

    /** Chroma, bass chroma and frame weights of the first `processed` frames, with pitch
        classes aligned to tuningCents (−50..50; a non-finite value counts as 0) and bins
        weighted by bandWeights(mode), Automatic taken as FullMix. Each frame above the gate is
        voiced for the hop from its centre on, up to audioSamples: the stream's samples that are
        audio, before the zeros pushed to finish its last frames. Reads only. */
    ChromaSeries computeChroma (double tuningCents, AnalysisMode mode,
                                std::uint64_t audioSamples = std::numeric_limits<std::uint64_t>::max()) const;

    /** Weights of the 252 bins for a mode: smooth low and high shelves per mode; 1.0 for
        every bin with a mode value outside 0..4. */
    static std::vector<float> bandWeights (AnalysisMode mode);

    /** Centre frequency of a constant-Q bin in Hz: 32.70319566257483 × 2^(bin/36). */
    static double binFrequency (int bin);

    /** The settings, after clamping. */
    const ChromaConfig& config() const noexcept { return settings; }

    /** 252 constant-Q magnitudes per extracted frame, frame after frame. */
    const std::vector<float>& rawFrames() const noexcept { return raw; }

    /** 252 separated (harmonic) magnitudes per extracted frame; valid below processed(). */
    const std::vector<float>& harmonicFrames() const noexcept { return harmonic; }

    /** Separated sum / raw sum per extracted frame (1 without separation, 0 for a silent frame). */
    const std::vector<float>& harmonicRatio() const noexcept { return ratio; }

    /** RMS of each extracted frame's centre 2048 samples. */
    const std::vector<float>& frameRms() const noexcept { return rms; }

    /** Frames separated so far: 0 ≤ processed() ≤ the extracted frames. */
    int processed() const noexcept { return separated; }

    /** True once the leading 8192 zeros are in: after the first push since construction or reset. */
    bool prepadded() const noexcept { return padded; }

private:
    void extractFrames();
    /** Percussive estimates (median across frequency) of raw frames first .. first + count - 1,
        count at most 16, taken side by side: count × 252 values, frame after frame, valid until
        the next call on this thread. */
    const float* percussiveEstimates (int first, int count);
    void hpssFrame (int frame, int frames, const float* percussive);
    /** Adds the energies of separated frames first .. end - 1 to the band sums. */
    void addBandEnergies (int first, int end);
    /** Brings the sorted time window to frames lo .. hi (neither end ever moves back). */
    void slideTimeWindow (int lo, int hi);

    ChromaConfig settings;       // the settings (after clamping)
    std::vector<float> raw;      // see rawFrames()
    std::vector<float> harmonic; // see harmonicFrames()
    std::vector<float> ratio;    // see harmonicRatio()
    std::vector<float> rms;      // see frameRms()
    int separated = 0;           // see processed()
    std::vector<float> pending;  // input samples not yet consumed by a frame (pre-pad included)
    bool padded = false;         // see prepadded()
    // The time median's window: per bin, raw frames windowFirst .. windowEnd - 1 sorted, rank r
    // of every bin in row r (252 values per row).
    std::vector<float> timeWindow;
    int windowFirst = 0, windowEnd = 0;
    // Squared separated magnitudes summed over the processed frames: bins up to 246.9 Hz, and all.
    double lowEnergy = 0.0, totalEnergy = 0.0;
};
} // namespace lyr
