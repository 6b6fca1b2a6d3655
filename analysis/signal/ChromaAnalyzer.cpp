#include "analysis/signal/ChromaAnalyzer.h"

#include "analysis/core/VectorClones.h"
#include "analysis/signal/CqtKernel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>

namespace lyr
{
namespace
{
constexpr int kBins = CqtKernel::kBins;
constexpr int kBlock = CqtKernel::kBlock;
// Half a block of zeros before the stream, so that frame i is centred on sample i × hop.
constexpr int kPrePad = kBlock / 2;
// The frame's RMS is taken over its centre 2048 samples.
constexpr int kRmsStart = kPrePad - 1024;
constexpr int kRmsLength = 2048;
// Largest hop: one block; a larger one would skip audio between frames.
constexpr int kMaxHop = kBlock;
// Keeps the separation mask finite when both estimates are zero.
constexpr float kMaskEpsilon = 1e-20f;
// Below this the frame is silent: its ratio is 0 rather than 0/0.
constexpr float kSilentSum = 1e-12f;
// Bins 0..105 lie up to 246.9 Hz (bin 106 is about 252 Hz).
constexpr int kLowBandBins = 106;

// Both medians of the separation keep their windows sorted "in rows": for a number of columns
// side by side (the 252 bins of the time median, the frames of a batch for the frequency median),
// rank r of every column is row r. Sliding a window removes one value from each column and
// inserts one, branch-free across all columns at once; the median is then a row. Rank order
// statistics depend only on the values held, so this gives exactly the medians of the windows.

// Removes one copy of value[i] from column i of the count sorted rows of width values (every
// value[i] is there): ranks below its first copy stay, the ones from there on move down one row.
LYR_VECTOR_CLONES
void removeFromSorted (float* __restrict rows, int width, int count, const float* __restrict value) noexcept
{
    for (int r = 0; r + 1 < count; ++r)
    {
        float* row = rows + static_cast<std::size_t> (r) * width;
        const float* next = row + width;
        for (int i = 0; i < width; ++i)
            row[i] = row[i] < value[i] ? row[i] : next[i];
    }
}

// Inserts value[i] into column i of the count sorted rows of width values, which become
// count + 1: new rank r is max(old r - 1, min(old r, value)), taking old rank -1 as -inf and old
// rank count as +inf. Highest rank first, so each row is read before it is overwritten.
LYR_VECTOR_CLONES
void insertIntoSorted (float* __restrict rows, int width, int count, const float* __restrict value) noexcept
{
    float* top = rows + static_cast<std::size_t> (count) * width;
    if (count == 0)
    {
        std::copy_n (value, width, top);
        return;
    }
    const float* belowTop = top - width;
    for (int i = 0; i < width; ++i)
        top[i] = std::max (belowTop[i], value[i]);
    for (int r = count - 1; r >= 1; --r)
    {
        float* row = rows + static_cast<std::size_t> (r) * width;
        const float* below = row - width;
        for (int i = 0; i < width; ++i)
            row[i] = std::max (below[i], std::min (row[i], value[i]));
    }
    for (int i = 0; i < width; ++i)
        rows[i] = std::min (rows[i], value[i]);
}

// Frames whose frequency medians are taken side by side.
constexpr int kMedianBatch = 16;

// The spectrum starts on a 64-byte boundary: the constant-Q sums then read it in whole cache lines.
constexpr std::size_t kAlignBytes = 64;
constexpr std::size_t kAlignSlots = kAlignBytes / sizeof (std::complex<float>);

// Per-thread working memory: the live worker and a file analysis may extract frames at the
// same time, and nothing here should be allocated per frame.
struct Scratch
{
    std::vector<std::complex<float>> specStorage;           // one block's spectrum (+ padding the kernel may read)
    std::complex<float>* spec = nullptr;                    // its start on a 64-byte boundary, read fastest
    std::vector<std::complex<float>> fft;                   // the transform's scratch
    std::array<float, kBins * kMedianBatch> across{};       // a batch of raw frames, bin after bin
    std::array<float, kBins * kMedianBatch> sortedAcross{}; // the frequency windows, in rows
    std::array<float, kBins * kMedianBatch> percussive{};   // the batch's estimates, frame after frame

