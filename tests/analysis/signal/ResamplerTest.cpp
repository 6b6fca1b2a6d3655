#include "analysis/signal/Resampler.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace
{
std::vector<float> runInOneBlock (double inRate, double outRate, const std::vector<float>& x)
{
    lyr::Resampler r;
    r.prepare (inRate, outRate);
    std::vector<float> out;
    r.process (x.data(), static_cast<int> (x.size()), out);
    return out;
}

/** Output k of a stream written out: the kernel at each tap's offset from input position
    k × ratio times that input sample, summed in double. */
double kernelSum (const lyr::Resampler& r, const std::vector<float>& x, std::size_t k)
{
    const double position = static_cast<double> (k) * r.ratio(); // in input samples from the first one
    const auto b = static_cast<int> (std::floor (position));
    const double f = position - b;
    double sum = 0.0;
    for (int j = 1 - r.halfWidth(); j <= r.halfWidth(); ++j)
        if (b + j >= 0)
            sum += double (r.kernel (j - f) * x[static_cast<std::size_t> (b + j)]);
    return sum;
}

TEST (Resampler, EqualRatesCopyTheInput)
{
    const auto x = test::noise (1000, 0.5f, 3);
    for (double outRate : {44100.0, 44100.0 + 5e-7})
    {
        SCOPED_TRACE (outRate);
        EXPECT_EQ (runInOneBlock (44100.0, outRate, x), x);
    }
    lyr::Resampler unprepared;
    std::vector<float> out{7.0f};
    unprepared.process (x.data(), static_cast<int> (x.size()), out);
    ASSERT_EQ (out.size(), x.size() + 1); // appends, never clears
    EXPECT_EQ (out[0], 7.0f);
}

TEST (Resampler, HalvingTheRateHoldsBackTheKernelsReach)
{
    // Output k lies on input 2k and needs more than 2k + 32 + 1 inputs: 484 of them from 1000.
    const auto x = test::noise (1000, 0.5f, 4);
    lyr::Resampler r;
    r.prepare (44100.0, 22050.0);
    EXPECT_EQ (r.halfWidth(), 32);
    EXPECT_EQ (r.table().size(), 16385u);
    std::vector<float> out;
    r.process (x.data(), 1000, out);
    EXPECT_EQ (out.size(), 484u);

    lyr::Resampler r48;
    r48.prepare (48000.0, 22050.0);
    EXPECT_EQ (r48.halfWidth(), 35);
}

struct RateCase
{
    double inRate, outRate, hz;
    double tolerance; // largest difference from the ideal output sine
    int halfWidth;    // the kernel's reach: 16 output periods, at least 16 input samples
};

class ResamplerOnSines : public ::testing::TestWithParam<RateCase>
{
};

TEST_P (ResamplerOnSines, KeepsAmplitudeFrequencyAndAlignment)
{
    const auto c = GetParam();
    lyr::Resampler r;
    r.prepare (c.inRate, c.outRate);
    EXPECT_EQ (r.halfWidth(), c.halfWidth);
    const auto x = test::sine (c.hz, c.inRate, 1.0, 0.5);
    const auto y = runInOneBlock (c.inRate, c.outRate, x);
    const double ratio = c.inRate / c.outRate;
    ASSERT_GT (y.size(), 1000u);

    // Output k is the input sine at input position k × ratio; skip the start, where the kernel
    // still reaches into the zeros before the stream.
    const std::size_t skip = static_cast<std::size_t> (std::ceil ((16.0 * std::max (ratio, 1.0) + 2.0) / ratio)) + 1;
    double worst = 0.0;
    for (std::size_t k = skip; k < y.size(); ++k)
    {
        const double ideal = 0.5 * std::sin (2.0 * M_PI * c.hz * static_cast<double> (k) / c.outRate);
        worst = std::max (worst, std::abs (y[k] - ideal));
    }
    EXPECT_LT (worst, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P (
    RatePairs, ResamplerOnSines,
    ::testing::Values (RateCase{44100.0, 22050.0, 440.0, 2e-3, 32}, RateCase{44100.0, 22050.0, 5000.0, 5e-3, 32},
                       RateCase{48000.0, 22050.0, 1000.0, 2e-3, 35}, RateCase{96000.0, 22050.0, 3000.0, 3e-3, 70},
                       // Just above equal rates, 16 output periods round up to 17 input samples; just below, the
                       // 16-sample floor holds.
                       RateCase{22060.0, 22050.0, 440.0, 2e-3, 17}, RateCase{22040.0, 22050.0, 440.0, 2e-3, 16},
                       RateCase{16000.0, 22050.0, 1000.0, 3e-3, 16}, RateCase{8000.0, 22050.0, 440.0, 3e-3, 16},
                       RateCase{22050.0, 22050.0, 440.0, 1e-6, 16}));

TEST (Resampler, RejectsWhatLiesAboveTheNewNyquist)
{
    // 15 kHz cannot exist at 22050 Hz: it must not fold back as a 7050 Hz alias.
    for (double inRate : {44100.0, 48000.0})
    {
        SCOPED_TRACE (inRate);
        const auto y = runInOneBlock (inRate, 22050.0, test::sine (15000.0, inRate, 1.0, 0.5));
        double sum = 0.0;
        for (std::size_t k = 100; k < y.size(); ++k)
            sum += double (y[k]) * y[k];
        const double rms = std::sqrt (sum / double (y.size() - 100));
        EXPECT_LT (rms, 0.5 / std::sqrt (2.0) * 1e-3); // below −60 dB
    }
}

TEST (Resampler, AnyBlockSplitGivesTheSameOutput)
{
    const auto x = test::noise (30000, 0.5f, 9);
    for (double inRate : {44100.0, 48000.0, 11025.0})
    {
        SCOPED_TRACE (inRate);
        const auto whole = runInOneBlock (inRate, 22050.0, x);

        lyr::Resampler r;
        r.prepare (inRate, 22050.0);
        std::vector<float> pieces;
        std::mt19937 gen (5);
        std::uniform_int_distribution<int> size (1, 5000);
        for (std::size_t i = 0; i < x.size();)
        {
            const int n = std::min (size (gen), static_cast<int> (x.size() - i));
            r.process (x.data() + i, n, pieces);
            i += static_cast<std::size_t> (n);
        }
        ASSERT_EQ (pieces.size(), whole.size());
        for (std::size_t k = 0; k < whole.size(); ++k)
            ASSERT_NEAR (pieces[k], whole[k], 1e-5f) << "sample " << k;
    }
}

TEST (Resampler, HistoryIsCompactedAfter4096ConsumedSamples)
{
    lyr::Resampler r;
    r.prepare (44100.0, 22050.0);
    const auto x = test::noise (10000, 0.5f, 2);
    std::vector<float> out;
    r.process (x.data(), 10000, out);
    EXPECT_GE (r.pos(), r.halfWidth());
    EXPECT_LT (r.pos(), r.halfWidth() + 1.0);
    EXPECT_LT (r.history().size(), 200u);
}

TEST (Resampler, KernelIsTheTableInterpolated)
{
    lyr::Resampler r;
    r.prepare (44100.0, 22050.0);
    EXPECT_NEAR (r.kernel (0.0), 0.48f, 1e-6f); // c · sinc(0) · window(0)
    EXPECT_EQ (r.kernel (32.0), 0.0f);
    EXPECT_EQ (r.kernel (-40.0), 0.0f);
    EXPECT_EQ (r.kernel (40.0), 0.0f);
    EXPECT_EQ (r.kernel (std::numeric_limits<double>::quiet_NaN()), 0.0f);
    EXPECT_EQ (r.kernel (1e300), 0.0f);
    EXPECT_NEAR (r.kernel (0.5 / 256.0), 0.5f * (r.table()[8192] + r.table()[8193]), 1e-7f);

    // process() evaluates the same kernel inline: check one output at a fractional position.
    lyr::Resampler q;
    q.prepare (48000.0, 22050.0);
    const auto x = test::noise (400, 0.5f, 6);
    std::vector<float> out;
    q.process (x.data(), 400, out);
    ASSERT_GT (out.size(), 10u);
    const int k = 10;
    EXPECT_NEAR (out[k], kernelSum (q, x, k), 1e-6);
}

TEST (Resampler, EveryOutputIsTheKernelSumOfItsTaps)
{
    // The halving case (44100 → 22050) has a path of its own for whole blocks of outputs; the
    // others take the general one. Both against the definition, written out in double, with
    // blocks that split the halving path's batches at odd places.
    for (double inRate : {44100.0, 48000.0, 88200.0, 11025.0})
    {
        SCOPED_TRACE (inRate);
        lyr::Resampler r;
        r.prepare (inRate, 22050.0);
        const auto x = test::noise (20000, 0.5f, 8);
        std::vector<float> out;
        for (std::size_t at = 0, block = 37; at < x.size(); at += block, block = block * 7 % 3001 + 1)
            r.process (x.data() + at, static_cast<int> (std::min (block, x.size() - at)), out);
        ASSERT_GT (out.size(), 200u);
        for (std::size_t k = 0; k < out.size(); ++k)
            ASSERT_NEAR (out[k], kernelSum (r, x, k), 1e-6) << "output " << k;
    }
}

TEST (Resampler, OneShotMatchesStreamingAndHandlesEmptyInput)
{
    EXPECT_TRUE (lyr::resampleBuffer ({}, 44100.0, 22050.0).empty());
    const auto x = test::noise (5000, 0.5f, 8);
    EXPECT_EQ (lyr::resampleBuffer (x, 48000.0, 22050.0), runInOneBlock (48000.0, 22050.0, x));
}

TEST (Resampler, UnusableRatesProduceNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double inRate, outRate;
    };
    const Case cases[] = { { 0.0, 22050.0 }, { -44100.0, 22050.0 }, { nan, 22050.0 }, { inf, 22050.0 },
                           { 44100.0, 0.0 }, { 44100.0, nan }, { 0.5, 22050.0 }, { 2e6, 22050.0 },
                           { 1e6, 100.0 } /* a 10 000-fold reduction: kernel table too large */ };
    const auto x = test::noise (5000, 0.5f, 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.inRate << " -> " << c.outRate);
        lyr::Resampler r;
        r.prepare (c.inRate, c.outRate);
        EXPECT_TRUE (r.rejected());
        EXPECT_LT (r.table().size(), 1000000u);
        std::vector<float> out;
        r.process (x.data(), 5000, out);
        EXPECT_TRUE (out.empty());
        EXPECT_TRUE (lyr::resampleBuffer (x, c.inRate, c.outRate).empty());

        r.prepare (44100.0, 22050.0); // a valid rate pair works again
        r.process (x.data(), 5000, out);
        EXPECT_FALSE (out.empty());
    }
    // 1 MHz into the engine's rate is still accepted.
    lyr::Resampler high;
    high.prepare (1e6, 22050.0);
    EXPECT_FALSE (high.rejected());
}
} // namespace
