#pragma once
#include "analysis/pitch/PitchAnalyzer.h"

#include <array>
#include <vector>

namespace lyr
{
/** Roughness per pitch class (0 = C) of a model note against the sounding spectrum. */
struct ConsonanceResult
{
    bool valid = false;                        // at least 4 usable frames were found
    std::array<float, 12> roughnessMean{};     // loudness-weighted mean of the frames' normalised roughness
    std::array<float, 12> roughnessQuantile{}; // loudness-weighted 80th percentile of the same values
};

/** Sensory roughness of each pitch class against pitch-analysis frames. For every usable frame,
    a model harmonic tone on each pitch class (fundamentals in octaves 3 and 4, six partials falling
    by 0.88 each) is compared partial by peak with the Plomp-Levelt dissonance curve as
    parameterised by Sethares ("Local consonance and the relationship between timbre and scale",
    JASA 1993); the 12 sums are normalised to average 1 and summarised over the frames by
    loudness. Low values mark pitch classes that fit the harmony. Stateless and pure; cost per
    usable frame 144 × (peaks, at most 24) curve evaluations. */
class ConsonanceAnalyzer
{
public:
    /** Roughness profile over the frames whose time is in [t0, t1) s; the level gate and the loudness
        reference come from all frames. tuningCents shifts every model fundamental. */
    static ConsonanceResult analyze (const std::vector<PeakFrame>& frames, double tuningCents, double t0, double t1);
};
} // namespace lyr