    Scratch()
        : specStorage (static_cast<std::size_t> (CqtKernel::kSpectrum + CqtKernel::kSpectrumPad + kAlignSlots)),
          fft (static_cast<std::size_t> (kBlock))
    {
        const auto address = reinterpret_cast<std::uintptr_t> (specStorage.data());
        spec = specStorage.data() + (kAlignBytes - address % kAlignBytes) % kAlignBytes / sizeof (std::complex<float>);
    }
};

Scratch& threadScratch()
{
    thread_local Scratch scratch;
    return scratch;
}

} // namespace

ChromaAnalyzer::ChromaAnalyzer (const ChromaConfig& c) : settings (c)
{
    settings.hop = std::clamp (settings.hop, 1, kMaxHop);
    settings.hpssTime = std::max (settings.hpssTime, 0);
    settings.hpssFreq = std::max (settings.hpssFreq, 0);
}

void ChromaAnalyzer::reset()
{
    raw.clear();
    harmonic.clear();
    ratio.clear();
    rms.clear();
    pending.clear();
    separated = 0;
    padded = false;
    timeWindow.clear();
    windowFirst = windowEnd = 0;
    lowEnergy = totalEnergy = 0.0;
}

void ChromaAnalyzer::push (const float* x, std::size_t n)
{
    if (!padded)
    {
        pending.assign (static_cast<std::size_t> (kPrePad), 0.0f);
        padded = true;
    }
    // A non-finite sample would poison every frame that overlaps it, and the medians after.
    if (x == nullptr)
        n = 0;
    const std::size_t old = pending.size();
    pending.resize (old + n);
    for (std::size_t i = 0; i < n; ++i)
        pending[old + i] = std::isfinite (x[i]) ? x[i] : 0.0f;
    extractFrames();
}

void ChromaAnalyzer::extractFrames()
{
    const auto& kernel = CqtKernel::get();
    auto& scratch = threadScratch();

    if (pending.size() < static_cast<std::size_t> (kBlock))
    {
        flush (false);
        return;
    }

    const std::size_t hop = static_cast<std::size_t> (settings.hop);
    const std::size_t count = (pending.size() - static_cast<std::size_t> (kBlock)) / hop + 1;
    const std::size_t first = rms.size();
    raw.resize ((first + count) * kBins);
    rms.resize (first + count);

    std::size_t start = 0;
    for (std::size_t i = 0; i < count; ++i, start += hop)
    {
        const float* block = pending.data() + start;
        kernel.fft.forwardReal (block, scratch.spec, scratch.fft.data());
        kernel.magnitudes (scratch.spec, raw.data() + (first + i) * kBins);

        double sum = 0.0;
        for (int k = kRmsStart; k < kRmsStart + kRmsLength; ++k)
            sum += static_cast<double> (block[k]) * block[k];
        rms[first + i] = static_cast<float> (std::sqrt (sum / kRmsLength));
    }

    pending.erase (pending.begin(), pending.begin() + static_cast<std::ptrdiff_t> (start));
    flush (false);
}

void ChromaAnalyzer::flush (bool final)
{
    const int frames = static_cast<int> (rms.size());
    harmonic.resize (static_cast<std::size_t> (frames) * kBins, 0.0f);
    ratio.resize (static_cast<std::size_t> (frames), 0.0f);

    const int target = (final || !settings.hpss) ? frames : std::max (0, frames - settings.hpssTime / 2);
    if (!settings.hpss)
        for (int f = separated; f < target; ++f)
        {
            std::copy_n (raw.begin() + static_cast<std::ptrdiff_t> (f) * kBins, kBins,
                         harmonic.begin() + static_cast<std::ptrdiff_t> (f) * kBins);
            ratio[static_cast<std::size_t> (f)] = 1.0f;
        }
    else
        for (int f = separated; f < target; f += kMedianBatch)
        {
            const int batch = std::min (kMedianBatch, target - f);
            const float* percussive = percussiveEstimates (f, batch);
            for (int i = 0; i < batch; ++i)
                hpssFrame (f + i, frames, percussive + static_cast<std::size_t> (i) * kBins);
        }
    // Separated frames never change: their energies are added once, as they come.
    addBandEnergies (separated, std::max (separated, target));
    separated = std::max (separated, target);
}

const float* ChromaAnalyzer::percussiveEstimates (int first, int count)
{
    auto& scratch = threadScratch();
    // The frames side by side: value i of row b is bin b of frame first + i.
    float* across = scratch.across.data();
    for (int i = 0; i < count; ++i)
    {
        const float* frame = raw.data() + static_cast<std::ptrdiff_t> (first + i) * kBins;
        for (int b = 0; b < kBins; ++b)
            across[static_cast<std::size_t> (b) * count + i] = frame[b];
    }

    // A window sliding over the bins, the same for every frame of the batch.
    const int half = settings.hpssFreq / 2;
    float* sorted = scratch.sortedAcross.data();
    int held = 0;
    for (int b = 0; b <= std::min (kBins - 1, half); ++b)
        insertIntoSorted (sorted, count, held++, across + static_cast<std::size_t> (b) * count);
    float* out = scratch.percussive.data();
    for (int b = 0; b < kBins; ++b)
    {
        const float* median = sorted + static_cast<std::size_t> (held / 2) * count;
        for (int i = 0; i < count; ++i)
            out[static_cast<std::size_t> (i) * kBins + b] = median[i];
        if (b - half >= 0)
            removeFromSorted (sorted, count, held--, across + static_cast<std::size_t> (b - half) * count);
        if (b + 1 + half < kBins)
            insertIntoSorted (sorted, count, held++, across + static_cast<std::size_t> (b + 1 + half) * count);
    }
    return out;
}

void ChromaAnalyzer::hpssFrame (int frame, int frames, const float* percussive)
{
    const float* magnitudes = raw.data() + static_cast<std::ptrdiff_t> (frame) * kBins;

    // Harmonic estimate: median across time, cut short at the ends of what exists.
    const std::int64_t half = settings.hpssTime / 2;
    const int lo = static_cast<int> (std::max<std::int64_t> (0, frame - half));
    const int hi = static_cast<int> (std::min<std::int64_t> (frames - 1, frame + half));
    slideTimeWindow (lo, hi);
    const float* harmonicEstimate = timeWindow.data() + static_cast<std::size_t> ((hi - lo + 1) / 2) * kBins;

    float* out = harmonic.data() + static_cast<std::ptrdiff_t> (frame) * kBins;
    const float floor = settings.hpssFloor;
    float sumOut = 0.0f, sumRaw = 0.0f;
    for (int b = 0; b < kBins; ++b)
    {
        const float h = harmonicEstimate[b];
        const float p = percussive[b];
        const float mask = h * h / (p * p + h * h + kMaskEpsilon);
        out[b] = ((1.0f - floor) * mask + floor) * magnitudes[b];
        sumOut += out[b];
        sumRaw += magnitudes[b];
    }
    ratio[static_cast<std::size_t> (frame)] = sumRaw <= kSilentSum ? 0.0f : sumOut / sumRaw;
}

void ChromaAnalyzer::slideTimeWindow (int lo, int hi)
{
    // Both ends only move forward from frame to frame, across flushes too.
    for (; windowFirst < lo && windowFirst < windowEnd; ++windowFirst)
        removeFromSorted (timeWindow.data(), kBins, windowEnd - windowFirst,
                          raw.data() + static_cast<std::ptrdiff_t> (windowFirst) * kBins);
    if (windowFirst >= windowEnd)
        windowFirst = windowEnd = lo;
    const auto rows = static_cast<std::size_t> (hi - windowFirst + 1) * kBins;
    if (timeWindow.size() < rows)
        timeWindow.resize (rows);
    for (; windowEnd <= hi; ++windowEnd)
        insertIntoSorted (timeWindow.data(), kBins, windowEnd - windowFirst,
                          raw.data() + static_cast<std::ptrdiff_t> (windowEnd) * kBins);
}

void ChromaAnalyzer::addBandEnergies (int first, int end)
{
    // Frame after frame, bin after bin: the same sums, in the same order, as over all frames at once.
    for (int f = first; f < end; ++f)
    {
        const float* frame = harmonic.data() + static_cast<std::ptrdiff_t> (f) * kBins;
        for (int b = 0; b < kBins; ++b)
        {
            const double e = static_cast<double> (frame[b]) * frame[b];
            totalEnergy += e;
            if (b < kLowBandBins)
                lowEnergy += e;
        }
    }
}

double ChromaAnalyzer::lowBandEnergyFraction() const
{
    return totalEnergy > 0.0 ? lowEnergy / totalEnergy : 0.0;
}
} // namespace lyr
