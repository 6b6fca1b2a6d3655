#include "analysis/signal/ChromaAnalyzer.h"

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

// Time medians over up to this many frames go through a sorting network across all 252 bins
// at once; wider windows (hpssTime above 31) fall back to a selection per bin.
constexpr int kNetworkWires = 32;

struct Comparator
{
    std::uint8_t lo, hi; // after the step, wire lo holds the smaller value
};

// Batcher's odd-even merge sort of 32 wires, cut down for each count c of real values (the
// wires above c would hold +inf and never move) to the comparators that can affect wire c/2,
// the median's rank. Built once; immutable.
const std::array<std::vector<Comparator>, kNetworkWires + 1>& medianNetworks()
{
    static const auto networks = []
    {
        std::vector<Comparator> full;
        for (int p = 1; p < kNetworkWires; p <<= 1)
            for (int k = p; k >= 1; k >>= 1)
                for (int j = k % p; j + k < kNetworkWires; j += 2 * k)
                    for (int i = 0; i < std::min (k, kNetworkWires - j - k); ++i)
                        if ((i + j) / (2 * p) == (i + j + k) / (2 * p))
                            full.push_back ({static_cast<std::uint8_t> (i + j), static_cast<std::uint8_t> (i + j + k)});

        std::array<std::vector<Comparator>, kNetworkWires + 1> out;
        for (int c = 1; c <= kNetworkWires; ++c)
        {
            std::array<bool, kNetworkWires> live{};
            live[static_cast<std::size_t> (c / 2)] = true;
            std::vector<Comparator> kept;
            for (auto it = full.rbegin(); it != full.rend(); ++it)
                if (it->hi < c && (live[it->lo] || live[it->hi]))
                {
                    live[it->lo] = live[it->hi] = true;
                    kept.push_back (*it);
                }
            out[static_cast<std::size_t> (c)].assign (kept.rbegin(), kept.rend());
        }
        return out;
    }();
    return networks;
}

// One comparator of the network on every bin: a keeps the smaller, b the larger value.
// The rows never overlap; saying so lets the compiler use vector min and max.
void compareExchange (float* __restrict a, float* __restrict b) noexcept
{
    for (int k = 0; k < kBins; ++k)
    {
        const float x = a[k], y = b[k];
        a[k] = std::min (x, y);
        b[k] = std::max (x, y);
    }
}

// Per-thread working memory: the live worker and a file analysis may extract frames at the
// same time, and nothing here should be allocated per frame.
struct Scratch
{
    std::vector<std::complex<float>> spec; // one block's spectrum (+ padding the kernel may read)
    std::vector<std::complex<float>> fft;  // the transform's scratch
    std::vector<float> rows;               // time-median network, one row of 252 per wire
    std::vector<float> column;             // one bin across a wide time window
    std::array<float, kBins> percussive{}, harmonic{};
    std::array<float, kBins + 1> window{}; // sorted frequency window

    Scratch()
        : spec (static_cast<std::size_t> (CqtKernel::kSpectrum + CqtKernel::kSpectrumPad)),
          fft (static_cast<std::size_t> (kBlock)), rows (static_cast<std::size_t> (kNetworkWires * kBins))
    {
    }
};

Scratch& threadScratch()
{
    thread_local Scratch scratch;
    return scratch;
}

// Sorted window of up to 252 values: insert and remove keep the order. Positions are found
// by counting rather than by binary search: for the few dozen values of a window, counting
// runs branch-free in vector registers while a search mispredicts at almost every step.
struct SortedWindow
{
    float* v;
    int count = 0;

    void insert (float x) noexcept
    {
        int at = 0;
        for (int i = 0; i < count; ++i)
            at += v[i] <= x ? 1 : 0;
        std::memmove (v + at + 1, v + at, sizeof (float) * static_cast<std::size_t> (count - at));
        v[at] = x;
        ++count;
    }

