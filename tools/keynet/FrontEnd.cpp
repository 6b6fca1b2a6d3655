// Uses the library's chroma analyser when it is present; otherwise a stand-in that follows the
// same kernel, framing and median separation, so the pipeline can run before the analyser lands.
#include "FrontEnd.h"

#if __has_include("analysis/ChromaAnalyzer.h")
#include "analysis/ChromaAnalyzer.h"

namespace keynet_tools
{
std::vector<float> harmonicFrames (const std::vector<float>& mono, int hop)
{
    lyr::ChromaConfig config;
    config.hop = hop;
    lyr::ChromaAnalyzer analyzer (config);
    analyzer.push (mono.data(), mono.size());
    const std::vector<float> tail (8192, 0.0f);
    analyzer.push (tail.data(), tail.size());
    analyzer.flush (true);
    return std::vector<float> (analyzer.harmonicFrames.begin(),
                               analyzer.harmonicFrames.begin() + 252 * static_cast<long> (analyzer.processed));
}
} // namespace keynet_tools

#else
#include "analysis/FFT.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace keynet_tools
{
namespace
{
constexpr int kBins = 252;
constexpr int kFft = 16384;
constexpr int kPad = 8192;
constexpr int kTimeHalf = 6;  // 13-frame time median
constexpr int kFreqHalf = 18; // 37-bin frequency median
constexpr float kFloor = 0.15f;

struct Kernel
{
    std::vector<int> bins;
    std::vector<std::complex<float>> values;
    std::vector<int> starts;
    lyr::FFT fft { kFft };

    Kernel()
    {
        starts.assign (kBins + 1, 0);
        std::vector<std::complex<float>> buf (kFft);
        for (int k = 0; k < kBins; ++k)
        {
            const double f = 32.70319566257483 * std::pow (2.0, k / 36.0);
            int n = static_cast<int> (std::ceil (1134221.702626405 / f));
            n = std::clamp (n, 16, kFft);
            std::vector<double> w (static_cast<std::size_t> (n));
            double s = 0.0;
            for (int i = 0; i < n; ++i)
                s += (w[i] = 0.5 * (1.0 - std::cos (2.0 * M_PI * (i + 0.5) / n)));
            std::fill (buf.begin(), buf.end(), std::complex<float> {});
            for (int i = 0; i < n; ++i)
            {
                const double ph = 2.0 * M_PI * f * (i - n / 2) / 22050.0;
                const double a = 2.0 * w[i] / s;
                buf[(kFft - n) / 2 + i] = { static_cast<float> (a * std::cos (ph)), static_cast<float> (a * std::sin (ph)) };
            }
            fft.forward (buf.data());
            float m = 0.0f;
            for (int j = 0; j <= kFft / 2; ++j)
                m = std::max (m, std::abs (buf[j]));
            for (int j = 0; j <= kFft / 2; ++j)
                if (std::abs (buf[j]) >= 1e-4f * m)
                {
                    bins.push_back (j);
                    values.emplace_back (buf[j].real() / kFft, -buf[j].imag() / kFft);
                }
            starts[k + 1] = static_cast<int> (bins.size());
        }
    }
};

const Kernel& kernel()
{
    static const Kernel k;
    return k;
}

float rankMedian (float* v, int c)
{
    std::nth_element (v, v + c / 2, v + c);
    return v[c / 2];
}
} // namespace

std::vector<float> harmonicFrames (const std::vector<float>& mono, int hop)
{
    const Kernel& kern = kernel();
    std::vector<float> buffer (kPad, 0.0f);
    buffer.insert (buffer.end(), mono.begin(), mono.end());
    buffer.insert (buffer.end(), kPad, 0.0f);
    std::vector<float> raw;
    std::vector<std::complex<float>> spec (kFft / 2 + 1), scratch (kFft);
    for (std::size_t p = 0; p + kFft <= buffer.size(); p += static_cast<std::size_t> (hop))
    {
        kern.fft.forwardReal (buffer.data() + p, spec.data(), scratch.data());
        for (int b = 0; b < kBins; ++b)
        {
            std::complex<float> acc {};
            for (int e = kern.starts[b]; e < kern.starts[b + 1]; ++e)
                acc += spec[kern.bins[e]] * kern.values[e];
            raw.push_back (std::abs (acc));
        }
    }
    const int frames = static_cast<int> (raw.size() / kBins);
    std::vector<float> out (raw.size());
    std::vector<float> tmp (64);
    for (int f = 0; f < frames; ++f)
    {
        const float* r = raw.data() + static_cast<std::size_t> (f) * kBins;
        for (int b = 0; b < kBins; ++b)
        {
            const int b0 = std::max (0, b - kFreqHalf), b1 = std::min (kBins - 1, b + kFreqHalf);
            std::copy (r + b0, r + b1 + 1, tmp.begin());
            const float pe = rankMedian (tmp.data(), b1 - b0 + 1);
            const int f0 = std::max (0, f - kTimeHalf), f1 = std::min (frames - 1, f + kTimeHalf);
            for (int g = f0; g <= f1; ++g)
                tmp[g - f0] = raw[static_cast<std::size_t> (g) * kBins + b];
            const float h = rankMedian (tmp.data(), f1 - f0 + 1);
            const float m = h * h / (pe * pe + h * h + 1e-20f);
            out[static_cast<std::size_t> (f) * kBins + b] = ((1.0f - kFloor) * m + kFloor) * r[b];
        }
    }
    return out;
}
} // namespace keynet_tools
#endif
