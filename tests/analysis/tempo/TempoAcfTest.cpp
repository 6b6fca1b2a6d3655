/*
 * Checks the tempo autocorrelation and comb search against slow reference versions and hand-built
 * inputs. directAcf recomputes the autocorrelation in double precision: it subtracts a local mean
 * from each envelope value, clips the result at zero, and normalises each lag by the zero-lag
 * energy and by the overlap factor n/(n-k). computeAcf must match it within a tolerance that grows
 * with that same factor. The fold test compares bestFold on a widened envelope with the largest of
 * single folds taken phase by phase, and the comb tests use flat, zero and peaked
 * autocorrelations.
 */
#include "analysis/tempo/TempoAcf.h"

#include "TempoTestSupport.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using namespace tempo_test;

/** The autocorrelation written out directly, in double precision. */
std::vector<double> directAcf (const std::vector<float>& env, int maxLag)
{
    const int n = static_cast<int> (env.size());
    std::vector<double> d (env.size());
    for (int i = 0; i < n; ++i)
    {
        double sum = 0.0;
        // The local mean spans i-43 to i+43, clipped at both ends, so the divisor hi-lo shrinks
        // near the edges: at i=0 with n=1000 it covers indices 0..43, 44 values.
        const int lo = std::max (0, i - 43), hi = std::min (n, i + 44);
        for (int j = lo; j < hi; ++j)
            sum += env[static_cast<std::size_t> (j)];
        // Only the excess over the local mean is kept; anything at or below it becomes 0, so a
        // constant envelope leaves d all zero.
        d[static_cast<std::size_t> (i)] =
            std::max (0.0f, env[static_cast<std::size_t> (i)] - static_cast<float> (sum / (hi - lo)));
    }
    // The result has m+2 entries, lags 0..m plus a trailing entry left at 0: n=861 and maxLag=581
    // give 583. A negative maxLag gives m=-1 and one entry; n=1 gives m=0 and two entries.
    const int m = std::min (n - 1, maxLag);
    std::vector<double> r (static_cast<std::size_t> (m + 2), 0.0);
    double r0 = 0.0;
    for (int i = 0; i < n; ++i)
        r0 += d[static_cast<std::size_t> (i)] * d[static_cast<std::size_t> (i)];
    // With no energy left after removing the mean, every lag stays 0 instead of being divided by
    // zero.
    if (r0 <= 0.0)
        return r;
    for (int k = 0; k <= m; ++k)
    {
        double s = 0.0;
        for (int i = 0; i + k < n; ++i)
            s += d[static_cast<std::size_t> (i)] * d[static_cast<std::size_t> (i + k)];
        // Lag k sums only n-k products, so it is scaled by n/(n-k); lag 0 comes out as exactly 1.
        r[static_cast<std::size_t> (k)] = s / r0 * n / (n - k);
    }
    return r;
}

TEST (TempoAcf, MatchesTheDirectAutocorrelationOnRandomEnvelopes)
{
    struct Case
    {
        int n, maxLag;
    };
    for (const auto c :
         {Case{1, 10}, Case{2, 5}, Case{50, 10}, Case{216, 1033}, Case{861, 581}, Case{1500, 1033}, Case{1000, -1}})
    {
        SCOPED_TRACE (testing::Message() << "n " << c.n << " maxLag " << c.maxLag);
        auto env = test::noise (static_cast<std::size_t> (c.n), 1.0f, static_cast<std::uint32_t> (c.n));
        for (auto& v : env)
            v = v * v * v * v; // sparse, spiky, non-negative: like an onset envelope
        const auto got = lyr::tempo::computeAcf (env.data(), c.n, c.maxLag);
        const auto want = directAcf (env, c.maxLag);
        ASSERT_EQ (got.values.size(), want.size());
        for (std::size_t k = 0; k < want.size(); ++k)
        {
            // Rounding in the reference grows with n/(n-k), so the tolerance does too. k is
            // clamped to n-1 so the divisor never reaches 0: n=50 and k=10 give 50/40=1.25.
            const double overlap = c.n / double (std::max<std::size_t> (1, c.n - std::min<std::size_t> (k, c.n - 1)));
            EXPECT_NEAR (got.values[k], want[k], 2e-5 * overlap) << "lag " << k;
        }
        if (!want.empty())
        {
            // The trailing entry beyond the last lag must be exactly zero.
            EXPECT_EQ (got.values.back(), 0.0f);
        }
    }
}

