#pragma once
// Helpers shared by the tempo analyser's tests.
#include "analysis/tempo/TempoAcf.h"
#include "analysis/tempo/TempoAnalyzer.h"
#include "support/Signals.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace tempo_test
{
constexpr double kRate = test::kInternalRate;

/** Samples that give exactly `frames` onset frames. */
inline std::size_t samplesForFrames (int frames)
{
    return 1024 + 256 * static_cast<std::size_t> (frames - 1);
}

/** An analyser that has been given all of x in one push. */
inline lyr::TempoAnalyzer analyserOf (const std::vector<float>& x)
{
    lyr::TempoAnalyzer a;
    a.push (x.data(), x.size());
    return a;
}

/** a followed by b. */
inline std::vector<float> concat (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

/** A hand-made autocorrelation: 1 at lag 0 and triangular peaks (two lags wide) of the given heights. */
inline lyr::tempo::Acf acfWithPeaks (std::initializer_list<std::pair<double, double>> lagHeights, int size = 583)
{
    lyr::tempo::Acf acf;
    acf.values.assign (static_cast<std::size_t> (size), 0.0f);
    acf.values[0] = 1.0f;
    for (int k = 1; k < size - 1; ++k)
        for (const auto& [lag, height] : lagHeights)
            acf.values[static_cast<std::size_t> (k)] +=
                static_cast<float> (height * std::max (0.0, 1.0 - std::abs (k - lag) / 2.0));
    return acf;
}
} // namespace tempo_test
