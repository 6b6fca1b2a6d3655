/*
 * Checks the numeric helpers: levelGate's percentile-based gate with its floor, and
 * pearsonCorrelation in double and float against a long-double reference, including zero for
 * inputs with no spread. It also checks normalisedByMax, the population standard deviation, and
 * the conversions between Hz, semitones and cents on the A440 grid.
 */
#include "analysis/core/Numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST (LevelGate, NinetiethPercentileTimesTheShareWithALowestGate)
{
    struct Case
    {
        const char* name;
        std::vector<float> levels;
        float share;
        float reference;
        float gate;
    };
    // The gate is the reference times the share, but never below 3e-5: 0.5 × 0.03 = 0.015, while
    // 1e-4 × 0.03 = 3e-6 falls to 3e-5. With eleven levels the rank is floor (0.9 × 10) = 9, which
    // is still 0.1, so the spike is ignored. The non-finite levels become 0, leaving 0, 0, 0 and
    // 0.2, whose rank-2 value is 0.
    const Case cases[] = {
        {"no levels", {}, 0.03f, 0.0f, 3e-5f},
        {"one level", {0.5f}, 0.03f, 0.5f, 0.015f},
        // Ten levels: rank floor(0.9 × 9) = 8, the second largest.
        {"rank of the 90th percentile", {10, 1, 9, 2, 8, 3, 7, 4, 6, 5}, 0.05f, 9.0f, 0.45f},
        {"a few loud spikes do not set the scale",
         {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 5.0f},
         0.03f,
         0.1f,
         0.003f},
        {"quiet material meets the lowest gate", {1e-4f, 1e-4f, 1e-4f}, 0.03f, 1e-4f, 3e-5f},
        {"silence", {0.0f, 0.0f, 0.0f, 0.0f}, 0.03f, 0.0f, 3e-5f},
        {"non-finite levels count as 0", {kNaN, kInf, -kInf, 0.2f}, 0.03f, 0.0f, 3e-5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto g = lyr::levelGate (c.levels, c.share);
        EXPECT_FLOAT_EQ (g.reference, c.reference);
        EXPECT_FLOAT_EQ (g.gate, c.gate);
    }
}

/** The correlation written out from its definition, in long double. */
double referencePearson (const std::vector<float>& a, const std::vector<float>& b)
{
    const auto n = static_cast<long double> (a.size());
    long double ma = 0, mb = 0;
    for (std::size_t k = 0; k < a.size(); ++k)
        ma += a[k], mb += b[k];
    ma /= n, mb /= n;
    long double sab = 0, saa = 0, sbb = 0;
    for (std::size_t k = 0; k < a.size(); ++k)
    {
        sab += (a[k] - ma) * (b[k] - mb);
        saa += (a[k] - ma) * (a[k] - ma);
        sbb += (b[k] - mb) * (b[k] - mb);
    }
    return static_cast<double> (sab / std::sqrt (saa * sbb));
}

TEST (Pearson, MatchesTheDefinitionInBothPrecisions)
{
    struct Case
    {
        const char* name;
        std::vector<float> a, b;
        double expected; // NaN: compare with the reference
    };
    // A twelve-value profile; scaled is 3v + 1, which a correlation must not tell apart from the
    // original, and negated must give -1.
    const std::vector<float> profile{6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f,
                                     2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f};
    std::vector<float> scaled, negated;
    for (float v : profile)
        scaled.push_back (3.0f * v + 1.0f), negated.push_back (-v);
    const Case cases[] = {
        {"itself", profile, profile, 1.0},
        {"scaled and shifted", profile, scaled, 1.0},
        {"negated", profile, negated, -1.0},
        {"uncorrelated", {1, 0, -1, 0}, {0, 1, 0, -1}, 0.0},
        {"a profile against a chroma",
         profile,
         {0.3f, 0.0f, 0.1f, 0.0f, 0.2f, 0.1f, 0.0f, 0.25f, 0.0f, 0.05f, 0.0f, 0.0f},
         std::nan ("")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The chroma case has no closed-form answer, so its expected value comes from the
        // reference.
        const double want = std::isnan (c.expected) ? referencePearson (c.a, c.b) : c.expected;
        const int n = static_cast<int> (c.a.size());
        // Float accumulation gets 1e-5 of tolerance, double 1e-12.
        EXPECT_NEAR (lyr::pearsonCorrelation<double> (c.a.data(), c.b.data(), n), want, 1e-12);
        EXPECT_NEAR (lyr::pearsonCorrelation<float> (c.a.data(), c.b.data(), n), want, 1e-5);
    }
}

TEST (Pearson, NoSpreadCorrelatesWithNothing)
{
    const std::vector<float> flat (12, 0.25f), ramp{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // A constant input has no variance; the result is 0, not the NaN a division by zero would
    // give.
    EXPECT_EQ (lyr::pearsonCorrelation<double> (flat.data(), ramp.data(), 12), 0.0);
    EXPECT_EQ (lyr::pearsonCorrelation<double> (ramp.data(), flat.data(), 12), 0.0);
    EXPECT_EQ (lyr::pearsonCorrelation<float> (flat.data(), flat.data(), 12), 0.0f);
    // A spread at or below minSpread counts as none.
    std::vector<float> tiny (12, 0.0f);
    // A single entry of 1e-10 has a spread the default minSpread counts but a minSpread of 1e-18
    // treats as none.
    tiny[0] = 1e-10f;
    EXPECT_NE (lyr::pearsonCorrelation<double> (tiny.data(), ramp.data(), 12), 0.0);
    EXPECT_EQ (lyr::pearsonCorrelation<double> (tiny.data(), ramp.data(), 12, 1e-18), 0.0);
}

TEST (NormalisedByMax, LargestBecomesOneAndSilenceStays)
{
    struct Case
    {
        const char* name;
        std::array<float, 12> in, out;
    };
    // Each array is divided by its largest value when that is above zero: 1, 2, 4 becomes 0.25,
    // 0.5, 1, and -2, 4 becomes -0.5, 1. Arrays with nothing above zero come back unchanged.
    const Case cases[] = {
        {"positive", {1, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0.25f, 0.5f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"negative values keep their sign",
         {-2, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {-0.5f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"all zero", {}, {}},
        {"nothing above zero", {-1, -2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {-1, -2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (lyr::normalisedByMax (c.in), c.out);
    }
}

TEST (PopulationStandardDeviation, DividesByTheCount)
{
    // The mean is 5 and the squared deviations sum to 32; 32 / 8 = 4 gives 2, where dividing by n
    // - 1 would give about 2.14.
    EXPECT_DOUBLE_EQ (lyr::populationStandardDeviation ({2, 4, 4, 4, 5, 5, 7, 9}), 2.0);
    EXPECT_DOUBLE_EQ (lyr::populationStandardDeviation ({120.0}), 0.0);
    EXPECT_DOUBLE_EQ (lyr::populationStandardDeviation ({-1.0, 1.0}), 1.0);
}

TEST (Cents, TheA440Grid)
{
    struct Case
    {
        double hz;
        double semitones; // from A4
        double centsFromGrid;
    };
    // semitonesFromA440 is 12 log2 (hz / 440), and centsFromGrid is the cents to the nearest
    // semitone. 445 Hz is 0.1956 semitones, so +19.56 cents; 455.5 Hz lies nearer A#, so -40.07.
    // The last row is C4 lowered by 3 cents.
    const Case cases[] = {{440.0, 0.0, 0.0},
                          {880.0, 12.0, 0.0},
                          {220.0, -12.0, 0.0},
                          {261.6255653005986, -9.0, 0.0}, // C4
                          {445.0, 0.19562228, 19.562228},
                          {455.5, 0.59929, -40.071}, // 60 cents above A is 40 below A#
                          {261.6255653005986 * std::exp2 (-3.0 / 1200.0), -9.03, -3.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        EXPECT_NEAR (lyr::semitonesFromA440 (c.hz), c.semitones, 1e-4);
        EXPECT_NEAR (lyr::centsFromGrid (c.hz), c.centsFromGrid, 1e-2);
    }
    // centsBetween (a, b) is 1200 log2 (a / b), and tunedConcertA (c) is 440 × 2^(c / 1200), so
    // -100 cents gives 415.30 Hz; the last line checks the two invert each other.
    EXPECT_DOUBLE_EQ (lyr::centsBetween (880.0, 440.0), 1200.0);
    EXPECT_DOUBLE_EQ (lyr::centsBetween (440.0, 880.0), -1200.0);
    EXPECT_NEAR (lyr::centsBetween (466.1637615180899, 440.0), 100.0, 1e-9);
    EXPECT_DOUBLE_EQ (lyr::tunedConcertA (0.0), 440.0);
    EXPECT_DOUBLE_EQ (lyr::tunedConcertA (1200.0), 880.0);
    EXPECT_NEAR (lyr::tunedConcertA (-100.0), 415.3046975799451, 1e-9);
    EXPECT_NEAR (lyr::centsBetween (lyr::tunedConcertA (13.7), 440.0), 13.7, 1e-9);
}
} // namespace