    void remove (float x) noexcept
    {
        int at = 0;
        for (int i = 0; i < count; ++i)
            at += v[i] < x ? 1 : 0;
        if (at >= count || v[at] != x)
            at = static_cast<int> (std::find (v, v + count, x) - v);
        if (at >= count)
            return;
        std::memmove (v + at, v + at + 1, sizeof (float) * static_cast<std::size_t> (count - at - 1));
        --count;
    }
};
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
        kernel.fft.forwardReal (block, scratch.spec.data(), scratch.fft.data());
        kernel.magnitudes (scratch.spec.data(), raw.data() + (first + i) * kBins);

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
    for (int f = separated; f < target; ++f)
    {
        if (settings.hpss)
        {
            hpssFrame (f, frames);
        }
        else
        {
            std::copy_n (raw.begin() + static_cast<std::ptrdiff_t> (f) * kBins, kBins,
                         harmonic.begin() + static_cast<std::ptrdiff_t> (f) * kBins);
            ratio[static_cast<std::size_t> (f)] = 1.0f;
        }
    }
    separated = std::max (separated, target);
}

void ChromaAnalyzer::hpssFrame (int frame, int frames)
{
    auto& scratch = threadScratch();
    const float* magnitudes = raw.data() + static_cast<std::ptrdiff_t> (frame) * kBins;

    // Percussive estimate: median across frequency, a window sliding over the bins.
    {
        const int half = settings.hpssFreq / 2;
        SortedWindow window{scratch.window.data()};
        for (int b = 0; b <= std::min (kBins - 1, half); ++b)
            window.insert (magnitudes[b]);
        for (int b = 0; b < kBins; ++b)
        {
            scratch.percussive[static_cast<std::size_t> (b)] = window.v[window.count / 2];
            if (b - half >= 0)
                window.remove (magnitudes[b - half]);
            if (b + 1 + half < kBins)
                window.insert (magnitudes[b + 1 + half]);
        }
    }

    // Harmonic estimate: median across time, cut short at the ends of what exists.
    {
        const std::int64_t half = settings.hpssTime / 2;
        const int lo = static_cast<int> (std::max<std::int64_t> (0, frame - half));
        const int hi = static_cast<int> (std::min<std::int64_t> (frames - 1, frame + half));
        const int count = hi - lo + 1;
        const float* first = raw.data() + static_cast<std::ptrdiff_t> (lo) * kBins;
        if (count <= kNetworkWires)
        {
            float* rows = scratch.rows.data();
            std::copy_n (first, static_cast<std::size_t> (count) * kBins, rows);
            for (const auto& cmp : medianNetworks()[static_cast<std::size_t> (count)])
                compareExchange (rows + cmp.lo * kBins, rows + cmp.hi * kBins);
            std::copy_n (rows + (count / 2) * kBins, kBins, scratch.harmonic.begin());
        }
        else
        {
            scratch.column.resize (static_cast<std::size_t> (count));
            for (int k = 0; k < kBins; ++k)
            {
                for (int t = 0; t < count; ++t)
                    scratch.column[static_cast<std::size_t> (t)] = first[static_cast<std::ptrdiff_t> (t) * kBins + k];
                std::nth_element (scratch.column.begin(), scratch.column.begin() + count / 2, scratch.column.end());
                scratch.harmonic[static_cast<std::size_t> (k)] = scratch.column[static_cast<std::size_t> (count / 2)];
            }
        }
    }

    float* out = harmonic.data() + static_cast<std::ptrdiff_t> (frame) * kBins;
    const float floor = settings.hpssFloor;
    float sumOut = 0.0f, sumRaw = 0.0f;
    for (int b = 0; b < kBins; ++b)
    {
        const float h = scratch.harmonic[static_cast<std::size_t> (b)];
        const float p = scratch.percussive[static_cast<std::size_t> (b)];
        const float mask = h * h / (p * p + h * h + kMaskEpsilon);
        out[b] = ((1.0f - floor) * mask + floor) * magnitudes[b];
        sumOut += out[b];
        sumRaw += magnitudes[b];
    }
    ratio[static_cast<std::size_t> (frame)] = sumRaw <= kSilentSum ? 0.0f : sumOut / sumRaw;
}

double ChromaAnalyzer::lowBandEnergyFraction() const
{
    double low = 0.0, total = 0.0;
    for (int f = 0; f < separated; ++f)
    {
        const float* frame = harmonic.data() + static_cast<std::ptrdiff_t> (f) * kBins;
        for (int b = 0; b < kBins; ++b)
        {
            const double e = static_cast<double> (frame[b]) * frame[b];
            total += e;
            if (b < kLowBandBins)
                low += e;
        }
    }
    return total > 0.0 ? low / total : 0.0;
}
} // namespace lyr
