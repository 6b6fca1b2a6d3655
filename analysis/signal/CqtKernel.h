#pragma once
#include "analysis/signal/FFT.h"

#include <complex>
#include <vector>

namespace lyr
{
/** Sparse constant-Q kernel at the internal rate (kInternalRate): 252 bins, 36 per octave from C1 (32.70 Hz) to about
    4.1 kHz, each a Hann-windowed complex exponential of Q ≈ 51.44 centred in a 16384-sample
    block, stored as its spectrum (values below 1e-4 of the bin's peak dropped).
    A sinusoid of amplitude A at a bin's centre frequency, centred in the block, gives a
    magnitude of about A in that bin.

    One immutable instance per process, built on the first get() (about 252 transforms of
    16384 points) under thread-safe static initialisation; any thread may read it. */
class CqtKernel
{
public:
    static constexpr int kBins = 252;                // constant-Q bins
    static constexpr int kBlock = 16384;             // samples per analysis block (the FFT size)
    static constexpr int kSpectrum = kBlock / 2 + 1; // FFT bins 0..8192 of a real block

    /** One retained kernel value. */
    struct Entry
    {
        int bin = 0;               // FFT bin 0..8192
        std::complex<float> value; // conjugated kernel spectrum / 16384
    };

    /** The shared kernel, built on first call. [any thread] */
    static const CqtKernel& get();

    /** Writes the 252 constant-Q magnitudes of one block's spectrum (kSpectrum values from
        FFT::forwardReal, plus kSpectrumPad readable values after them, any content) into mag.
        About 90 000 complex multiply-adds (the runs hold the zeros between kept values), read
        fastest from a spectrum that starts on a 64-byte boundary. */
    void magnitudes (const std::complex<float>* spectrum, float* mag) const noexcept;

    /** Values a caller's spectrum buffer must hold beyond kSpectrum for magnitudes(). */
    static constexpr int kSpectrumPad = 8;

    std::vector<Entry> entries; // grouped by constant-Q bin, in bin order
    std::vector<int> starts;    // 253 values: bin b owns entries[starts[b] .. starts[b + 1])
    FFT fft;                    // 16384 points, shared by every analyser

    CqtKernel (const CqtKernel&) = delete;
    CqtKernel& operator= (const CqtKernel&) = delete;

private:
    CqtKernel();
    std::size_t runStart() const noexcept; // runValues index of the first run, 64-byte aligned

    // The entries again as one dense run of FFT bins per constant-Q bin (gaps zero-filled,
    // length rounded up to a multiple of 8), as interleaved (re, im) pairs like the spectrum, so
    // that each sum runs over contiguous memory.
    std::vector<int> runFirst;  // first FFT bin of each run
    std::vector<int> runOffset; // 253 values: run of bin b is [runOffset[b], runOffset[b + 1]) complex slots
    std::vector<float> runValues;
};
} // namespace lyr
