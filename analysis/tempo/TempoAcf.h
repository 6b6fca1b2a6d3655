#pragma once
// Building blocks shared by the tempo analyser's sources (envelopes, candidates, decision) and
// their tests. Not part of the library's public interface.
#include "analysis/core/InternalRate.h"
#include "analysis/core/Records.h"
#include "analysis/tempo/TempoAnalyzer.h"

#include <cstddef>
#include <vector>

namespace lyr::tempo
{
/** Samples at the internal rate between onset frames. */
inline constexpr int kOnsetHop = 256;
/** Onset frames per second: kInternalRate / 256 = 86.1328125. */
inline constexpr double kFrameRate = kInternalRate / kOnsetHop;
/** A period of L onset frames is kLagToBpm / L beats per minute. */
inline constexpr double kLagToBpm = 60.0 * kFrameRate;

/** Autocorrelation of an onset envelope by lag in frames; values[0] is 1 unless the
    detrended envelope is all zero, and the last value is a 0 kept for interpolation. */
struct Acf
{
    std::vector<float> values;
};

/** Best tempo of a comb search and its comb score. */
struct AcfEstimate
{
    double bpm = 0.0;
    double score = 0.0;
};

/** Linear interpolation of x (floats, or floats widened to double) at a fractional position, in
    double; 0 outside [0, size − 1). Inline: the alignment folds call it millions of times per
    decision. */
template <typename Value> inline double interp (const std::vector<Value>& x, double position) noexcept
{
    const auto size = static_cast<double> (x.size());
    if (position < 0.0 || position >= size - 1.0)
        return 0.0;
    // A signed conversion is one instruction; position is not negative here, so it truncates the same.
    const auto i = static_cast<std::ptrdiff_t> (position);
    const double f = position - static_cast<double> (i);
    const Value* v = x.data() + i;
    return (1.0 - f) * static_cast<double> (v[0]) + f * static_cast<double> (v[1]);
}

/** Autocorrelation of env[0..n) after subtracting a one-second running mean and half-wave
    rectifying, normalised to 1 at lag 0 and corrected for the shrinking overlap.
    Holds min(n − 1, maxLag) + 2 values. n ≥ 1. Cost: two FFTs of the power of two ≥ 2n. */
Acf computeAcf (const float* env, int n, int maxLag);

/** Comb search over lo..hi BPM in 0.05 steps: score = acf(L) + 0.5 acf(2L) + 0.33 acf(3L)
    + 0.25 acf(4L), with a parabolic refinement of the best grid point. hi < lo gives
    bpm lo and score −1e9; the earliest of equal scores wins. */
AcfEstimate estimate (const Acf& acf, double lo, double hi);

/** x smoothed by [0.25, 0.5, 0.25] with the ends repeated. */
std::vector<float> smooth3 (const std::vector<float>& x);

/** Mean of the interpolated x (floats, or floats widened to double) at first, first + p,
    first + 2p, ... below limit; 0 when none. */
template <typename Value> double fold (const std::vector<Value>& x, double p, double first, double limit) noexcept;

/** x widened to double, for bestFold(): the foldings read every value many times, and widening
    once gives exactly the values that interp() widens at each read. */
std::vector<double> widen (const std::vector<float>& x);

/** The largest of 0 and fold (x, p, offset + s·phaseStep, limit) over s = 0, 1, 2, ... while
    s·phaseStep < p and offset + s·phaseStep < limit (x widened by widen()): the best phase of a
    folding. The same sums, in the same order, as one fold() per phase, four phases at a time,
    since the sums' latency rather than their arithmetic bounds a single fold. phaseStep > 0. */
double bestFold (const std::vector<double>& x, double p, double offset, double phaseStep, double limit) noexcept;

/** True when the envelope values carry no onsets at all (digital silence or a constant
    level, up to float rounding); such a stretch says nothing about the tempo. */
bool isFlat (const float* env, int n) noexcept;

/** Lags of the candidates' autocorrelation: 12.0 s. */
inline constexpr int kCandidateMaxLag = 1033;

/** The ranked candidates of envelope env from its autocorrelation acf, computed by the caller
    with computeAcf (env, n, min (n − 1, kCandidateMaxLag)) and holding at least 4 values. */
std::vector<TempoCandidate> rankCandidates (const std::vector<float>& env, const Acf& acf);

/** One step of the windowed tracking: chooses the window's tempo near the tracked tempo cur
    from the window's autocorrelation, keeping metrical relations and correcting octaves.
    The local alignment on the envelope follows separately. */
double chooseTrackedTempo (const Acf& windowAcf, double cur);

/** Tempo segments from the local tempi of the windows dated at windowTimes (seconds), over
    an analysed duration of durationSec: median filter, growing within 3 %, merging of
    segments shorter than 15 s. Tiles [0, durationSec]. */
std::vector<TempoSegment> buildTempoSegments (const std::vector<double>& localTempi,
                                              const std::vector<double>& windowTimes, double durationSec);
} // namespace lyr::tempo