TEST (TempoFold, BestFoldIsTheBestOfOneFoldPerPhaseExactly)
{
    // The obvious way: one fold per phase, in phase order.
    auto slow = [] (const std::vector<float>& x, double p, double offset, double step, double limit)
    {
        // Steps the phase from 0 while it stays below p and offset+phase stays below limit. If the
        // first phase already fails, as with p=0, the result is 0.
        double best = 0.0;
        for (int s = 0;; ++s)
        {
            const double phase = s * step;
            if (!(phase < p) || !(offset + phase < limit))
                return best;
            best = std::max (best, lyr::tempo::fold (x, p, offset + phase, limit));
        }
    };
    auto env = test::noise (2000, 1.0f, 3);
    for (auto& v : env)
        v = v * v;
    const auto wide = lyr::tempo::widen (env);
    struct Case
    {
        double p, offset, step, limit;
    };
    for (const auto c : {Case{43.07, 0.0, 0.5, 1999.0}, Case{10.751, 3.0, 0.27, 1999.0}, Case{3.2, 0.0, 1.0, 860.0},
                         Case{1.7, 1990.0, 0.5, 1999.0}, Case{250.0, 0.0, 1.0, 2400.0}, Case{5.5, 0.0, 0.5, 3.0},
                         Case{0.0, 0.0, 0.5, 1999.0}})
    {
        SCOPED_TRACE (testing::Message() << "p " << c.p << " offset " << c.offset << " limit " << c.limit);
        // The fast search reads the widened envelope and the reference reads the plain one, yet
        // the results must be exactly equal.
        EXPECT_EQ (lyr::tempo::bestFold (wide, c.p, c.offset, c.step, c.limit),
                   slow (env, c.p, c.offset, c.step, c.limit));
    }
}

TEST (TempoAcf, SizeFollowsTheLagLimit)
{
    const auto env = test::noise (861, 1.0f, 2);
    // A lag limit past the envelope is cut to n-1=860, giving 862 entries.
    EXPECT_EQ (lyr::tempo::computeAcf (env.data(), 861, 581).values.size(), 583u);
    EXPECT_EQ (lyr::tempo::computeAcf (env.data(), 861, 5000).values.size(), 862u);
    EXPECT_FLOAT_EQ (lyr::tempo::computeAcf (env.data(), 861, 581).values[0], 1.0f);
}

TEST (TempoAcf, ConstantEnvelopeGivesZeros)
{
    const std::vector<float> env (500, 0.37f);
    for (float v : lyr::tempo::computeAcf (env.data(), 500, 400).values)
        EXPECT_EQ (v, 0.0f);
}

TEST (TempoComb, EdgeCasesOfTheSearch)
{
    // With an all-zero autocorrelation every tempo scores 0, and the lowest tempo of the range
    // comes back.
    const lyr::tempo::Acf zeros{std::vector<float> (583, 0.0f)};
    auto e = lyr::tempo::estimate (zeros, 55.0, 215.0);
    EXPECT_EQ (e.bpm, 55.0);
    EXPECT_EQ (e.score, 0.0);

    // A range whose low end lies above its high end searches nothing and returns the low end with
    // score -1e9.
    e = lyr::tempo::estimate (zeros, 120.0, 100.0);
    EXPECT_EQ (e.bpm, 120.0);
    EXPECT_EQ (e.score, -1e9);

    // Equal scores everywhere: the lowest tempo wins and no refinement moves it.
    const lyr::tempo::Acf flat{std::vector<float> (583, 0.5f)};
    e = lyr::tempo::estimate (flat, 100.0, 110.0);
    EXPECT_EQ (e.bpm, 100.0);
}

TEST (TempoComb, FindsThePeriodOfAPeakAndItsMultiples)
{
    for (double bpm : {57.0, 90.0, 123.4, 171.0, 210.0})
    {
        SCOPED_TRACE (bpm);
        // Peaks sit at the tempo's lag and its multiples, with falling heights; the estimate must
        // land within 1 %.
        const double lag = lyr::tempo::kLagToBpm / bpm;
        const auto acf = acfWithPeaks ({{lag, 0.8}, {2 * lag, 0.6}, {3 * lag, 0.4}, {4 * lag, 0.3}});
        EXPECT_NEAR (lyr::tempo::estimate (acf, 55.0, 215.0).bpm, bpm, 0.01 * bpm);
    }
}
} // namespace
