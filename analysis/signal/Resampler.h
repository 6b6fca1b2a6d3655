#pragma once
#include <vector>

namespace lyr
{
/** Streaming windowed-sinc resampler (Hann-windowed sinc, table lookup with linear
    interpolation, 256 table points per input sample). The engine uses it to bring any
    input rate to the internal rate (kInternalRate). One owner, one thread at a time.

    Output sample k of a stream lies on input sample k × ratio; it is produced once more
    than k × ratio + halfWidth + 1 input samples have arrived (no flush: the tail stays
    pending). Cost per output sample: 2 × halfWidth multiply-adds (64 for 44100 → 22050).

    A rate pair it cannot honour (a rate that is not finite or outside 1 Hz .. 1 MHz, or a
    down-sampling ratio above 64, whose kernel table would grow without bound) leaves the
    resampler rejecting: process() then appends nothing until the next valid prepare(). */
class Resampler
{
public:
    /** True for a rate (Hz) the resampler converts from or to: finite and within 1 Hz .. 1 MHz. */
    static bool isUsableRate (double rate) noexcept;

    /** Configures for a rate pair (Hz) and starts a new stream with zero history. */
    void prepare (double inRate, double outRate);

    /** Starts a new stream: history = halfWidth zeros, pos = halfWidth. Keeps the rates. */
    void reset();

    /** Kernel value at an offset of x input samples (table lookup, linear interpolation);
        0 outside ±halfWidth. The same computation that process() performs inline. */
    float kernel (double x) const;

    /** Appends to out the output samples that n more input samples make available.
        Never clears out; n <= 0 appends nothing. Allocates only when history or out grow. */
    void process (const float* in, int n, std::vector<float>& out);

    /** Input rate / output rate: input samples per output sample. */
    double ratio() const noexcept { return step; }

    /** Position in history(), in input samples, of the next output sample. */
    double pos() const noexcept { return position; }

    /** Half-length of the kernel in input samples. */
    int halfWidth() const noexcept { return half; }

    /** Kernel table points per input sample. */
    int oversample() const noexcept { return phasesPerSample; }

    /** The kernel: 2 × halfWidth × oversample + 1 values. */
    const std::vector<float>& table() const noexcept { return kernelTable; }

    /** Input samples still needed by the kernel. */
    const std::vector<float>& history() const noexcept { return pending; }

    /** The last prepare() had rates it cannot honour. */
    bool rejected() const noexcept { return refused; }

private:
    /** Appends the outputs of the halving case (ratio 2 on whole-sample positions) in whole
        blocks; convertAvailable() does the rest. */
    void convertHalvingBlocks (std::vector<float>& out);

    bool copying = true;            // equal rates: process() copies
    double step = 1.0;              // see ratio()
    double position = 0.0;          // see pos()
    int half = 24;                  // see halfWidth()
    int phasesPerSample = 256;      // see oversample()
    std::vector<float> kernelTable; // see table()
    std::vector<float> pending;     // see history()
    bool refused = false;           // see rejected()

    // The table regrouped by phase: row p (0..256, and a zero row 257) holds table[p + oversample × m] for the
    // 2 × halfWidth taps m, so that one output reads two contiguous rows.
    std::vector<float> phases;
    // The halving case's input split into even and odd samples; capacity kept between calls.
    std::vector<float> evens, odds;
};

/** Resamples a whole buffer in one call (a fresh Resampler, one process()). The last
    halfWidth + 1 input samples' worth of output is not produced. Empty for an empty input
    or a rate pair that the resampler rejects. */
std::vector<float> resampleBuffer (const std::vector<float>& in, double inRate, double outRate);
} // namespace lyr
