#pragma once
// The studio chain of the produced-like songs: filters, distorted power chords, reverb, a
// compressor with a soft clip and noise beds, each a plain function over a mono buffer.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace production
{
inline double rms (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += static_cast<double> (v) * v;
    return x.empty() ? 0.0 : std::sqrt (sum / static_cast<double> (x.size()));
}

inline double peak (const std::vector<float>& x)
{
    double top = 0.0;
    for (float v : x)
        top = std::max (top, static_cast<double> (std::abs (v)));
    return top;
}

inline void scale (std::vector<float>& x, double gain)
{
    for (auto& v : x)
        v = static_cast<float> (v * gain);
}

/** A two-pole low- or high-pass (Butterworth Q), run twice for 24 dB an octave. */
inline void bandLimit (std::vector<float>& x, double rate, double hz, bool highPass)
{
    const double w = 2.0 * M_PI * hz / rate, alpha = std::sin (w) / std::sqrt (2.0), c = std::cos (w);
    const double a0 = 1.0 + alpha;
    const double b1 = (highPass ? -(1.0 + c) : 1.0 - c) / a0, b0 = (highPass ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0) / a0;
    const double a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    for (int pass = 0; pass < 2; ++pass)
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (auto& v : x)
        {
            const double y = b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = static_cast<float> (y);
        }
    }
}

/** Distorted power chords (root, fifth, octave as sawtooths through a tanh drive and a 3 kHz
    cabinet) on the given roots, one a bar: held through the bar, or chugged in palm-muted eighths. */
inline std::vector<float> powerChords (const std::vector<double>& rootHz, double barSec, int beatsPerBar,
                                       double beatSec, bool chugged, double rate, std::size_t length)
{
    std::vector<float> x (length, 0.0f);
    std::vector<double> phases (3, 0.0);
    const double cabinet = 1.0 - std::exp (-2.0 * M_PI * 3000.0 / rate);
    double cab = 0.0;
    for (std::size_t i = 0; i < length; ++i)
    {
        const double t = static_cast<double> (i) / rate;
        const auto bar = static_cast<std::size_t> (t / barSec);
        const double root = rootHz[bar % rootHz.size()];
        const double inBar = t - static_cast<double> (bar) * barSec;
        const double sinceStrum = chugged ? std::fmod (inBar, beatSec / 2.0) : inBar;
        const double env = chugged ? std::exp (-sinceStrum / 0.09) : (inBar < beatsPerBar * beatSec ? 1.0 : 0.0);
        double saw = 0.0;
        const double ratios[] = {1.0, 1.5, 2.0};
        for (std::size_t k = 0; k < 3; ++k)
        {
            phases[k] = std::fmod (phases[k] + root * ratios[k] / rate, 1.0);
            saw += 2.0 * phases[k] - 1.0;
        }
        cab += cabinet * (std::tanh (6.0 * env * saw / 3.0) - cab);
        x[i] = static_cast<float> (cab);
    }
    return x;
}

/** Schroeder reverb (four combs, two all-passes) of decay rt60 seconds, its tail scaled to the dry
    level and mixed in at share wet. */
inline void reverb (std::vector<float>& x, double rate, double rt60, double wet)
{
    std::vector<float> tail (x.size(), 0.0f);
    for (double ms : {29.7, 37.1, 41.1, 43.7})
    {
        const auto delay = static_cast<std::size_t> (ms * 1e-3 * rate);
        const double g = std::pow (10.0, -3.0 * ms * 1e-3 / rt60);
        std::vector<double> line (delay, 0.0);
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            const double y = x[i] + g * line[i % delay];
            line[i % delay] = y;
            tail[i] += static_cast<float> (y);
        }
    }
    for (double ms : {5.0, 1.7})
    {
        const auto delay = static_cast<std::size_t> (ms * 1e-3 * rate);
        std::vector<double> line (delay, 0.0);
        for (std::size_t i = 0; i < tail.size(); ++i)
        {
            const double delayed = line[i % delay];
            const double in = tail[i] + 0.7 * delayed;
            line[i % delay] = in;
            tail[i] = static_cast<float> (delayed - 0.7 * in);
        }
    }
    scale (tail, rms (x) / std::max (1e-12, rms (tail)));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float> ((1.0 - wet) * x[i] + wet * tail[i]);
}

/** A feed-forward compressor (5 ms attack, 120 ms release) above a threshold `thresholdDb` below the
    peak, then make-up gain to a 0.9 peak through a tanh soft clip. */
inline void compress (std::vector<float>& x, double rate, double thresholdDb, double ratio)
{
    const double top = peak (x);
    if (!(top > 0.0))
        return;
    const double threshold = top * std::pow (10.0, -thresholdDb / 20.0);
    const double attack = std::exp (-1.0 / (0.005 * rate)), release = std::exp (-1.0 / (0.12 * rate));
    double level = 0.0;
    for (auto& v : x)
    {
        const double a = std::abs (v);
        level = a > level ? attack * level + (1.0 - attack) * a : release * level + (1.0 - release) * a;
        if (level > threshold)
            v = static_cast<float> (v * std::pow (level / threshold, 1.0 / ratio - 1.0));
    }
    const double makeUp = 1.2 / std::max (1e-12, peak (x));
    for (auto& v : x)
        v = static_cast<float> (0.9 * std::tanh (v * makeUp / 0.9 * 0.75));
}

/** White or pink noise at an rms `belowDb` under the music's. */
inline void addNoiseBed (std::vector<float>& x, double belowDb, bool pink, std::uint32_t seed)
{
    std::mt19937 gen (seed);
    std::normal_distribution<double> white (0.0, 1.0);
    std::vector<float> bed (x.size());
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    for (auto& v : bed)
    {
        const double w = white (gen);
        if (!pink)
        {
            v = static_cast<float> (w);
            continue;
        }
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        v = static_cast<float> (b0 + b1 + b2 + w * 0.1848);
    }
    scale (bed, rms (x) * std::pow (10.0, -belowDb / 20.0) / std::max (1e-12, rms (bed)));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] += bed[i];
}
} // namespace production
